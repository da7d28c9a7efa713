// The cloud requests on their own, against a fake of the workspace's selection: which selected files
// each command asks for, the shared direct-operation state, and the report of refused requests.
#include "WorkspaceTestSupport.h"

#include "browser/BrowserCloudRequests.h"
#include "browser/BrowserTab.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// One tab that never lists and the selection the test sets.
class FakeWorkspaceSelection final : public BrowserSelectionSource {
public:
    const QList<TabPointer>& tabs() const override { return allTabs; }
    TabPointer selectedTab() const override { return tab; }
    QList<FileItem> selectedItems() const override { return selection; }
    // Built from selection, so the items and the paths given to a command cannot disagree.
    QStringList selectedURLList() const override {
        QStringList urls;
        for (const FileItem& item : selection)
            urls.append(item.url);
        return urls;
    }

    QList<FileItem> selection;
    std::shared_ptr<ManualDirectoryService> listing = std::make_shared<ManualDirectoryService>();
    // Members are initialised in the order they are declared: the listing has to come before the
    // tab that uses it, and the tab before the list that holds it.
    TabPointer tab = idleTab(u"/c"_s, listing);
    QList<TabPointer> allTabs{tab};
};

FileItem cloudFile(const QString& name, CloudItemState state) {
    FileItem item;
    item.url = u"/c/"_s + name;
    item.name = name;
    item.cloudState = state;
    return item;
}

class BrowserCloudRequestsTest : public ::testing::Test {
protected:
    // Each fake request records its paths and answers through refusing(). That reads refused at
    // the moment of the request, so a test can fill the list after the fixture was built; left
    // empty, each request succeeds.
    BrowserCloudRequestsTest() {
        BrowserCloudRequestsEnvironment environment;
        environment.scheduler = &scheduler;
        environment.invalidateCloudStatus = [this](const QString& folder) { invalidated.append(folder); };
        environment.requestCloudDownload = [this](const QStringList& paths) {
            downloads.append(paths);
            return refusing(paths);
        };
        environment.requestCloudEviction = [this](const QStringList& paths) {
            evictions.append(paths);
            return refusing(paths);
        };
        // The status texts the direct operations in progress showed.
        QObject::connect(&activity, &FileOperationActivity::statusTextChanged,
                         [this](const std::optional<QString>& text) {
                             // A change to no text is left out, so statusTexts counts only what
                             // was shown to the user.
                             if (text)
                                 statusTexts.append(*text);
                         });
        requests = std::make_unique<BrowserCloudRequests>(workspace, activity, environment);
    }
    // The reloads the commands started end with the test, so that no listing waits on.
    ~BrowserCloudRequestsTest() override {
        workspace.listing->completeAll(AppError::cancelled());
        flushTurns();
    }

    // Gives one failure for each refused path, in the order asked, so the first failure belongs to
    // the first refused path of the request.
    QList<FileOperationItemFailure> refusing(const QStringList& paths) const {
        QList<FileOperationItemFailure> failures;
        for (const QString& path : paths) {
            if (refused.contains(path))
                failures.append({path, u"拒否されました。"_s});
        }
        return failures;
    }

    ManualScheduler scheduler;
    FakeWorkspaceSelection workspace;
    FileOperationActivity activity;
    QStringList statusTexts;
    QStringList refused;
    QList<QStringList> downloads;
    QList<QStringList> evictions;
    QStringList invalidated;
    // Declared last and so destroyed first, while the scheduler, the selection and the activity it
    // was given still exist.
    std::unique_ptr<BrowserCloudRequests> requests;
};

} // namespace

TEST_F(BrowserCloudRequestsTest, EachCommandAsksForTheFilesItTakesAndNothingElse) {
    using Kind = CloudItemState::Kind;
    const FileItem local = cloudFile(u"local"_s, CloudItemState::local());
    const FileItem current = cloudFile(u"current"_s, CloudItemState::of(Kind::current));
    const FileItem downloaded = cloudFile(u"downloaded"_s, CloudItemState::of(Kind::downloaded));
    const FileItem downloading = cloudFile(u"downloading"_s, CloudItemState::of(Kind::downloading));
    const FileItem online = cloudFile(u"online"_s, CloudItemState::of(Kind::notDownloaded));
    const FileItem failed = cloudFile(u"failed"_s, CloudItemState::error(u"x"_s));
    // One file in each state, to show what a command leaves out as well as what it takes.
    // Downloading takes the online and the failed one, freeing space takes the current and the
    // downloaded one, and the local and the downloading one belong to neither.
    workspace.selection = {local, current, downloaded, downloading, online, failed};

    ASSERT_TRUE(finishes(requests->downloadSelectedCloudItems()));
    ASSERT_TRUE(finishes(requests->freeUpSpaceForSelectedItems()));
    // One request carries all the paths, in the order of the selection.
    EXPECT_EQ(downloads, QList<QStringList>{(QStringList{online.url, failed.url})});
    EXPECT_EQ(evictions, QList<QStringList>{(QStringList{current.url, downloaded.url})});
    EXPECT_EQ(statusTexts, (QStringList{u"ダウンロード中…"_s, u"空き領域を増やしています…"_s}));
    EXPECT_FALSE(activity.isPerforming());
    EXPECT_FALSE(workspace.tab->browser().errorMessage());

    // Nothing the command takes, or a direct operation running: nothing is asked and nothing shown.
    workspace.selection = {local, downloading};
    ASSERT_TRUE(finishes(requests->downloadSelectedCloudItems()));
    ASSERT_TRUE(finishes(requests->freeUpSpaceForSelectedItems()));
    // Each command would find a file to take here, so only the running operation can be what stops
    // it.
    workspace.selection = {online, current};
    activity.setPerforming(true);
    ASSERT_TRUE(finishes(requests->downloadSelectedCloudItems()));
    ASSERT_TRUE(finishes(requests->freeUpSpaceForSelectedItems()));
    // Still the single request each command made in the first half.
    EXPECT_EQ(downloads.size(), 1);
    EXPECT_EQ(evictions.size(), 1);
    EXPECT_EQ(statusTexts.size(), 2);
}

TEST_F(BrowserCloudRequestsTest, RefusedRequestsAreCountedAndTheFirstIsNamedOnTheTabSelectedAtTheEnd) {
    const FileItem first = cloudFile(u"一.txt"_s, CloudItemState::of(CloudItemState::Kind::notDownloaded));
    const FileItem second = cloudFile(u"二.txt"_s, CloudItemState::of(CloudItemState::Kind::notDownloaded));
    workspace.selection = {first, second};
    // Both are refused with the same reason. The banner counts two but gives the name and the
    // reason of the first alone.
    refused = {first.url, second.url};

    ASSERT_TRUE(finishes(requests->downloadSelectedCloudItems()));
    const std::optional<QString> banner = workspace.tab->browser().errorMessage();
    // Stops the test here, as the next check reads the text inside the optional.
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->contains(u"2項目をダウンロードできませんでした。一.txt: 拒否されました。"_s))
        << banner->toStdString();
    EXPECT_FALSE(activity.isPerforming());
    // No folder was selected: no badge is asked again, now or later.
    scheduler.advance(std::chrono::seconds(30));
    // The time is the manual scheduler's, so whatever was set for any moment of those thirty
    // seconds would have run by now.
    EXPECT_TRUE(invalidated.isEmpty());
}
