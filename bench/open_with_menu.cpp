// The item menu with 20,000 selected files: the main thread's stall from the right-click to the shown
// menu (building it, its "このアプリケーションで開く" submenu included; goal: one frame, 16 ms), and the time
// until that submenu is filled with the applications found off the main thread. The selection is every
// item, or every item but the second (a selection in two pieces, which the view cannot hand over as its
// whole list). The files are real (a temporary folder of four kinds) and the applications are the
// desktop's own. Offscreen.
// Usage: bench_open_with_menu [google-benchmark flags]
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "browser/BrowserCommandDispatcher.h"
#include "files/OpenWithService.h"
#include "platform/PathCodec.h"
#include "support/ItemViewBench.h"
#include "support/WindowBench.h"
#include "views/FileTableView.h"

using namespace sorvandel;
using namespace sorvandel::bench;

namespace {

constexpr int itemCount = 20000;

// 20,000 empty files of four extensions, made once.
struct SampleFolder {
    QTemporaryDir dir;
    QList<FileItem> items;

    SampleFolder() {
        const QString root = PathCodec::standardize(dir.path());
        const QString extensions[] = {QStringLiteral("txt"), QStringLiteral("jpg"), QStringLiteral("png"),
                                      QStringLiteral("pdf")};
        for (int i = 0; i < itemCount; ++i) {
            FileItem item;
            item.name = QStringLiteral("項目 %1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(extensions[i % 4]);
            item.url = PathCodec::join(root, item.name);
            const int fd =
                ::open(PathCodec::encode(item.url).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
            items.append(item);
        }
    }
};

// The window's part of the menu: the applications found by the desktop's own service.
class DesktopApplications final : public BrowserCommandDispatcher {
public:
    explicit DesktopApplications(const OpenWithService& service)
        : BrowserCommandDispatcher({})
        , m_service(service) {}

    void openWithApplications(const CommandContext& context, QObject* receiver,
                              std::function<void(QList<OpenWithApplication>)> done) override {
        m_service.applicationsInBackground(context.items, receiver, std::move(done));
    }

private:
    const OpenWithService& m_service;
};

SampleFolder& sample() {
    static SampleFolder folder;
    return folder;
}

// Right-clicks the first item of the selection that `skipped` leaves (-1: none) and waits for the
// submenu each time.
void rightClickWithManySelected(benchmark::State& state, int skipped) {
    const SampleFolder& folder = sample();
    const OpenWithService service;
    FileItemViewInputs inputs;
    inputs.items = folder.items;
    inputs.currentDirectory = PathCodec::standardize(folder.dir.path());
    inputs.isActive = true;
    QSet<QString> selection;
    for (const FileItem& item : folder.items)
        selection.insert(item.url);
    if (skipped >= 0)
        selection.remove(folder.items[skipped].url);
    inputs.selection = selection;
    DesktopApplications dispatcher(service);
    FileTableView view;
    view.controller().setDispatcher(&dispatcher);
    view.resize(1080, 680);
    view.setInputs(inputs);
    view.show();
    settle();
    double longest = 0;
    double filledTotal = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QMenu> menu = view.makeContextMenu(0);
        const double stall = timer.nsecsElapsed() / 1e6;
        longest = std::max(longest, stall);
        state.SetIterationTime(stall / 1e3);
        auto* openWith = menu->findChild<QMenu*>(QStringLiteral("openWithMenu"));
        while (openWith && openWith->findChild<QAction*>(QStringLiteral("openWithLoading")))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        filledTotal += timer.nsecsElapsed() / 1e6;
        if (view.selectedItems().size() != selection.size())
            state.SkipWithError("the selection was lost");
    }
    state.counters["longest_ms"] = longest;
    state.counters["filled_ms"] = filledTotal / double(std::max<int64_t>(1, state.iterations()));
}

void BM_RightClickWithManySelected(benchmark::State& state) {
    rightClickWithManySelected(state, -1);
}

void BM_RightClickWithManySelectedInTwoPieces(benchmark::State& state) {
    rightClickWithManySelected(state, 1);
}

} // namespace

BENCHMARK(BM_RightClickWithManySelected)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(BM_RightClickWithManySelectedInTwoPieces)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseManualTime();

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
