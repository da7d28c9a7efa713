#pragma once

#include <functional>

namespace sorvandel::bench {

// Runs the benchmarks (google-benchmark flags on the command line) under an offscreen widget application
// in the Japanese locale, as the program shows its windows. `beforeExit` runs after the benchmarks while
// the application object still exists, to end what they made on first use (windows, the test defaults).
// Returns main()'s exit code.
int runWindowBenchmarks(int argc, char** argv, const std::function<void()>& beforeExit = {});

} // namespace sorvandel::bench
