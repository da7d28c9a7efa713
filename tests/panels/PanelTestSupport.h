#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QWidget>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace sorvandel::test {

// Saves what a widget shows where SORVANDEL_SCREENSHOT_DIR asks for it, so a person can look at it.
inline void saveScreenshot(QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("SORVANDEL_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget->grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

// A command's answer the test gives when it chooses: the command awaits it.
class PendingAnswer {
public:
    PendingAnswer() { m_promise.start(); }

    QCoro::Task<bool> wait() {
        QFuture<bool> future = m_promise.future();
        co_return co_await future;
    }
    void answer(bool value) {
        m_promise.addResult(value);
        m_promise.finish();
    }

private:
    QPromise<bool> m_promise;
};

} // namespace sorvandel::test
