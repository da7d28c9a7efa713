#include "window/FileConflictResolutionSheet.h"
#include "window/FileOperationManagerView.h"
#include "window/NamingPromptSheet.h"

#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

struct ConflictAnswers {
    QStringList calls;
    std::unique_ptr<FileConflictResolutionSheet> sheet(int count) {
        auto made = std::make_unique<FileConflictResolutionSheet>(u"question"_s, count);
        QObject::connect(made.get(), &FileConflictResolutionSheet::resolved,
                         [this](FileConflictResolution resolution, bool all) {
                             calls.append(QString::number(int(resolution)) + (all ? u" all"_s : u" one"_s));
                         });
        QObject::connect(made.get(), &FileConflictResolutionSheet::cancelled,
                         [this] { calls.append(u"cancel"_s); });
        made->show();
        made->activateWindow();
        return made;
    }
};

QString resolved(FileConflictResolution resolution, bool all) {
    return QString::number(int(resolution)) + (all ? u" all"_s : u" one"_s);
}

} // namespace

TEST(FileConflictResolutionSheetTest, AnswersOnceByButtonOrKey) {
    ConflictAnswers answers;
    {
        // One conflict: no switch, and the answer applies to all.
        auto sheet = answers.sheet(1);
        EXPECT_EQ(sheet->findChild<QCheckBox*>(u"applyToAllConflictsToggle"_s), nullptr);
        sheet->findChild<QPushButton*>(u"replaceConflictButton"_s)->click();
        EXPECT_FALSE(sheet->isVisible());
    }
    {
        // Three: the switch starts on; turned off, skip reports it off.
        auto sheet = answers.sheet(3);
        QCheckBox* all = sheet->findChild<QCheckBox*>(u"applyToAllConflictsToggle"_s);
        ASSERT_NE(all, nullptr);
        EXPECT_TRUE(all->isChecked());
        all->click();
        sheet->findChild<QPushButton*>(u"skipConflictButton"_s)->click();
    }
    {
        auto sheet = answers.sheet(2);
        QTest::keyClick(sheet.get(), Qt::Key_Return);
    }
    {
        auto sheet = answers.sheet(2);
        QTest::keyClick(sheet.get(), Qt::Key_Escape);
        // Closed already: a late close reports nothing more.
        sheet->reject();
    }
    EXPECT_EQ(answers.calls, (QStringList{resolved(FileConflictResolution::replace, true),
                                          resolved(FileConflictResolution::skip, false),
                                          resolved(FileConflictResolution::keepBoth, true), u"cancel"_s}));
}

TEST(FileConflictResolutionSheetTest, TheQuestionNamesTheItemOrTheCount) {
    const FileOperationConflict one{u"/a/メモ.txt"_s, u"/b/メモ.txt"_s};
    EXPECT_EQ(FileConflictResolutionSheet::conflictMessage(FileTransferOperation::move, {one}),
              u"「メモ.txt」はすでに存在します。移動方法を選んでください。"_s);
    EXPECT_EQ(FileConflictResolutionSheet::conflictMessage(FileTransferOperation::copy, {one, one, one}),
              u"同じ名前の項目が3件あります。コピー方法を選んでください。"_s);
    EXPECT_EQ(FileConflictResolutionSheet::conflictMessage(FileTransferOperation::copy, {}),
              u"同じ名前の項目が0件あります。コピー方法を選んでください。"_s);
}

TEST(NamingPromptSheetTest, SelectsTheBaseNameAndCreatesOnlyANameThatIsNotBlank) {
    QStringList calls;
    NamingPromptSheet sheet(u"新規ファイル"_s, u"新規ファイル.txt"_s, false);
    QObject::connect(&sheet, &NamingPromptSheet::created,
                     [&](const QString& name) { calls.append(u"create "_s + name); });
    QObject::connect(&sheet, &NamingPromptSheet::cancelled, [&] { calls.append(u"cancel"_s); });
    sheet.show();
    sheet.activateWindow();
    NamingPromptTextField* field = sheet.field();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    EXPECT_EQ(field->selectedText(), u"新規ファイル"_s);
    // Typing replaces the base name and keeps the extension.
    QTest::keyClicks(field, u"x"_s);
    EXPECT_EQ(sheet.name(), u"x.txt"_s);

    QPushButton* create = sheet.findChild<QPushButton*>(u"namingPromptCreateButton"_s);
    field->selectAll();
    QTest::keyClicks(field, u"   "_s);
    EXPECT_FALSE(create->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(calls.isEmpty());
    // Text set from outside replaces the field's.
    sheet.setName(u" 書類 "_s);
    EXPECT_TRUE(create->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(calls, QStringList{u"create  書類 "_s});
    EXPECT_FALSE(sheet.isVisible());
}

TEST(NamingPromptSheetTest, EscapeCancelsEvenWithTextSelectedAndAFolderNameStartsWhollySelected) {
    QStringList calls;
    NamingPromptSheet sheet(u"新規フォルダ"_s, u"新規フォルダ"_s, false);
    QObject::connect(&sheet, &NamingPromptSheet::created, [&](const QString&) { calls.append(u"create"_s); });
    QObject::connect(&sheet, &NamingPromptSheet::cancelled, [&] { calls.append(u"cancel"_s); });
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return sheet.field()->hasFocus(); }));
    EXPECT_EQ(sheet.field()->selectedText(), u"新規フォルダ"_s);
    QTest::keyClick(sheet.field(), Qt::Key_Escape);
    EXPECT_EQ(calls, QStringList{u"cancel"_s});
    EXPECT_FALSE(sheet.isVisible());
}

TEST(FileOperationManagerViewTest, CardsShowStateProgressAndTheirButtons) {
    FileOperationManagerView view;
    QStringList calls;
    QObject::connect(&view, &FileOperationManagerView::clearFinishedHistoryRequested,
                     [&] { calls.append(u"clear"_s); });
    QObject::connect(&view, &FileOperationManagerView::pauseOrResumeRequested,
                     [&] { calls.append(u"pause"_s); });
    QObject::connect(&view, &FileOperationManagerView::cancelRequested,
                     [&](const QUuid&) { calls.append(u"cancel"_s); });
    EXPECT_TRUE(view.findChild<QLabel*>(u"fileOperationHistoryEmpty"_s)->isVisibleTo(&view));
    EXPECT_FALSE(view.findChild<QPushButton*>(u"clearFileOperationHistoryButton"_s)->isVisibleTo(&view));

    ManagedFileOperationRecord running;
    running.id = QUuid::createUuid();
    running.kind = ManagedFileOperationKind::copy;
    running.sourceNames = {u"a"_s, u"b"_s, u"c"_s};
    running.sourceCount = 3;
    running.state = ManagedFileOperationState::running;
    running.isPaused = true;
    running.progress.completedItems = 5;
    running.progress.totalItems = 3;
    ManagedFileOperationRecord queued = running;
    queued.id = QUuid::createUuid();
    queued.state = ManagedFileOperationState::queued;
    view.setRecords({running, queued});
    EXPECT_FALSE(view.findChild<QPushButton*>(u"clearFileOperationHistoryButton"_s)->isVisibleTo(&view));
    EXPECT_EQ(FileOperationManagerView::title(running), u"コピー・3項目"_s);
    // Paused, with the completed count past the total: no negative remainder.
    EXPECT_EQ(FileOperationManagerView::progressText(running), u"100%・一時停止中・残り0項目"_s);
    QList<QPushButton*> pauses = view.findChildren<QPushButton*>(u"pauseQueuedFileOperationButton"_s);
    ASSERT_EQ(pauses.size(), 1);
    EXPECT_EQ(pauses.first()->text(), u"再開"_s);
    pauses.first()->click();
    EXPECT_EQ(view.findChildren<QPushButton*>(u"cancelQueuedFileOperationButton"_s).size(), 2);

    ManagedFileOperationRecord trashed;
    trashed.id = QUuid::createUuid();
    trashed.kind = ManagedFileOperationKind::trash;
    trashed.sourceNames = {u"x"_s};
    trashed.sourceCount = 1;
    trashed.state = ManagedFileOperationState::completed;
    trashed.summary = u"1項目をゴミ箱に移動しました"_s;
    view.setRecords({trashed});
    EXPECT_EQ(FileOperationManagerView::title(trashed), u"ゴミ箱に移動・1項目"_s);
    QPushButton* clear = view.findChild<QPushButton*>(u"clearFileOperationHistoryButton"_s);
    EXPECT_TRUE(clear->isVisibleTo(&view));
    clear->click();
    EXPECT_EQ(calls, (QStringList{u"pause"_s, u"clear"_s}));
}
