// Browser model costs: reloads while an archive of many files is unpacked into a watched folder (how
// many listings, how much main-thread time), and the tab's shown items on a large folder (a read when
// nothing changed, and a read after the search text changed).
// Usage: bench_browser --unpack <archive> <folder>   (unpacks with unzip while the folder is shown)
//        bench_browser [google-benchmark flags]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "browser/BrowserTab.h"
#include "files/DirectoryService.h"
#include "platform/Locale.h"

using namespace sorvandel;

namespace {

double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

int unpack(const QString& archive, const QString& folder) {
    BrowserModel model(folder, std::make_shared<DirectoryService>(), false, true, true, true, nullptr,
                       nullptr);
    int loads = 0;
    QObject::connect(&model, &BrowserModel::loadFinished, [&loads](int) { ++loads; });
    QElapsedTimer settle;
    while (loads < 1)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200); // the watch is set up
    loads = 0;

    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), folder});
    const double cpuStart = threadCpuMilliseconds();
    QElapsedTimer wall;
    wall.start();
    bool finished = false;
    QObject::connect(&unzip, &QProcess::finished, [&finished] { finished = true; });
    int changeSets = 0;
    QObject::connect(&model, &BrowserModel::itemsChanged, [&] {
        if (!model.itemsChangeSet().requiresFullReload)
            ++changeSets;
    });
    // Run until unzip has ended and the listing has shown every file with no reload pending for 1 s.
    qint64 quietSince = -1;
    while (true) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const bool quiet = finished && !model.isLoading();
        if (!quiet) {
            quietSince = -1;
            continue;
        }
        if (quietSince < 0)
            quietSince = wall.elapsed();
        if (wall.elapsed() - quietSince > 1000)
            break;
    }
    const double cpu = threadCpuMilliseconds() - cpuStart;
    std::printf("items: %lld\nreloads: %d\nreloads applied as change sets: %d\nmain-thread cpu ms: %.1f\n"
                "wall ms until settled (incl. 1000 ms quiet): %lld\n",
                static_cast<long long>(model.items().size()), loads, changeSets, cpu,
                static_cast<long long>(wall.elapsed()));
    return 0;
}

// A listing of `count` made-up items, answered at once.
class SyntheticListing final : public DirectoryLoading {
public:
    explicit SyntheticListing(int count) {
        items.reserve(count);
        for (int i = 0; i < count; ++i) {
            FileItem item;
            item.name = QStringLiteral("file%1.txt").arg(i, 6, 10, QLatin1Char('0'));
            item.url = QStringLiteral("/bench/") + item.name;
            item.kindDescription = QStringLiteral("テキスト文書");
            item.fileSize = i;
            items.append(std::move(item));
        }
    }
    QCoro::Task<Result<QList<FileItem>>> contents(QString, bool, CancellationTokenPtr) override {
        co_return items;
    }
    QList<FileItem> items;
};

std::unique_ptr<BrowserTab> makeTab(int count) {
    auto browser =
        std::make_unique<BrowserModel>(QStringLiteral("/bench"), std::make_shared<SyntheticListing>(count),
                                       false, true, true, true, nullptr, nullptr);
    QCoreApplication::processEvents();
    return std::make_unique<BrowserTab>(QUuid::createUuid(), std::move(browser), BrowserViewMode::list,
                                        FileSortOption::name, true, false, DetailedSearchCriteria{},
                                        std::nullopt, ListViewColumnConfiguration{}, nullptr);
}

void BM_ItemsForSearchCached(benchmark::State& state) {
    auto tab = makeTab(int(state.range(0)));
    tab->setSearchText(QStringLiteral("file01"));
    benchmark::DoNotOptimize(tab->itemsForSearch().size());
    for (auto _ : state)
        benchmark::DoNotOptimize(tab->itemsForSearch().size());
}

void BM_ItemsForSearchAfterQueryChange(benchmark::State& state) {
    auto tab = makeTab(int(state.range(0)));
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        tab->setSearchText(flip ? QStringLiteral("file01") : QStringLiteral("file02"));
        benchmark::DoNotOptimize(tab->itemsForSearch().size());
    }
}

} // namespace

BENCHMARK(BM_ItemsForSearchCached)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ItemsForSearchAfterQueryChange)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    pinJapaneseLocale();
    QCoreApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--unpack") == 0)
        return unpack(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
