// Every command that moves or renames folders tells every tab where they went before any tab lists a
// folder again, so that a view keeping paths of its own (the column view) carries its columns over
// instead of finding their folders gone. Real folders, the real queue and the real history.
#include "WorkspaceTestSupport.h"

#include "browser/FileColumnBrowserState.h"

#include <QObject>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// Keeps columns for a tab the way the column view does: the columns follow each announcement of the
// tab, and each time the tab's listing changes (when the view lists its other columns again) every
// column's folder is looked up on disk, as that listing would; a missing folder would close its column.
class ColumnFollower {
public:
    enum class Event { announced, listed };

    ColumnFollower(BrowserTab& tab, const QStringList& folders)
        : m_tab(tab)
        , m_relocationRevision(tab.relocationRevision())
        , m_itemsRevision(tab.browser().itemsRevision()) {
        for (const QString& folder : folders)
            m_state.columns.append({.directoryURL = folder});
        QObject::connect(&tab, &BrowserTab::changed, &m_context, [this] { update(); });
        QObject::connect(&tab.browser(), &BrowserModel::changed, &m_context, [this] { update(); });
    }

    QStringList folders() const {
        QStringList out;
        for (const FileColumnBrowserState::Column& column : m_state.columns)
            out.append(column.directoryURL);
        return out;
    }

    QList<Event> events;
    QStringList missing; // folders of columns found gone when the tab was listed again

private:
    void update() {
        if (m_tab.relocationRevision() != m_relocationRevision) {
            m_relocationRevision = m_tab.relocationRevision();
            events.append(Event::announced);
            m_state.relocate(m_tab.latestRelocations(), m_tab.browser().currentURL());
        }
        if (m_tab.browser().itemsRevision() != m_itemsRevision) {
            m_itemsRevision = m_tab.browser().itemsRevision();
            events.append(Event::listed);
            for (const FileColumnBrowserState::Column& column : m_state.columns) {
                if (!BrowserTransfers::isDirectory(column.directoryURL))
                    missing.append(column.directoryURL);
            }
        }
    }

    BrowserTab& m_tab;
    FileColumnBrowserState m_state;
    int m_relocationRevision;
    int m_itemsRevision;
    QObject m_context;
};

QCoro::Task<> ignoringResult(QCoro::Task<bool> command) {
    const bool result = co_await std::move(command);
    Q_UNUSED(result);
}

// Each case works in a folder of its own, "<case>/src" (where the workspace opens) and "<case>/dst".
class WorkspaceRelocationTest : public DiskWorkspaceTest<> {
public:
    WorkspaceRelocationTest()
        : DiskWorkspaceTest(u""_s) {}

    // A workspace at "<root>/src", with "src/folder/inner", "src/other" and "dst".
    BrowserWorkspaceModel& makeAt(const QString& root) {
        this->root = root;
        home.create({root + u"/src/folder/inner/"_s, root + u"/src/other/"_s, root + u"/dst/"_s});
        harness.workspace.reset();
        harness.configuration.initialURL = at(u"src"_s);
        return make();
    }
    QString at(const QString& relative) const { return home.path(root + u'/' + relative); }
    void selectAt(BrowserWorkspaceModel& ws, const QStringList& relative) {
        QSet<QString> urls;
        for (const QString& r : relative)
            urls.insert(at(r));
        ws.browserTabs().selectedTab()->setSelectedURLs(urls);
    }
    void showAt(BrowserWorkspaceModel& ws, const QString& relative) {
        ws.browserTabs().selectedTab()->browser().navigate(at(relative));
        EXPECT_TRUE(finishes(ws.browserTabs().selectedTab()->browser().waitUntilLoaded()));
    }
    QCoro::Task<> dropFolderIntoDst(BrowserWorkspaceModel& ws) {
        return ws.transfers().dropItems({at(u"src/folder"_s)}, at(u"dst"_s), FileTransferOperation::move);
    }

    QString root;
};

} // namespace

TEST_F(WorkspaceRelocationTest, EveryRoadThatMovesAFolderAnnouncesItBeforeAnyTabIsListedAgain) {
    using Test = WorkspaceRelocationTest;
    struct Road {
        const char* name;
        // Earlier steps; afterwards the selected tab is the one that acts.
        std::function<void(Test&, BrowserWorkspaceModel&)> prepare;
        std::function<QCoro::Task<>(Test&, BrowserWorkspaceModel&)> command;
        QString before; // the followed folder before the command
        QString after;
    };
    const std::vector<Road> roads = {
        {"cut and paste",
         [](Test& t, BrowserWorkspaceModel& ws) {
             t.selectAt(ws, {u"src/folder"_s});
             ws.transfers().writeSelectionToPasteboard(FileTransferOperation::move);
             t.showAt(ws, u"dst"_s);
         },
         [](Test&, BrowserWorkspaceModel& ws) { return ws.transfers().paste(std::nullopt); }, u"src/folder"_s,
         u"dst/folder"_s},
        {"paste as move",
         [](Test& t, BrowserWorkspaceModel& ws) {
             t.selectAt(ws, {u"src/folder"_s});
             ws.transfers().writeSelectionToPasteboard(FileTransferOperation::copy);
             t.showAt(ws, u"dst"_s);
         },
         [](Test&, BrowserWorkspaceModel& ws) { return ws.transfers().paste(FileTransferOperation::move); },
         u"src/folder"_s, u"dst/folder"_s},
        {"drop as move", [](Test&, BrowserWorkspaceModel&) {},
         [](Test& t, BrowserWorkspaceModel& ws) { return t.dropFolderIntoDst(ws); }, u"src/folder"_s,
         u"dst/folder"_s},
        {"undo of a move",
         [](Test& t, BrowserWorkspaceModel& ws) { ASSERT_TRUE(finishes(t.dropFolderIntoDst(ws))); },
         [](Test&, BrowserWorkspaceModel& ws) { return ws.transfers().undoLastFileOperation(); },
         u"dst/folder"_s, u"src/folder"_s},
        {"redo of a move",
         [](Test& t, BrowserWorkspaceModel& ws) {
             ASSERT_TRUE(finishes(t.dropFolderIntoDst(ws)));
             ASSERT_TRUE(finishes(ws.transfers().undoLastFileOperation()));
         },
         [](Test&, BrowserWorkspaceModel& ws) { return ws.transfers().redoLastFileOperation(); },
         u"src/folder"_s, u"dst/folder"_s},
        {"rename", [](Test& t, BrowserWorkspaceModel& ws) { t.selectAt(ws, {u"src/folder"_s}); },
         [](Test&, BrowserWorkspaceModel& ws) { return ws.itemCommands().renameSelection(u"renamed"_s); },
         u"src/folder"_s, u"src/renamed"_s},
        {"undo of a rename",
         [](Test& t, BrowserWorkspaceModel& ws) {
             t.selectAt(ws, {u"src/folder"_s});
             ASSERT_TRUE(finishes(ws.itemCommands().renameSelection(u"renamed"_s)));
         },
         [](Test&, BrowserWorkspaceModel& ws) { return ws.transfers().undoLastFileOperation(); },
         u"src/renamed"_s, u"src/folder"_s},
        {"batch rename",
         [](Test& t, BrowserWorkspaceModel& ws) {
             t.selectAt(ws, {u"src/folder"_s, u"src/other"_s});
         },
         [](Test&, BrowserWorkspaceModel& ws) {
             return ignoringResult(ws.itemCommands().performBatchRename(BatchRenameRule{.prefix = u"x-"_s}));
         },
         u"src/folder"_s, u"src/x-folder"_s},
        {"undo of a batch rename",
         [](Test& t, BrowserWorkspaceModel& ws) {
             t.selectAt(ws, {u"src/folder"_s, u"src/other"_s});
             ASSERT_TRUE(finishes(
                 ignoringResult(ws.itemCommands().performBatchRename(BatchRenameRule{.prefix = u"x-"_s}))));
         },
         [](Test&, BrowserWorkspaceModel& ws) { return ws.transfers().undoLastFileOperation(); },
         u"src/x-folder"_s, u"src/folder"_s},
    };
    int index = 0;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        BrowserWorkspaceModel& ws = makeAt(u"road"_s + QString::number(index++));
        // Another tab shows the folder the item comes from, its columns inside the moved folder.
        const auto watcher = openTab(ws, root + u"/src"_s);
        road.prepare(*this, ws);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(home.exists(root + u'/' + road.before + u"/inner"_s));
        const BrowserWorkspaceModel::TabPointer acting = ws.browserTabs().selectedTab();
        const QStringList columns = {road.before, road.before + u"/inner"_s};
        const auto follow = [&](BrowserTab& tab) {
            QStringList folders = {tab.browser().currentURL()};
            for (const QString& column : columns)
                folders.append(at(column));
            return std::make_unique<ColumnFollower>(tab, folders);
        };
        const auto actingColumns = follow(*acting);
        const auto watcherColumns = follow(*watcher);

        ASSERT_TRUE(finishes(road.command(*this, ws)));
        ASSERT_TRUE(home.exists(root + u'/' + road.after + u"/inner"_s));
        EXPECT_FALSE(ws.transfers().isBusy());
        for (ColumnFollower* follower : {actingColumns.get(), watcherColumns.get()}) {
            EXPECT_TRUE(follower->missing.isEmpty()) << follower->missing.join(u", "_s).toStdString();
            EXPECT_EQ(follower->folders().mid(1),
                      (QStringList{at(road.after), at(road.after + u"/inner"_s)}));
            // Told once: a second telling would carry paths a second time through the same moves.
            EXPECT_EQ(follower->events.count(ColumnFollower::Event::announced), 1);
        }
        // The acting tab hears of the move before it is listed again.
        ASSERT_FALSE(actingColumns->events.isEmpty());
        EXPECT_EQ(actingColumns->events.first(), ColumnFollower::Event::announced);
        EXPECT_TRUE(actingColumns->events.contains(ColumnFollower::Event::listed));
    }
}

TEST_F(WorkspaceRelocationTest, ChainedRenamesCarryEachLocationThroughItsOwnRenameOnly) {
    // "a" becomes "ab" while "ab" becomes "abb": a location in the first is carried once, not on
    // through the second rename; undo runs the chain the other way.
    BrowserWorkspaceModel& ws = makeAt(u"chain"_s);
    home.create({root + u"/src/a/in-a/"_s, root + u"/src/ab/in-ab/"_s});
    const auto inA = openTab(ws, root + u"/src/a/in-a"_s);
    const auto inAB = openTab(ws, root + u"/src/ab/in-ab"_s);
    selectAt(ws, {u"src/a"_s, u"src/ab"_s});
    ASSERT_TRUE(finishes(ignoringResult(ws.itemCommands().performBatchRename(
        BatchRenameRule{.searchText = u"a"_s, .replacementText = u"ab"_s}))));
    ASSERT_TRUE(home.exists(root + u"/src/ab/in-a"_s));
    ASSERT_TRUE(home.exists(root + u"/src/abb/in-ab"_s));
    EXPECT_EQ(inA->browser().currentURL(), at(u"src/ab/in-a"_s));
    EXPECT_EQ(inAB->browser().currentURL(), at(u"src/abb/in-ab"_s));

    ASSERT_TRUE(finishes(ws.transfers().undoLastFileOperation()));
    ASSERT_TRUE(home.exists(root + u"/src/a/in-a"_s));
    EXPECT_EQ(inA->browser().currentURL(), at(u"src/a/in-a"_s));
    EXPECT_EQ(inAB->browser().currentURL(), at(u"src/ab/in-ab"_s));
}
