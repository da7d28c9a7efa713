// Main-thread cost of the transfer commands on a large selection: select all items of a folder, copy
// them, then paste them into another folder, as the menus run these commands. Reports the main thread's
// time for the copy command, its time from the paste command until the copy job is queued, its time for
// the whole paste (the scan's result, the reload of both folders, the selection of the pasted items and
// the history entry), and the longest single stall of the main thread while all this runs (goal: none
// over one frame, 16.7 ms), both until the copy job ends and until the whole paste is done. The paste
// command's own call counts as a stall, as it would from a menu. With SORVANDEL_BENCH_STALLS set, each
// event over 10 ms is listed on standard error with its type, receiver and time, to be matched with a
// profile.
//
// Usage: bench_transfer_commands SOURCE DESTINATION   (SOURCE holds the items; DESTINATION is empty)
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdio>
#include <ctime>

#include "browser/BrowserWorkspaceModel.h"
#include "operations/FileOperationManager.h"
#include "platform/DefaultsStore.h"
#include "platform/Locale.h"
#include "platform/Pasteboard.h"
#include "preferences/AppPreferences.h"
#include "preferences/DirectoryViewPreferencesStore.h"

using namespace sorvandel;

namespace {

double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Meters the main thread: CPU time spent handling events, and the longest wall time one event took
// (a stall: the window could not draw meanwhile).
class MeteredApplication final : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth++ > 0) {
            const bool handled = QGuiApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const char* className = receiver->metaObject()->className();
        const int type = int(event->type());
        QElapsedTimer wall;
        wall.start();
        const double start = threadCpuMilliseconds();
        const bool handled = QGuiApplication::notify(receiver, event);
        cpuMilliseconds += threadCpuMilliseconds() - start;
        const double took = double(wall.nsecsElapsed()) / 1e6;
        longestStallMilliseconds = std::max(longestStallMilliseconds, took);
        if (took > 10 && m_listsStalls)
            std::fprintf(stderr, "stall %.1f ms, ending at %lld ms since the epoch: event %d to %s\n", took,
                         static_cast<long long>(QDateTime::currentMSecsSinceEpoch()), type, className);
        --m_depth;
        return handled;
    }

    void reset() {
        cpuMilliseconds = 0;
        longestStallMilliseconds = 0;
    }

    double cpuMilliseconds = 0;
    double longestStallMilliseconds = 0;

private:
    int m_depth = 0;
    const bool m_listsStalls = qEnvironmentVariableIsSet("SORVANDEL_BENCH_STALLS");
};

bool runUntil(const std::function<bool()>& done, int timeoutMs = 600000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool settled(const BrowserModel& browser, const QString& folder) {
    return browser.currentURL() == folder && !browser.isLoading();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    MeteredApplication app(argc, argv);
    pinJapaneseLocale();
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE DESTINATION\n", argv[0]);
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString destination = QString::fromLocal8Bit(argv[2]);

    InMemoryDefaultsStore defaults;
    AppPreferences preferences(defaults);
    DirectoryViewPreferencesStore folders(defaults);
    MemoryPasteboard pasteboard;
    BrowserWorkspaceConfiguration configuration;
    configuration.initialURL = source;
    configuration.defaults = &defaults;
    configuration.sessionPersistenceEnabled = false;
    configuration.preferences = &preferences;
    configuration.directoryViewPreferences = &folders;
    configuration.pasteboard = &pasteboard;
    BrowserWorkspaceModel workspace(configuration);
    BrowserWorkspaceModel::TabPointer tab = workspace.browserTabs().selectedTab();
    if (!runUntil([&] { return settled(tab->browser(), source); }))
        return 1;
    const qsizetype count = tab->itemsForSearch().size();

    // Select all, then copy, as one main-thread stretch.
    app.reset();
    const double copyStart = threadCpuMilliseconds();
    QSet<QString> all;
    for (const FileItem& item : tab->itemsForSearch())
        all.insert(item.url);
    tab->setSelectedURLs(all);
    workspace.transfers().writeSelectionToPasteboard(FileTransferOperation::copy);
    const double copyMilliseconds = threadCpuMilliseconds() - copyStart;

    tab->browser().navigate(destination);
    if (!runUntil([&] { return settled(tab->browser(), destination); }))
        return 1;

    app.reset();
    std::optional<double> queuedAt;
    QObject::connect(&workspace.transfers().fileOperationManager(), &FileOperationManager::recordsChanged,
                     &app, [&] {
                         if (!queuedAt)
                             queuedAt = app.cpuMilliseconds;
                     });
    QElapsedTimer wall;
    // The job's end and the longest stall until then.
    std::optional<std::pair<double, double>> jobEnd;
    QObject::connect(&workspace.transfers().fileOperationManager(), &FileOperationManager::changed, &app,
                     [&] {
                         const QList<ManagedFileOperationRecord>& records =
                             workspace.transfers().fileOperationManager().records();
                         if (!jobEnd && !records.isEmpty() && isFinished(records.first().state))
                             jobEnd = {double(wall.nsecsElapsed()) / 1e9, app.longestStallMilliseconds};
                     });
    wall.start();
    const double pasteStart = threadCpuMilliseconds();
    bool done = false;
    auto finished = workspace.transfers().paste(std::nullopt).then([&done] { done = true; });
    const double pasteCallMilliseconds = threadCpuMilliseconds() - pasteStart;
    app.longestStallMilliseconds = std::max(app.longestStallMilliseconds, double(wall.nsecsElapsed()) / 1e6);
    if (!runUntil([&] { return done; }))
        return 1;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    std::printf("items: %lld; pasted and selected: %lld\n", static_cast<long long>(count),
                static_cast<long long>(tab->selectedURLs().size()));
    std::printf("select-all and copy: main thread %.1f ms\n", copyMilliseconds);
    std::printf("paste until the job is queued: main thread %.1f ms\n",
                pasteCallMilliseconds + queuedAt.value_or(app.cpuMilliseconds));
    std::printf("whole paste: %.2f s, main thread %.1f ms, longest stall %.1f ms (goal: 16.7 ms)\n", seconds,
                pasteCallMilliseconds + app.cpuMilliseconds, app.longestStallMilliseconds);
    if (jobEnd)
        std::printf("until the job ended: %.2f s, longest stall %.1f ms (goal: 16.7 ms)\n", jobEnd->first,
                    jobEnd->second);
    std::printf("paste_seconds: %.3f\n", seconds);
    return 0;
}
