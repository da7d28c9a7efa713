// List view speed: applying a listing of 100,000 items to the list model and table (time until every row
// is available and the first screen is painted), a one-item change in that listing (a change set, not a
// reset), and scrolling it from top to bottom page by page (the longest repaint). Offscreen.
// Usage: bench_list_view [google-benchmark flags]
//        bench_list_view --memory      (resident memory with the listing shown)
#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

#include "platform/Allocator.h"
#include "platform/Locale.h"
#include "support/ItemViewBench.h"
#include "views/FileListModel.h"
#include "views/FileTableView.h"

using namespace sorvandel;
using namespace sorvandel::bench;

namespace {

constexpr int itemCount = 100000;

FileItemViewInputs inputs(const QList<FileItem>& items, qint64 revision) {
    FileItemViewInputs in;
    in.items = items;
    in.reloadRevision = revision;
    in.currentDirectory = QStringLiteral("/bench");
    in.isActive = true;
    return in;
}

void BM_ApplyListing(benchmark::State& state) {
    const QList<FileItem> items = makeItems(itemCount);
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<FileTableView>();
        view->resize(1080, 680);
        view->setInputs(inputs({}, 0));
        view->show();
        settle();
        state.ResumeTiming();
        view->setInputs(inputs(items, 1));
        view->viewport()->repaint();
        settle();
        if (view->model()->rowCount() != itemCount)
            state.SkipWithError("rows missing");
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}

void BM_OneItemChange(benchmark::State& state) {
    const QList<FileItem> all = makeItems(itemCount);
    const QList<FileItem> missingOne = makeItems(itemCount, itemCount / 2);
    FileTableView view;
    view.resize(1080, 680);
    view.setInputs(inputs(all, 1));
    view.show();
    settle();
    int resets = 0;
    QObject::connect(view.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    qint64 revision = 1;
    for (auto _ : state) {
        ++revision;
        view.setInputs(inputs(revision % 2 == 0 ? missingOne : all, revision));
        view.viewport()->repaint();
        settle();
    }
    if (resets != 0)
        state.SkipWithError("a one-item change reset the model");
}

void BM_ScrollTopToBottom(benchmark::State& state) {
    const QList<FileItem> items = makeItems(itemCount);
    FileTableView view;
    view.resize(1080, 680);
    view.setInputs(inputs(items, 1));
    view.show();
    settle();
    double longestMs = 0;
    for (auto _ : state) {
        QScrollBar* bar = view.verticalScrollBar();
        bar->setValue(0);
        settle();
        // Every 50th page, to keep one iteration short; each step is a full repaint of a new screen.
        const int step = bar->pageStep() * 50;
        for (int value = 0; value <= bar->maximum(); value += step) {
            QElapsedTimer timer;
            timer.start();
            bar->setValue(value);
            view.viewport()->repaint();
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
    configureAllocator(); // as the program does
    pinJapaneseLocale();
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--memory") == 0) {
        const long before = residentKiB();
        FileTableView view;
        view.resize(1080, 680);
        view.setInputs(inputs(makeItems(itemCount), 1));
        view.show();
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
