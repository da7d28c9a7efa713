#include "platform/ChildProcess.h"
#include "platform/Clock.h"

#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QFile>
#include <QScopeGuard>
#include <atomic>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace sorvandel;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

ChildProcess shell(const QString& script) {
    ChildProcess process;
    process.program = u"/bin/sh"_s;
    process.arguments = {u"-c"_s, script};
    return process;
}

// The one-letter state of a process from /proc ("S", "R", "T" for stopped...).
char processState(pid_t pid) {
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() ? '?' : text.at(close + 2);
}

// A manual clock that counts its readings, so a test knows the child's driver has looked at it since.
class CountingClock final : public Clock {
public:
    ManualScheduler time;
    mutable std::atomic<int> readings{0};
    std::chrono::steady_clock::time_point steadyNow() const override {
        ++readings;
        return time.steadyNow();
    }
    QDateTime now() const override { return time.now(); }
};

template <class Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return predicate();
}

} // namespace

TEST(ChildProcess, PassesLinesOutputAndStatus) {
    ChildProcess process = shell(u"printf 'one\\ntwo\\n'; printf 'err\\n' >&2; printf tail; exit 3"_s);
    QList<QByteArray> lines;
    process.onLine = [&](const QByteArray& line) { lines.append(line); };
    const auto outcome = process.run();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->exitStatus, 3);
    EXPECT_FALSE(outcome->cancelled);
    EXPECT_EQ(lines, (QList<QByteArray>{"one", "two", "err"}));
    EXPECT_EQ(outcome->output, QByteArray("one\ntwo\nerr\ntail"));
}

TEST(ChildProcess, ArgumentsReachTheToolUnchangedInItsOwnGroup) {
    ChildProcess process;
    process.program = u"/bin/sh"_s;
    process.arguments = {u"-c"_s,  u"printf '%s|' \"$@\"; ps -o pgid= -p $$ | tr -d ' '"_s,
                         u"sh"_s,  u"-rf"_s,
                         u"a b"_s, u"$(x)"_s};
    pid_t started = 0;
    process.onStarted = [&](pid_t pid) { started = pid; };
    const auto outcome = process.run();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->output, QByteArray("-rf|a b|$(x)|") + QByteArray::number(started) + '\n');
}

TEST(ChildProcess, StartFailureIsThePlatformError) {
    ChildProcess process;
    process.program = u"/nonexistent/tool"_s;
    const auto outcome = process.run();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().posixCode, ENOENT);
}

// The children below never fork: a shell caught by SIGSTOP while it starts a command waits for that
// command uninterruptibly and never shows as stopped itself. `exec tail -f` keeps one process that prints
// each line appended to its file.
TEST(ChildProcess, PauseStopsTheChildAndResumeContinuesIt) {
    test::TempTree tree({u"input"_s});
    std::atomic<bool> paused{true}, cancelled{false};
    ChildProcess::Control control;
    control.isCancelled = [&] { return cancelled.load(); };
    control.isPaused = [&] { return paused.load(); };
    control.pollInterval = 20ms;
    ChildProcess process = shell(u"exec /usr/bin/tail -n +1 -f \"$0\""_s);
    process.arguments.append(tree.path(u"input"_s));
    process.control = &control;
    std::atomic<pid_t> pid{0};
    std::atomic<int> lines{0};
    process.onStarted = [&](pid_t p) { pid = p; };
    process.onLine = [&](const QByteArray&) { ++lines; };
    auto running = std::async(std::launch::async, [&] { return process.run(); });
    const auto release = qScopeGuard([&] {
        paused = false;
        cancelled = true;
    });
    ASSERT_TRUE(eventually([&] { return pid != 0 && processState(pid) == 'T'; }));
    tree.write(u"input"_s, "1\n2\n3\n");
    EXPECT_EQ(processState(pid), 'T');
    EXPECT_EQ(lines.load(), 0);
    paused = false;
    ASSERT_TRUE(eventually([&] { return lines == 3; }));
    EXPECT_NE(processState(pid), 'T');
    cancelled = true;
    ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
    const auto outcome = running.get();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->cancelled);
    EXPECT_EQ(outcome->terminatingSignal, SIGTERM);
}

TEST(ChildProcess, CancelEndsAStoppedChildAndKillsOneThatIgnoresTerm) {
    for (const bool ignoresTerm : {false, true}) {
        std::atomic<bool> cancelled{false}, paused{false}, ready{false};
        CountingClock clock;
        ChildProcess::Control control;
        control.isCancelled = [&] { return cancelled.load(); };
        control.isPaused = [&] { return paused.load(); };
        control.pollInterval = 20ms;
        control.killGrace = 2s;
        control.clock = &clock;
        // An ignored signal stays ignored across exec.
        ChildProcess process = shell((ignoresTerm ? u"trap '' TERM; "_s : QString()) +
                                     u"echo ready; exec /usr/bin/tail -f /dev/null"_s);
        process.control = &control;
        std::atomic<pid_t> pid{0};
        process.onStarted = [&](pid_t p) { pid = p; };
        process.onLine = [&](const QByteArray&) { ready = true; };
        auto running = std::async(std::launch::async, [&] { return process.run(); });
        const auto release = qScopeGuard([&] {
            cancelled = true;
            clock.time.advance(control.killGrace);
        });
        // The shell has set its trap once it speaks; only then is it stopped and cancelled.
        ASSERT_TRUE(eventually([&] { return ready.load(); }));
        paused = true;
        ASSERT_TRUE(eventually([&] { return processState(pid) == 'T'; }));
        cancelled = true;
        if (ignoresTerm) {
            // The cancel continued the group; the child lives on until the grace has passed on the clock.
            ASSERT_TRUE(eventually([&] { return processState(pid) != 'T'; }));
            clock.time.advance(control.killGrace - 1ms);
            const int readings = clock.readings;
            ASSERT_TRUE(eventually([&] { return clock.readings > readings + 1; }));
            EXPECT_EQ(running.wait_for(0ms), std::future_status::timeout);
            clock.time.advance(1ms);
        }
        ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
        const auto outcome = running.get();
        ASSERT_TRUE(outcome.has_value());
        EXPECT_TRUE(outcome->cancelled);
        EXPECT_EQ(outcome->terminatingSignal, ignoresTerm ? SIGKILL : SIGTERM);
    }
}

TEST(ChildProcess, TheToolEndsWithTheProgramThatStartedIt) {
    // Orphans come to this test process, so it can see how the tool ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const auto notSubreaper = qScopeGuard([] { ::prctl(PR_SET_CHILD_SUBREAPER, 0); });
    int pids[2];
    ASSERT_EQ(::pipe(pids), 0);
    // A program that starts a long tool and dies at once, without any chance to clean up.
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        ChildProcess tool;
        tool.program = u"/bin/sleep"_s;
        tool.arguments = {u"300"_s};
        tool.onStarted = [&](pid_t pid) {
            (void)!::write(pids[1], &pid, sizeof pid);
            ::_exit(0);
        };
        (void)tool.run();
        ::_exit(1);
    }
    ::close(pids[1]);
    pid_t toolPid = 0;
    ASSERT_EQ(::read(pids[0], &toolPid, sizeof toolPid), ssize_t(sizeof toolPid));
    ::close(pids[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    const auto noStray = qScopeGuard([&] { ::kill(toolPid, SIGKILL); });
    // The tool, orphaned, is reaped here once it has ended.
    pid_t reaped = 0;
    for (const auto deadline = std::chrono::steady_clock::now() + 30s;
         reaped == 0 && std::chrono::steady_clock::now() < deadline;) {
        reaped = ::waitpid(toolPid, &status, WNOHANG);
        if (reaped == 0)
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(reaped, toolPid) << "the tool outlived the program that started it";
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}
