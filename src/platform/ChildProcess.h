#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <sys/types.h>

#include "platform/AppError.h"
#include "platform/Clock.h"

namespace sorvandel {

// Runs a command-line tool to its end as a child process in a process group of its own, with standard
// input from /dev/null and standard output and error merged into one pipe. The child is killed when the
// thread that started it ends, so when the program dies (killed or crashed), the tool dies with it
// instead of working on into folders already given up; run() keeps that thread until the child ends. The
// argument vector reaches the tool unchanged (no shell); callers make sure no argument that names a file
// begins with "-". run() blocks the calling thread; the callbacks are called on that thread.
class ChildProcess {
public:
    struct Control {
        // Polled about every `pollInterval` while the child runs. A cancel sends SIGTERM to the group
        // (with SIGCONT, so a stopped group acts on it) and SIGKILL after `killGrace`; a pause sends
        // SIGSTOP and the end of the pause SIGCONT. Signals are sent only before the child is reaped,
        // so they never reach a process that reused the number.
        std::function<bool()> isCancelled;
        std::function<bool()> isPaused;
        // Called at each poll, after the signals are settled (progress that no output line tells).
        std::function<void()> onPoll;
        std::chrono::milliseconds pollInterval{150};
        std::chrono::milliseconds killGrace{2000};
        // The clock the kill grace is measured on; null for the system's. Must outlive the run.
        const Clock* clock = nullptr;
    };

    struct Outcome {
        int exitStatus = -1;          // the exit status when the child exited, else -1
        int terminatingSignal = 0;    // the signal that ended the child, else 0
        bool cancelled = false;       // the control asked to cancel at some point while the child ran
        QByteArray output;            // the last `outputLimit` bytes of the merged output
        bool outputTruncated = false; // the output was longer than `outputLimit`
    };

    QString program; // an absolute path
    QStringList arguments;
    QString workingDirectory; // empty: the caller's
    // Called with each line of output (without its line feed); a last line without one is not passed.
    std::function<void(const QByteArray& line)> onLine;
    // Called once with the child's process id right after it started (tests watch it).
    std::function<void(pid_t pid)> onStarted;
    const Control* control = nullptr;
    // When set (>= 0), the child's standard output goes to this descriptor and only its standard error
    // to the pipe that onLine and the outcome read. The caller keeps the descriptor.
    int standardOutput = -1;
    qsizetype outputLimit = 256 * 1024;

    // Fails only when the child cannot be started (the platform's error); the child's own failure is
    // in the outcome.
    Result<Outcome> run() const;
};

} // namespace sorvandel
