#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace sorvandel {

// Hands items to the desktop's file manager over the session bus (org.freedesktop.FileManager1): show
// them selected in their folders, or open their properties windows. Asynchronous: the call returns at
// once and `completion`, when given, runs later on the main thread with the file manager's answer, so
// that the caller can fall back to a view of its own where no file manager will show the items. Items
// are absolute paths; they travel as file URIs built from their bytes. Main thread.
namespace FileManagerHandOff {

enum class Answer {
    // A file manager took the request.
    accepted,
    // No file manager will show the items: no session bus, nobody owns or can start the service, or the
    // one that answered refused the request with an error of its own.
    refused,
    // No answer came in time (the call timed out or the connection went away while waiting): a file
    // manager that is slow to start may still show the items later, so the caller shows nothing more.
    unanswered,
};

using Completion = std::function<void(Answer)>;

// How long a call waits for the file manager's answer before it counts as `unanswered`: long enough for
// a file manager that starts with the call. Tests shorten it (setReplyTimeout), main thread.
inline constexpr std::chrono::milliseconds defaultReplyTimeout{15000};
std::chrono::milliseconds replyTimeout();
void setReplyTimeout(std::chrono::milliseconds timeout);

// The bus name the calls go to: the desktop's file manager (defaultServiceName). Tests give their
// stand-in a name of its own (setServiceName), so that test processes sharing one bus never take each
// other's calls. Main thread.
inline constexpr char16_t defaultServiceName[] = u"org.freedesktop.FileManager1";
void setServiceName(const QString& name);

void showItems(const QStringList& paths, Completion completion = {});
void showItemProperties(const QStringList& paths, Completion completion = {});

// The answer an error reply of the given D-Bus error name stands for: `unanswered` for
// org.freedesktop.DBus.Error.NoReply, .Timeout, .TimedOut and .Disconnected, `refused` for every other
// name (ServiceUnknown, NameHasNoOwner, Spawn.*, UnknownMethod, UnknownObject, UnknownInterface,
// NotSupported, AccessDenied, InvalidArgs, Failed, a file manager's own errors). Pure.
Answer answerForError(const QString& errorName);

} // namespace FileManagerHandOff

} // namespace sorvandel
