#pragma once

#include <QString>
#include <QUuid>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/AppError.h"
#include "platform/UniqueFd.h"

namespace sorvandel {

// Who this process is (its launch and host identifiers, and whether the writer of a record is still at
// work) and the program's state folders, below every unit that records or removes what the
// program makes beside the user's items (WorkItemRecords, JournalRegistry, the replacement and rename
// journals).
//
// The state folders lie below $XDG_STATE_HOME/sorvandel (with XDG_STATE_HOME unset, ~/.local/state). Both
// that folder and each one below it are made with mode 0700 and used only while they belong to this user
// and carry no group or other bits. Errors name the folder and say in Japanese what keeps it from being
// used: a link, an item that is no folder, another owner, access by others, or a full volume.
//
// Thread-safe; the calls on folders block on the file system.
namespace PrivateState {

// This process's launch identifier, made once on first use.
QUuid launchIdentifier();
// This machine's identifier (/etc/machine-id, else the host name).
QString hostIdentifier();

// Replaceable probe of a process id: 0 when it exists, else the errno of kill(pid, 0).
using ProcessProbe = std::function<int(pid_t)>;
void setProcessProbe(ProcessProbe probe); // an empty function restores the real probe
// The probe's answer for `pid` (called outside any lock).
int probeProcess(pid_t pid);
// Whether a process exists: the probe succeeds or is refused for lack of permission (a process of
// another user). This process always exists.
bool processIsAlive(pid_t pid);

// Whether the process that wrote a work record (its process id, launch and host identifiers) can no
// longer be at work on it; always when `includingCurrentProcess`. A record of another host counts as
// gone: callers skip those on network volumes first.
bool isRecordWriterGone(qint64 processIdentifier, const QUuid& launchIdentifier,
                        const QString& hostIdentifier, bool includingCurrentProcess);

// One of the program's state folders, open.
struct StateFolder {
    UniqueFd fd;
    QString path;
};

// The state folder `name` below $XDG_STATE_HOME/sorvandel, made (mode 0700) with its parents when
// missing and `create`; fails when it cannot be opened or is not this user's alone.
Result<StateFolder> openFolder(const char* name, bool create);

// The state folder `name` below the existing folder `parent` (the recoverable-deletion storage below
// $XDG_DATA_HOME/sorvandel), made (mode 0700) when missing and `create`. A folder of this user's that others
// may enter (made so by an earlier version) is closed to them first; another user's, a link or an item that
// is no folder is refused.
Result<StateFolder> openFolderIn(const QString& parent, const char* name, bool create);

// How the state folders are examined once opened; replaceable so that tests can present a folder of
// another user.
using DescriptorStatCall = std::function<int(int fd, struct stat* status)>;
DescriptorStatCall& stateFolderStatCall();

// The error of a state folder `folder` that a call left unusable with `error` (ENOSPC and EDQUOT: a
// full volume), for writes into an open state folder.
AppError stateFolderWriteError(const QString& folder, int error);

} // namespace PrivateState

} // namespace sorvandel
