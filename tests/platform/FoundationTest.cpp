#include "platform/AppError.h"
#include "platform/CancellationToken.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/JsonDates.h"
#include "platform/MainThread.h"
#include "platform/PosixErrorReason.h"
#include "platform/ThreadPools.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cerrno>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace sorvandel;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

TEST(AppError, ErrnoMapsByKindOfAccess) {
    struct Case {
        int error;
        FileAccess access;
        ErrorDomain domain;
        int code;
    };
    const Case cases[] = {
        {ENOENT, FileAccess::Reading, ErrorDomain::Foundation, 260},
        {EACCES, FileAccess::Reading, ErrorDomain::Foundation, 257},
        {ENOENT, FileAccess::Writing, ErrorDomain::Foundation, 4},
        {EPERM, FileAccess::Writing, ErrorDomain::Foundation, 513},
        {EROFS, FileAccess::Writing, ErrorDomain::Foundation, 513},
        {ENOSPC, FileAccess::Writing, ErrorDomain::Foundation, 640},
        {EEXIST, FileAccess::Writing, ErrorDomain::Foundation, 516},
        {EIO, FileAccess::Reading, ErrorDomain::Posix, EIO},
        {ECANCELED, FileAccess::Writing, ErrorDomain::Cancelled, 3072},
    };
    for (const Case& c : cases) {
        const AppError e = AppError::fromErrno(c.error, c.access, QStringLiteral("/x/y"));
        EXPECT_EQ(e.domain, c.domain) << c.error;
        EXPECT_EQ(e.code, c.code) << c.error;
        EXPECT_FALSE(e.description.isEmpty());
    }
}

// Error texts are Japanese sentences: the errno reason inside them never falls back to the C library's
// English text, for any errno value.
TEST(PosixErrorReason, EveryReasonIsJapanese) {
    for (int error = 1; error < 140; ++error) {
        const QString reason = PosixErrorReason::text(error);
        EXPECT_FALSE(reason.isEmpty()) << error;
        const bool hasLatinLetter = std::any_of(reason.cbegin(), reason.cend(),
                                                [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
        EXPECT_FALSE(hasLatinLetter) << error << " " << reason.toStdString();
    }
    EXPECT_EQ(PosixErrorReason::text(EIO), u"入出力エラーが発生しました"_s);
    EXPECT_EQ(PosixErrorReason::text(100000), u"不明なエラー（エラー番号 100000）"_s);
    EXPECT_EQ(AppError::posix(EIO, u"/x/y"_s).description,
              u"操作を完了できませんでした。（入出力エラーが発生しました）"_s);
    EXPECT_EQ(AppError::fromErrno(ENOSPC, FileAccess::Writing, u"/x/y"_s).failureReason,
              u"ボリュームに空き領域がありません。"_s);
}

TEST(CancellationToken, CancelWakesASleeperAtOnce) {
    CancellationToken token;
    EXPECT_TRUE(token.sleepFor(1ms));
    std::thread canceller([&] { token.cancel(); });
    EXPECT_FALSE(token.sleepFor(1h));
    canceller.join();
    EXPECT_TRUE(token.isCancelled());
}

TEST(MainThread, PostReachesOnlyALivingOwner) {
    auto* alive = new QObject;
    auto* gone = new QObject;
    const OwnerGuard aliveGuard(alive), goneGuard(gone);
    int calls = 0;
    QtConcurrent::run(ThreadPools::utility(), [&] {
        aliveGuard.post([&] { ++calls; });
        goneGuard.post([&] { calls += 100; });
    }).waitForFinished();
    delete gone;
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(calls, 1);
    delete alive;
}

// At exit every pool, the named ones and those of components such as the image decoders, lets its
// queued work go and waits for its running work, and stays usable.
TEST(ThreadPools, JoiningDropsQueuedWorkAndWaitsForRunningWork) {
    for (QThreadPool* pool : {ThreadPools::operations(), ThreadPools::makeJoinedAtExit(1)}) {
        struct Dropped {
            std::promise<void> signal;
            ~Dropped() { signal.set_value(); }
        };
        auto dropped = std::make_shared<Dropped>();
        std::future<void> droppedSignal = dropped->signal.get_future();
        std::promise<void> started;
        std::atomic<bool> firstEnded = false;
        std::atomic<bool> secondRan = false;
        pool->start([&] {
            started.set_value();
            // Ends once the queued work behind it was dropped (bounded, so a fault fails, never hangs).
            firstEnded = droppedSignal.wait_for(20s) == std::future_status::ready;
        });
        started.get_future().wait();
        pool->start([&, dropped = std::move(dropped)] { secondRan = true; });

        ThreadPools::joinAll();
        EXPECT_TRUE(firstEnded);
        EXPECT_FALSE(secondRan);
        EXPECT_EQ(pool->activeThreadCount(), 0);
        EXPECT_EQ(QtConcurrent::run(pool, [] { return 7; }).result(), 7);
    }
}

// A call that never returns (a network server that stopped answering) is not waited for past the limit:
// the work counts as abandoned, and the joins at exit no longer wait for it.
TEST(ThreadPools, ABoundedJoinAbandonsWorkThatDoesNotEnd) {
    std::promise<void> started;
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    ThreadPools::utility()->start([&started, answered] {
        started.set_value();
        answered.wait_for(20s);
    });
    started.get_future().wait();
    EXPECT_FALSE(ThreadPools::workWasAbandoned());

    EXPECT_FALSE(ThreadPools::joinWithin(50ms));
    EXPECT_TRUE(ThreadPools::workWasAbandoned());
    ThreadPools::joinAll(); // returns at once
    EXPECT_EQ(ThreadPools::utility()->activeThreadCount(), 1);
    answer.set_value();
    EXPECT_TRUE(ThreadPools::utility()->waitForDone(20000));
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
    coalescer.request();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 2);
}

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
    scheduler.advance(15ms);
    EXPECT_EQ(order, QStringList{u"a"_s});
    scheduler.advance(5ms);
    EXPECT_EQ(order, (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(scheduler.steadyNow() - start, 20ms);
}

TEST(JsonDates, ReferenceSecondsAndUuids) {
    const QDateTime date(QDate(2001, 1, 2), QTime(0, 0, 1), Qt::UTC);
    EXPECT_DOUBLE_EQ(JsonDates::toReferenceSeconds(date), 86401.0);
    EXPECT_EQ(JsonDates::fromReferenceSeconds(86401.0), date);
    const QUuid uuid = QUuid::createUuid();
    const QString text = JsonDates::uuidString(uuid);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_FALSE(text.startsWith(u'{'));
    EXPECT_EQ(JsonDates::parseUuid(text.toLower()), uuid);
    EXPECT_EQ(JsonDates::parseUuid(u"not a uuid"_s), std::nullopt);
}

TEST(DefaultsStore, TypedGettersFollowOneConversionTable) {
    InMemoryDefaultsStore store;
    QSignalSpy changed(&store, &DefaultsStore::valueChanged);
    store.set(u"b.yes"_s, u"YES"_s);
    store.set(u"b.num"_s, 2);
    store.set(u"b.list"_s, QVariantList{1});
    store.set(u"n.str"_s, u" 42 "_s);
    store.set(u"n.bad"_s, u"forty"_s);
    store.set(u"s.num"_s, 1.5);
    store.set(u"a.mixed"_s, QVariantList{u"x"_s, 1});
    EXPECT_EQ(changed.count(), 7);
    EXPECT_TRUE(store.boolValue(u"b.yes"_s));
    EXPECT_TRUE(store.boolValue(u"b.num"_s));
    EXPECT_EQ(store.optionalBool(u"b.list"_s), std::nullopt);
    EXPECT_EQ(store.integer(u"n.str"_s), 42);
    EXPECT_EQ(store.optionalInteger(u"n.bad"_s), std::nullopt);
    EXPECT_EQ(store.string(u"s.num"_s), u"1.5"_s);
    EXPECT_EQ(store.stringArray(u"a.mixed"_s), std::nullopt);
    EXPECT_EQ(store.string(u"missing"_s), std::nullopt);
}
