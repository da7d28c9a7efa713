#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "operations/CopiedEntries.h"
#include "operations/JournalRegistry.h"
#include "platform/AppError.h"

namespace sorvandel {

// One journalled replacement of an existing item. The executor walks the old item as the user chose it
// (walkReplacedItem()), copies the new item under a partial name,
// writes the journal (`prepared`), moves the old item to the backup name (`backedUp`), moves the new
// item into place (`transferred`), then removes the backup and the journal. A process that dies on the
// way leaves a journal that recoverPendingTransactions() finishes or undoes the next time the folder is
// listed (in a folder others can rename items in, only by renaming), so neither the old nor the new item
// is ever lost. Every file named here lies beside the item
// and begins with a dot. Every journal write is first recorded in the program's own JournalRegistry,
// and recovery acts only on journals it vouches for. A transaction is a plain value used by one worker
// thread.
class FileReplacementTransaction {
public:
    enum class Phase { prepared, backedUp, transferred };

    // The contents of one journal file.
    struct Journal {
        int version = 1;
        QUuid identifier;
        QString destinationName;
        QString backupName;
        Phase phase = Phase::prepared;
        qint32 processIdentifier = 0;
        QUuid launchIdentifier;
        // Identity of the replaced item (it becomes the backup). Device and inode numbers change when a
        // volume is plugged in again or remounted (and FAT, exFAT and NTFS do not keep inode numbers), so
        // recovery trusts the journal's own names and refuses only a backup that is plainly another item:
        // of another kind or, for a file, of another size or modification time. Journals written before
        // these three were recorded (-1) fall back to the device and inode.
        qint64 backupDevice = -1;
        qint64 backupInode = -1;
        qint64 backupFileType = -1;         // st_mode & S_IFMT
        qint64 backupSize = -1;             // bytes
        qint64 backupModificationTime = -1; // seconds since 1970
        // The machine that wrote the journal: process identifiers mean nothing on another host.
        QString hostIdentifier;
        // Identity of the new item, recorded before it moves to the destination (-1 until then). Recovery
        // does not act on it: before `transferred` whatever stands at the destination stays, the new item
        // included, and the old item goes beside it under a recovery name.
        qint64 placedDevice = -1;
        qint64 placedInode = -1;
        // What tells each of the two from a later item on the same inode (WorkItemRecords::stampAt):
        // empty in journals written before these were recorded, and where the item could not be examined.
        // Without a birth time or generation recorded, the journal vouches for neither item in a shared
        // folder (SharedFolder).
        QByteArray backupStamp;
        QByteArray placedStamp;
    };

    // Names the backup and the journal beside the (standardized) destination; writes nothing.
    explicit FileReplacementTransaction(const QString& destination);

    const QString& destinationURL() const { return m_destination; }
    const QString& backupURL() const { return m_backup; }
    const QString& journalURL() const { return m_journal; }
    const QUuid& identifier() const { return m_identifier; }

    // Writes the journal for `phase` atomically and flushes it and its folder to the device, so it is
    // on disk before anything moves. The first write records the identity of the item to be replaced.
    Result<void> writeJournal(Phase phase);
    // The status (lstat) of the item being replaced, taken by the first journal write.
    const struct stat& replacedItemStatus() const { return m_replacedStatus; }
    // Walks the item being replaced as the user chose it, before the new item is copied: the status of it
    // and of every entry inside (lstat, no link followed), leaving out whatever lies on another volume.
    // The backup is later removed only as far as these entries go, each unchanged
    // (MadeItemRemoval), so whatever anyone moves into the old item after the walk stays. The item
    // is recorded as this process's to discard under the backup's name (WorkItemRecords::recordAdopted)
    // with the list, written now, so that the recovery after a kill takes no more than this run would.
    // Returns the item's status as recorded; an item that cannot be examined leaves the walk empty and is
    // not recorded (none), and then its removal takes nothing.
    std::optional<struct stat> walkReplacedItem();
    // The entries walkReplacedItem() found (empty before it ran).
    const CopiedEntries& replacedEntries() const { return m_replacedEntries; }
    // Records the identity of the new item (at `path`, about to be moved to the destination) in the
    // journal writes that follow.
    Result<void> recordPlacedItem(const QString& path);
    // Removes the journal file if it exists, then its record.
    Result<void> removeJournal() const;
    // A fresh name (absolute) for the temporary file a journal write goes through before it is renamed
    // to journalURL(): the journal marker, the transaction's identifier and ".json.tmp-" plus a UUID stay
    // whole, and the replaced item's name is shortened, so it is a legal name and recovery recognises
    // it however long the item's name is. The name carries this process's id, so recovery removes the
    // file of a killed write, torn or empty, as soon as its writer is gone.
    QString journalTemporaryURL() const;

    // Recovers the interrupted replacements of one folder and removes abandoned partial copies. Passes
    // over one folder (by device and inode, whatever path led there) run one at a time; passes over
    // other folders do not wait for each other. The caller waits. `candidateURLs` are the folder's
    // entries when the caller has just read them (absolute paths); otherwise the folder is read here.
    // A journal is acted on only when JournalRegistry vouches for it: recorded by this user's program on
    // this machine for this folder of this volume (which may have come back under another device number,
    // see VolumeKey), owned by this user, written by no one else. Any other is left alone: the pass counts
    // them and logs the count once per folder and process. A journal written on another host (a disk
    // moved between machines) has no record in this machine's registry and is left alone like any other
    // unrecorded one; only where that host's record is here too (a state folder in a home shared between
    // machines) is it recovered, and then on a local volume only, as on a network volume that host may
    // still be writing. Journals of living processes on this host, and of this process unless
    // `includingCurrentProcess`, are left alone. A journal that does not decode, names anything outside
    // its folder or whose backup is plainly another item is skipped with a log line and never stops the
    // others. The temporary file of a journal write that was killed is removed once its writer is gone.
    // Returns true when anything was recovered or removed; fails only when nothing was done and the folder
    // could not be read or a journal could not be recovered.
    //
    // Work items (partial copies, work folders, journals' temporary files, a backup) are removed only
    // when they are the items the program recorded making (WorkItemRecords; a backup: the item its
    // journal recorded, and of it only the entries its record lists as walked before the new item's copy,
    // each unchanged: anything else inside goes beside it, and a backup without such a list stays whole
    // under a recovery name); anything else under such a name is left alone, for the listing to show.
    // Inside a partial copy or work folder only what shows it was made by the killed operation goes; the
    // rest stays under a name the user sees, and the listing's note says where
    // (MadeItemRemoval::removeAbandoned). An item with contents under a work name that only an intent names
    // (its identity never recorded) loses nothing: it leaves the work name for one the user sees, and the
    // note says where (MadeItemRemoval::keepUnprovenInView). The removal folders that were killed are
    // settled first, before any journal, while the records of what they remove (a replacement's old item)
    // still stand.
    //
    // The folder is opened once and judged on that descriptor; the work items are judged and removed, and
    // the records settled, only below it (never by the folder's path again, which anyone who may write its
    // parent can exchange for another folder meanwhile). The folder counts as shared when it is now or when
    // a record written there says it was (WorkItemRecords::wasShared).
    //
    // In a folder where another user can rename the user's items (SharedFolder) the pass removes
    // nothing: an item under a work name there may be the user's own, renamed there by someone else. It
    // only renames an item back where a journal or rename plan says, never over anything: a backup to its
    // item's free name, or, beside an item standing there, to a recovery name. A replacement killed after
    // its transfer keeps its backup under the backup's name; partial copies, work folders, removal
    // folders and journals' temporary files stay under their names; a settled journal stays too,
    // its record released so that it is never acted on again. The records of gone processes for the
    // folder go, so the listing shows all of these as hidden items, and it says so once
    // (RecoveryLeftovers).
    static Result<bool> recoverPendingTransactions(const QString& folder,
                                                   const std::optional<QStringList>& candidateURLs,
                                                   bool includingCurrentProcess);

    // Whether a partial copy's or archive work folder's writer is gone: on a local volume its process id
    // (after the prefix, up to the next "-") is not this process and no such process exists (or the name
    // carries no usable id); on a network volume, where the writer may live on another host, only once it is
    // a day old.
    static bool isAbandonedPartialTransfer(const QString& path);
    // The same for the entry `name` of the open `folder`, judged below that descriptor.
    static bool isAbandonedPartialTransferAt(int folder, const QString& name);

    // The same for a name beginning with `prefix` (the process id follows it).
    static bool isAbandonedWorkName(const QString& path, const QString& prefix);
    static bool isAbandonedWorkNameAt(int folder, const QString& name, const QString& prefix);

    // False for "", ".", "..", and names containing "/" or NUL.
    static bool isValidName(const QString& name);

    // The backups among `names` (native names of entries of `folder`) that no journal beside them with a
    // record accounts for (a journal accounts for its backup only while the item under that name is the
    // one it recorded): the old items of replacements whose record was lost, items someone else put
    // under such a name, or names that merely look like backups. The listing shows these as ordinary hidden
    // items, so nothing of the user's stays out of sight for good. Reads the folder again only when a name
    // has a backup's form.
    // In a shared folder a journal accounts for its backup only with the backup's birth time or
    // generation recorded and matching.
    static QSet<QByteArray> unaccountedBackups(const QString& folder, const std::vector<QByteArray>& names);

    // The work items among `names` (native names of entries of `folder`) that no record says this
    // program made: names of partial copies, work folders, removal folders and journals'
    // temporary files that someone else gave to an item, or whose record was lost. They are never
    // removed, and the listing shows them as ordinary hidden items.
    static QSet<QByteArray> unrecordedWorkItems(const QString& folder, const std::vector<QByteArray>& names);

    // The items among `names` (native names of entries of `folder`) under the name of a replacement
    // journal or a rename plan's journal that no record of the JournalRegistry holds
    // (FolderRecords::vouchesFor): a file someone else wrote, an item of the user's renamed or swapped in
    // under such a name, or a journal whose record was lost. Recovery never acts on them, and the listing
    // shows them as ordinary hidden items.
    static QSet<QByteArray> unrecordedJournals(const QString& folder, const std::vector<QByteArray>& names);

    static QByteArray encodeJournal(const Journal& journal);
    // Strict decoding with the name checks of the file at `journalPath`, whether recorded or not.
    static Result<Journal> decodedJournal(const QString& journalPath);
    // The same decoding of journal bytes read elsewhere (a journal's temporary file).
    static Result<Journal> decodedJournalData(const QByteArray& data, const QString& journalPath);

private:
    QString m_destination;
    QString m_backup;
    QString m_journal;
    QUuid m_identifier;
    RecordedJournal m_recorded{QString(), QUuid()};
    qint64 m_backupDevice = -1;
    qint64 m_backupInode = -1;
    qint64 m_backupFileType = -1;
    qint64 m_backupSize = -1;
    qint64 m_backupModificationTime = -1;
    qint64 m_placedDevice = -1;
    qint64 m_placedInode = -1;
    QByteArray m_backupStamp;
    QByteArray m_placedStamp;
    struct stat m_replacedStatus {};
    CopiedEntries m_replacedEntries;
};

QString toRawValue(FileReplacementTransaction::Phase phase);

// Errors of the recovery, as AppError with serviceName "FileReplacementTransactionError".
namespace FileReplacementTransactionError {
enum class Case { invalidJournal = 1, recoveryFailed };
AppError invalidJournal(const QString& journalPath);
AppError recoveryFailed(const QString& destination, const QString& backup, const QString& reason);
bool is(const AppError& error, Case which);
} // namespace FileReplacementTransactionError

} // namespace sorvandel
