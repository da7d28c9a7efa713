// Pause latency and transfer-rate accuracy of a queued copy of one large file.
//
// The copy runs through the operation queue on the operations thread, as in the program. After three
// seconds the running record's rate is compared with the rate measured from the copy's own byte counts
// over the same three seconds; then the copy is paused and resumed repeatedly, and each pause's latency
// is the time from pauseCurrentOperation() to the copy's last chunk before it stopped.
//
// Environment: SORVANDEL_BENCH_SOURCE (the file to copy), SORVANDEL_BENCH_DESTINATION (an empty folder).
//
//   bench_transfer_queue --copy SOURCE FOLDER   one queued copy of SOURCE into FOLDER, timed by
//                                               bench/copy_large.sh and bench/copy_tree.sh against cp
//   bench_transfer_queue --move SOURCE FOLDER   one queued move, timed by bench/move_tree.sh against mv
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "operations/FileOperationManager.h"
#include "operations/ManagedFileOperationExecutor.h"

using namespace sorvandel;
using Steady = std::chrono::steady_clock;

namespace {

struct Sample {
    Steady::time_point time;
    std::int64_t bytes;
};

// The copy's byte counts as the executor reports them, stamped on its own thread.
class Trace {
public:
    void add(std::int64_t bytes) {
        std::lock_guard lock(m_mutex);
        m_samples.push_back({Steady::now(), bytes});
    }
    std::vector<Sample> samples() const {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }
    // Bytes at `when`, interpolated between the reports around it.
    double bytesAt(Steady::time_point when) const {
        const auto all = samples();
        for (std::size_t i = 1; i < all.size(); ++i) {
            if (all[i].time >= when) {
                const double span = std::chrono::duration<double>(all[i].time - all[i - 1].time).count();
                const double part =
                    span > 0 ? std::chrono::duration<double>(when - all[i - 1].time).count() / span : 1;
                return double(all[i - 1].bytes) + part * double(all[i].bytes - all[i - 1].bytes);
            }
        }
        return all.empty() ? 0 : double(all.back().bytes);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Sample> m_samples;
};

void waitFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// One copy or move through the queue, as the program runs it; 0 when it succeeded.
int transferOnce(FileTransferOperation operation, const QString& source, const QString& folder) {
    FileOperationManager manager;
    ManagedFileOperationExecutor executor;
    auto body = [&](const FileOperationCancellationTokenPtr& token,
                    const FileOperationManager::ProgressCallback& progress) {
        return executor.transfer({source}, folder, operation, FileConflictResolutionPlan(), token, progress);
    };
    std::optional<FileOperationBatchResult> result;
    const ManagedFileOperationKind kind = operation == FileTransferOperation::move
                                              ? ManagedFileOperationKind::move
                                              : ManagedFileOperationKind::copy;
    auto task = manager.enqueue(kind, {source}, folder, FileOperationManager::blockingJob(body));
    task.then([&](const FileOperationBatchResult& batch) { result = batch; });
    while (!result)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (const FileOperationItemFailure& failure : std::as_const(result->failures))
        std::fprintf(stderr, "%s\n", failure.message.toLocal8Bit().constData());
    return result->succeededURLs.size() == 1 ? 0 : 1;
}

void BM_QueuedLargeCopy(benchmark::State& state) {
    const QString source = qEnvironmentVariable("SORVANDEL_BENCH_SOURCE");
    const QString destination = qEnvironmentVariable("SORVANDEL_BENCH_DESTINATION");
    if (source.isEmpty() || destination.isEmpty()) {
        state.SkipWithError("SORVANDEL_BENCH_SOURCE and SORVANDEL_BENCH_DESTINATION must be set");
        return;
    }
    for (auto _ : state) {
        FileOperationManager manager;
        ManagedFileOperationExecutor executor;
        Trace trace;
        bool finished = false;
        auto body = [&](const FileOperationCancellationTokenPtr& token,
                        const FileOperationManager::ProgressCallback& progress) {
            return executor.transfer({source}, destination, FileTransferOperation::copy,
                                     FileConflictResolutionPlan(), token,
                                     [&](const FileOperationExecutionProgress& report) {
                                         if (report.currentItemName)
                                             trace.add(report.completedBytes);
                                         progress(report);
                                     });
        };
        auto task = manager.enqueue(ManagedFileOperationKind::copy, {source}, destination,
                                    FileOperationManager::blockingJob(body));
        task.then([&](const FileOperationBatchResult&) { finished = true; });

        while (trace.samples().empty() && !finished)
            waitFor(std::chrono::milliseconds(5));
        const Steady::time_point started = trace.samples().front().time;

        // Rate after three seconds, against the bytes actually copied in those three seconds.
        waitFor(std::chrono::milliseconds(3000) -
                std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - started));
        const Steady::time_point at = Steady::now();
        const auto record = manager.activeRecord();
        const double measured = (trace.bytesAt(at) - trace.bytesAt(at - std::chrono::seconds(3))) / 3.0;
        const double estimate =
            record && record->statistics.bytesPerSecond ? *record->statistics.bytesPerSecond : 0;

        // Pause latency: pause, let it settle, find the last chunk that finished after the pause.
        std::vector<double> latencies;
        for (int cycle = 0; cycle < 10 && !finished; ++cycle) {
            waitFor(std::chrono::milliseconds(150));
            const Steady::time_point pausedAt = Steady::now();
            manager.pauseCurrentOperation();
            waitFor(std::chrono::milliseconds(300));
            const auto all = trace.samples();
            const std::int64_t bytesAtSettle = all.back().bytes;
            double latency = 0;
            for (auto it = all.rbegin(); it != all.rend() && it->time > pausedAt; ++it)
                latency =
                    std::max(latency, std::chrono::duration<double, std::milli>(it->time - pausedAt).count());
            waitFor(std::chrono::milliseconds(100));
            if (trace.samples().back().bytes != bytesAtSettle)
                latency = 1e9; // still copying while paused
            if (!finished)
                latencies.push_back(latency);
            manager.resumeCurrentOperation();
        }
        while (!finished)
            waitFor(std::chrono::milliseconds(20));
        const double seconds = std::chrono::duration<double>(trace.samples().back().time - started).count();

        std::sort(latencies.begin(), latencies.end());
        state.counters["rate_estimate_MBps"] = estimate / 1e6;
        state.counters["rate_measured_MBps"] = measured / 1e6;
        state.counters["rate_ratio"] = measured > 0 ? estimate / measured : 0;
        state.counters["pause_latency_max_ms"] = latencies.empty() ? -1 : latencies.back();
        state.counters["pause_latency_median_ms"] = latencies.empty() ? -1 : latencies[latencies.size() / 2];
        state.counters["pauses"] = double(latencies.size());
        state.counters["copy_seconds_without_pauses"] = seconds - double(latencies.size()) * 0.4;
        QFile::remove(destination + QStringLiteral("/") + source.section(u'/', -1));
    }
}

BENCHMARK(BM_QueuedLargeCopy)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--copy") == 0)
        return transferOnce(FileTransferOperation::copy, QString::fromLocal8Bit(argv[2]),
                            QString::fromLocal8Bit(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "--move") == 0)
        return transferOnce(FileTransferOperation::move, QString::fromLocal8Bit(argv[2]),
                            QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
