// Feature sheet speed on 10,000 selected files: the batch-rename preview from one keystroke in a rule
// field to the repainted preview table (the time until the new preview is shown, and the main thread's
// share of it: the keystroke, the call that shows the computed preview and the repaint, leaving out the
// wait for the preview computed off the main thread; the goal is one frame, 16.7 ms), and opening the tag
// editor (the time the main thread spends building the sheet, and the time until the tags of all items, read
// off the main thread, are shown). Offscreen; the files live in a temporary folder (their tags in user
// extended attributes where the file system takes them). Usage: bench_panels [google-benchmark flags]
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "files/FileTagService.h"
#include "panels/BatchRenameView.h"
#include "panels/TagEditorView.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "support/ItemViewBench.h"
#include "support/WindowBench.h"

using namespace sorvandel;
using namespace sorvandel::bench;

namespace {

constexpr int itemCount = 10000;

// 10,000 empty files, made once; their tags are written on first use.
struct SampleFolder {
    QTemporaryDir dir;
    QStringList paths;
    bool tagged = false;
    bool tagsWritable = true;

    SampleFolder() {
        for (int i = 0; i < itemCount; ++i) {
            const QString path =
                PathCodec::join(PathCodec::standardize(dir.path()),
                                QStringLiteral("写真 %1.jpg").arg(i, 5, 10, QLatin1Char('0')));
            const int fd = ::open(PathCodec::encode(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
            paths.append(path);
        }
    }

    void tag() {
        if (tagged)
            return;
        tagged = true;
        const QList<FinderTag> tags{{QStringLiteral("仕事"), FinderTagColor::red},
                                    {QStringLiteral("2024"), FinderTagColor::none}};
        tagsWritable = FileTagService().setTags(tags, paths).isEmpty();
    }
};

SampleFolder& sample() {
    static SampleFolder folder;
    return folder;
}

// Waits, off the event loop, until the pool has computed the preview, then runs the call that shows it;
// returns the main thread's time in that call.
double waitForPreview(const BatchRenameView& sheet) {
    double mainThread = 0;
    while (!sheet.isPreviewCurrent()) {
        ThreadPools::userInitiated()->waitForDone();
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::sendPostedEvents();
        mainThread += timer.nsecsElapsed() / 1e6;
    }
    return mainThread;
}

void BM_BatchRenamePreviewKeystroke(benchmark::State& state) {
    const QStringList paths = sample().paths;
    BatchRenameView sheet([paths] { return paths; }, {});
    sheet.show();
    waitForPreview(sheet);
    settle();
    auto* prefix = sheet.findChild<QLineEdit*>(QStringLiteral("batchRenamePrefixField"));
    auto* table = sheet.findChild<QTableView*>(QStringLiteral("batchRenamePreviewTable"));
    double longest = 0;
    double mainThreadTotal = 0;
    double mainThreadLongest = 0;
    double keystrokeTotal = 0;
    double shownTotal = 0;
    double paintTotal = 0;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Typing and erasing one character in turn: every keystroke previews all 10,000 items.
        const bool typing = step++ % 2 == 0;
        QKeyEvent key(QEvent::KeyPress, typing ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                      typing ? QStringLiteral("a") : QString());
        QApplication::sendEvent(prefix, &key);
        const double keystroke = timer.nsecsElapsed() / 1e6;
        const double shown = waitForPreview(sheet);
        QElapsedTimer painting;
        painting.start();
        table->viewport()->repaint();
        const double paint = painting.nsecsElapsed() / 1e6;
        const double mainThread = keystroke + shown + paint;
        keystrokeTotal += keystroke;
        shownTotal += shown;
        paintTotal += paint;
        mainThreadTotal += mainThread;
        mainThreadLongest = std::max(mainThreadLongest, mainThread);
        longest = std::max(longest, timer.nsecsElapsed() / 1e6);
    }
    if (sheet.previewModel()->rowCount() != itemCount)
        state.SkipWithError("rows missing");
    state.counters["longest_ms"] = longest;
    const double iterations = double(std::max<int64_t>(1, state.iterations()));
    state.counters["main_thread_ms"] = mainThreadTotal / iterations;
    state.counters["keystroke_ms"] = keystrokeTotal / iterations;
    state.counters["shown_ms"] = shownTotal / iterations;
    state.counters["paint_ms"] = paintTotal / iterations;
    state.counters["main_thread_longest_ms"] = mainThreadLongest;
}

void BM_OpenTagEditor(benchmark::State& state) {
    SampleFolder& folder = sample();
    folder.tag();
    if (!folder.tagsWritable)
        state.SkipWithError("the temporary folder takes no user extended attributes");
    double mainThread = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto sheet = std::make_unique<TagEditorView>(folder.paths, TagEditorView::ApplyTags{});
        sheet->show();
        const double built = timer.nsecsElapsed() / 1e6;
        mainThread = std::max(mainThread, built);
        while (!sheet->isLoaded())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (sheet->tags().size() != 2)
            state.SkipWithError("the common tags were not found");
        settle();
    }
    state.counters["main_thread_ms"] = mainThread;
}

} // namespace

BENCHMARK(BM_BatchRenamePreviewKeystroke)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();
BENCHMARK(BM_OpenTagEditor)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
