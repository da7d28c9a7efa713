#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

namespace sorvandel::test {

// Captures every log line written while it lives (from any thread) and restores the previous handler
// afterwards. One capture at a time.
class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString category;
        QString message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Line> lines() const;
    // The messages written under `category` (the full category name).
    QStringList messages(const QString& category) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    mutable QMutex m_mutex;
    QList<Line> m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace sorvandel::test
