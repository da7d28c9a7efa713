// Folder listing speed: listing a large folder into file items, sorting the items by name, the change
// set between two listings that differ in 1 %, and the memory the listed items hold.
// Usage: bench_listing <folder> [google-benchmark flags]
//        bench_listing --memory <folder>   (resident bytes per listed item)
//        bench_listing --list <folder>     (one listing, for timing the whole program against ls)
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "files/DirectoryService.h"
#include "files/FileItemChangeSet.h"
#include "files/FileItemSort.h"
#include "platform/Allocator.h"
#include "platform/Locale.h"

using namespace sorvandel;

namespace {

QString folder;

QList<FileItem> list() {
    const DirectoryService service;
    Result<QList<FileItem>> items = service.load(folder, true, nullptr);
    if (!items) {
        std::fprintf(stderr, "listing failed: %s\n", qPrintable(items.error().description));
        std::exit(1);
    }
    return std::move(*items);
}

void BM_ListFolder(benchmark::State& state) {
    for (auto _ : state) {
        QList<FileItem> items = list();
        benchmark::DoNotOptimize(items.data());
        state.counters["items"] = double(items.size());
    }
}

void BM_SortByName(benchmark::State& state) {
    const QList<FileItem> items = list();
    for (auto _ : state) {
        QList<FileItem> sorted = FileItemSort::sorted(items, FileSortOption::name, true);
        benchmark::DoNotOptimize(sorted.data());
    }
}

// The order alone, as a view showing the items through a permutation needs it.
void BM_SortOrderByName(benchmark::State& state) {
    const QList<FileItem> items = list();
    for (auto _ : state) {
        std::vector<qsizetype> order = FileItemSort::order(items, FileSortOption::name, true);
        benchmark::DoNotOptimize(order.data());
    }
}

// The items of a fresh listing moved into their places.
void BM_SortByNameMovingItems(benchmark::State& state) {
    const QList<FileItem> items = list();
    for (auto _ : state) {
        state.PauseTiming();
        QList<FileItem> listed = items;
        listed.detach();
        state.ResumeTiming();
        QList<FileItem> sorted = FileItemSort::sorted(std::move(listed), FileSortOption::name, true);
        benchmark::DoNotOptimize(sorted.data());
    }
}

void BM_ChangeSetOnePercent(benchmark::State& state) {
    const QList<FileItem> previous = list();
    // Every hundredth item is gone and replaced by a new one; every hundredth other item changed size.
    QList<FileItem> current;
    current.reserve(previous.size());
    for (qsizetype i = 0; i < previous.size(); ++i) {
        FileItem item = previous[i];
        if (i % 100 == 0) {
            item.url += QStringLiteral(".new");
            item.name += QStringLiteral(".new");
        } else if (i % 100 == 50) {
            item.fileSize = item.fileSize.value_or(0) + 1;
        }
        current.append(std::move(item));
    }
    for (auto _ : state) {
        FileItemChangeSet changes(previous, current);
        benchmark::DoNotOptimize(changes.requiresFullReload);
    }
}

long residentBytes() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

int reportMemory() {
    // Warm up the caches the listing shares (MIME database, kind texts) so only the items count.
    { QList<FileItem> warm = list(); }
    const long before = residentBytes();
    const QList<FileItem> items = list();
    const long after = residentBytes();
    std::printf("items: %lld\nbytes per item: %.0f\n", static_cast<long long>(items.size()),
                items.isEmpty() ? 0.0 : double(after - before) / double(items.size()));
    return 0;
}

} // namespace

BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SortOrderByName)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SortByNameMovingItems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ChangeSetOnePercent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) {
    // As the program does: the allocator's setup decides where the listing's memory comes from.
    configureAllocator();
    pinJapaneseLocale();
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--memory") == 0) {
        folder = QString::fromLocal8Bit(argv[2]);
        return reportMemory();
    }
    if (argc >= 3 && std::strcmp(argv[1], "--list") == 0) {
        folder = QString::fromLocal8Bit(argv[2]);
        std::printf("%lld\n", static_cast<long long>(list().size()));
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [benchmark flags] | --memory <folder> | --list <folder>\n",
                     argv[0]);
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    argv[1] = argv[0];
    --argc;
    ++argv;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
