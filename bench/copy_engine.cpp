// A small in-process benchmark of the copy engine's chunk loop. The whole copy path is timed against cp
// by bench/copy_large.sh and bench/copy_tree.sh through bench_transfer_queue.
#include "operations/FileCopyEngine.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>

using namespace sorvandel;

namespace {

void BM_CopySixtyFourMebibytes(benchmark::State& state) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("source")));
    if (!file.open(QIODevice::WriteOnly))
        state.SkipWithError("cannot create the source");
    // Real bytes are written rather than the file being resized, so the source holds data instead
    // of one large hole.
    file.write(QByteArray(64 * 1024 * 1024, 'x'));
    // Flushes what QFile still buffers, so the engine, which gets only the path, finds the full
    // length.
    file.close();
    const FileCopyEngine engine;
    int n = 0;
    for (auto _ : state) {
        // A fresh name each pass (copy-0, copy-1) means no copy meets an earlier target, even if
        // an unlink failed.
        const QString target = dir.filePath(QStringLiteral("copy-%1").arg(n++));
        benchmark::DoNotOptimize(engine.copyRecursively(file.fileName(), target, nullptr, 0, {}));
        // Removal stays outside the measured time, and keeps the disk from filling by 64 MiB per
        // pass.
        state.PauseTiming();
        (void)FileSystemCalls::unlinkEntry(AT_FDCWD, PathCodec::encode(target).constData());
        state.ResumeTiming();
    }
    // The 64-bit iteration count comes first, so the product is 64-bit; in int, 32 passes (2^31
    // bytes) would already overflow.
    state.SetBytesProcessed(state.iterations() * 64 * 1024 * 1024);
}
BENCHMARK(BM_CopySixtyFourMebibytes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
