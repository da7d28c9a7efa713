// The window's thread while listings sit on a network mount that stopped answering: one browser lists the
// folder holding the mount, another a folder inside it, and the main thread's event loop is timed by a
// timer that ticks every millisecond. Reports the longest main-thread stall (the longest gap between two
// ticks, less the tick) and how long the folder holding the mount took to list, over a few seconds with
// the mount stopped. The mount is the FUSE file system of the tests (tests/tools/blocking_fs.c), listed as
// a network file system; mounting it takes root and /dev/fuse.
// The peer, in the same run: `ls -l` of the folder holding the mount, which waits for the mount (given up
// after 2 s, -1).
// Usage: bench_dead_mount [SECONDS]   (prints "LONGEST_STALL_MS LISTED_MS LS_MS")
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "browser/BrowserModel.h"
#include "files/DirectoryService.h"
#include "platform/Allocator.h"
#include "platform/Locale.h"
#include "platform/MountTable.h"

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// Runs the event loop until `done` holds or `milliseconds` pass.
bool runUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Measured {
    double longestStallMs = 0;
    double listedMs = -1; // the folder holding the mount; -1 when it never listed
};

Measured measure(const QString& top, int seconds) {
    Measured measured;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        measured.longestStallMs = std::max(measured.longestStallMs, sinceTick.nsecsElapsed() / 1e6 - 1);
        sinceTick.restart();
    });
    clock.start();
    sinceTick.start();
    ticker.start();
    BrowserModel holding(top, std::make_shared<DirectoryService>(), false, false, true, true, {}, {});
    BrowserModel inside(top + u"/share/docs"_s, std::make_shared<DirectoryService>(), false, false, true,
                        true, {}, {});
    QObject::connect(&holding, &BrowserModel::isLoadingChanged, [&](bool loading) {
        if (!loading && measured.listedMs < 0)
            measured.listedMs = clock.nsecsElapsed() / 1e6;
    });
    runUntil([] { return false; }, seconds * 1000);
    return measured;
}

} // namespace

int main(int argc, char** argv) {
    configureAllocator(); // as the program does
    pinJapaneseLocale();
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir work;
    const QString top = work.path() + u"/top"_s;
    if (!QDir().mkpath(top + u"/share"_s) || !QDir().mkpath(top + u"/sibling"_s))
        return 1;

    QProcess fileSystem;
    fileSystem.start(QStringLiteral(SORVANDEL_BLOCKING_FS), {top + u"/share"_s});
    if (!runUntil([&] { return fileSystem.canReadLine() || fileSystem.state() == QProcess::NotRunning; },
                  20000) ||
        fileSystem.readLine().trimmed() != "mounted") {
        std::fprintf(stderr, "the FUSE file system could not be mounted (root and /dev/fuse needed): %s\n",
                     fileSystem.readAllStandardError().constData());
        return 77;
    }
    runUntil([&] { return !MountTable::remoteMountPointsIn(top).isEmpty(); }, 20000);
    fileSystem.write("block\n");
    fileSystem.waitForBytesWritten(5000);

    const Measured measured = measure(top, seconds);
    QProcess ls;
    QElapsedTimer lsClock;
    lsClock.start();
    ls.start(u"ls"_s, {u"-l"_s, top});
    const bool lsEnded = ls.waitForFinished(2000);
    const double lsMs = lsEnded ? lsClock.nsecsElapsed() / 1e6 : -1;
    if (!lsEnded) {
        ls.kill();
        ls.waitForFinished(20000);
    }
    std::printf("%.1f %.1f %.1f\n", measured.longestStallMs, measured.listedMs, lsMs);
    std::fflush(stdout);

    // The end of its input releases every held call and unmounts.
    fileSystem.closeWriteChannel();
    fileSystem.waitForFinished(20000);
    return 0;
}
