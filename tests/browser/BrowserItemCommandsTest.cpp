// The item commands on their own, against a fake of the workspace around them: the refusals that leave
// the host untouched, the host calls of an archive from naming to the cleared history, a failed tag
// write reported on the tab the command started on, the one undo step of a create or rename recorded
// before the host is free, and a trash or emptying that fails reported rather than recorded as done.
#include "WorkspaceTestSupport.h"

#include "browser/BrowserItemCommands.h"
#include "browser/BrowserTab.h"
#include "browser/FinderTrashEmptying.h"
#include "operations/FileOperationHistoryEntry.h"
#include "support/TempTree.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// One tab that lists only what the test hands it, the selection (the test's, or the tab's own when
// `selectionFromTab`) and business the test sets, a queue that answers at once with the result the test
// sets, an information request on `fileInfoURLs`, and every call that changes the host, in order.
class FakeItemCommandHost final : public BrowserItemCommandHost,
                                  public BrowserSelectionSource,
                                  public BrowserOperationQueue,
                                  public BrowserUndoRecorder {
public:
    using TabPointer = std::shared_ptr<BrowserTab>;

    QList<FileItem> selectedItems() const override {
        if (!selectionFromTab)
            return selection;
        QList<FileItem> items;
        for (const FileItem& item : tab->itemsForSearch()) {
            if (tab->selectedURLs().contains(item.url))
                items.append(item);
        }
        return items;
    }
    QStringList selectedURLList() const override {
        QStringList urls;
        for (const FileItem& item : selectedItems())
            urls.append(item.url);
        return urls;
    }
    const QList<TabPointer>& tabs() const override { return allTabs; }
    TabPointer selectedTab() const override { return tab; }
    bool isBusy() const override { return busy; }
    void setIsPreparingFileOperation(bool value) override {
        calls.append(value ? u"prepare"_s : u"prepared"_s);
    }
    QCoro::Task<> refreshTab(TabPointer) override {
        calls.append(u"refresh"_s);
        co_return;
    }
    QCoro::Task<FileOperationBatchResult> enqueueFileOperation(ManagedFileOperationKind, QStringList sources,
                                                               std::optional<QString> destination,
                                                               FileOperationManager::Job) override {
        calls.append(u"enqueue "_s + sources.join(u',') + u" -> "_s + destination.value_or(u"none"_s));
        co_return queued;
    }
    QCoro::Task<> finishManagedFileOperation(FileOperationBatchResult result, TabPointer, QString action,
                                             bool selectsRemainingSources) override {
        calls.append(u"finish %1: %2 went, %3 failed%4"_s.arg(action)
                         .arg(result.succeededURLs.size())
                         .arg(result.failures.size())
                         .arg(selectsRemainingSources ? u", keeping what stayed"_s : QString()));
        co_return;
    }
    AnnouncedRelocations announceDirectoryRelocations(const QList<FileOperationTransfer>&) override {
        calls.append(u"announce"_s);
        return {};
    }
    QCoro::Task<> followDirectoryRelocations(AnnouncedRelocations) override {
        calls.append(u"follow"_s);
        co_return;
    }
    void withdrawFileInfoRequest(const std::function<bool(const QString& url)>& affects) override {
        if (std::any_of(fileInfoURLs.begin(), fileInfoURLs.end(), affects))
            calls.append(u"withdraw"_s);
    }
    QCoro::Task<> recordHistoryAsynchronously(FileOperationHistory::Operation operation) override {
        calls.append(u"record "_s + FileOperationHistoryEntry{operation, {}, {}, {}}.actionName());
        co_return;
    }
    void clearFileHistory() override { calls.append(u"clear history"_s); }

    // Lists the tab again with `items` and waits until it shows them.
    void show(const QList<FileItem>& items) {
        tab->browser().performNavigation(tab->browser().currentURL(), NavigationTransition::reload);
        listing->complete(listing->calls.size() - 1, items);
        EXPECT_TRUE(finishes(tab->browser().waitUntilLoaded()));
    }

    QList<FileItem> selection;
    bool selectionFromTab = false;
    bool busy = false;
    FileOperationBatchResult queued;
    QStringList fileInfoURLs;
    QStringList calls;
    std::shared_ptr<ManualDirectoryService> listing = std::make_shared<ManualDirectoryService>();
    TabPointer tab;
    QList<TabPointer> allTabs;
};

// Empties nothing: tells the host's calls it was asked and answers as the test sets.
class FakeTrashEmptier final : public FinderTrashEmptying {
public:
    explicit FakeTrashEmptier(QStringList& calls)
        : m_calls(calls) {}
    QCoro::Task<Result<void>> emptyTrash() override {
        m_calls.append(u"empty"_s);
        co_return answer;
    }
    Result<void> answer;

private:
    QStringList& m_calls;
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
        host.allTabs = {host.tab};
        BrowserItemCommandsEnvironment environment;
        environment.trashEmptier = emptier;
        environment.trashURL = [this] { return trash; };
        environment.isQuickLookVisible = [this] { return previewUp; };
        environment.setQuickLookKeepsOpenWhenSelectionEmpties = [this](bool keepsOpen) {
            host.calls.append(keepsOpen ? u"keep preview open"_s : u"let preview close"_s);
        };
        environment.updateQuickLook = [this](const std::function<QStringList()>& selection) {
            QStringList names;
            for (const QString& url : selection())
                names.append(url.section(u'/', -1));
            host.calls.append(u"preview "_s + names.join(u','));
        };
        // The direct operation in progress, raised and lowered, among the host's calls.
        QObject::connect(&activity, &FileOperationActivity::statusTextChanged,
                         [this](const std::optional<QString>& text) {
                             if (text)
                                 host.calls.append(u"begin "_s + *text);
                         });
        QObject::connect(&activity, &FileOperationActivity::isPerformingChanged, [this](bool performing) {
            if (!performing)
                host.calls.append(u"end"_s);
        });
        commands =
            std::make_unique<BrowserItemCommands>(host, host, host, host, activity, std::move(environment));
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
    // A command without a result: false once it ended; what it did shows in the host's calls.
    bool run(QCoro::Task<> task) {
        EXPECT_TRUE(finishes(std::move(task)));
        return false;
    }

    TempTree tree{{u"f/a.txt"_s, u"f/a.zip"_s, u"f/b.zip"_s, u"f/d/"_s, u"trash/"_s}};
    FakeItemCommandHost host;
    FileOperationActivity activity;
    std::shared_ptr<FakeTrashEmptier> emptier = std::make_shared<FakeTrashEmptier>(host.calls);
    QString trash = tree.path(u"trash"_s);
    bool previewUp = false;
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
    const auto createFolder = [this] { return run(commands->createFolder(u"new"_s)); };
    const auto createFile = [this] { return run(commands->createFile(u"new.txt"_s)); };
    const auto renameOne = [this] { return run(commands->renameSelection(u"c.txt"_s)); };
    const auto keepName = [this] { return run(commands->renameSelection(u"a.txt"_s)); };
    const auto moveToTrash = [this] { return run(commands->moveSelectionToTrash()); };
    const auto emptyTrash = [this] { return run(commands->emptyTrash()); };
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
        {"new folder while busy", {}, true, createFolder},
        {"new file while busy", {}, true, createFile},
        {"rename while busy", {text}, true, renameOne},
        {"rename of nothing", {}, false, renameOne},
        {"rename of two items", {text, archive}, false, renameOne},
        {"rename to the same name", {text}, false, keepName},
        {"trash of nothing", {}, false, moveToTrash},
        {"emptying outside the Trash", {}, false, emptyTrash},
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

    // No Trash known: nothing to empty, even in the folder that would be it.
    host.busy = false;
    trash.clear();
    EXPECT_FALSE(commands->canEmptyTrash());
    EXPECT_FALSE(run(commands->emptyTrash()));
    EXPECT_EQ(host.calls, QStringList{});
    EXPECT_TRUE(tree.exists(u"f/a.txt"_s));
    EXPECT_FALSE(tree.exists(u"f/new"_s));
    EXPECT_FALSE(tree.exists(u"f/c.txt"_s));
}

TEST_F(BrowserItemCommandsTest, AnArchiveIsNamedFreelyQueuedFinishedAndOnlyWhatWasMadeClearsTheHistory) {
    host.selection = {itemAt(tree.path(u"f/a.txt"_s))};
    const QString free = tree.path(u"f/a 2.zip"_s);
    const QString queuedCall = u"enqueue "_s + tree.path(u"f/a.txt"_s) + u" -> "_s + free;

    host.queued.succeededURLs = {free};
    std::optional<QString> made;
    ASSERT_TRUE(runCommand(commands->createZIPFromSelection(), made));
    EXPECT_EQ(made, free);
    EXPECT_EQ(host.calls, (QStringList{u"prepare"_s, u"prepared"_s, queuedCall,
                                       u"finish ZIP作成: 1 went, 0 failed"_s, u"clear history"_s}));

    // Cancelled before anything was made: finished on the tab all the same, and the history is kept.
    host.calls.clear();
    host.queued = FileOperationBatchResult{};
    host.queued.wasCancelled = true;
    ASSERT_TRUE(runCommand(commands->createZIPFromSelection(), made));
    EXPECT_FALSE(made);
    EXPECT_EQ(host.calls,
              (QStringList{u"prepare"_s, u"prepared"_s, queuedCall, u"finish ZIP作成: 0 went, 0 failed"_s}));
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
    EXPECT_EQ(host.calls, (QStringList{u"begin 2項目の名前を変更中…"_s, u"announce"_s, u"follow"_s,
                                       u"refresh"_s, u"record 一括名前変更"_s, u"end"_s}));
    EXPECT_TRUE(QFileInfo::exists(tree.path(u"f/x-a.txt"_s)));
}

// The host is free again only after the undo step is recorded: an undo asked the moment the item shows
// undoes this step. A renamed folder is announced before the tab is listed again and followed after; a
// failure is shown after the reload and records nothing.
TEST_F(BrowserItemCommandsTest, CreateAndRenameRecordOneStepBeforeTheHostIsFreeAndAFailureRecordsNothing) {
    struct Case {
        const char* name;
        QStringList selection;
        std::function<QCoro::Task<>()> command;
        QStringList calls;
        QString made;
    };
    const QString renaming = u"begin 名前を変更中…"_s;
    const Case cases[] = {
        {"new folder",
         {},
         [this] { return commands->createFolder(u"new"_s); },
         {u"begin フォルダを作成中…"_s, u"refresh"_s, u"record 新規フォルダ"_s, u"end"_s},
         u"f/new"_s},
        {"new file",
         {},
         [this] { return commands->createFile(u"new.txt"_s); },
         {u"begin ファイルを作成中…"_s, u"refresh"_s, u"record 新規ファイル"_s, u"end"_s},
         u"f/new.txt"_s},
        {"renamed file",
         {u"f/a.txt"_s},
         [this] { return commands->renameSelection(u"c.txt"_s); },
         {renaming, u"refresh"_s, u"record 名前の変更"_s, u"end"_s, u"withdraw"_s, u"follow"_s},
         u"f/c.txt"_s},
        {"renamed folder",
         {u"f/d"_s},
         [this] { return commands->renameSelection(u"e"_s); },
         {renaming, u"announce"_s, u"refresh"_s, u"record 名前の変更"_s, u"end"_s, u"withdraw"_s,
          u"follow"_s},
         u"f/e"_s},
        {"name taken",
         {u"f/a.zip"_s},
         [this] { return commands->renameSelection(u"b.zip"_s); },
         {renaming, u"refresh"_s, u"end"_s},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.selection.clear();
        host.fileInfoURLs.clear();
        for (const QString& selected : c.selection) {
            host.selection.append(itemAt(tree.path(selected)));
            host.fileInfoURLs.append(tree.path(selected));
        }
        host.tab->browser().setErrorMessage(std::nullopt);
        host.calls.clear();
        ASSERT_TRUE(finishes(c.command()));
        EXPECT_EQ(host.calls, c.calls);
        if (c.made.isEmpty()) {
            EXPECT_TRUE(host.tab->browser().errorMessage());
            EXPECT_TRUE(tree.exists(u"f/a.zip"_s));
        } else {
            EXPECT_TRUE(tree.exists(c.made));
            EXPECT_FALSE(host.tab->browser().errorMessage());
        }
    }
}

// What went is recorded as one step and its information withdrawn; a trash where nothing went hands its
// failures to the completion, which reports them, and records nothing. With the preview up it stays open
// through the trash and moves on to the following item only when every trashed item went.
TEST_F(BrowserItemCommandsTest, ATrashRecordsOnlyWhatWentAndThePreviewMovesOnOnlyWhenAllWent) {
    const QString a = tree.path(u"f/a.zip"_s);
    const QString queuedCall = u"enqueue "_s + a + u" -> none"_s;
    FileOperationBatchResult went;
    went.succeededURLs = {a};
    went.successfulTransfers = {{a, tree.path(u"trash/a.zip"_s)}};
    FileOperationBatchResult failed;
    failed.failures = {{a, u"拒否されました"_s}};
    const QString finishedWent = u"finish ゴミ箱に移動: 1 went, 0 failed, keeping what stayed"_s;
    const QString finishedFailed = u"finish ゴミ箱に移動: 0 went, 1 failed, keeping what stayed"_s;
    struct Case {
        const char* name;
        bool previewUp;
        FileOperationBatchResult result;
        QStringList calls;
        QString selectedAfter;
    };
    const Case cases[] = {
        {"all went",
         false,
         went,
         {queuedCall, finishedWent, u"withdraw"_s, u"record ゴミ箱への移動"_s},
         u"a.zip"_s},
        {"nothing went", false, failed, {queuedCall, finishedFailed}, u"a.zip"_s},
        {"all went under the preview",
         true,
         went,
         {u"keep preview open"_s, u"preview b.zip"_s, queuedCall, finishedWent, u"let preview close"_s,
          u"preview b.zip"_s, u"withdraw"_s, u"record ゴミ箱への移動"_s},
         u"b.zip"_s},
        {"nothing went under the preview",
         true,
         failed,
         {u"keep preview open"_s, u"preview b.zip"_s, queuedCall, finishedFailed, u"let preview close"_s,
          u"preview a.zip"_s},
         u"a.zip"_s},
    };
    host.selectionFromTab = true;
    host.show({itemAt(tree.path(u"f/a.txt"_s)), itemAt(a), itemAt(tree.path(u"f/b.zip"_s))});
    host.fileInfoURLs = {a};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.tab->setSelectedURLs({a});
        previewUp = c.previewUp;
        host.queued = c.result;
        host.calls.clear();
        ASSERT_TRUE(finishes(commands->moveSelectionToTrash()));
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(host.tab->selectedURLs(), QSet<QString>{tree.path(u"f/"_s + c.selectedAfter)});
    }
}

// A failed emptying may have emptied some trashes (every trash is attempted, each volume apart): the Trash
// is listed again either way, and the failure shown after that listing.
TEST_F(BrowserItemCommandsTest, AnEmptyingReloadsTheTrashAndAFailureIsShownAfterThat) {
    const auto inTrash = idleTab(trash, host.listing);
    const auto elsewhere = idleTab(tree.path(u"f"_s), host.listing);
    host.tab = inTrash;
    host.allTabs = {elsewhere, inTrash};
    ASSERT_TRUE(commands->canEmptyTrash());

    emptier->answer = fail(AppError::service(u"Test"_s, 1, u"ゴミ箱を空にできませんでした。"_s));
    ASSERT_TRUE(finishes(commands->emptyTrash()));
    EXPECT_EQ(host.calls, (QStringList{u"empty"_s, u"refresh"_s}));
    ASSERT_TRUE(inTrash->browser().errorMessage());
    EXPECT_TRUE(inTrash->browser().errorMessage()->contains(u"ゴミ箱を空にできませんでした。"_s));

    host.calls.clear();
    emptier->answer = {};
    ASSERT_TRUE(finishes(commands->emptyTrash()));
    EXPECT_EQ(host.calls, (QStringList{u"empty"_s, u"refresh"_s}));
}
