// Extracts the archives of nested folders named by SORVANDEL_BENCH_NESTED (nested-<depth>.zip, each
// holding `depth` folders one inside the other with a small file in each) through our archive path:
// the time per level stays flat when the walk keeps its folders open on the way down.
#include "operations/ArchiveService.h"
#include "platform/PathCodec.h"
#include "support/CoreBench.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <future>

using namespace sorvandel;

namespace {

QString env(const char* name) {
    const char* value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

} // namespace

static void ExtractNested(benchmark::State& state) {
    const QString folder = env("SORVANDEL_BENCH_NESTED");
    const QString archive = PathCodec::join(folder, QStringLiteral("nested-%1.zip").arg(state.range(0)));
    const QString out = PathCodec::join(folder, QStringLiteral("ours-%1").arg(state.range(0)));
    for (auto _ : state) {
        FileOperationCancellationToken token;
        // On a thread of its own, as the operation queue runs archive jobs.
        const auto extracted = std::async(std::launch::async, [&] {
                                   return ArchiveService().extractZIP(archive, out, &token, {});
                               }).get();
        if (!extracted) {
            state.SkipWithError(extracted.error().description.toUtf8().constData());
            break;
        }
        state.PauseTiming();
        std::filesystem::remove_all(PathCodec::encode(out).toStdString());
        state.ResumeTiming();
    }
    state.counters["levels"] = double(state.range(0));
}
BENCHMARK(ExtractNested)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char** argv) {
    return sorvandel::bench::runCoreBenchmarks(argc, argv);
}
