/*
 * Runs a FUSE helper as a child process and talks to it in lines over its standard streams.
 * mount() waits for the helper's first line, then leaves its output to readOutput(), which counts
 * taken commands and records held calls. block(), deafen() and release() go through send(), which
 * waits for that count to move and fails the test if it does not. unmount(), which the destructor
 * also runs, releases held calls before it ends the helper.
 */
#include "BlockingMount.h"

#include "platform/PathCodec.h"
#include "support/WaitUntil.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/mount.h>

using namespace Qt::StringLiterals;

namespace sorvandel::test {

BlockingMount::~BlockingMount() {
    unmount();
}

std::optional<QString> BlockingMount::mount(const QString& mountPoint, Kind kind) {
#ifndef SORVANDEL_BLOCKING_FS
    Q_UNUSED(mountPoint);
    Q_UNUSED(kind);
    return u"this build has no FUSE helper (libfuse3-dev was missing at configure time)"_s;
#else
    if (!QFile::exists(u"/dev/fuse"_s))
        return u"no /dev/fuse on this machine: FUSE mounts are impossible here"_s;
    m_mountPoint = mountPoint;
    m_kind = kind;
    m_helper.setProgram(QStringLiteral(SORVANDEL_BLOCKING_FS));
    m_helper.setArguments(kind == Kind::disk ? QStringList{mountPoint, u"local"_s} : QStringList{mountPoint});
    m_helper.setProcessChannelMode(QProcess::SeparateChannels);
    m_helper.start();
    if (!m_helper.waitForStarted(10000))
        return u"the FUSE helper did not start"_s;
    const bool answered =
        waitUntil([&] { return m_helper.canReadLine() || m_helper.state() == QProcess::NotRunning; }, 20000);
    if (!answered || m_helper.readLine().trimmed() != "mounted") {
        const QString reason = QString::fromLocal8Bit(m_helper.readAllStandardError()).trimmed();
        // m_mounted is still false, so unmount() would return early; the helper has to be ended
        // here.
        m_helper.kill();
        m_helper.waitForFinished(5000);
        return u"mounting a FUSE file system was refused (an unprivileged container?): "_s + reason;
    }
    m_mounted = true;
    // Connected only after the first line is read, as readOutput() would drop "mounted".
    QObject::connect(&m_helper, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
    return std::nullopt;
#endif
}

void BlockingMount::readOutput() {
    while (m_helper.canReadLine()) {
        // "ok COMMAND" or "blocked TID PATH"
        const QByteArray line = m_helper.readLine().trimmed();
        if (line.startsWith("ok ")) {
            ++m_taken;
            continue;
        }
        if (!line.startsWith("blocked "))
            continue;
        // In "blocked 4711 /docs/a b" the id starts at 8 and the space is found at 12, giving 4711
        // and "/docs/a b"; later spaces stay in the path.
        const qsizetype pathStart = line.indexOf(' ', 8);
        m_callers.append(line.mid(8, pathStart - 8).toLongLong());
        m_held.append(QString::fromUtf8(line.mid(pathStart + 1)));
    }
}

QList<qint64> BlockingMount::callersWhileStopped() {
    readOutput();
    return m_callers;
}

void BlockingMount::block() {
    // Cleared before sending, since send() may already read calls held under the new command.
    m_held.clear();
    send("block\n");
}

void BlockingMount::deafen() {
    m_held.clear();
    send("deafen\n");
}

void BlockingMount::release() {
    // For a helper that has already ended, send() would record a test failure.
    if (m_helper.state() == QProcess::Running)
        send("release\n");
}

void BlockingMount::send(const QByteArray& command) {
    const int taken = m_taken;
    m_helper.write(command);
    m_helper.waitForBytesWritten(5000);
    // Waits without running the event loop: between stopping the mount and its next step, a test runs
    // nothing of its own.
    const QDeadlineTimer deadline(20000);
    while (m_taken == taken && m_helper.state() == QProcess::Running && !deadline.hasExpired()) {
        m_helper.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        readOutput();
    }
    if (m_taken == taken)
        ADD_FAILURE() << "the FUSE helper did not take " << command.trimmed().toStdString();
}

bool BlockingMount::waitUntilHeld(int timeoutMs) {
    return waitUntil(
        [&] {
            readOutput();
            return !m_held.isEmpty();
        },
        timeoutMs);
}

void BlockingMount::unmount() {
    if (!m_mounted)
        return;
    // Cleared first, so a later call, such as the destructor's, does nothing.
    m_mounted = false;
    release();
    // The end of its input makes the helper release everything and unmount itself lazily.
    m_helper.closeWriteChannel();
    // When the helper does not end in time, MNT_DETACH takes the mount out of the tree even while
    // it is in use.
    if (!m_helper.waitForFinished(10000)) {
        ::umount2(PathCodec::encode(m_mountPoint).constData(), MNT_DETACH);
        m_helper.kill();
        m_helper.waitForFinished(5000);
    }
}

} // namespace sorvandel::test
