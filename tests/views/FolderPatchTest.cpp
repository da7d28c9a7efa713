#include "browser/BrowserTab.h"
#include "browser/BrowserTestSupport.h"
#include "files/DirectoryMonitor.h"
#include "support/RecordingViewRequests.h"
#include "support/TempTree.h"
#include "views/FileTableView.h"
#include "views/InstantLazyServices.h"
#include "window/FileItemPresentationCache.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <QUuid>
#include <atomic>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// A folder on disk shown the way a pane shows it: the browser lists and watches it, the presentation
// cache sorts it by name and a list view shows it, updated on the next turn after the browser changed.
// The folder's watch is the real one; the test can also hand the browser a change without names, as a
// lost-events notice brings it. The parameter: whether the listing service promises its name order (the
// cache then follows the browser's listing as it is) or not (the cache sorts and patches a list of its
// own).
class FolderPatchTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The view's own selection changes reach the test's copy of the tab's selection.
        requests.windowSelection = &selection;
        view.controller().setRequests(&requests);
        service->promisesNameOrder = GetParam();
        BrowserModelEnvironment environment;
        environment.remoteMode = [](const QString&, const QString&) {
            return RemoteDirectoryRefreshPolicy::Mode::none;
        };
        environment.closePreviewPanel = [] {};
        // Called on a pool thread; the test reads `notify` once `watching` says it is set.
        environment.startDirectoryMonitor = [this](const QString& path, const MainThreadRelay& relay,
                                                   DirectoryMonitor::NamedCallback onEvent) {
            notify = onEvent;
            auto monitor = DirectoryMonitor::startWithNamesThrough(path, relay, std::move(onEvent));
            watching = monitor.has_value();
            return monitor;
        };
        tab = std::make_unique<BrowserTab>(
            QUuid::createUuid(),
            std::make_unique<BrowserModel>(tree.path(u"shown"_s), service, false, true, true, true, nullptr,
                                           nullptr, environment),
            BrowserViewMode::list, FileSortOption::name, true, false, DetailedSearchCriteria{}, std::nullopt,
            ListViewColumnConfiguration{}, nullptr);
        QObject::connect(&tab->browser(), &BrowserModel::changed, &view, [this] {
            if (!std::exchange(updatePending, true))
                QTimer::singleShot(0, &view, [this] { update(); });
        });
        update();
        view.resize(600, 400);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return model().rowCount() == 3 && watching; }));
        selection = {tree.path(u"shown/f.txt"_s)};
        update();
        ASSERT_EQ(view.selectedItems().size(), 1);
        inserted = std::make_unique<QSignalSpy>(&model(), &QAbstractItemModel::rowsInserted);
        removed = std::make_unique<QSignalSpy>(&model(), &QAbstractItemModel::rowsRemoved);
        resets = std::make_unique<QSignalSpy>(&model(), &QAbstractItemModel::modelReset);
    }

    void update() {
        updatePending = false;
        FileItemViewInputs in;
        in.items = cache.items(*tab, FileSortOption::name, true);
        in.listingNumber = cache.listingNumber();
        in.listingStep = cache.listingStep();
        in.reloadRevision = tab->browser().itemsRevision();
        in.currentDirectory = tab->browser().currentURL();
        in.selection = selection;
        view.setInputs(std::move(in));
    }

    FileListModel& model() { return *view.listModel(); }
    int row(const QString& name) { return model().row(tree.path(u"shown/"_s + name)); }
    QStringList rows() {
        QStringList names;
        for (const FileItem& item : model().items())
            names.append(item.name);
        return names;
    }
    // The first and last row of each signal in the spy.
    static QList<std::pair<int, int>> ranges(const QSignalSpy& spy) {
        QList<std::pair<int, int>> out;
        for (const QList<QVariant>& signal : spy)
            out.append({signal.at(1).toInt(), signal.at(2).toInt()});
        return out;
    }

    TempTree tree{{u"shown/b.txt"_s, u"shown/d.txt"_s, u"shown/f.txt"_s}};
    std::shared_ptr<CountingDirectoryService> service = std::make_shared<CountingDirectoryService>();
    std::unique_ptr<BrowserTab> tab;
    FileItemPresentationCache cache;
    sorvandel::testing::RecordingViewRequests requests;
    FileTableView view{Scheduler::mainThread(), nullptr, sorvandel::testing::instantLazyServices()};
    QSet<QString> selection;
    bool updatePending = false;
    DirectoryMonitor::NamedCallback notify;
    std::atomic<bool> watching = false;
    std::unique_ptr<QSignalSpy> inserted, removed, resets;
};

} // namespace

// Created, removed and renamed files reach the rows as row changes at their sorted places, without
// relisting the folder and without a reset; the selected row stays selected and rows are found by path.
TEST_P(FolderPatchTest, NamedChangesBecomeRowChangesAtTheirSortedPlaces) {
    tree.write(u"shown/c.txt"_s, "x");
    ASSERT_TRUE(waitUntil([&] { return row(u"c.txt"_s) >= 0; }));
    EXPECT_EQ(rows(), (QStringList{u"b.txt"_s, u"c.txt"_s, u"d.txt"_s, u"f.txt"_s}));
    EXPECT_EQ(ranges(*inserted), (QList<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(removed->count(), 0);

    ASSERT_TRUE(QFile::remove(tree.path(u"shown/d.txt"_s)));
    ASSERT_TRUE(waitUntil([&] { return row(u"d.txt"_s) < 0; }));
    EXPECT_EQ(ranges(*removed), (QList<std::pair<int, int>>{{2, 2}}));

    ASSERT_TRUE(QDir().rename(tree.path(u"shown/b.txt"_s), tree.path(u"shown/g.txt"_s)));
    ASSERT_TRUE(waitUntil([&] { return row(u"g.txt"_s) >= 0 && row(u"b.txt"_s) < 0; }));
    EXPECT_EQ(rows(), (QStringList{u"c.txt"_s, u"f.txt"_s, u"g.txt"_s}));
    EXPECT_EQ(ranges(*removed), (QList<std::pair<int, int>>{{2, 2}, {0, 0}}));
    EXPECT_EQ(ranges(*inserted), (QList<std::pair<int, int>>{{1, 1}, {2, 2}}));

    EXPECT_EQ(resets->count(), 0);
    EXPECT_EQ(service->count, 1); // listed once, when the folder opened
    // Followed, the listing is shown as it is; else the cache keeps a sorted list of its own.
    EXPECT_EQ(cache.items(*tab, FileSortOption::name, true).constData() == tab->browser().items().constData(),
              GetParam());
    for (const QString& name : {u"c.txt"_s, u"f.txt"_s, u"g.txt"_s})
        EXPECT_EQ(model().item(row(name))->name, name);
    ASSERT_EQ(view.selectedItems().size(), 1);
    EXPECT_EQ(view.selectedItems().first().name, u"f.txt"_s);
}

// A change whose names were lost relists the folder; the relisting still reaches the rows as a change
// set, not a reset.
TEST_P(FolderPatchTest, AChangeWithoutNamesRelistsTheFolder) {
    ASSERT_TRUE(notify);
    notify(DirectoryMonitorEvent::changed, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return service->count == 2 && !tab->browser().isLoading(); }));
    ASSERT_TRUE(waitUntil([&] { return !updatePending; }));
    EXPECT_FALSE(tab->browser().itemsPatch());
    EXPECT_EQ(rows(), (QStringList{u"b.txt"_s, u"d.txt"_s, u"f.txt"_s}));
    EXPECT_EQ(resets->count(), 0);
    EXPECT_EQ(inserted->count(), 0);
    EXPECT_EQ(removed->count(), 0);
}

INSTANTIATE_TEST_SUITE_P(ListingOrders, FolderPatchTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "InNameOrder" : "InNoPromisedOrder";
                         });
