#include "window/BrowserToolbar.h"

#include "support/QtPrinters.h"

#include <QLayout>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

ToolbarState idleAt(const QStringList& selection = {}) {
    ToolbarState state;
    state.canGoBack = true;
    state.canGoForward = true;
    state.canGoUp = true;
    state.selectedPaths = selection;
    return state;
}

struct EnableCase {
    const char* name;
    ToolbarState state;
    ToolbarEnables expected;
};

ToolbarEnables with(std::function<void(ToolbarEnables&)> change) {
    // The enables of an idle folder with no selection.
    ToolbarEnables enables;
    enables.back = enables.forward = enables.up = enables.reload = true;
    enables.newFolder = enables.newFile = true;
    change(enables);
    return enables;
}

ToolbarState changed(ToolbarState state, std::function<void(ToolbarState&)> change) {
    change(state);
    return state;
}

// The objectNames of the primary group's controls, in order.
QStringList primaryOrder(BrowserToolbar& toolbar) {
    QStringList names;
    QLayout* layout = toolbar.findChild<QWidget*>(u"toolbarPrimaryGroup"_s)->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* control = layout->itemAt(i)->widget();
        QString name = control->objectName();
        if (name.isEmpty()) {
            // A row of two buttons: named by its first.
            name = control->findChildren<QToolButton*>().value(0)->objectName();
        }
        names.append(name);
    }
    return names;
}

} // namespace

TEST(ToolbarRules, EnablesFollowTheSelectionTheLoadAndTheBusyWorkspace) {
    const QStringList two{u"/d/a.txt"_s, u"/d/b.txt"_s};
    const EnableCase cases[] = {
        {"idle, nothing selected", idleAt(), with([](ToolbarEnables&) {})},
        {"at the root", changed(idleAt(), [](ToolbarState& s) { s.canGoUp = false; }),
         with([](ToolbarEnables& e) { e.up = false; })},
        {"loading", changed(idleAt(), [](ToolbarState& s) { s.isLoading = true; }),
         with([](ToolbarEnables& e) { e.back = e.forward = e.up = e.reload = false; })},
        {"one file", idleAt({u"/d/a.txt"_s}),
         with([](ToolbarEnables& e) { e.trash = e.editTags = e.createZIP = true; })},
        {"two files", idleAt(two),
         with([](ToolbarEnables& e) { e.trash = e.editTags = e.createZIP = e.batchRename = true; })},
        {"two files while busy with a queued operation",
         changed(idleAt(two), [](ToolbarState& s) { s.isBusy = true; }),
         with([](ToolbarEnables& e) { e.newFolder = e.newFile = false, e.trash = true; })},
        {"two files while a conflict question is open",
         changed(idleAt(two),
                 [](ToolbarState& s) { s.isBusy = true, s.canPrepareQueuedFileOperation = false; }),
         with([](ToolbarEnables& e) { e.newFolder = e.newFile = false; })},
        {"one archive in capitals", idleAt({u"/d/A.ZIP"_s}),
         with([](ToolbarEnables& e) { e.trash = e.editTags = e.createZIP = e.extractZIP = true; })},
        {"two archives", idleAt({u"/d/a.zip"_s, u"/d/b.zip"_s}),
         with([](ToolbarEnables& e) { e.trash = e.editTags = e.createZIP = e.batchRename = true; })},
        {"one folder", idleAt({u"/d/Folder"_s}),
         with([](ToolbarEnables& e) { e.trash = e.editTags = e.createZIP = true; })},
        {"a OneDrive folder with sign-in off",
         changed(idleAt({u"/d/One"_s}),
                 [](ToolbarState& s) { s.selectionInOneDrive = s.canEditOneDriveColors = true; }),
         with([](ToolbarEnables& e) { e.trash = e.editTags = e.createZIP = e.showsOneDriveColors = true; })},
        {"a OneDrive folder with sign-in on",
         changed(idleAt({u"/d/One"_s}),
                 [](ToolbarState& s) {
                     s.selectionInOneDrive = s.canEditOneDriveColors = s.usesOneDriveSignIn = true;
                 }),
         with([](ToolbarEnables& e) {
             e.trash = e.editTags = e.createZIP = e.showsOneDriveColors = e.oneDriveColors = true;
         })},
        {"a cloud item to download",
         changed(idleAt({u"/d/a"_s}), [](ToolbarState& s) { s.hasDownloadableCloudSelection = true; }),
         with([](ToolbarEnables& e) { e.trash = e.editTags = e.createZIP = e.download = true; })},
    };
    for (const EnableCase& c : cases)
        EXPECT_EQ(ToolbarRules::enables(c.state), c.expected) << c.name;
}

TEST(ToolbarRules, TheWorkspaceControlComesFirstAndOnce) {
    using A = ToolbarAction;
    EXPECT_EQ(ToolbarRules::primaryControls({A::trash}), (QList<A>{A::workspaces, A::trash}));
    EXPECT_EQ(ToolbarRules::primaryControls({A::trash, A::workspaces, A::organize}),
              (QList<A>{A::workspaces, A::trash, A::organize}));
    EXPECT_EQ(ToolbarRules::primaryControls({}), QList<A>{A::workspaces});
}

TEST(BrowserToolbarTest, ThePrimaryGroupFollowsTheStoredItemsAndTheTrashButtonItsFolder) {
    BrowserToolbar toolbar;
    ToolbarState state = idleAt();
    state.items = {ToolbarAction::trash};
    toolbar.setState(state);
    EXPECT_EQ(primaryOrder(toolbar), (QStringList{u"workspaceControl"_s, u"trashButton"_s}));

    state.items = {ToolbarAction::paneLayout, ToolbarAction::workspaces, ToolbarAction::newFolder};
    toolbar.setState(state);
    EXPECT_EQ(primaryOrder(toolbar),
              (QStringList{u"workspaceControl"_s, u"paneLayoutMenu"_s, u"newFolderButton"_s}));

    auto* emptyTrash = toolbar.findChild<QToolButton*>(u"emptyTrashButton"_s);
    EXPECT_FALSE(emptyTrash->isVisibleTo(&toolbar));
    state.canEmptyTrash = true;
    toolbar.setState(state);
    EXPECT_TRUE(emptyTrash->isVisibleTo(&toolbar));
}

TEST(BrowserToolbarTest, ControlsCallTheirCommandsAndStayOffWithout) {
    BrowserToolbar toolbar;
    QStringList calls;
    ToolbarCommands commands;
    commands.goBack = [&] { calls.append(u"back"_s); };
    commands.selectWorkspace = [&](const QUuid& id) { calls.append(u"workspace "_s + id.toString()); };
    commands.showTwoPanes = [&](BrowserSplitAxis axis) { calls.append(u"split "_s + toRawValue(axis)); };
    commands.showSinglePane = [&] { calls.append(u"single"_s); };
    commands.batchRename = [&] { calls.append(u"batch"_s); };
    toolbar.setCommands(commands);
    ToolbarState state = idleAt({u"/d/a"_s, u"/d/b"_s});
    state.items = allCases<ToolbarAction>();
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    state.workspaces = {{first, u"デフォルト"_s}, {second, u"仕事"_s}};
    state.activeWorkspaceID = first;
    toolbar.setState(state);

    toolbar.findChild<QToolButton*>(u"backButton"_s)->click();
    // Forward has no command: it stays disabled whatever the state says.
    EXPECT_FALSE(toolbar.findChild<QToolButton*>(u"forwardButton"_s)->isEnabled());
    const QList<QToolButton*> segments = toolbar.findChildren<QToolButton*>(u"workspaceSegment"_s);
    ASSERT_EQ(segments.size(), 2);
    EXPECT_TRUE(segments[0]->isChecked());
    EXPECT_EQ(segments[1]->text(), u"仕事"_s);
    segments[1]->click();
    // The model did not switch: the picker goes on showing the active workspace.
    EXPECT_TRUE(segments[0]->isChecked());
    toolbar.findChild<QAction*>(u"stackedPanesAction"_s)->trigger();
    toolbar.findChild<QAction*>(u"singlePaneAction"_s)->trigger();

    QMenu* organize = toolbar.organizeMenu();
    ASSERT_NE(organize, nullptr);
    Q_EMIT organize->aboutToShow();
    QStringList titles;
    for (QAction* item : organize->actions())
        titles.append(item->isSeparator() ? u"-"_s : item->text());
    EXPECT_EQ(titles, (QStringList{u"名前の一括変更…"_s, u"タグを編集…"_s, u"iCloudからダウンロード"_s,
                                   u"-"_s, u"ZIPを作成"_s, u"ZIPを展開"_s, u"-"_s, u"詳細検索…"_s,
                                   u"履歴と保存済み検索…"_s, u"プレビューペイン"_s}));
    QAction* batch = organize->findChild<QAction*>(u"batchRenameAction"_s);
    EXPECT_TRUE(batch->isEnabled());
    batch->trigger();
    // Tags have no command here.
    EXPECT_FALSE(organize->findChild<QAction*>(u"editTagsAction"_s)->isEnabled());
    EXPECT_EQ(calls, (QStringList{u"back"_s, u"workspace "_s + second.toString(), u"split vertical"_s,
                                  u"single"_s, u"batch"_s}));
}
