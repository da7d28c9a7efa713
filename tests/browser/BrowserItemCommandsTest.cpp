// The item commands on their own, against a fake of the workspace around them: the refusals that leave
// the host untouched, the host calls of an archive from naming to the cleared history, and a failed tag
// write reported on the tab the command started on.
#include "WorkspaceTestSupport.h"

#include "browser/BrowserItemCommands.h"
#include "browser/BrowserTab.h"
#include "support/TempTree.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// One tab that never lists, the selection and business the test sets, a queue that answers at once
// with the result the test sets, and every call that changes the host, in order.
class FakeItemCommandHost final : public BrowserItemCommandHost {
public:
    QList<FileItem> selectedItems() const override { return selection; }
    QStringList selectedURLList() const override {
        QStringList urls;
        for (const FileItem& item : selection)
            urls.append(item.url);
        return urls;
    }
    TabPointer selectedTab() const override { return tab; }
    QThreadPool* poolFor(QThreadPool* pool, const QString&) const override { return pool; }
    bool isBusy() const override { return busy; }
    void setIsPreparingFileOperation(bool value) override {
        calls.append(value ? u"prepare"_s : u"prepared"_s);
    }
    void beginFileOperation(const QString& statusText) override { calls.append(u"begin "_s + statusText); }
    void endFileOperation() override { calls.append(u"end"_s); }
    QCoro::Task<> refreshTab(TabPointer) override {
        calls.append(u"refresh"_s);
        co_return;
    }
    QCoro::Task<FileOperationBatchResult> enqueueFileOperation(ManagedFileOperationKind, QStringList sources,
                                                               QString destination,
                                                               FileOperationManager::Job) override {
        calls.append(u"enqueue "_s + sources.join(u',') + u" -> "_s + destination);
        co_return queued;
    }
    QCoro::Task<> finishManagedFileOperation(FileOperationBatchResult, TabPointer, QString action) override {
        calls.append(u"finish "_s + action);
        co_return;
    }
    QCoro::Task<> applyDirectoryRelocations(QList<FileOperationTransfer>) override {
        calls.append(u"relocate"_s);
        co_return;
    }
    QCoro::Task<> recordHistory(FileOperationHistory::Operation) override {
        calls.append(u"record"_s);
        co_return;
    }
    void clearFileHistory() override { calls.append(u"clear history"_s); }

    QList<FileItem> selection;
    bool busy = false;
    FileOperationBatchResult queued;
    QStringList calls;
    std::shared_ptr<ManualDirectoryService> listing = std::make_shared<ManualDirectoryService>();
    TabPointer tab;
};

FileItem itemAt(const QString& path, bool inOneDrive = false) {
    FileItem item;
    item.url = path;
    item.name = path.section(u'/', -1);
    item.isInOneDrive = inOneDrive;
    return item;
}

// Runs a command to its end on the main loop; false on a timeout.
template <class T>
bool runCommand(QCoro::Task<T> task, T& out) {
    auto result = std::make_shared<std::optional<T>>();
    auto continuation = task.then([result](T value) { *result = std::move(value); });
    if (!waitUntil([&] { return result->has_value(); }))
        return false;
    out = std::move(**result);
    return true;
}

class BrowserItemCommandsTest : public ::testing::Test {
protected:
    BrowserItemCommandsTest() {
        host.tab = idleTab(tree.path(u"f"_s), host.listing);
        commands = std::make_unique<BrowserItemCommands>(host, BrowserItemCommandsEnvironment{});
    }
    ~BrowserItemCommandsTest() override { flushTurns(); }

    // Whether the command started and succeeded, each kind of command's result read alike.
    bool run(QCoro::Task<bool> task) {
        bool done = true;
        EXPECT_TRUE(runCommand(std::move(task), done));
        return done;
    }
    bool run(QCoro::Task<std::optional<QString>> task) {
        std::optional<QString> made = u"unfinished"_s;
        EXPECT_TRUE(runCommand(std::move(task), made));
        return made.has_value();
    }

    TempTree tree{{u"f/a.txt"_s, u"f/a.zip"_s, u"f/b.zip"_s}};
    FakeItemCommandHost host;
    std::unique_ptr<BrowserItemCommands> commands;
};

} // namespace

TEST_F(BrowserItemCommandsTest, ARefusedCommandLeavesTheHostUntouched) {
    const FileItem text = itemAt(tree.path(u"f/a.txt"_s));
    const FileItem archive = itemAt(tree.path(u"f/a.zip"_s));
    struct Case {
        const char* name;
        QList<FileItem> selection;
        bool busy;
        std::function<bool()> command;
    };
    const auto rename = [this] {
        return run(commands->performBatchRename(BatchRenameRule{.prefix = u"x-"_s}));
    };
    const auto applyTags = [this] { return run(commands->applyTags({})); };
    const auto toggleRed = [this] { return run(commands->toggleLabelColor(FinderTagColor::red)); };
    const auto createZIP = [this] { return run(commands->createZIPFromSelection()); };
    const auto extractSelected = [this] { return run(commands->extractSelectedZIP()); };
    const Case cases[] = {
        {"rename while busy", {text, archive}, true, rename},
        {"tags while busy", {text}, true, applyTags},
        {"colour while busy", {text}, true, toggleRed},
        {"archive while busy", {text}, true, createZIP},
        {"extraction while busy", {archive}, true, extractSelected},
        {"tags in OneDrive", {text, itemAt(tree.path(u"f/b.zip"_s), true)}, false, applyTags},
        {"colour in OneDrive", {itemAt(text.url, true)}, false, toggleRed},
        {"rename of one item", {text}, false, rename},
        {"tags of nothing", {}, false, applyTags},
        {"archive of nothing", {}, false, createZIP},
        {"extraction of no archive", {text}, false, extractSelected},
        {"extraction of two archives", {archive, itemAt(tree.path(u"f/b.zip"_s))}, false, extractSelected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.selection = c.selection;
        host.busy = c.busy;
        host.calls.clear();
        EXPECT_FALSE(c.command());
        EXPECT_EQ(host.calls, QStringList{});
    }
    host.busy = true;
    EXPECT_FALSE(run(commands->extractZIP(archive.url)));
    EXPECT_EQ(host.calls, QStringList{});
}

TEST_F(BrowserItemCommandsTest, AnArchiveIsNamedFreelyQueuedFinishedAndOnlyWhatWasMadeClearsTheHistory) {
    host.selection = {itemAt(tree.path(u"f/a.txt"_s))};
    const QString free = tree.path(u"f/a 2.zip"_s);
    const QString queuedCall = u"enqueue "_s + tree.path(u"f/a.txt"_s) + u" -> "_s + free;

    host.queued.succeededURLs = {free};
    std::optional<QString> made;
    ASSERT_TRUE(runCommand(commands->createZIPFromSelection(), made));
    EXPECT_EQ(made, free);
    EXPECT_EQ(host.calls, (QStringList{u"prepare"_s, u"prepared"_s, queuedCall, u"finish ZIP作成"_s,
                                       u"clear history"_s}));

    // Cancelled before anything was made: finished on the tab all the same, and the history is kept.
    host.calls.clear();
    host.queued = FileOperationBatchResult{};
    host.queued.wasCancelled = true;
    ASSERT_TRUE(runCommand(commands->createZIPFromSelection(), made));
    EXPECT_FALSE(made);
    EXPECT_EQ(host.calls, (QStringList{u"prepare"_s, u"prepared"_s, queuedCall, u"finish ZIP作成"_s}));
}

TEST_F(BrowserItemCommandsTest, AFailedTagWriteIsReportedOnTheTabAfterItsReload) {
    host.selection = {itemAt(tree.path(u"f/gone.txt"_s))};
    bool written = true;
    ASSERT_TRUE(runCommand(commands->applyTags({FinderTag{u"赤"_s, FinderTagColor::red}}), written));
    EXPECT_FALSE(written);
    EXPECT_EQ(host.calls, (QStringList{u"begin タグを更新中…"_s, u"refresh"_s, u"end"_s}));
    const std::optional<QString> banner = host.tab->browser().errorMessage();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->contains(u"gone.txt"_s)) << banner->toStdString();
}

TEST_F(BrowserItemCommandsTest, ABatchRenameFollowsMovedFoldersBeforeTheReloadAndRecordsOneStep) {
    host.selection = {itemAt(tree.path(u"f/a.txt"_s)), itemAt(tree.path(u"f/b.zip"_s))};
    bool renamed = false;
    ASSERT_TRUE(runCommand(commands->performBatchRename(BatchRenameRule{.prefix = u"x-"_s}), renamed));
    EXPECT_TRUE(renamed);
    EXPECT_EQ(host.calls, (QStringList{u"begin 2項目の名前を変更中…"_s, u"relocate"_s, u"refresh"_s,
                                       u"record"_s, u"end"_s}));
    EXPECT_TRUE(QFileInfo::exists(tree.path(u"f/x-a.txt"_s)));
}
