/*
 * While a capture lives, routes Qt's log messages through a static handler, which finds the
 * capture by a global pointer and appends each line under its mutex; the previous handler sees
 * none of them.
 */
#include "LogCapture.h"

#include <QStringList>
#include <atomic>

namespace sorvandel::test {

namespace {
std::atomic<LogCapture*> active{nullptr};
}

LogCapture::LogCapture() {
    // The pointer is set before the handler is installed, so the first message already finds it.
    active.store(this);
    m_previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(m_previous);
    active.store(nullptr);
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    LogCapture* capture = active.load();
    if (!capture)
        return;
    const QMutexLocker lock(&capture->m_mutex);
    capture->m_lines.append({type, QString::fromUtf8(context.category ? context.category : ""), message});
}

QList<LogCapture::Line> LogCapture::lines() const {
    const QMutexLocker lock(&m_mutex);
    return m_lines;
}

QStringList LogCapture::messages(const QString& category) const {
    QStringList out;
    for (const Line& line : lines()) {
        if (line.category == category)
            out.append(line.message);
    }
    return out;
}

} // namespace sorvandel::test
