/*
 * Sends item paths as D-Bus method calls and turns each outcome into an Answer for the caller's
 * completion. Both public show functions go through call(), which either refuses at once when
 * there is no session bus or waits for the reply through a watcher. The reply timeout and the
 * service name are unsynchronized process-wide state that call() reads on every request, so a
 * change affects later calls only.
 */
#include "files/FileManagerHandOff.h"

#include "platform/PathCodec.h"
#include "preferences/AppDiagnostics.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>

using namespace Qt::StringLiterals;

namespace sorvandel::FileManagerHandOff {

namespace {

std::chrono::milliseconds currentReplyTimeout = defaultReplyTimeout;

// The function-local static is built on first use, and the returned reference is what
// setServiceName assigns through.
QString& currentServiceName() {
    static QString name = QString::fromUtf16(defaultServiceName);
    return name;
}

// Copies the completion into the queued call, so it outlives the caller's stack frame and runs
// only once the event loop gets control again.
void finish(const Completion& completion, Answer answer) {
    if (!completion)
        return;
    // Always later, so that callers see the same order whether or not a bus exists.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [completion, answer] { completion(answer); }, Qt::QueuedConnection);
}

void call(const QString& method, const QStringList& paths, Completion completion) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(AppDiagnostics::lifecycle())
            << "ファイルマネージャに依頼できません: セッションバスがありません";
        finish(completion, Answer::refused);
        return;
    }
    QStringList uris;
    for (const QString& path : paths)
        uris.append(PathCodec::fileUrlString(path));
    // Only the service name can be changed; object path and interface stay fixed, so a replacement
    // service has to offer the same ones.
    QDBusMessage message = QDBusMessage::createMethodCall(
        currentServiceName(), u"/org/freedesktop/FileManager1"_s, u"org.freedesktop.FileManager1"_s, method);
    // The second argument is the startup-notification identifier, which a program without a launcher
    // context leaves empty.
    message << uris << QString();
    // The watcher has no parent, so the handler below has to release it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, int(currentReplyTimeout.count())));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, QCoreApplication::instance(),
                     [watcher, method, completion = std::move(completion)] {
                         // Deletion waits for the event loop, so the watcher can still be read in
                         // the rest of this handler.
                         watcher->deleteLater();
                         const QDBusPendingReply<> reply = *watcher;
                         // Any reply that is not an error counts as accepted; its contents are not
                         // looked at.
                         const Answer answer =
                             reply.isError() ? answerForError(reply.error().name()) : Answer::accepted;
                         if (reply.isError())
                             qCInfo(AppDiagnostics::lifecycle()).noquote()
                                 << u"ファイルマネージャが応答しませんでした method=%1 error=%2"_s.arg(
                                        method, reply.error().name());
                         if (completion)
                             completion(answer);
                     });
}

} // namespace

std::chrono::milliseconds replyTimeout() {
    return currentReplyTimeout;
}

void setReplyTimeout(std::chrono::milliseconds timeout) {
    currentReplyTimeout = timeout;
}

void setServiceName(const QString& name) {
    currentServiceName() = name;
}

// Names are matched exactly, and an unlisted or empty one falls to refused, which lets the caller
// show its own view.
Answer answerForError(const QString& errorName) {
    // Only an answer that never came leaves the request open; any error that was answered is final.
    static const QStringList unansweredErrors{
        u"org.freedesktop.DBus.Error.NoReply"_s,
        u"org.freedesktop.DBus.Error.Timeout"_s,
        u"org.freedesktop.DBus.Error.TimedOut"_s,
        u"org.freedesktop.DBus.Error.Disconnected"_s,
    };
    return unansweredErrors.contains(errorName) ? Answer::unanswered : Answer::refused;
}

void showItems(const QStringList& paths, Completion completion) {
    call(u"ShowItems"_s, paths, std::move(completion));
}

void showItemProperties(const QStringList& paths, Completion completion) {
    call(u"ShowItemProperties"_s, paths, std::move(completion));
}

} // namespace sorvandel::FileManagerHandOff
