/*
 * Drives a scheduler whose time is moved by advance(), so order, cancellation and context lifetime
 * are checked without real waiting.
 */
#include "platform/Clock.h"
#include "support/QtPrinters.h"

#include <QObject>
#include <QStringList>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

TEST(ManualScheduler, RunsDueActionsInOrderAndSkipsCancelledOrOrphaned) {
    ManualScheduler scheduler;
    QObject context;
    auto* orphan = new QObject;
    QStringList order;
    scheduler.schedule(20ms, &context, [&] { order << u"b"_s; });
    scheduler.schedule(10ms, &context, [&] { order << u"a"_s; });
    const auto cancelled = scheduler.schedule(15ms, &context, [&] { order << u"x"_s; });
    scheduler.schedule(12ms, orphan, [&] { order << u"o"_s; });
    scheduler.cancel(cancelled);
    delete orphan;
    const auto start = scheduler.steadyNow();
    // By 15 ms, o (12 ms) and x (15 ms) would be due as well, but one lost its context and the
    // other was cancelled.
    scheduler.advance(15ms);
    EXPECT_EQ(order, QStringList{u"a"_s});
    // 15 + 5 = 20 ms lands exactly on b's delay, which must count as due.
    scheduler.advance(5ms);
    EXPECT_EQ(order, (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(scheduler.steadyNow() - start, 20ms);
}
