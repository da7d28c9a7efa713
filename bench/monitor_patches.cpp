// Main-thread stalls while a shown folder changes fast: a browser model lists a folder of 20,000 files,
// a list view shows it, and a helper thread moves 3,000 of them to the trash one by one (as the queued
// trash operation does). A timer ticking every 5 ms measures how late the main loop turns: each tick
// more than 20 ms late is a stall. Reports the longest stall, their count and their sum, and how many
// times the listing changed.
// Usage: bench_monitor_patches <folder> <files to trash>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "browser/BrowserModel.h"
#include "files/DirectoryService.h"
#include "platform/Locale.h"
#include "platform/PathCodec.h"
#include "platform/Trash.h"
#include "support/EventLoopBench.h"
#include "views/FileTableView.h"

using namespace sorvandel;

int main(int argc, char** argv) {
    pinJapaneseLocale();
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_monitor_patches <folder> <count>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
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

    QElapsedTimer wall;
    wall.start();
    qint64 lastTick = wall.elapsed(), longest = 0, sum = 0;
    int stalls = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = wall.elapsed();
        const qint64 late = now - lastTick - 5;
        lastTick = now;
        if (late >= 20) {
            ++stalls;
            sum += late;
            longest = std::max(longest, late);
        }
    });
    ticker.start(5);

    std::atomic<bool> done = false;
    std::thread trasher([&] {
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("file%1.txt").arg(i * 6, 6, 10, QLatin1Char('0'));
            (void)Trash::trashItem(PathCodec::join(folder, name));
        }
        done = true;
    });
    const qint64 expected = before - count;
    // The ticker wakes the loop.
    bench::runUntilSettled(wall, 500, [&] { return done && model.items().size() == expected; });
    trasher.join();
    std::printf("items: %lld of %lld\nlisting changes: %d\nstalls over 20 ms: %d\nlongest stall ms: %lld\n"
                "sum of stalls ms: %lld\nwall ms until settled (incl. 500 ms quiet): %lld\n",
                static_cast<long long>(model.items().size()), static_cast<long long>(before), changes, stalls,
                static_cast<long long>(longest), static_cast<long long>(sum),
                static_cast<long long>(wall.elapsed()));
    return 0;
}
