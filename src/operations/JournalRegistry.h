#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/AppError.h"
#include "platform/UniqueFd.h"

namespace sorvandel {

// The program's own record of every journal it keeps beside the user's items (replacement journals and
// rename plans). Anyone who can write a folder can put a file there under a journal's name (an extracted
// archive, removable media, another user of a shared folder), so recovery acts on a journal only when
// this registry vouches for it: a record of the same identifier for the same folder (the volume's key,
// see VolumeKey, and the folder's inode) and the same journal name exists, the journal is a regular file of
// this user that no group or other user may write, its size is one the record holds (checked with fstat
// before anything is read, so a huge file is never read) and its SHA-256 digest matches. Anything else is
// left alone and shown by listings as an ordinary hidden item (no record vouches for it,
// FolderRecords::vouchesFor);
// a recovery pass logs how many it left alone, once per folder and process (FolderRecords).
//
// Where: $XDG_STATE_HOME/sorvandel/journals (with XDG_STATE_HOME unset, ~/.local/state). Both folders
// are made with mode 0700 and used only while they belong to this user and carry no group or other
// bits; otherwise nothing is recorded (the operation that needed a journal fails before it touches an
// item) and nothing is recovered.
//
// One file per journal in flight, named after the identifier and the folder's volume key and inode, written
// under a temporary name, flushed and renamed, its folder flushed too: two instances of the program never
// write the same file, and none can lose another's record.
//
// Order: a record reaches the device before the journal is first written and before every rewrite, and
// holds every content the journal may hold until the rewrite is known to be done (the old and the new
// one), so a kill between the two leaves a journal that recovery still accepts. The record goes after
// the journal has been removed; a record left by a kill in between vouches for no file of anyone else
// (the owner and digest checks) and is inert.
//
// A volume keeps its key when it comes back under another device number where its file system keeps an
// identity of its own (ext4, btrfs, and any with a UUID in the mount table); elsewhere the key is the
// device number. Records written before volumes had keys are named and matched by the device number, and
// still vouch for their journals while the device number is the same.
//
// Every record says whether the journal's folder was shared (SharedFolder) when any write of the journal
// judged it; records written before they said so read as of a folder that was not. Recovery treats a
// folder as shared when it is shared now or a record there says it was (FolderRecords::wasShared): it
// then removes nothing on a journal's word, neither the journal nor what it names.
//
// A genuine journal whose record was lost (the state folder deleted) or no longer matches (a new device
// number on a file system without an identity of its own) is never acted on again, and nothing of the
// user's stays out of sight because of it: a rename plan's work names are ordinary hidden names that
// begin with the item's old name (RenamePlan::workPath), which the listing shows when hidden items are
// shown, and so is a replacement's backup that no journal with a record accounts for
// (FileReplacementTransaction::unaccountedBackups). Partial copies and the other work items go once their
// writer is gone, when WorkItemRecords vouches for them and the folder is no shared one (SharedFolder); any
// other item under such a name is left alone and shown as a hidden item, and so is the journal itself, which
// no record vouches for any more.
//
// Its errors name the state folder and say in Japanese what keeps it from being used: a link, an item
// that is no folder, another owner, access by others, or a full volume.
//
// Thread-safe; every call blocks on the file system.
namespace JournalRegistry {

// The registry's folder, made (mode 0700) when missing; fails when it cannot be made or is not this
// user's alone.
Result<QString> directory();

// The journal's contents (at most `maximumSize` bytes) when a record vouches for them, else an error
// saying why not. `identifier` is the one the journal's name carries.
// `vouched`, when given, receives the status of the file read (its identity, for removing it later).
Result<QByteArray> readRecorded(const QString& journalPath, const QUuid& identifier, qint64 maximumSize,
                                struct stat* vouched = nullptr);

// Releases the record of a journal that recovery has settled (removed it, or, in a shared folder, left it
// for the user): it is never acted on again. Missing records are no error.
void release(const QString& journalPath, const QUuid& identifier);

// Removes the journal file at `journalPath` once recovery has settled it, then its record. A journal is a
// regular file and goes only while `isJournal` accepts the item under its name (the file read, by its
// identity): it is moved into a removal folder first and checked there (WorkItemRecords::removeIf), never
// removed as a tree. Another item under its name is left alone, the record is released all the same (the
// journal, wherever it went, is never acted on again) and the call fails (FileSystemCalls::isNotOurItem).
// A missing journal is no error.
Result<void> removeJournal(const QString& journalPath, const QUuid& identifier,
                           const std::function<bool(const struct stat& status)>& isJournal);

// Logs, once per process and journal, that a journal was left alone and why.
void reportRefused(const QString& journalPath, const AppError& reason);

// The records of one folder for one pass over its journals: the folder and the registry are opened and
// the registry's names read once, on the first look-up, so a journal without a record costs no call on
// the file system, however many a folder holds. Used by one thread, for as long as the pass.
class FolderRecords {
public:
    // The folder at `folder`, opened by its path on the first look-up: for a listing, which acts on nothing.
    explicit FolderRecords(QString folder);
    // The open `folder` (at `folderPath`, for errors and logs) that a recovery opened and judged: every
    // look-up, release and removal acts on that folder, below its descriptor (duplicated here), never on
    // whatever its path names later.
    FolderRecords(const UniqueFd& folder, QString folderPath);
    ~FolderRecords();
    FolderRecords(const FolderRecords&) = delete;
    FolderRecords& operator=(const FolderRecords&) = delete;

    // As readRecorded(), for the journal `journalName` of the folder. `sharedWhenWritten`, when given,
    // receives whether the record says the folder was shared when the journal was written.
    Result<QByteArray> readRecorded(const QString& journalName, const QUuid& identifier, qint64 maximumSize,
                                    struct stat* vouched = nullptr, bool* sharedWhenWritten = nullptr);
    // Whether a record vouches for the journal `journalName` of the folder: as readRecorded(), except
    // that the contents are neither read nor compared (the size is), so a listing can tell cheaply which
    // items under journal names are no journals of the program's.
    bool vouchesFor(const QString& journalName, const QUuid& identifier);
    // Whether a record of a journal that stands in this folder says the folder was shared when it was
    // written. False when the registry cannot be read.
    bool wasShared();
    // As JournalRegistry::release(), for a journal of this folder.
    void release(const QUuid& identifier);
    // As JournalRegistry::removeJournal(), for the journal `journalName` of this folder.
    Result<void> removeJournal(const QString& journalName, const QUuid& identifier,
                               const std::function<bool(const struct stat& status)>& isJournal);
    // Counts a journal left alone for `reason` (a failure of readRecorded()); one with a record that does
    // not vouch for it is also logged on its own (once per process, as reportRefused()).
    void refuse(const QString& journalName, const AppError& reason);
    // Counts a file left alone whose name no journal of the program can have.
    void refuse(const QString& journalName);
    // Logs how many journals the pass left alone, once per folder and process.
    void reportRefusals() const;

private:
    // Opens the folder and the registry and reads the registry's names, on the first call of the pass.
    void open();

    struct State;
    QString m_folder;
    UniqueFd m_judged; // the folder a recovery opened, until the first look-up
    bool m_isJudged = false;
    bool m_opened = false;
    std::optional<AppError> m_openError;
    std::unique_ptr<State> m_state; // none when the registry cannot be opened: nothing has a record
    qsizetype m_refused = 0;
};

// How a journal's opened descriptor is examined (owner, mode, size); replaceable so that tests running
// as root can present a journal of another user.
using DescriptorStatCall = std::function<int(int fd, struct stat* status)>;
DescriptorStatCall& journalStatCall();
// How a record's bytes are written; replaceable so that tests can run out of space.
using WriteCall = std::function<ssize_t(int fd, const void* data, size_t size)>;
WriteCall& recordWriteCall();

} // namespace JournalRegistry

// One journal file that the program writes, rewrites and removes, from one thread at a time: each write
// is recorded first, and the removal releases the record last.
class RecordedJournal {
public:
    RecordedJournal(QString path, QUuid identifier);

    const QString& path() const { return m_path; }

    // Records `contents`, then writes them atomically to the journal through `temporary` (a fresh name
    // beside it when empty), in place of nothing or of a file an earlier write of this object made: any
    // other item under the journal's name stays and the write fails (FileSystemCalls::isNotOurItem).
    Result<void> write(const QByteArray& contents, const QString& temporary = {});
    // Removes the journal, then its record. Only a file a write of this journal made goes, as a file,
    // through the identity-checked removal; another item under the journal's name (one swapped in by
    // anyone who may write the folder) is left alone and the call fails (FileSystemCalls::isNotOurItem),
    // its record gone all the same. A journal never written, or no longer there, is no error.
    Result<void> remove() const;

    // Size and SHA-256 of one content the journal may hold.
    struct Content {
        qint64 size = 0;
        QByteArray sha256;
        bool operator==(const Content&) const = default;
    };

private:
    struct Folder {
        QString volume; // VolumeKey of the journal's folder
        dev_t device = 0;
        ino_t inode = 0;
        bool shared = false; // found shared (SharedFolder) by a write
    };

    QString recordFileName() const; // once the folder is known

    QString m_path;
    QUuid m_identifier;
    std::optional<Folder> m_folder;    // known from the first write
    QList<Content> m_possibleContents; // what the journal may hold now
    // A file the journal's writes made (device and inode).
    struct MadeFile {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const MadeFile&) const = default;
    };
    QList<MadeFile> m_possibleFiles; // the files that may stand under its name now
};

} // namespace sorvandel
