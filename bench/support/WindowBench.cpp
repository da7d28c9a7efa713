/*
 * Sets the locale and QT_QPA_PLATFORM before building the QApplication, which picks its platform
 * plugin at construction, then passes the remaining arguments to google-benchmark.
 */
#include "WindowBench.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include "platform/Locale.h"

namespace sorvandel::bench {

int runWindowBenchmarks(int argc, char** argv, const std::function<void()>& beforeExit) {
    pinJapaneseLocale();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    return 0;
}

} // namespace sorvandel::bench
