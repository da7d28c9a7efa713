// Browser model costs: reloads while an archive of many files is unpacked into a watched folder (how
// many listings, how much main-thread time), and the tab's shown items on a large folder (a read when
// nothing changed, and a read after the search text changed).
// Usage: bench_browser --unpack <archive> <folder>   (unpacks with unzip while the folder is shown)
//        bench_browser [google-benchmark flags]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "browser/BrowserTab.h"
#include "files/DirectoryService.h"
#include "platform/Locale.h"
#include "support/EventLoopBench.h"

using namespace sorvandel;

namespace {

double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Counts the main thread's CPU time spent handling events (the monitor's notifications, the reload
// timers, the delivered listings and the change sets they cause), and nothing of the time the event
// loop spends blocked waiting for the next event.
class MeteredApplication final : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth++ > 0 || !metering) {
            const bool handled = QCoreApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const double start = threadCpuMilliseconds();
        const bool handled = QCoreApplication::notify(receiver, event);
        cpuMilliseconds += threadCpuMilliseconds() - start;
        --m_depth;
        return handled;
    }

    bool metering = false;
    double cpuMilliseconds = 0;

private:
    int m_depth = 0;
};

int unpack(MeteredApplication& app, const QString& archive, const QString& folder) {
    BrowserModel model(folder, std::make_shared<DirectoryService>(), false, true, true, true, nullptr,
                       nullptr);
    bench::waitForFirstLoad(model, 200);
    int loads = 0;
    QObject::connect(&model, &BrowserModel::loadFinished, [&loads](int) { ++loads; });

    QProcess unzip;
    bool finished = false;
    QObject::connect(&unzip, &QProcess::finished, [&finished] { finished = true; });
    int changeSets = 0;
    QObject::connect(&model, &BrowserModel::itemsChanged, [&] {
        if (!model.itemsChangeSet().requiresFullReload)
            ++changeSets;
    });
    QElapsedTimer wall;
    wall.start();
    app.metering = true;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), folder});
    // Run until unzip has ended and the listing has shown every file with no reload pending for 1 s.
    // The loop blocks between events; a coarse timer wakes it to look at the state.
    QTimer tick;
    tick.start(50);
    bench::runUntilSettled(wall, 1000, [&] { return finished && !model.isLoading(); });
    app.metering = false;
    std::printf("items: %lld\nreloads: %d\nreloads applied as change sets: %d\nmain-thread cpu ms: %.1f\n"
                "wall ms until settled (incl. 1000 ms quiet): %lld\n",
                static_cast<long long>(model.items().size()), loads, changeSets, app.cpuMilliseconds,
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

// A tab showing `count` made-up items, once its listing has arrived.
std::unique_ptr<BrowserTab> makeTab(int count) {
    auto browser =
        std::make_unique<BrowserModel>(QStringLiteral("/bench"), std::make_shared<SyntheticListing>(count),
                                       false, true, true, true, nullptr, nullptr);
    while (browser->items().size() < count)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::make_unique<BrowserTab>(QUuid::createUuid(), std::move(browser), BrowserViewMode::list,
                                        FileSortOption::name, true, false, DetailedSearchCriteria{},
                                        std::nullopt, ListViewColumnConfiguration{}, nullptr);
}

void BM_ItemsForSearchCached(benchmark::State& state) {
    auto tab = makeTab(int(state.range(0)));
    tab->setSearchText(QStringLiteral("file01"));
    const qsizetype shown = tab->itemsForSearch().size();
    for (auto _ : state)
        benchmark::DoNotOptimize(tab->itemsForSearch().size());
    state.counters["shown"] = double(shown);
}

// One read after each change of the query: the whole folder is filtered again. Two queries that
// match the same number of items alternate, so every iteration does the same work.
void BM_ItemsForSearchAfterQueryChange(benchmark::State& state) {
    auto tab = makeTab(int(state.range(0)));
    bool flip = false;
    qsizetype shown = 0;
    for (auto _ : state) {
        flip = !flip;
        tab->setSearchText(flip ? QStringLiteral("file01") : QStringLiteral("file02"));
        const QList<FileItem> items = tab->itemsForSearch();
        shown = items.size();
        benchmark::DoNotOptimize(items.constData());
    }
    state.counters["shown"] = double(shown);
}

} // namespace

BENCHMARK(BM_ItemsForSearchCached)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ItemsForSearchAfterQueryChange)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    pinJapaneseLocale();
    MeteredApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--unpack") == 0)
        return unpack(app, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
