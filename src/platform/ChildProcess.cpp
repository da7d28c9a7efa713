#include "platform/ChildProcess.h"

#include "platform/PathCodec.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sorvandel {

namespace {

using Steady = std::chrono::steady_clock;

class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// Drives the signals of a running child's group from the control's answers.
class SignalDriver {
public:
    SignalDriver(pid_t group, const ChildProcess::Control* control)
        : m_group(group)
        , m_control(control) {}

    void poll() {
        if (!m_control)
            return;
        const auto now = (m_control->clock ? *m_control->clock : Clock::system()).steadyNow();
        if (m_cancelSentAt) {
            if (!m_killed && now - *m_cancelSentAt >= m_control->killGrace) {
                ::kill(-m_group, SIGKILL);
                m_killed = true;
            }
            return;
        }
        if (m_control->isCancelled && m_control->isCancelled()) {
            m_cancelled = true;
            ::kill(-m_group, SIGTERM);
            ::kill(-m_group, SIGCONT);
            m_cancelSentAt = now;
            return;
        }
        const bool paused = m_control->isPaused && m_control->isPaused();
        if (paused && !m_stopped) {
            ::kill(-m_group, SIGSTOP);
            m_stopped = true;
        } else if (!paused && m_stopped) {
            ::kill(-m_group, SIGCONT);
            m_stopped = false;
        }
        if (m_control->onPoll)
            m_control->onPoll();
    }

    bool cancelled() const { return m_cancelled; }
    int pollMilliseconds() const { return m_control ? int(m_control->pollInterval.count()) : -1; }

private:
    pid_t m_group;
    const ChildProcess::Control* m_control;
    std::optional<Steady::time_point> m_cancelSentAt;
    bool m_cancelled = false;
    bool m_stopped = false;
    bool m_killed = false;
};

class OutputCollector {
public:
    OutputCollector(const ChildProcess& process)
        : m_process(process) {}

    void append(const char* data, qsizetype size) {
        m_output.append(data, size);
        if (m_output.size() > 2 * m_process.outputLimit) {
            m_output.remove(0, m_output.size() - m_process.outputLimit);
            m_truncated = true;
        }
        if (!m_process.onLine)
            return;
        m_lines.append(data, size);
        qsizetype start = 0;
        for (qsizetype end = m_lines.indexOf('\n'); end >= 0; end = m_lines.indexOf('\n', start)) {
            m_process.onLine(m_lines.mid(start, end - start));
            start = end + 1;
        }
        m_lines.remove(0, start);
    }

    QByteArray take() {
        if (m_output.size() > m_process.outputLimit) {
            m_output.remove(0, m_output.size() - m_process.outputLimit);
            m_truncated = true;
        }
        return std::move(m_output);
    }
    bool truncated() const { return m_truncated; }

private:
    const ChildProcess& m_process;
    QByteArray m_output;
    QByteArray m_lines;
    bool m_truncated = false;
};

// The child's side between fork and exec: only async-signal-safe calls. It joins a process group of
// its own, asks to be killed when its parent goes (so a tool never outlives a program that died or was
// killed), takes /dev/null as input and the pipe as output, and reports a failed exec's errno on
// `errorFd` (closed on a successful exec).
[[noreturn]] void becomeChild(const char* program, char* const* argv, const char* directory, int outputFd,
                              int standardOutput, int errorFd, pid_t parent) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have gone before the request took effect.
    if (::getppid() != parent)
        ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            ::signal(signal, SIG_DFL);
    }
    int error = 0;
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 ||
        ::dup2(standardOutput >= 0 ? standardOutput : outputFd, STDOUT_FILENO) < 0 ||
        ::dup2(outputFd, STDERR_FILENO) < 0 || (directory && ::chdir(directory) != 0))
        error = errno;
    if (input > STDERR_FILENO)
        ::close(input);
    if (error == 0) {
        ::execve(program, argv, environ);
        error = errno;
    }
    (void)!::write(errorFd, &error, sizeof error);
    ::_exit(127);
}

Result<pid_t> spawn(const ChildProcess& process, int outputFd) {
    std::vector<QByteArray> storage;
    storage.reserve(process.arguments.size() + 1);
    storage.push_back(PathCodec::encode(process.program));
    for (const QString& argument : process.arguments)
        storage.push_back(PathCodec::encode(argument));
    std::vector<char*> argv;
    for (QByteArray& item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    const QByteArray directory = PathCodec::encode(process.workingDirectory);

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        return fail(AppError::posix(errno, process.program));
    Fd errorRead(errorPipe[0]);
    Fd errorWrite(errorPipe[1]);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return fail(AppError::posix(errno, process.program));
    if (pid == 0)
        becomeChild(storage.front().constData(), argv.data(),
                    process.workingDirectory.isEmpty() ? nullptr : directory.constData(), outputFd,
                    process.standardOutput, errorWrite.get(), parent);
    // Set here too, so the group exists before the first signal, whichever process runs first.
    ::setpgid(pid, pid);
    errorWrite.reset();
    int error = 0;
    ssize_t got = 0;
    do
        got = ::read(errorRead.get(), &error, sizeof error);
    while (got < 0 && errno == EINTR);
    if (got == ssize_t(sizeof error)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return fail(AppError::posix(error, process.program));
    }
    return pid;
}

constexpr std::chrono::milliseconds outputBatchInterval{10};

// Reads the pipe to its end, driving the signals between reads.
void readToEnd(int fd, SignalDriver& driver, OutputCollector& collector) {
    char buffer[64 * 1024];
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, driver.pollMilliseconds());
        driver.poll();
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        collector.append(buffer, count);
        // Let output gather before the next read: a reader waiting on the pipe is woken by every write,
        // which costs a tool that prints a line per file (zip, unzip) a third of its time.
        std::this_thread::sleep_for(outputBatchInterval);
    }
}

// Waits for the child, still driving its signals in case it closed its output before ending.
int reap(pid_t pid, SignalDriver& driver) {
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            return -1;
        driver.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

Result<ChildProcess::Outcome> ChildProcess::run() const {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return fail(AppError::posix(errno, program));
    Fd readEnd(fds[0]);
    // Room for what a fast tool writes between two reads; the default stays when the system refuses.
    ::fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    Fd writeEnd(fds[1]);
    const Result<pid_t> pid = spawn(*this, writeEnd.get());
    writeEnd.reset();
    if (!pid)
        return fail(pid.error());
    if (onStarted)
        onStarted(*pid);

    SignalDriver driver(*pid, control);
    OutputCollector collector(*this);
    readToEnd(readEnd.get(), driver, collector);
    const int status = reap(*pid, driver);

    Outcome outcome;
    outcome.cancelled = driver.cancelled();
    if (status >= 0 && WIFEXITED(status))
        outcome.exitStatus = WEXITSTATUS(status);
    else if (status >= 0 && WIFSIGNALED(status))
        outcome.terminatingSignal = WTERMSIG(status);
    outcome.output = collector.take();
    outcome.outputTruncated = collector.truncated();
    return outcome;
}

} // namespace sorvandel
