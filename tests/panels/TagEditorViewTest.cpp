/*
 * Checks the tag editing sheet in two ways. The static rules (which tags items share, what adding
 * a tag does, when applying is allowed) run as tables without a widget. The widget tests then
 * click and type into children found by object name. They share a fixture that serves tags from a
 * map, records each list handed to the apply command and keeps that command suspended until the
 * test answers, so the state between hand-over and result can be examined.
 */
#include "panels/TagEditorView.h"

#include "panels/PanelTestSupport.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cerrno>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

FinderTag tag(const QString& name, FinderTagColor color) {
    return FinderTag{name, color};
}

const FinderTag workRed = tag(u"Work"_s, FinderTagColor::red);

// Writes each tag as name/raw colour value in list order, so red Work reads "Work/6" and a whole
// list compares, and prints on failure, as one text.
QString describe(const QList<FinderTag>& tags) {
    QStringList parts;
    for (const FinderTag& t : tags)
        parts.append(t.name + u'/' + QString::number(FinderTagColors::toRawValue(t.color)));
    return parts.join(u", ");
}

Result<QList<FinderTag>> unreadable() {
    return fail(AppError::posix(EIO, u"/x"_s));
}

// The sheet over fake items: each path's tags come from `stored`; a path not in it cannot be read.
struct TagSheet {
    // Fill this before open(), which gives the sheet's reader its own copy; later changes do not
    // reach an open sheet.
    QMap<QString, QList<FinderTag>> stored;
    // One entry for each run of the command, oldest first.
    QList<QList<FinderTag>> applied;
    int closes = 0;
    // Null until the command first runs and replaced on each run, so answer it only after
    // `applied` has grown.
    std::unique_ptr<PendingAnswer> pending;

    // The sheet's callbacks hold `this`, so the fixture must outlive the returned sheet. Tests
    // declare it first for that reason.
    std::unique_ptr<TagEditorView> open(const QStringList& urls, bool withCommand = true) {
        // Stays default-constructed when there is no command, which is how the sheet learns that
        // it cannot apply.
        TagEditorView::ApplyTags apply;
        if (withCommand)
            apply = [this](QList<FinderTag> tags) -> QCoro::Task<bool> {
                applied.append(tags);
                pending = std::make_unique<PendingAnswer>();
                QCoro::Task<bool> waiting = pending->wait();
                co_return co_await std::move(waiting);
            };
        auto sheet = std::make_unique<TagEditorView>(
            urls, apply, [stored = stored](const QString& path) -> Result<QList<FinderTag>> {
                if (!stored.contains(path))
                    return unreadable();
                return stored.value(path);
            });
        QObject::connect(sheet.get(), &TagEditorView::closed, [this] { ++closes; });
        sheet->show();
        // Rows and buttons are meaningful only after the read has ended. A timeout is reported
        // here, but the sheet is still returned.
        EXPECT_TRUE(waitUntil([&] { return sheet->isLoaded(); }));
        return sheet;
    }
};

// Reads the labels in the widget tree rather than tags(), so it shows what the rows really
// display.
QStringList rowNames(TagEditorView& sheet) {
    QStringList names;
    for (QLabel* label : sheet.findChildren<QLabel*>(u"tagRowName"_s))
        names.append(label->text());
    return names;
}

} // namespace

TEST(TagEditorViewTest, OpensWithTheTagsEveryReadableItemCarries) {
    const FinderTag homeBlue = tag(u"Home"_s, FinderTagColor::blue);
    const FinderTag urgent = tag(u"Urgent"_s, FinderTagColor::orange);
    const FinderTag workBlue = tag(u"Work"_s, FinderTagColor::blue);
    struct Case {
        const char* name;
        // One entry for each item, holding either its tags or the failure to read them.
        QList<Result<QList<FinderTag>>> reads;
        QString expected;
    };
    // A tag is shared only if name and colour both match in every readable item: of Work, Home and
    // Urgent in the first row, only Work is in all three lists. The results also show sorting by
    // name, Home before Work although stored the other way round, and "B" before "b".
    const QList<Case> cases = {
        {"shared by three", {QList{workRed, homeBlue}, QList{workRed}, QList{workRed, urgent}}, u"Work/6"_s},
        {"one untagged item empties it", {QList{workRed}, QList<FinderTag>{}}, u""_s},
        {"an unreadable item is left out", {QList{workRed, homeBlue}, unreadable()}, u"Home/4, Work/6"_s},
        {"nothing readable", {unreadable(), unreadable()}, u""_s},
        {"same name in two colours",
         {QList{workRed, workBlue}, QList{workBlue, workRed}},
         u"Work/4, Work/6"_s},
        {"duplicates collapse, plain order",
         {QList{tag(u"b"_s, {}), tag(u"B"_s, {}), tag(u"b"_s, {})}},
         u"B/0, b/0"_s},
    };
    for (const Case& c : cases) {
        // Entries of equal names may come in either order: compared as sorted texts.
        QStringList got = describe(TagEditorView::commonTags(c.reads)).split(u", "_s);
        // An empty text splits into one empty string on both sides, so rows expecting no tags
        // still compare equal.
        QStringList expected = c.expected.split(u", "_s);
        // Sorts only when the first and last entries have the same name. A wrong order between
        // different names, such as Work before Home, therefore still fails.
        if (got.size() > 1 && got.first().section(u'/', 0, 0) == got.last().section(u'/', 0, 0))
            got.sort();
        EXPECT_EQ(got, expected) << c.name;
    }
}

TEST(TagEditorViewTest, AddingReplacesTheNameInAnyCaseAndColourAndAppends) {
    const QList<FinderTag> listed{tag(u"A"_s, FinderTagColor::none), workRed};
    struct Case {
        QString typed;
        FinderTagColor color;
        std::optional<QString> expected;
    };
    // The name is trimmed, and an entry equal to it apart from case is dropped before the new one
    // goes to the end: "work" in green removes red Work and leaves "A/0, work/2". A name of
    // nothing but white space gives no list at all, which differs from an empty list.
    const QList<Case> cases = {
        {u"  Home \n"_s, FinderTagColor::green, u"A/0, Work/6, Home/2"_s},
        {u"work"_s, FinderTagColor::green, u"A/0, work/2"_s},
        {u" \t\n"_s, FinderTagColor::red, std::nullopt},
        {u""_s, FinderTagColor::red, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QList<FinderTag>> added = TagEditorView::addingTag(listed, c.typed, c.color);
        EXPECT_EQ(added ? std::optional<QString>(describe(*added)) : std::nullopt, c.expected)
            << c.typed.toStdString();
    }
}

TEST(TagEditorViewTest, ApplyWaitsForTheReadAndAllowsOneRunWithACommand) {
    struct Case {
        bool loaded, applying, command, enabled;
    };
    // Apply is enabled only in the first row: loaded, not already applying, and with a command.
    const Case cases[] = {
        {true, false, true, true},   {false, false, true, false}, {true, true, true, false},
        {true, false, false, false}, {false, true, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TagEditorView::canApply(c.loaded, c.applying, c.command), c.enabled)
            << c.loaded << c.applying << c.command;
}

TEST(TagEditorViewTest, EditsTheListWithTheKeysAndHandsItOver) {
    TagSheet fixture;
    fixture.stored = {{u"/a"_s, {workRed}}, {u"/b"_s, {workRed, tag(u"Home"_s, FinderTagColor::blue)}}};
    // "/gone" is not in the map, so reading it fails. It still counts among the three items but
    // does not empty the common tags; Home is left out because only "/b" has it.
    auto sheet = fixture.open({u"/a"_s, u"/b"_s, u"/gone"_s});
    EXPECT_EQ(sheet->findChild<QLabel*>(u"tagEditorCount"_s)->text(), u"3項目に同じタグを設定します"_s);
    EXPECT_EQ(rowNames(*sheet), QStringList{u"Work"_s});

    auto* field = sheet->findChild<QLineEdit*>(u"tagNameField"_s);
    auto* colors = sheet->findChild<QComboBox*>(u"tagColorPicker"_s);
    QStringList titles;
    for (int i = 0; i < colors->count(); ++i)
        titles.append(colors->itemText(i));
    // The position in the picker matches the raw colour value: row 2 gives "Plan/2" below and row
    // 4 gives "Trip/4".
    EXPECT_EQ(titles, (QStringList{u"なし"_s, u"グレイ"_s, u"グリーン"_s, u"パープル"_s, u"ブルー"_s,
                                   u"イエロー"_s, u"レッド"_s, u"オレンジ"_s}));
    colors->setCurrentIndex(2);
    QTest::keyClicks(field, u"  Plan  "_s);
    sheet->findChild<QPushButton*>(u"addTagButton"_s)->click();
    EXPECT_EQ(describe(sheet->tags()), u"Work/6, Plan/2"_s);
    EXPECT_TRUE(field->text().isEmpty());
    // A successful add empties the field but keeps the colour for the next tag.
    EXPECT_EQ(colors->currentIndex(), 2);
    QTest::keyClicks(field, u"   "_s);
    sheet->findChild<QPushButton*>(u"addTagButton"_s)->click();
    // A refused add leaves the typed text where it was.
    EXPECT_EQ(field->text(), u"   "_s);
    saveScreenshot(sheet.get(), u"tag-editor"_s);

    // A row's button removes exactly that tag.
    sheet->findChildren<QToolButton*>(u"removeTagButton"_s).first()->click();
    EXPECT_EQ(describe(sheet->tags()), u"Plan/2"_s);

    // Escape does nothing. Return in the field holding a name adds it as "追加" does, and applies
    // nothing; with the field blank, Return applies the list as it is then.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());
    field->clear();
    colors->setCurrentIndex(4);
    QTest::keyClicks(field, u" Trip"_s);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(fixture.applied.size(), 0);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(describe(sheet->tags()), u"Plan/2, Trip/4"_s);
    EXPECT_TRUE(field->text().isEmpty());
    // Plan is already listed in colour 2. Adding it again with row 4 chosen moves it behind Trip
    // in the new colour, and Enter on the keypad acts as Return does.
    QTest::keyClicks(field, u"Plan"_s);
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(fixture.applied.size(), 0);
    EXPECT_EQ(describe(sheet->tags()), u"Trip/4, Plan/4"_s);
    // Blanks alone count as a blank field, so this Return applies instead of adding.
    QTest::keyClicks(field, u"  "_s);
    QTest::keyClick(field, Qt::Key_Return);
    // Must stop the test on failure, since first() and `pending` below need a run to have
    // happened.
    ASSERT_EQ(fixture.applied.size(), 1);
    EXPECT_EQ(describe(fixture.applied.first()), u"Trip/4, Plan/4"_s);
    EXPECT_FALSE(sheet->findChild<QPushButton*>(u"applyTagsButton"_s)->isEnabled());
    fixture.pending->answer(true);
    // The sheet closes only after the suspended command has resumed with true, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return fixture.closes == 1; }));
    EXPECT_FALSE(sheet->isVisible());
}

TEST(TagEditorViewTest, AFailedApplyStaysOpenAndRemoveAllPassesAnEmptyList) {
    TagSheet fixture;
    fixture.stored = {{u"/a"_s, {workRed}}};
    auto sheet = fixture.open({u"/a"_s});
    auto* apply = sheet->findChild<QPushButton*>(u"applyTagsButton"_s);
    sheet->findChild<QPushButton*>(u"removeAllTagsButton"_s)->click();
    apply->click();
    ASSERT_EQ(fixture.applied.size(), 1);
    // An empty list is handed over like any other instead of being skipped.
    EXPECT_TRUE(fixture.applied.first().isEmpty());
    fixture.pending->answer(false);
    // The button coming back shows that the sheet has taken in the failure; only then does a close
    // count of 0 prove anything.
    ASSERT_TRUE(waitUntil([&] { return apply->isEnabled(); }));
    EXPECT_EQ(fixture.closes, 0);
    EXPECT_TRUE(sheet->isVisible());

    // Cancel while the command waits closes at once; the command still ends.
    apply->click();
    sheet->findChild<QPushButton*>(u"cancelTagsButton"_s)->click();
    EXPECT_EQ(fixture.closes, 1);
    EXPECT_FALSE(sheet->isVisible());
    // The sheet is hidden but still alive, as the test owns it, so the late success reaches an
    // already closed sheet.
    fixture.pending->answer(true);
    // Delivers what the answer set off, so that a second close would be counted before the check.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.closes, 1);
}

TEST(TagEditorViewTest, WithoutACommandApplyIsNotOffered) {
    TagSheet fixture;
    // Nothing is stored, so the read of "/a" fails, yet the sheet counts as loaded. That leaves
    // the absent command as the reason for the disabled button.
    auto sheet = fixture.open({u"/a"_s}, false);
    EXPECT_FALSE(sheet->findChild<QPushButton*>(u"applyTagsButton"_s)->isEnabled());
}
