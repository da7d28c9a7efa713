// A real folder in the list view, the way a pane shows it: a browser lists it through the folder listing,
// the pane's presentation cache sorts it by name and a list view shows it. Reports the time from the
// request to list until the table shows every row (painted), the resident memory that adds, the time from
// creating one file in the folder until its row is shown (and whether that reset the model), and the
// longest repaint while scrolling from top to bottom through the real rows (icons and kinds included).
// Usage: bench_folder_open <folder>            (timings, the folder is left as it was)
//        bench_folder_open --memory <folder>   (resident memory with the folder shown)
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "browser/BrowserTab.h"
#include "files/DirectoryService.h"
#include "platform/Allocator.h"
#include "platform/Locale.h"
#include "platform/PathCodec.h"
#include "support/ItemViewBench.h"
#include "views/FileTableView.h"
#include "window/FileItemPresentationCache.h"

using namespace sorvandel;
using namespace sorvandel::bench;

namespace {

// A tab and its list view, updated on the next turn of the main loop after the browser changed, as the
// window's pane does.
class ShownFolder {
public:
    explicit ShownFolder(const QString& folder)
        : m_tab(QUuid::createUuid(),
                std::make_unique<BrowserModel>(folder, std::make_shared<DirectoryService>(), false, true,
                                               true, true, nullptr, nullptr),
                BrowserViewMode::list, FileSortOption::name, true, false, DetailedSearchCriteria{},
                std::nullopt, ListViewColumnConfiguration{}, nullptr) {
        m_view.resize(1080, 680);
        QObject::connect(&m_tab.browser(), &BrowserModel::changed, &m_view, [this] {
            if (m_updatePending)
                return;
            m_updatePending = true;
            QTimer::singleShot(0, &m_view, [this] { update(); });
        });
        QObject::connect(m_view.model(), &QAbstractItemModel::modelReset, [this] { ++resets; });
        update();
        m_view.show();
    }

    void update() {
        m_updatePending = false;
        const BrowserModel& browser = m_tab.browser();
        FileItemViewInputs in;
        in.items = m_cache.items(m_tab, FileSortOption::name, true);
        in.listingNumber = m_cache.listingNumber();
        in.listingStep = m_cache.listingStep();
        in.reloadRevision = browser.itemsRevision();
        in.currentDirectory = browser.currentURL();
        in.isActive = true;
        m_view.setInputs(std::move(in));
        m_view.viewport()->repaint();
    }

    // Runs the main loop until `done` holds.
    template <class Condition>
    void runUntil(const Condition& done) {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }

    FileTableView& view() { return m_view; }
    int resets = 0;

private:
    BrowserTab m_tab;
    FileItemPresentationCache m_cache;
    FileTableView m_view;
    bool m_updatePending = false;
};

int countEntries(const QString& folder) {
    const Result<QList<FileItem>> items = DirectoryService().load(folder, false, nullptr);
    return items ? int(items->size()) : -1;
}

double cpuMilliseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int timings(const QString& folder) {
    const int count = countEntries(folder);
    if (count <= 0) {
        std::fprintf(stderr, "cannot list %s\n", qPrintable(folder));
        return 1;
    }
    // Wall time, and the CPU time of the main thread and of the whole process (the listing's workers),
    // which a busy machine disturbs less.
    std::vector<double> opened, mainCpu, processCpu;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        const double mainStart = cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
        const double processStart = cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
        {
            ShownFolder shown(folder);
            shown.runUntil([&] { return shown.view().model()->rowCount() == count; });
            shown.view().viewport()->repaint();
            opened.push_back(timer.nsecsElapsed() / 1e6);
            mainCpu.push_back(cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - mainStart);
            processCpu.push_back(cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID) - processStart);
        }
        settle();
    }
    std::printf("open %d files until every row is shown: best %.0f ms, median %.0f ms; main-thread cpu "
                "median %.0f ms, process cpu median %.0f ms\n",
                count, *std::min_element(opened.begin(), opened.end()), median(opened), median(mainCpu),
                median(processCpu));

    ShownFolder shown(folder);
    shown.runUntil([&] { return shown.view().model()->rowCount() == count; });
    // Let the folder's watch start and the first settling pass.
    QElapsedTimer quiet;
    quiet.start();
    shown.runUntil([&] { return quiet.elapsed() > 500; });
    const int resetsBefore = shown.resets;
    std::vector<double> created;
    for (int round = 0; round < 5; ++round) {
        const QString name = QStringLiteral("zz-bench-new-%1.txt").arg(round);
        const QString path = PathCodec::join(folder, name);
        FileListModel* model = shown.view().listModel();
        QElapsedTimer timer;
        timer.start();
        const int fd = ::open(PathCodec::encode(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
            return 1;
        }
        ::close(fd);
        shown.runUntil([&] { return model->row(path) >= 0; });
        shown.view().viewport()->repaint();
        created.push_back(timer.nsecsElapsed() / 1e6);
        ::unlink(PathCodec::encode(path).constData());
        shown.runUntil([&] { return model->row(path) < 0; });
        quiet.restart();
        shown.runUntil([&] { return quiet.elapsed() > 300; });
    }
    std::printf("one file created until its row is shown: best %.1f ms, median %.1f ms, worst %.1f ms "
                "(model resets: %d)\n",
                *std::min_element(created.begin(), created.end()), median(created),
                *std::max_element(created.begin(), created.end()), shown.resets - resetsBefore);

    QScrollBar* bar = shown.view().verticalScrollBar();
    // The main thread's CPU time per step as well: on a shared machine the wall time of a step also
    // holds the time the thread waited for a core.
    double longest = 0;
    double longestCpu = 0;
    int steps = 0;
    for (int value = 0; value <= bar->maximum(); value += bar->pageStep() * 5) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
        bar->setValue(value);
        shown.view().viewport()->repaint();
        settle();
        longest = std::max(longest, timer.nsecsElapsed() / 1e6);
        longestCpu = std::max(longestCpu, cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart);
        ++steps;
    }
    std::printf("scrolling top to bottom (%d steps of five pages), longest repaint: %.2f ms (main-thread "
                "cpu %.2f ms)\n",
                steps, longest, longestCpu);
    return 0;
}

int memory(const QString& folder) {
    const int count = countEntries(folder);
    const long before = residentKiB();
    ShownFolder shown(folder);
    shown.runUntil([&] { return shown.view().model()->rowCount() == count; });
    QElapsedTimer quiet;
    quiet.start();
    shown.runUntil([&] { return quiet.elapsed() > 300; });
    const long after = residentKiB();
    std::printf("resident with the folder shown: %.1f MiB (%.1f MiB for the shown folder, %.0f bytes per "
                "item)\n",
                after / 1024.0, (after - before) / 1024.0, (after - before) * 1024.0 / count);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    configureAllocator(); // as the program does
    pinJapaneseLocale();
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--memory") == 0)
        return memory(PathCodec::standardize(QString::fromLocal8Bit(argv[2])));
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> | --memory <folder>\n", argv[0]);
        return 2;
    }
    return timings(PathCodec::standardize(QString::fromLocal8Bit(argv[1])));
}
