#pragma once

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace sorvandel::bench {

// Runs the benchmarks (google-benchmark flags on the command line) under a core application object, for
// code that posts events or finishes work by queued calls. Returns main()'s exit code.
inline int runCoreBenchmarks(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace sorvandel::bench
