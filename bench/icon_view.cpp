// Icon view speed: applying a listing of 100,000 items to the icon grid (time until the whole grid is laid
// out, its scroll range final, and the first screen painted), a one-item change in that listing (a row
// change, not a reload), and scrolling it from top to bottom (the longest repaint). Offscreen.
// Usage: bench_icon_view [google-benchmark flags]
//        bench_icon_view --memory      (resident memory with the listing shown)
#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

#include "platform/Locale.h"
#include "support/ItemViewBench.h"
#include "views/FileIconView.h"
#include "views/FileListModel.h"

using namespace sorvandel;
using namespace sorvandel::bench;

namespace {

constexpr int itemCount = 100000;

FileItemViewInputs inputs(const QList<FileItem>& items) {
    FileItemViewInputs in;
    in.items = items;
    in.currentDirectory = QStringLiteral("/bench");
    in.isActive = true;
    return in;
}

// Runs the event loop until the batched layout has placed every item: the scroll range is that of all
// rows of the grid.
bool settleLayout(FileIconView& view, int count) {
    const QSize grid = view.gridSize();
    const int columns = std::max(1, view.viewport()->width() / grid.width());
    const int rows = (count + columns - 1) / columns;
    const int expected = rows * grid.height() - view.viewport()->height();
    for (int turn = 0; turn < 100000; ++turn) {
        settle();
        if (view.verticalScrollBar()->maximum() >= expected - grid.height())
            return true;
    }
    return false;
}

std::unique_ptr<FileIconView> makeView() {
    auto view = std::make_unique<FileIconView>();
    view->resize(1080, 680);
    view->setInputs(inputs({}));
    view->show();
    settle();
    return view;
}

void BM_ApplyListing(benchmark::State& state) {
    const QList<FileItem> items = makeItems(itemCount);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<FileIconView> view = makeView();
        state.ResumeTiming();
        view->setInputs(inputs(items));
        if (!settleLayout(*view, itemCount))
            state.SkipWithError("layout did not finish");
        view->viewport()->repaint();
        settle();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}

void BM_OneItemChange(benchmark::State& state) {
    const QList<FileItem> all = makeItems(itemCount);
    const QList<FileItem> missingOne = makeItems(itemCount, itemCount / 2);
    std::unique_ptr<FileIconView> view = makeView();
    view->setInputs(inputs(all));
    settleLayout(*view, itemCount);
    const int resetsBefore = view->fullReloadCount();
    int flip = 0;
    for (auto _ : state) {
        view->setInputs(inputs(++flip % 2 ? missingOne : all));
        view->viewport()->repaint();
        settle();
    }
    if (view->fullReloadCount() != resetsBefore)
        state.SkipWithError("a one-item change reloaded the grid");
}

void BM_ScrollTopToBottom(benchmark::State& state) {
    std::unique_ptr<FileIconView> view = makeView();
    view->setInputs(inputs(makeItems(itemCount)));
    settleLayout(*view, itemCount);
    double longestMs = 0;
    for (auto _ : state) {
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(0);
        settle();
        const int step = bar->pageStep() * 50;
        for (int value = 0; value <= bar->maximum(); value += step) {
            QElapsedTimer timer;
            timer.start();
            bar->setValue(value);
            view->viewport()->repaint();
            settle();
            longestMs = std::max(longestMs, timer.nsecsElapsed() / 1e6);
        }
    }
    state.counters["longest_ms"] = longestMs;
}

} // namespace

BENCHMARK(BM_ApplyListing)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OneItemChange)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ScrollTopToBottom)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    pinJapaneseLocale();
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--memory") == 0) {
        const long before = residentKiB();
        std::unique_ptr<FileIconView> view = makeView();
        view->setInputs(inputs(makeItems(itemCount)));
        settleLayout(*view, itemCount);
        view->viewport()->repaint();
        settle();
        std::printf("resident: %.1f MiB (%.1f MiB for the shown listing)\n", residentKiB() / 1024.0,
                    (residentKiB() - before) / 1024.0);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
