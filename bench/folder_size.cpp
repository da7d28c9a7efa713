// Counts the folder size of the tree named by SORVANDEL_BENCH_TREE the way the folder-size window does:
// on a pool thread, with progress reports, while the calling thread only waits.
#include "operations/DirectorySizeCalculationService.h"
#include "platform/ThreadPools.h"
#include "support/CoreBench.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>
#include <benchmark/benchmark.h>
#include <cstdlib>

using namespace sorvandel;

static void FolderSize(benchmark::State& state) {
    const char* tree = std::getenv("SORVANDEL_BENCH_TREE");
    if (!tree) {
        state.SkipWithError("SORVANDEL_BENCH_TREE is not set");
        return;
    }
    const QList<QString> paths{QString::fromLocal8Bit(tree)};
    qint64 bytes = 0;
    for (auto _ : state) {
        auto future = QtConcurrent::run(ThreadPools::userInitiated(), [&] {
            return DirectorySizeCalculationService::calculateOnCurrentTask(
                paths, [](const DirectorySizeCalculationResult&) {}, nullptr);
        });
        const auto result = future.result();
        bytes = result ? result->totalBytes : -1;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(FolderSize)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return sorvandel::bench::runCoreBenchmarks(argc, argv);
}
