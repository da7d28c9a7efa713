// Compresses the tree named by SORVANDEL_BENCH_TREE into SORVANDEL_BENCH_OUT and extracts it again
// through our archive path (libarchive in the process, progress, work folders, checks, moves into
// place); extracts the one-entry archive SORVANDEL_BENCH_LARGE_ARCHIVE whole, and once with a cancel.
#include "operations/ArchiveService.h"
#include "platform/Allocator.h"
#include "platform/PathCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>

using namespace sorvandel;

namespace {

QString env(const char* name) {
    const char* value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

// Runs `work` on a thread of its own, as the operation queue runs archive jobs, and returns its result.
template <class Work>
auto onWorker(Work work) {
    return std::async(std::launch::async, std::move(work)).get();
}

} // namespace

static void Compress(benchmark::State& state) {
    const QString tree = env("SORVANDEL_BENCH_TREE"), out = env("SORVANDEL_BENCH_OUT");
    int run = 0;
    for (auto _ : state) {
        const QString archive = PathCodec::join(out, QStringLiteral("ours-%1.zip").arg(run++));
        FileOperationCancellationToken token;
        int reports = 0;
        // On a thread of its own, as the operation queue runs it.
        const auto made = onWorker([&] {
            return ArchiveService().createZIP({tree}, archive, &token,
                                              [&](const FileOperationExecutionProgress&) { ++reports; });
        });
        if (!made) {
            state.SkipWithError(made.error().description.toUtf8().constData());
            break;
        }
        state.PauseTiming();
        QFile::remove(archive);
        state.ResumeTiming();
    }
}
BENCHMARK(Compress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

static void extractWhole(benchmark::State& state, const QString& archive) {
    const QString out = env("SORVANDEL_BENCH_OUT");
    int run = 0;
    for (auto _ : state) {
        const QString folder = PathCodec::join(out, QStringLiteral("ours-extracted-%1").arg(run++));
        FileOperationCancellationToken token;
        const auto extracted =
            onWorker([&] { return ArchiveService().extractZIP(archive, folder, &token, {}); });
        if (!extracted) {
            state.SkipWithError(extracted.error().description.toUtf8().constData());
            break;
        }
        state.PauseTiming();
        // Names need not be UTF-8, which QDir would not find again.
        std::filesystem::remove_all(PathCodec::encode(folder).toStdString());
        state.ResumeTiming();
    }
}

static void Extract(benchmark::State& state) {
    extractWhole(state, env("SORVANDEL_BENCH_ARCHIVE"));
}
BENCHMARK(Extract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

static void ExtractLargeEntry(benchmark::State& state) {
    extractWhole(state, env("SORVANDEL_BENCH_LARGE_ARCHIVE"));
}
BENCHMARK(ExtractLargeEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One archive of a single large entry (SORVANDEL_BENCH_LARGE_ARCHIVE, e.g. 2 GiB): how soon its bytes
// show moving, how many reports come before the cancel, and how long a cancel at a quarter of the bytes
// takes to end the extraction with nothing left behind.
static void ExtractLargeEntryThenCancel(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const QString archive = env("SORVANDEL_BENCH_LARGE_ARCHIVE"), out = env("SORVANDEL_BENCH_OUT");
    const auto milliseconds = [](Clock::duration span) {
        return double(std::chrono::duration_cast<std::chrono::microseconds>(span).count()) / 1000.0;
    };
    for (auto _ : state) {
        const QString folder = PathCodec::join(out, QStringLiteral("ours-large"));
        FileOperationCancellationToken token;
        const Clock::time_point start = Clock::now();
        std::optional<Clock::time_point> firstBytes, cancelledAt;
        int reports = 0;
        const auto extracted = onWorker([&] {
            return ArchiveService().extractZIP(
                archive, folder, &token, [&](const FileOperationExecutionProgress& report) {
                    if (report.completedBytes <= 0)
                        return;
                    ++reports;
                    if (!firstBytes)
                        firstBytes = Clock::now();
                    if (!cancelledAt && report.completedBytes >= report.totalBytes / 4) {
                        cancelledAt = Clock::now();
                        token.cancel();
                    }
                });
        });
        const Clock::time_point end = Clock::now();
        if (extracted || !extracted.error().isCancelled() || !cancelledAt)
            state.SkipWithError("the extraction was not cancelled part-way");
        state.counters["first_bytes_ms"] = firstBytes ? milliseconds(*firstBytes - start) : -1;
        state.counters["reports_before_cancel"] = reports;
        state.counters["cancel_to_end_ms"] = cancelledAt ? milliseconds(end - *cancelledAt) : -1;
    }
}
BENCHMARK(ExtractLargeEntryThenCancel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
    // The allocator as the program sets it up: without it, the compressor that each entry takes and
    // gives back makes the heap shrink and grow again for every file.
    configureAllocator();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
