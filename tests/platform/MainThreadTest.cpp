/*
 * Exercises callbacks queued for the main thread; sendPostedEvents() stands in for a turn of the
 * event loop, so the tests decide when delivery happens.
 */
#include "platform/MainThread.h"
#include "platform/ThreadPools.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

using namespace sorvandel;

TEST(MainThread, PostReachesOnlyALivingOwner) {
    auto* alive = new QObject;
    auto* gone = new QObject;
    const OwnerGuard aliveGuard(alive), goneGuard(gone);
    int calls = 0;
    QtConcurrent::run(ThreadPools::utility(), [&] {
        aliveGuard.post([&] { ++calls; });
        goneGuard.post([&] { calls += 100; });
    }).waitForFinished();
    // Both posts are already queued here, so the owner dies before delivery; had its callback
    // still run, calls would be 101.
    delete gone;
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(calls, 1);
    delete alive;
}

TEST(MainThread, CoalescerRunsOncePerTurn) {
    QObject context;
    int runs = 0;
    TurnCoalescer coalescer(&context, [&] { ++runs; });
    coalescer.request();
    coalescer.request();
    EXPECT_EQ(runs, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 1);
    // A request made after delivery must queue a fresh run.
    coalescer.request();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 2);
}
