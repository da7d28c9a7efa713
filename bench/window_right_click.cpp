// The browser window with 20,000 selected files, through the real window and workspace (offscreen): the
// main thread's time for a right press on a selected row until the item menu is handed to be shown
// (goal: one frame, 16 ms), then until the window is idle again (the pane activation the press makes
// and what each bar and menu does about it), for select-all until idle, and for the menu closing until
// idle (the list taking the focus back, which activates its pane again). The files are real, in a
// temporary home that also holds the settings. Longest round beside the mean.
// Usage: bench_window_right_click [google-benchmark flags]
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "app/SorvandelApp.h"
#include "browser/BrowserWorkspaceModel.h"
#include "platform/DefaultsStore.h"
#include "platform/PathCodec.h"
#include "support/ItemViewBench.h"
#include "support/WindowBench.h"
#include "views/FileTableView.h"
#include "window/BrowserPaneController.h"

using namespace sorvandel;
using namespace sorvandel::bench;

namespace {

constexpr int itemCount = 20000;

// Runs what the last event posted, and what that posted in turn, until nothing is left.
void settleFully() {
    for (int round = 0; round < 8; ++round)
        settle();
}

// The window at a folder of 20,000 empty files, every one selected; made once.
struct Window {
    QTemporaryDir home;
    QString folder;
    InMemoryDefaultsStore standard;
    InMemoryDefaultsStore suite;
    std::unique_ptr<SorvandelApp> app;
    FileTableView* view = nullptr;
    // Set by the menu presenter: the menu was built and handed over to be shown.
    bool presented = false;

    Window() {
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toLocal8Bit());
        folder = PathCodec::join(PathCodec::standardize(home.path()), QStringLiteral("多数"));
        ::mkdir(PathCodec::encode(folder).constData(), 0755);
        for (int i = 0; i < itemCount; ++i) {
            const QString path =
                PathCodec::join(folder, QStringLiteral("項目 %1.txt").arg(i, 5, 10, QLatin1Char('0')));
            const int fd = ::open(PathCodec::encode(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
        DefaultsStore::setStandardForTesting(&standard);
        LaunchConfiguration configuration;
        configuration.initialURL = folder;
        configuration.preferencesDefaults = &suite;
        configuration.softwareUpdatesEnabled = false;
        configuration.sessionPersistenceEnabled = false;
        app = std::make_unique<SorvandelApp>(configuration);
        app->buildWindows();
        const BrowserWorkspaceModel::TabPointer tab = app->workspace()->browserTabs().selectedTab();
        while (tab->browser().isLoading() || tab->browser().items().size() < itemCount)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settleFully();
        BrowserPaneController* pane = app->paneController(BrowserPaneID::primary());
        pane->synchronizeNow();
        view = pane->itemView();
        view->setMenuPresenter([this](QMenu&, const QPoint&) { presented = true; });
        selectAll();
    }

    void selectAll() {
        app->workspace()->selectAllItems();
        settleFully();
    }

    void rightPressFirstRow() {
        const QPoint point = view->visualRect(view->model()->index(0, 0)).center();
        const QPointF global = view->viewport()->mapToGlobal(point);
        QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &release);
    }
};

// Made on first use and ended in main(), while the application object still exists.
std::unique_ptr<Window> made;

Window& window() {
    if (!made)
        made = std::make_unique<Window>();
    return *made;
}

struct Longest {
    double value = 0;
    void take(double ms) { value = std::max(value, ms); }
};

double millisecondsOf(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_RightClickOn20000Selected(benchmark::State& state) {
    Window& w = window();
    Longest longest, longestUntilIdle;
    double idleTotal = 0;
    for (auto _ : state) {
        w.presented = false;
        QElapsedTimer timer;
        timer.start();
        w.rightPressFirstRow();
        while (!w.presented)
            settle();
        const double shown = millisecondsOf(timer);
        settleFully();
        const double idle = millisecondsOf(timer);
        state.SetIterationTime(shown / 1e3);
        longest.take(shown);
        longestUntilIdle.take(idle);
        idleTotal += idle;
        if (w.app->workspace()->browserTabs().selectedTab()->selectedURLs().size() != itemCount)
            state.SkipWithError("the selection was lost");
    }
    state.counters["longest_ms"] = longest.value;
    state.counters["idle_ms"] = idleTotal / double(std::max<int64_t>(1, state.iterations()));
    state.counters["longest_idle_ms"] = longestUntilIdle.value;
}

void BM_SelectAll20000(benchmark::State& state) {
    Window& w = window();
    Longest longest;
    for (auto _ : state) {
        w.app->workspace()->browserTabs().selectedTab()->setSelectedURLs({});
        settleFully();
        QElapsedTimer timer;
        timer.start();
        w.selectAll();
        const double ms = millisecondsOf(timer);
        state.SetIterationTime(ms / 1e3);
        longest.take(ms);
    }
    state.counters["longest_ms"] = longest.value;
}

// The menu closes: the list gets the focus back from the popup, which activates its pane.
void BM_MenuClosesOver20000Selected(benchmark::State& state) {
    Window& w = window();
    Longest longest;
    for (auto _ : state) {
        QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
        QApplication::sendEvent(w.view, &out);
        settleFully();
        QElapsedTimer timer;
        timer.start();
        QFocusEvent in(QEvent::FocusIn, Qt::PopupFocusReason);
        QApplication::sendEvent(w.view, &in);
        settleFully();
        const double ms = millisecondsOf(timer);
        state.SetIterationTime(ms / 1e3);
        longest.take(ms);
    }
    state.counters["longest_ms"] = longest.value;
}

} // namespace

BENCHMARK(BM_RightClickOn20000Selected)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(BM_SelectAll20000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_MenuClosesOver20000Selected)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv, [] {
        made.reset();
        DefaultsStore::setStandardForTesting(nullptr);
    });
}
