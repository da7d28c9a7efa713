// Main-thread stalls and time while a shown folder changes fast. A folder of 20,000 files is shown and a
// helper moves 3,000 of them to the trash one by one. Two settings:
//   view:   a browser model and a list view show the folder; a helper thread trashes the files directly.
//   window: the whole browser window (workspace, panes, bars, sidebar, menus, progress window) shows the
//           folder with the 3,000 files selected, and its trash command trashes them through the queue,
//           as a user's key press does.
// A timer ticking every 5 ms measures how late the main loop turns: each tick more than 20 ms late is a
// stall. Reports the longest stall, their count and their sum, how many times the listing changed, and
// the main thread's processor time from the start of the trash until everything settled.
// Usage: bench_monitor_patches <folder> <files to trash> [view|window]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>

#include "app/LaunchConfiguration.h"
#include "app/SorvandelApp.h"
#include "browser/BrowserCommandDispatcher.h"
#include "browser/BrowserModel.h"
#include "browser/BrowserTab.h"
#include "browser/BrowserTabs.h"
#include "browser/BrowserWorkspaceModel.h"
#include "files/DirectoryService.h"
#include "operations/FileOperationManager.h"
#include "platform/DefaultsStore.h"
#include "platform/Locale.h"
#include "platform/PathCodec.h"
#include "platform/Trash.h"
#include "support/EventLoopBench.h"
#include "views/FileTableView.h"

using namespace sorvandel;

namespace {

QString trashedName(int index) {
    return QStringLiteral("file%1.txt").arg(index * 6, 6, 10, QLatin1Char('0'));
}

// The calling thread's time on a processor, in milliseconds.
double threadCpuMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Counts the main loop's late turns from its start until the end of the run.
class StallMeter {
public:
    StallMeter() {
        m_wall.start();
        m_lastTick = m_wall.elapsed();
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 now = m_wall.elapsed();
            const qint64 late = now - m_lastTick - 5;
            m_lastTick = now;
            if (late >= 20) {
                ++m_stalls;
                m_sum += late;
                m_longest = std::max(m_longest, late);
            }
        });
        m_ticker.start(5);
        m_cpuAtStart = threadCpuMilliseconds();
    }

    const QElapsedTimer& wall() const { return m_wall; }

    void print(qsizetype items, qsizetype before, int changes) const {
        std::printf(
            "items: %lld of %lld\nlisting changes: %d\nstalls over 20 ms: %d\nlongest stall ms: %lld\n"
            "sum of stalls ms: %lld\nmain thread cpu ms: %.0f\n"
            "wall ms until settled (incl. 500 ms quiet): %lld\n",
            static_cast<long long>(items), static_cast<long long>(before), changes, m_stalls,
            static_cast<long long>(m_longest), static_cast<long long>(m_sum),
            threadCpuMilliseconds() - m_cpuAtStart, static_cast<long long>(m_wall.elapsed()));
    }

private:
    QElapsedTimer m_wall;
    QTimer m_ticker;
    qint64 m_lastTick = 0;
    qint64 m_longest = 0;
    qint64 m_sum = 0;
    int m_stalls = 0;
    double m_cpuAtStart = 0;
};

int runView(const QString& folder, int count) {
    BrowserModel model(folder, std::make_shared<DirectoryService>(), false, true, true, true, nullptr,
                       nullptr);
    FileTableView view;
    view.resize(1080, 680);
    view.show();
    int changes = 0;
    qint64 revision = 0;
    const auto show = [&] {
        FileItemViewInputs in;
        in.items = model.items();
        in.reloadRevision = revision;
        in.currentDirectory = folder;
        in.isActive = true;
        view.setInputs(in);
    };
    QObject::connect(&model, &BrowserModel::itemsChanged, [&] {
        ++changes;
        show();
    });
    bench::waitForFirstLoad(model, 300);
    const qsizetype before = model.items().size();
    changes = 0;

    StallMeter meter;
    std::atomic<bool> done = false;
    std::thread trasher([&] {
        for (int i = 0; i < count; ++i)
            (void)Trash::trashItem(PathCodec::join(folder, trashedName(i)));
        done = true;
    });
    const qint64 expected = before - count;
    // The ticker wakes the loop.
    bench::runUntilSettled(meter.wall(), 500, [&] { return done && model.items().size() == expected; });
    trasher.join();
    meter.print(model.items().size(), before, changes);
    return 0;
}

int runWindow(const QString& folder, int count) {
    InMemoryDefaultsStore defaults;
    LaunchConfiguration configuration;
    configuration.initialURL = folder;
    configuration.sessionPersistenceEnabled = false;
    configuration.sessionRestorationEnabled = false;
    configuration.preferencesDefaults = &defaults;
    configuration.softwareUpdatesEnabled = false;
    SorvandelApp app(configuration);
    app.buildWindows();
    BrowserWorkspaceModel& workspace = *app.workspace();
    const std::shared_ptr<BrowserTab> tab = workspace.browserTabs().selectedTab();
    BrowserModel& model = tab->browser();
    while (model.isLoading() || model.items().isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QElapsedTimer setUp;
    setUp.start();
    while (setUp.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const qsizetype before = model.items().size();
    QSet<QString> selection;
    for (int i = 0; i < count; ++i)
        selection.insert(PathCodec::join(folder, trashedName(i)));
    tab->setSelectedURLs(selection);
    QCoreApplication::sendPostedEvents();
    int changes = 0;
    QObject::connect(&model, &BrowserModel::itemsChanged, [&] { ++changes; });
    const FileOperationManager& queue = workspace.transfers().fileOperationManager();

    StallMeter meter;
    app.dispatcher().run(BrowserCommand::moveToTrash, {});
    const qint64 expected = before - count;
    bench::runUntilSettled(meter.wall(), 500,
                           [&] { return !queue.isBusy() && model.items().size() == expected; });
    meter.print(model.items().size(), before, changes);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    pinJapaneseLocale();
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_monitor_patches <folder> <count> [view|window]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    const QString setting = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("view");
    return setting == QLatin1String("window") ? runWindow(folder, count) : runView(folder, count);
}
