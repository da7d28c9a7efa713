// Copies with the program's copy engine, for bench/copy_large.sh and bench/copy_tree.sh, which time it
// against cp on the same data in the same run.
//   bench_copy_engine --copy SOURCE DESTINATION   one copy, timed by the script
//   bench_copy_engine [benchmark flags]           a small in-process benchmark of the chunk loop
#include "operations/FileCopyEngine.h"
#include "platform/FileSystemCalls.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

using namespace sorvandel;

namespace {

int copyOnce(const char* source, const char* destination) {
    const FileCopyEngine engine;
    FileOperationCancellationToken token;
    const Result<std::int64_t> copied = engine.copyRecursively(
        QString::fromLocal8Bit(source), QString::fromLocal8Bit(destination), &token, 0, [](std::int64_t) {});
    if (!copied) {
        std::fprintf(stderr, "%s\n", copied.error().description.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

void BM_CopySixtyFourMebibytes(benchmark::State& state) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("source")));
    if (!file.open(QIODevice::WriteOnly))
        state.SkipWithError("cannot create the source");
    file.write(QByteArray(64 * 1024 * 1024, 'x'));
    file.close();
    const FileCopyEngine engine;
    int n = 0;
    for (auto _ : state) {
        const QString target = dir.filePath(QStringLiteral("copy-%1").arg(n++));
        benchmark::DoNotOptimize(engine.copyRecursively(file.fileName(), target, nullptr, 0, {}));
        state.PauseTiming();
        (void)FileSystemCalls::removeItem(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * 64 * 1024 * 1024);
}
BENCHMARK(BM_CopySixtyFourMebibytes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--copy") == 0)
        return copyOnce(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
