#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/AppError.h"
#include "platform/UniqueFd.h"

namespace sorvandel {

// The program's own record of every journal it keeps beside the user's items (replacement journals and
// rename plans). Anyone who can write a folder can put a file there under a journal's name (an extracted
// archive, removable media, another user of a shared folder), so recovery acts on a journal only when
// this registry vouches for it: a record of the same identifier for the same folder (device and inode)
// and the same journal name exists, the journal is a regular file of this user that no group or other
// user may write, its size is one the record holds (checked with fstat before anything is read, so a
// huge file is never read) and its SHA-256 digest matches. Anything else is left alone, stays hidden
// from listings as a journal, and is logged once per process.
//
// Where: $XDG_STATE_HOME/sorvandel/journals (with XDG_STATE_HOME unset, ~/.local/state). Both folders
// are made with mode 0700 and used only while they belong to this user and carry no group or other
// bits; otherwise nothing is recorded (the operation that needed a journal fails before it touches an
// item) and nothing is recovered.
//
// One file per journal in flight, named after the identifier and the folder's device and inode, written
// under a temporary name, flushed and renamed, its folder flushed too: two instances of the program never
// write the same file, and none can lose another's record.
//
// Order: a record reaches the device before the journal is first written and before every rewrite, and
// holds every content the journal may hold until the rewrite is known to be done (the old and the new
// one), so a kill between the two leaves a journal that recovery still accepts. The record goes after
// the journal has been removed; a record left by a kill in between vouches for no file of anyone else
// (the owner and digest checks) and is inert.
//
// A genuine journal whose record was lost (the state folder deleted) is never acted on again, and nothing
// of the user's stays out of sight because of it: a rename plan's work names are ordinary hidden names,
// which the listing shows when hidden items are shown, and so is a replacement's backup that no journal
// with a record accounts for (FileReplacementTransaction::unaccountedBackups). Partial copies and the
// other work items go once their writer is gone, when WorkItemRecords holds their identity; any other
// item under such a name is left alone and shown as a hidden item.
//
// Thread-safe; every call blocks on the file system.
namespace JournalRegistry {

// The registry's folder, made (mode 0700) when missing; fails when it cannot be made or is not this
// user's alone.
Result<QString> directory();

// The journal's contents (at most `maximumSize` bytes) when a record vouches for them, else an error
// saying why not. `identifier` is the one the journal's name carries.
Result<QByteArray> readRecorded(const QString& journalPath, const QUuid& identifier, qint64 maximumSize);

// Removes the record of a journal that recovery has removed. Missing records are no error.
void forget(const QString& journalPath, const QUuid& identifier);

// Logs, once per process and journal, that a journal was left alone and why.
void reportRefused(const QString& journalPath, const AppError& reason);

// The key of the volume an item lies on, for every identity the program records (work items and
// journals' folders alike): the same volume always gives the same key. `fd` is the item's open
// descriptor when the caller holds one (-1 otherwise).
QString volumeKeyOf(const struct stat& status, int fd = -1);

// The private folder beside the journals' one ($XDG_STATE_HOME/sorvandel/work-items, mode 0700, this
// user's alone) where the records of work items are kept (see WorkItemRecords); made when missing and
// `create`.
struct PrivateFolder {
    UniqueFd fd;
    QString path;
};
Result<PrivateFolder> workItemFolder(bool create);

// How a journal's opened descriptor is examined (owner, mode, size); replaceable so that tests running
// as root can present a journal of another user.
using DescriptorStatCall = std::function<int(int fd, struct stat* status)>;
DescriptorStatCall& journalStatCall();

} // namespace JournalRegistry

// One journal file that the program writes, rewrites and removes, from one thread at a time: each write
// is recorded first, and the removal drops the record last.
class RecordedJournal {
public:
    RecordedJournal(QString path, QUuid identifier);

    const QString& path() const { return m_path; }

    // Records `contents`, then writes them atomically to the journal through `temporary` (a fresh name
    // beside it when empty).
    Result<void> write(const QByteArray& contents, const QString& temporary = {});
    // Removes the journal when it exists, then its record.
    Result<void> remove() const;

    // Size and SHA-256 of one content the journal may hold.
    struct Content {
        qint64 size = 0;
        QByteArray sha256;
        bool operator==(const Content&) const = default;
    };

private:
    struct Folder {
        dev_t device = 0;
        ino_t inode = 0;
    };

    QString m_path;
    QUuid m_identifier;
    std::optional<Folder> m_folder;    // known from the first write
    QList<Content> m_possibleContents; // what the journal may hold now
};

} // namespace sorvandel
