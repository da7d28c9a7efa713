#include "app/StallProbe.h"

#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

qint64 steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The calling thread's time on a processor so far.
qint64 threadProcessorMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Keeps the main thread from its event loop, working, for `milliseconds`.
void holdTheMainThread(qint64 milliseconds) {
    const qint64 until = steadyMilliseconds() + milliseconds;
    while (steadyMilliseconds() < until) {
    }
}

struct Stall {
    qint64 start = 0;
    qint64 duration = 0;
    qint64 busy = 0; // on a processor or waiting for one
};

// The report's lines; a line of another form fails the test.
QList<Stall> reportedStalls(const QString& path) {
    QFile report(path);
    QList<Stall> stalls;
    if (!report.open(QIODevice::ReadOnly))
        return stalls;
    for (const QByteArray& line : report.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(' ');
        EXPECT_EQ(fields.size(), 4) << line.toStdString();
        if (fields.size() != 4)
            continue;
        // The time on a processor and the time waiting for one are parts of the stall.
        EXPECT_GE(fields[2].toLongLong(), 0) << line.toStdString();
        EXPECT_GE(fields[3].toLongLong(), 0) << line.toStdString();
        EXPECT_LE(fields[2].toLongLong() + fields[3].toLongLong(), fields[1].toLongLong())
            << line.toStdString();
        stalls.append({fields[0].toLongLong(), fields[1].toLongLong(),
                       fields[2].toLongLong() + fields[3].toLongLong()});
    }
    return stalls;
}

} // namespace

// A stall is reported from when the late tick was due until the loop turned again, so it covers the whole
// time the main thread was held, and another process can place it beside what it did meanwhile. Once the
// application is about to quit, nothing more is measured.
TEST(StallProbe, ReportsTheStallItMeasuredUntilTheApplicationIsAboutToQuit) {
    const TempTree tree;
    const QString path = tree.path(u"stalls.txt"_s);
    QObject owner;
    new StallProbe(
        UniqueFd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)), &owner);

    constexpr qint64 held = 80;
    qint64 heldFrom = 0;
    qint64 heldUntil = 0;
    qint64 heldOnAProcessor = 0;
    QTimer::singleShot(StallProbe::tickMilliseconds * 4, [&] {
        heldFrom = steadyMilliseconds();
        const qint64 processorFrom = threadProcessorMilliseconds();
        holdTheMainThread(held);
        heldOnAProcessor = threadProcessorMilliseconds() - processorFrom;
        heldUntil = steadyMilliseconds();
    });
    // The stall that reaches into the hold.
    const auto holdsStall = [&] {
        for (const Stall& stall : reportedStalls(path)) {
            if (heldUntil != 0 && stall.start + stall.duration > heldFrom)
                return std::optional<Stall>(stall);
        }
        return std::optional<Stall>();
    };
    ASSERT_TRUE(waitUntil([&] { return holdsStall().has_value(); }));
    const Stall stall = *holdsStall();
    EXPECT_LE(stall.start, heldFrom + StallProbe::tickMilliseconds);
    EXPECT_GE(stall.start + stall.duration, heldUntil);
    // The thread worked all along: whatever time on a processor a busy machine gave it during the hold counts
    // as work, not as blocked time (the scheduler brings its counts up to date at least every 10 ms).
    EXPECT_GE(stall.busy, heldOnAProcessor - 20);

    // A busy machine may still make a tick late before the loop ends: what counts is what was reported
    // once the application was about to quit.
    std::optional<qsizetype> atQuit;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &owner,
                     [&] { atQuit = reportedStalls(path).size(); });
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    ASSERT_TRUE(atQuit);
    holdTheMainThread(held);
    bool turned = false;
    QTimer::singleShot(StallProbe::tickMilliseconds * 4, [&] { turned = true; });
    ASSERT_TRUE(waitUntil([&] { return turned; }));
    EXPECT_EQ(reportedStalls(path).size(), *atQuit);
}
