/*
 * Detects delays of the main thread by letting a short repeating timer run and looking at how late
 * it fires. The installer opens the report file and hands its descriptor to the probe, whose
 * constructor takes a first reading of the clock and of the scheduler's counts. Every tick
 * compares new readings with the stored ones, writes a line when the delay is long enough, and
 * then stores the new readings for the next tick.
 */
#include "StallProbe.h"

#include "platform/PathCodec.h"
#include "preferences/AppDiagnostics.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace sorvandel {

namespace {

qint64 monotonicMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void StallProbe::installFromEnvironment(QObject* parent) {
    const QString path =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("SORVANDEL_STALL_PROBE"));
    if (path.isEmpty())
        return;
    UniqueFd report(
        ::open(PathCodec::encode(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!report.isValid()) {
        qCWarning(AppDiagnostics::lifecycle()).noquote()
            << QStringLiteral("停止計測の記録を開けません path=%1").arg(AppDiagnostics::privateValue(path));
        return;
    }
    new StallProbe(std::move(report), parent);
}

// The initialisers run in the order the members are declared: schedulerTimes() reads
// m_schedulerStatistics, so that descriptor must stay declared before m_timesAtLastTick.
StallProbe::StallProbe(UniqueFd report, QObject* parent)
    : QObject(parent)
    , m_report(std::move(report))
    , m_schedulerStatistics(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC))
    , m_lastTick(monotonicMilliseconds())
    , m_timesAtLastTick(schedulerTimes()) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(tickMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &StallProbe::tick);
    // The event loop has ended by then: what the quit does afterwards is no turn of it that came late.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &m_timer, &QTimer::stop);
    m_timer.start();
}

void StallProbe::tick() {
    const qint64 now = monotonicMilliseconds();
    const SchedulerTimes times = schedulerTimes();
    const qint64 due = m_lastTick + tickMilliseconds;
    const qint64 stall = now - due;
    // With the last tick at 1000 and this one at 1030, the tick was due at 1005 and the stall is
    // 25 ms. If the counts grew by 10 ms running and 30 ms waiting, the line reads "1005 25 10
    // 15".
    if (stall >= reportThresholdMilliseconds) {
        // The counts cover the whole time since the last tick and lag by up to a scheduler tick: they are
        // bounded by the stall, the time on a processor first.
        const qint64 running =
            std::clamp<qint64>((times.running - m_timesAtLastTick.running) / 1000000, 0, stall);
        const qint64 waiting =
            std::clamp<qint64>((times.waiting - m_timesAtLastTick.waiting) / 1000000, 0, stall - running);
        const QByteArray line = QByteArray::number(due) + ' ' + QByteArray::number(stall) + ' ' +
                                QByteArray::number(running) + ' ' + QByteArray::number(waiting) + '\n';
        if (::write(m_report.get(), line.constData(), size_t(line.size())) != line.size())
            qCWarning(AppDiagnostics::lifecycle()) << "停止計測を記録できません";
    }
    // The readings move on after short delays too, so lateness does not add up over several ticks.
    m_lastTick = now;
    m_timesAtLastTick = times;
}

StallProbe::SchedulerTimes StallProbe::schedulerTimes() const {
    // "RUNNING_NS WAITING_NS TIMESLICES"
    char text[96];
    // Reading at offset 0 leaves the file position alone, so the one descriptor yields fresh
    // counts at each tick.
    const ssize_t length =
        m_schedulerStatistics.isValid() ? ::pread(m_schedulerStatistics.get(), text, sizeof text - 1, 0) : -1;
    if (length <= 0)
        return {};
    const QList<QByteArray> fields = QByteArray(text, length).trimmed().split(' ');
    if (fields.size() < 2)
        return {};
    return {fields[0].toLongLong(), fields[1].toLongLong()};
}

} // namespace sorvandel
