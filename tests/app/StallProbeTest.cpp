#include "app/StallProbe.h"

#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <chrono>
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

// Keeps the main thread from its event loop, working, for `milliseconds`.
void holdTheMainThread(qint64 milliseconds) {
    const qint64 until = steadyMilliseconds() + milliseconds;
    while (steadyMilliseconds() < until) {
    }
}

// The report's lines as (start, duration); a line of another form fails the test.
QList<std::pair<qint64, qint64>> reportedStalls(const QString& path) {
    QFile report(path);
    QList<std::pair<qint64, qint64>> stalls;
    if (!report.open(QIODevice::ReadOnly))
        return stalls;
    for (const QByteArray& line : report.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(' ');
        EXPECT_EQ(fields.size(), 3) << line.toStdString();
        if (fields.size() != 3)
            continue;
        // The time spent waiting for a processor is part of the stall.
        EXPECT_GE(fields[2].toLongLong(), 0) << line.toStdString();
        EXPECT_LE(fields[2].toLongLong(), fields[1].toLongLong()) << line.toStdString();
        stalls.append({fields[0].toLongLong(), fields[1].toLongLong()});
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
    QTimer::singleShot(StallProbe::tickMilliseconds * 4, [&] {
        heldFrom = steadyMilliseconds();
        holdTheMainThread(held);
        heldUntil = steadyMilliseconds();
    });
    // The stall that reaches into the hold.
    const auto holdsStall = [&] {
        for (const auto& [start, duration] : reportedStalls(path)) {
            if (heldUntil != 0 && start + duration > heldFrom)
                return std::optional<std::pair<qint64, qint64>>({start, duration});
        }
        return std::optional<std::pair<qint64, qint64>>();
    };
    ASSERT_TRUE(waitUntil([&] { return holdsStall().has_value(); }));
    const auto [start, duration] = *holdsStall();
    EXPECT_LE(start, heldFrom + StallProbe::tickMilliseconds);
    EXPECT_GE(start + duration, heldUntil);

    const qsizetype before = reportedStalls(path).size();
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    holdTheMainThread(held);
    bool turned = false;
    QTimer::singleShot(StallProbe::tickMilliseconds * 4, [&] { turned = true; });
    ASSERT_TRUE(waitUntil([&] { return turned; }));
    EXPECT_EQ(reportedStalls(path).size(), before);
}
