#include "platform/OutstandingCalls.h"
#include "platform/ThreadPools.h"
#include "support/QtPrinters.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

using namespace sorvandel;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// While a call for a key is outstanding, asking again joins it; once it has ended, the next request
// calls again. Keys stay apart.
TEST(OutstandingCalls, AskingAgainWhileACallIsOutstandingJoinsIt) {
    OutstandingCalls<int> calls;
    std::vector<std::shared_ptr<QPromise<int>>> issued;
    const auto start = [&] {
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        issued.push_back(promise);
        return promise->future();
    };
    const QFuture<int> first = calls.call(u"/net/share/a"_s, start);
    const QFuture<int> again = calls.call(u"/net/share/a"_s, start);
    const QFuture<int> other = calls.call(u"/net/share/b"_s, start);
    ASSERT_EQ(issued.size(), 2u);
    EXPECT_EQ(calls.count(), 2);

    issued[0]->addResult(4);
    issued[0]->finish();
    EXPECT_TRUE(again.isFinished());
    EXPECT_EQ(again.result(), 4);
    EXPECT_EQ(first.result(), 4);
    EXPECT_FALSE(other.isFinished());
    EXPECT_EQ(calls.count(), 1);

    const QFuture<int> later = calls.call(u"/net/share/a"_s, start);
    ASSERT_EQ(issued.size(), 3u) << "an ended call is not joined";
    EXPECT_FALSE(later.isFinished());
    for (std::size_t i = 1; i < issued.size(); ++i) {
        issued[i]->addResult(int(i));
        issued[i]->finish();
    }
    EXPECT_EQ(later.result(), 2);
    EXPECT_EQ(calls.count(), 0);
}

// Held calls on pool threads: however often the same thing is asked, one thread is held.
TEST(OutstandingCalls, RepeatedRequestsForAHeldPathHoldOneThread) {
    QThreadPool* const pool = ThreadPools::forNetworkMount(ThreadPools::utility(), u"/net/held"_s);
    OutstandingCalls<bool> calls;
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool released = false;
    const auto start = [&] {
        return QtConcurrent::run(pool, [&] {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            return changed.wait_for(lock, 20s, [&] { return released; });
        });
    };
    std::vector<QFuture<bool>> answers;
    for (int i = 0; i < 5; ++i)
        answers.push_back(calls.call(u"/net/held/folder"_s, start));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return started == 1; }));
        released = true;
        changed.notify_all();
    }
    for (QFuture<bool>& answer : answers)
        EXPECT_TRUE(answer.result());
    EXPECT_EQ(started, 1);
}
