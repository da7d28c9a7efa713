// Column view speed on real folders (made once under the temporary folder): opening a folder of 100,000
// files as a column (time until its first rows are shown and painted, and until all its rows are shown
// with the icons of the shown rows), a selection change in that column with the tab's echo (applied and
// repainted on the main thread), and holding Down across 500 folders (listings started, cancelled because
// superseded, the most under way at once, and resident memory before and after). Offscreen. Usage:
// bench_column_view [google-benchmark flags]
//        bench_column_view --memory      (resident memory with the 100,000-row column shown)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/DirectoryService.h"
#include "files/FileItemSort.h"
#include "platform/DefaultsStore.h"
#include "platform/Locale.h"
#include "platform/ThreadPools.h"
#include "preferences/FileColumnWidthPreferencesStore.h"
#include "support/ItemViewBench.h"
#include "views/FileColumnList.h"
#include "views/FileColumnView.h"

using namespace sorvandel;
using namespace sorvandel::bench;

namespace {

constexpr int bigCount = 100000;
constexpr int walkFolders = 500;
constexpr int filesPerWalkFolder = 200;

QString benchRoot() {
    return QDir::tempPath() + QStringLiteral("/sorvandel-column-bench");
}

void makeFiles(const QByteArray& folder, int count) {
    ::mkdir(folder.constData(), 0755);
    for (int i = 0; i < count; ++i) {
        const QByteArray path = folder + "/file" + QByteArray::number(i).rightJustified(6, '0') + ".txt";
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

// The bench's own fixture: root/big with 100,000 files, root/walk with 500 folders of 200 files.
void makeTree() {
    const QByteArray root = benchRoot().toUtf8();
    struct stat done {};
    if (::stat((root + "/ready").constData(), &done) == 0)
        return;
    ::mkdir(root.constData(), 0755);
    makeFiles(root + "/big", bigCount);
    ::mkdir((root + "/walk").constData(), 0755);
    for (int i = 0; i < walkFolders; ++i)
        makeFiles(root + "/walk/d" + QByteArray::number(i).rightJustified(3, '0'), filesPerWalkFolder);
    const int fd = ::open((root + "/ready").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

// The real listing, counting what it starts and what ends cancelled.
class CountingLoader final : public DirectoryLoading {
public:
    QCoro::Task<Result<QList<FileItem>>> contents(QString of, bool includingHiddenFiles,
                                                  CancellationTokenPtr cancellation) override {
        ++started;
        // A named task: g++ 12 destroys a temporary inside a co_await expression twice.
        QCoro::Task<Result<QList<FileItem>>> listing = real.contents(of, includingHiddenFiles, cancellation);
        Result<QList<FileItem>> result = co_await std::move(listing);
        if (!result && result.error().isCancelled())
            ++cancelled;
        co_return result;
    }
    QCoro::Task<Result<QList<FileItem>>> contentsInBatches(QString of, bool includingHiddenFiles,
                                                           CancellationTokenPtr cancellation,
                                                           FirstBatch firstBatch) override {
        ++started;
        QCoro::Task<Result<QList<FileItem>>> listing =
            real.contentsInBatches(of, includingHiddenFiles, cancellation, std::move(firstBatch));
        Result<QList<FileItem>> result = co_await std::move(listing);
        if (!result && result.error().isCancelled())
            ++cancelled;
        co_return result;
    }
    DirectoryService real;
    int started = 0;
    int cancelled = 0;
};

// The tab's echo of every column selection, as the window gives it back; the other requests do nothing.
class EchoingPane final : public FileItemViewRequests {
public:
    EchoingPane(FileItemViewInputs& inputs, std::unique_ptr<FileColumnView>& view)
        : m_inputs(inputs)
        , m_view(view) {}

    void activateColumnSelection(QSet<QString> selection, QString) override {
        m_inputs.selection = std::move(selection);
        m_view->setInputs(m_inputs);
    }
    void select(QSet<QString>) override {}
    void keepListedSelection(QSet<QString>) override {}
    void open(FileItem) override {}
    void commitRename(QString) override {}
    void cancelRename() override {}
    void changeColumnConfiguration(ListViewColumnConfiguration) override {}
    void changeSort(FileSortOption, bool) override {}
    void openDirectory(FileItem) override {}
    void changeIconZoomScale(double) override {}
    void runOnColumnItems(QSet<QString>, QString, BrowserCommand, CommandContext) override {}
    void openFromColumn(FileItem, QString) override {}
    bool isSheetShown() const override { return false; }
    void editPreviewTags() override {}

private:
    FileItemViewInputs& m_inputs;
    std::unique_ptr<FileColumnView>& m_view;
};

struct Fixture {
    InMemoryDefaultsStore defaults;
    FileColumnWidthPreferencesStore widths{defaults};
    std::shared_ptr<CountingLoader> loader = std::make_shared<CountingLoader>();
    FileItemViewInputs inputs;
    // Declared before the view, which may ask it something until it is gone.
    EchoingPane pane{inputs, view};
    std::unique_ptr<FileColumnView> view;

    explicit Fixture(const QString& folder) {
        Result<QList<FileItem>> listed = DirectoryService().load(folder, false, nullptr);
        view = std::make_unique<FileColumnView>(&widths, loader);
        view->controller().setRequests(&pane);
        view->resize(1080, 680);
        inputs.items = FileItemSort::sorted(listed ? *listed : QList<FileItem>{}, FileSortOption::name, true);
        inputs.currentDirectory = folder;
        inputs.isActive = true;
        view->setInputs(inputs);
        view->show();
        settle();
    }

    bool waitUntil(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 60000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        return true;
    }

    // Opens root/big as the second column; the times to its first painted rows (the listing's first
    // batch) and to every row shown with the icons of the shown rows.
    bool openBig(double* firstRowsMs = nullptr, double* settledMs = nullptr) {
        QElapsedTimer timer;
        timer.start();
        view->handleSelection({benchRoot() + QStringLiteral("/big")}, 0);
        if (!waitUntil(
                [&] { return view->columnCount() == 2 && view->columnList(1)->model()->rowCount() > 0; }))
            return false;
        view->columnList(1)->viewport()->repaint();
        if (firstRowsMs)
            *firstRowsMs = timer.nsecsElapsed() / 1e6;
        if (!waitUntil([&] {
                return view->columnList(1)->model()->rowCount() == bigCount &&
                       view->columnList(1)->listModel()->pendingLazyRequestCount() == 0;
            }))
            return false;
        view->columnList(1)->viewport()->repaint();
        settle();
        if (settledMs)
            *settledMs = timer.nsecsElapsed() / 1e6;
        return true;
    }
};

void BM_OpenLargeColumn(benchmark::State& state) {
    double firstRows = 0;
    double settled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Fixture fixture(benchRoot());
        state.ResumeTiming();
        if (!fixture.openBig(&firstRows, &settled))
            state.SkipWithError("the column did not load");
        state.PauseTiming();
        fixture.view.reset();
        state.ResumeTiming();
    }
    state.counters["first_rows_ms"] = firstRows;
    state.counters["settled_ms"] = settled;
}

void BM_SelectionChangeInLargeColumn(benchmark::State& state) {
    Fixture fixture(benchRoot());
    if (!fixture.openBig()) {
        state.SkipWithError("the column did not load");
        return;
    }
    const QList<FileItem>& items = fixture.view->state().columns[1].items;
    int step = 0;
    double longest = 0;
    for (auto _ : state) {
        const FileItem item = items[(step++ * 7919) % items.size()];
        QElapsedTimer timer;
        timer.start();
        fixture.view->handleColumnClick(item, 1, 1, {});
        fixture.view->columnList(1)->viewport()->repaint();
        fixture.view->columnList(0)->viewport()->repaint();
        longest = std::max(longest, timer.nsecsElapsed() / 1e6);
    }
    state.counters["longest_ms"] = longest;
}

void BM_HoldDownAcrossFolders(benchmark::State& state) {
    for (auto _ : state) {
        Fixture fixture(benchRoot() + QStringLiteral("/walk"));
        const long before = residentKiB();
        int mostUnderWay = 0;
        for (int i = 0; i < walkFolders; ++i) {
            fixture.view->moveSelection(FileColumnNavigationCommand::down);
            // One turn of the main loop per repeated key.
            settle();
            mostUnderWay = std::max(mostUnderWay, fixture.view->pendingListingCount());
        }
        fixture.waitUntil([&] { return fixture.view->pendingListingCount() == 0; });
        ThreadPools::userInitiated()->waitForDone();
        settle();
        state.counters["listings_started"] = fixture.loader->started;
        state.counters["listings_cancelled"] = fixture.loader->cancelled;
        state.counters["most_under_way"] = mostUnderWay;
        state.counters["resident_growth_mib"] = (residentKiB() - before) / 1024.0;
        state.counters["columns_left"] = fixture.view->columnCount();
    }
}

} // namespace

BENCHMARK(BM_OpenLargeColumn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelectionChangeInLargeColumn)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_HoldDownAcrossFolders)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    pinJapaneseLocale();
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    makeTree();
    if (argc > 1 && std::strcmp(argv[1], "--memory") == 0) {
        const long before = residentKiB();
        Fixture fixture(benchRoot());
        fixture.openBig();
        std::printf("resident: %.1f MiB (%.1f MiB for the shown 100,000-row column)\n",
                    residentKiB() / 1024.0, (residentKiB() - before) / 1024.0);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
