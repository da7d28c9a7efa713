/*
 * Exercises the sheet that edits a sidebar favorite and the one that renames a favorite group,
 * first through their static rules and then as live widgets driven by keys and clicks. In the live
 * tests a change to the path field starts a folder check that answers later, so the label and the
 * save button are read only once isChecking() has settled, except where the waiting itself is
 * tested. The saved and closed signals are recorded in local lists and counters, which show what
 * was announced and how often.
 */
#include "panels/FavoriteEditorView.h"

#include "panels/PanelTestSupport.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// Name and group have fixed defaults, so what a rule answers depends on the url, and on
// isSeparator where a test sets it.
SidebarLocation favoriteAt(const QString& url, const QString& name = u"資料"_s) {
    SidebarLocation favorite;
    favorite.url = url;
    favorite.name = name;
    favorite.group = u"お気に入り"_s;
    return favorite;
}

} // namespace

TEST(FavoriteEditorRulesTest, TheTypedPathNamesAFolderInsideTheHomeFolderOrNothing) {
    const QString home = u"/home/user"_s;
    const SidebarLocation folder = favoriteAt(u"/data/docs"_s);
    SidebarLocation separator = favoriteAt(u"sorvandel-favorite-separator://0A"_s);
    separator.isSeparator = true;
    const SidebarLocation virtualPlace = favoriteAt(u"sorvandel-virtual://applications"_s);
    struct Case {
        SidebarLocation favorite;
        QString typed;
        std::optional<QString> expected;
    };
    // An expected nullopt means there is no new path to store. "/data/./x/../docs" cleans to
    // "/data/docs", which the favorite already has, so it counts as unchanged. A relative path is
    // joined to the home folder before cleaning: "Projects/../Music" becomes "/home/user/Music".
    // "~name" uses that account's home, and an unknown account leaves the text as an ordinary
    // relative name. The "~root/x" row needs a system where root's home is "/root".
    const QList<Case> cases = {
        {folder, u"/data/other"_s, u"/data/other"_s},
        {folder, u"  /data/other/ \n"_s, u"/data/other"_s},
        {folder, u"~/Projects"_s, u"/home/user/Projects"_s},
        {folder, u"~"_s, u"/home/user"_s},
        {folder, u"~root/x"_s, u"/root/x"_s},
        {folder, u"~no-such-user-here/x"_s, u"/home/user/~no-such-user-here/x"_s},
        {folder, u"Projects/../Music"_s, u"/home/user/Music"_s},
        {folder, u"/data/./x/../docs"_s, std::nullopt},
        {folder, u"/data/docs"_s, std::nullopt},
        {folder, u"   "_s, std::nullopt},
        {separator, u"/data/other"_s, std::nullopt},
        {virtualPlace, u"/data/other"_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FavoriteEditorView::editedURL(c.favorite, c.typed, home), c.expected)
            << c.typed.toStdString();
    // The name is judged after trimming, and a true second argument blocks saving even when the
    // name is usable.
    EXPECT_FALSE(FavoriteEditorView::canSave(u"  "_s, false));
    EXPECT_FALSE(FavoriteEditorView::canSave(u"a"_s, true));
    EXPECT_TRUE(FavoriteEditorView::canSave(u" a "_s, false));
}

TEST(FavoriteEditorRulesTest, AGroupNameIsADuplicateOnlyOfAnotherGroup) {
    const QStringList groups{u"お気に入り"_s, u"仕事"_s, u"Caf\u00e9"_s};
    struct Case {
        QString typed;
        bool duplicate;
        bool savable;
    };
    // Typed names are trimmed and compared in a form where "e" plus a combining accent equals the
    // single "é", but case still counts, so "café" does not clash with "Café". A blank name is no
    // duplicate and yet cannot be saved, which is why the two results are listed separately.
    const QList<Case> cases = {
        {u"お気に入り"_s, false, true}, {u"仕事"_s, true, false},      {u"  仕事 "_s, true, false},
        {u"Cafe\u0301"_s, true, false}, {u"caf\u00e9"_s, false, true}, {u"新しい"_s, false, true},
        {u"   "_s, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FavoriteGroupRenameView::isDuplicate(c.typed, u"お気に入り"_s, groups), c.duplicate)
            << c.typed.toStdString();
        EXPECT_EQ(FavoriteGroupRenameView::canSave(c.typed, u"お気に入り"_s, groups), c.savable)
            << c.typed.toStdString();
    }
}

TEST(FavoriteEditorViewTest, WarnsOfAMissingFolderAndSavesWhatWasTyped) {
    TempHome home{{u"Music/"_s, u"notes.txt"_s, u"docs/"_s}};
    QStringList saves;
    int closes = 0;
    // The chooser answers at once with Music and logs its start folder into the same list as the
    // saved signal, so the final comparison also checks their order.
    auto sheet = std::make_unique<FavoriteEditorView>(favoriteAt(home.path(u"docs"_s)), nullptr,
                                                      FavoriteEditorView::FolderCheck{},
                                                      [&](const QString& start) -> std::optional<QString> {
                                                          saves.append(u"choose in "_s + start);
                                                          return home.path(u"Music"_s);
                                                      });
    QObject::connect(sheet.get(), &FavoriteEditorView::saved,
                     [&](const QString& name, const QString& group, const std::optional<QString>& url) {
                         saves.append(name + u'|' + group + u'|' + url.value_or(u"none"_s));
                     });
    QObject::connect(sheet.get(), &FavoriteEditorView::closed, [&] { ++closes; });
    sheet->show();
    auto* path = sheet->pathField();
    auto* missing = sheet->findChild<QLabel*>(u"favoritePathMissingLabel"_s);
    auto* save = sheet->findChild<QPushButton*>(u"saveFavoriteButton"_s);
    EXPECT_EQ(path->text(), home.path(u"docs"_s));
    EXPECT_TRUE(save->isEnabled());

    // Every key changes the path and can start another check, so the label and button mean nothing
    // until the last one has answered. An empty text types no keys and leaves the field cleared.
    const auto type = [&](const QString& text) {
        path->clear();
        QTest::keyClicks(path, text);
        EXPECT_TRUE(waitUntil([&] { return !sheet->isChecking(); }));
    };
    type(u"nowhere"_s);
    EXPECT_TRUE(missing->isVisible());
    EXPECT_FALSE(save->isEnabled());
    // This path exists but is a file, and that counts as missing too.
    type(u"notes.txt"_s);
    EXPECT_TRUE(missing->isVisible());
    saveScreenshot(sheet.get(), u"favorite-editor"_s);
    type(u"~/Music"_s);
    EXPECT_FALSE(missing->isVisible());
    EXPECT_TRUE(save->isEnabled());
    // An empty path is not reported as missing: by the rules above it means no new path.
    type(u""_s);
    EXPECT_FALSE(missing->isVisible());

    // The field is empty at this point, yet the chooser is expected to start in the favorite's own
    // folder, docs.
    sheet->findChild<QPushButton*>(u"chooseFavoritePathButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isChecking(); }));
    EXPECT_EQ(path->text(), home.path(u"Music"_s));
    // The spaces around the name reach the saved signal untouched, unlike in the group sheet,
    // which trims. The cleared group arrives as an empty string, hence the "||" in the expected
    // entry.
    sheet->nameField()->setText(u" 音楽 "_s);
    sheet->groupField()->setText(u""_s);
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_EQ(saves,
              (QStringList{u"choose in "_s + home.path(u"docs"_s), u" 音楽 ||"_s + home.path(u"Music"_s)}));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(sheet->isVisible());
}

// While the typed folder has not answered (a server that stopped answering), "保存" is off and the sheet
// says why; the answer, when it comes, settles both.
TEST(FavoriteEditorViewTest, SaysWhySaveWaitsWhileTheFolderHasNotAnswered) {
    TempHome home{{u"docs/"_s, u"share/"_s}};
    // Shared ownership keeps the semaphore alive for a check still running on another thread after
    // the test's locals are gone.
    auto answer = std::make_shared<QSemaphore>();
    // A check still waiting when the test ends would hold a pool thread for good.
    const auto answerAtTheEnd = qScopeGuard([answer] { answer->release(1000); });
    FavoriteEditorView::FolderCheck waitingCheck = [answer](const QString&) {
        answer->acquire();
        return true;
    };
    FavoriteEditorView sheet(favoriteAt(home.path(u"docs"_s)), nullptr, waitingCheck);
    sheet.show();
    auto* checking = sheet.findChild<QLabel*>(u"favoritePathCheckingLabel"_s);
    auto* save = sheet.findChild<QPushButton*>(u"saveFavoriteButton"_s);
    ASSERT_NE(checking, nullptr);
    // No permit has been released yet, so a check announced for the initial path would still show
    // here. Opening on the unchanged folder must not report one.
    EXPECT_FALSE(checking->isVisible());

    // The field changes in one step, so a single permit is enough to let its check finish. The
    // waiting state must be visible immediately, before any events are processed.
    sheet.pathField()->setText(home.path(u"share"_s));
    EXPECT_TRUE(sheet.isChecking());
    EXPECT_TRUE(checking->isVisible());
    EXPECT_FALSE(save->isEnabled());
    saveScreenshot(&sheet, u"favorite-editor-checking"_s);

    answer->release();
    ASSERT_TRUE(waitUntil([&] { return !sheet.isChecking(); }));
    EXPECT_FALSE(checking->isVisible());
    EXPECT_TRUE(save->isEnabled());
}

TEST(FavoriteEditorViewTest, APlaceThatIsNoFolderOnDiskHasNoPathRow) {
    int closes = 0;
    FavoriteEditorView sheet(favoriteAt(u"sorvandel-virtual://applications"_s));
    QObject::connect(&sheet, &FavoriteEditorView::closed, [&] { ++closes; });
    // Code that uses pathField() has to expect null for such places.
    EXPECT_EQ(sheet.pathField(), nullptr);
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST(FavoriteGroupRenameViewTest, RefusesAnotherGroupsNameAndSavesTheTrimmedName) {
    QStringList saved;
    int closes = 0;
    FavoriteGroupRenameView sheet(u"お気に入り"_s, {u"お気に入り"_s, u"仕事"_s});
    QObject::connect(&sheet, &FavoriteGroupRenameView::saved,
                     [&](const QString& name) { saved.append(name); });
    QObject::connect(&sheet, &FavoriteGroupRenameView::closed, [&] { ++closes; });
    sheet.show();
    auto* label = sheet.findChild<QLabel*>(u"duplicateGroupLabel"_s);
    auto* save = sheet.findChild<QPushButton*>(u"saveGroupRenameButton"_s);
    EXPECT_FALSE(label->isVisible());
    // The trailing space is ignored in the comparison, so this still clashes with the other group.
    sheet.nameField()->setText(u"仕事 "_s);
    EXPECT_TRUE(label->isVisible());
    EXPECT_FALSE(save->isEnabled());
    saveScreenshot(&sheet, u"group-rename"_s);
    // Return must respect the same rule as the disabled button. The count of one close at the end
    // also proves that this refused attempt left the sheet open.
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    EXPECT_TRUE(saved.isEmpty());
    sheet.nameField()->setText(u"  趣味 "_s);
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    EXPECT_EQ(saved, QStringList{u"趣味"_s});
    EXPECT_EQ(closes, 1);
}

// A receiver may end the sheets from their own announcements: the sheet touches nothing of itself after
// the signal that ended it (the sanitizer build would report it).
TEST(FavoriteGroupRenameViewTest, AReceiverMayDeleteTheSheetFromItsSignals) {
    QStringList heard;
    auto* saving = new FavoriteGroupRenameView(u"お気に入り"_s, {});
    // The name is a reference that may point into the sheet, so it is copied into the list before
    // the delete. The pointer is captured by value because the slot needs it while the signal is
    // still being sent.
    QObject::connect(saving, &FavoriteGroupRenameView::saved, [&, saving](const QString& name) {
        heard.append(name);
        delete saving;
    });
    saving->show();
    saving->nameField()->setText(u"趣味"_s);
    saving->findChild<QPushButton*>(u"saveGroupRenameButton"_s)->click();

    auto* closing = new FavoriteEditorView(favoriteAt(u"sorvandel-virtual://applications"_s));
    QObject::connect(closing, &FavoriteEditorView::closed, [&, closing] {
        heard.append(u"closed"_s);
        delete closing;
    });
    closing->show();
    // The sheet is deleted inside this call, so the pointer must not be used afterwards.
    closing->reject();
    EXPECT_EQ(heard, (QStringList{u"趣味"_s, u"closed"_s}));
}
