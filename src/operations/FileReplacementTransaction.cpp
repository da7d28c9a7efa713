#include "FileReplacementTransaction.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/magic.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "operations/MadeItemRemoval.h"
#include "operations/OperationPaths.h"
#include "operations/PrivateState.h"
#include "operations/RecoveryLeftovers.h"
#include "operations/RenamePlan.h"
#include "operations/SharedFolder.h"
#include "operations/WorkItemRecords.h"
#include "operations/WorkNames.h"
#include "platform/DirectoryEntries.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "platform/TreeWalk.h"
#include "platform/UniqueFd.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kMaximumJournalSize = 64 * 1024;
constexpr qint64 kNetworkPartialAge = 24 * 60 * 60;

QString uuidText(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<FileReplacementTransaction::Phase> phaseFromRawValue(const QString& raw) {
    using Phase = FileReplacementTransaction::Phase;
    for (const Phase phase : {Phase::prepared, Phase::backedUp, Phase::transferred}) {
        if (toRawValue(phase) == raw)
            return phase;
    }
    return std::nullopt;
}

// Both names borrow the replaced item's name, shortened where needed so that they stay legal names
// however long the item's own name is; the journal records the full names.
QString backupName(const QString& destinationName, const QUuid& identifier) {
    return PathCodec::boundedName(u"."_s, destinationName, WorkNames::backupMarker() + uuidText(identifier));
}

QString journalName(const QString& destinationName, const QUuid& identifier) {
    return PathCodec::boundedName(u"."_s, destinationName,
                                  WorkNames::journalMarker() + uuidText(identifier) + u".json"_s);
}

// Whether a file system's type is one of a network volume's, whose server other clients also write to.
bool isNetworkFileSystem(const struct statfs& info) {
    switch (static_cast<unsigned long>(info.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE (sshfs, rclone, gvfs)
    case CODA_SUPER_MAGIC:
    case 0x00C36400UL: // Ceph
    case AFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// Whether the open folder lies on a network volume.
bool isNetworkVolumeAt(int folder) {
    struct statfs info {};
    return ::fstatfs(folder, &info) == 0 && isNetworkFileSystem(info);
}

// The entries of the open `folder` (at `folderPath`) as absolute paths, hidden ones included.
Result<QStringList> folderEntries(int folder, const QString& folderPath) {
    const Result<std::vector<QByteArray>> names = DirectoryEntries::namesAt(folder);
    if (!names)
        return fail(names.error());
    QStringList entries;
    entries.reserve(qsizetype(names->size()));
    for (const QByteArray& name : *names)
        entries.append(PathCodec::join(folderPath, PathCodec::decode(name)));
    return entries;
}

// The status of the entry `name` of the open `folder`, links not followed: a link, dangling or not, is an
// item. None when nothing can be examined there (errno set).
std::optional<struct stat> statusBelow(int folder, const QString& name) {
    struct stat st {};
    if (::fstatat(folder, PathCodec::encode(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return st;
}

// Renames the entry `from` of the open `folder` (at `folderPath`, for errors) to `to` in the same folder,
// never replacing anything.
Result<void> renameBelow(int folder, const QString& folderPath, const QString& from, const QString& to) {
    if (FileSystemCalls::renameNoReplaceAt(folder, PathCodec::encode(from).constData(), folder,
                                           PathCodec::encode(to).constData()) == 0)
        return {};
    const int error = errno;
    return fail(AppError::fromErrno(error, FileAccess::Writing,
                                    PathCodec::join(folderPath, error == EEXIST ? to : from)));
}

// Renames the entry `from` of the open `folder` (at `folderPath`) to the first free recovery name beside
// `destinationName` (its base name plus "（復元）", "（復元 2）", ... before the extension), never replacing
// anything; returns the name taken.
Result<QString> renameToRecoveryName(int folder, const QString& folderPath, const QString& from,
                                     const QString& destinationName) {
    const QString extension = OperationPaths::pathExtension(destinationName);
    const QString base = OperationPaths::deletingPathExtension(destinationName);
    for (int n = 1;; ++n) {
        const QString suffix = n == 1 ? u"（復元）"_s : u"（復元 %1）"_s.arg(n);
        const QString candidate = base + suffix + (extension.isEmpty() ? QString() : u"."_s + extension);
        const Result<void> renamed = renameBelow(folder, folderPath, from, candidate);
        if (renamed)
            return candidate;
        if (renamed.error().posixCode != EEXIST)
            return fail(renamed.error());
    }
}

// Whether a stamp recorded in a journal vouches for an item whose stamp is `stamp` (null: examined
// before, by the caller). A recorded birth time or generation must be the item's; without one the
// journal vouches for nothing in a shared folder, and elsewhere for the inode as before.
bool stampVouches(const QByteArray& recorded, const QByteArray* stamp, bool shared) {
    if (!WorkItemRecords::isStrongStamp(recorded))
        return !shared;
    return !stamp || *stamp == recorded;
}

// Whether an item's status is the replaced item the journal recorded: the same inode and kind, and the
// same birth time or generation where the journal holds one (see stampVouches()). The journal's folder is
// the one the registry recorded, so the item lies on that folder's volume; its device number is not
// compared, as it changes when the volume comes back under another one. Journals written before the kind
// was recorded compare the device too.
bool isRecordedBackupStatus(const FileReplacementTransaction::Journal& journal, const struct stat& st,
                            const QByteArray* stamp, bool shared) {
    if (journal.backupInode < 0 || static_cast<qint64>(st.st_ino) != journal.backupInode)
        return false;
    if (!stampVouches(journal.backupStamp, stamp, shared))
        return false;
    if (journal.backupFileType < 0)
        return journal.backupDevice >= 0 && static_cast<qint64>(st.st_dev) == journal.backupDevice;
    if (static_cast<qint64>(st.st_mode & S_IFMT) != journal.backupFileType)
        return false;
    if (!S_ISREG(st.st_mode))
        return true;
    // A file written to since is no longer the item recorded. FAT keeps modification times to two
    // seconds: a remount may round them.
    constexpr qint64 timeTolerance = 2;
    return static_cast<qint64>(st.st_size) == journal.backupSize &&
           std::abs(static_cast<qint64>(st.st_mtim.tv_sec) - journal.backupModificationTime) <= timeTolerance;
}

// The stamp of the item at `path` with status `st`, empty when it cannot be examined.
QByteArray stampOfItem(const QString& path, const struct stat& st) {
    return WorkItemRecords::stampAt(path, st).value_or(QByteArray());
}

// The stamp of the entry `name` of the open `folder`, with status `st`, empty when it cannot be examined.
QByteArray stampBelow(int folder, const QString& name, const struct stat& st) {
    return WorkItemRecords::stampAt(folder, PathCodec::encode(name), st).value_or(QByteArray());
}

// Whether the item under the backup's name in the open `folder` may be acted on: it is the item the
// journal recorded.
bool backupIsRecordedItem(const FileReplacementTransaction::Journal& journal, int folder, bool shared) {
    const std::optional<struct stat> st = statusBelow(folder, journal.backupName);
    if (!st)
        return false;
    const QByteArray stamp = stampBelow(folder, journal.backupName, *st);
    return isRecordedBackupStatus(journal, *st, &stamp, shared);
}

// Whether an item's status is the new item the journal says the replacement placed: its inode, on the
// volume of the journal's folder as it is mounted now (`folderDevice`), with its birth time or generation
// where the journal holds one (see stampVouches(); `stamp` null: examined by the caller). The registry's
// record tied the journal to that volume, which may have come back under another device number than the
// one the journal holds.
bool isPlacedStatus(const FileReplacementTransaction::Journal& journal, const struct stat& st,
                    dev_t folderDevice, const QByteArray* stamp) {
    return journal.placedDevice >= 0 && journal.placedInode >= 0 && st.st_dev == folderDevice &&
           static_cast<qint64>(st.st_ino) == journal.placedInode &&
           stampVouches(journal.placedStamp, stamp, false);
}

// Whether the item at the destination in the open `folder` is the new item the replacement placed there.
bool isPlacedItem(const FileReplacementTransaction::Journal& journal, int folder) {
    const std::optional<struct stat> st = statusBelow(folder, journal.destinationName);
    struct stat folderStatus {};
    if (!st || ::fstat(folder, &folderStatus) != 0)
        return false;
    const QByteArray stamp = stampBelow(folder, journal.destinationName, *st);
    return isPlacedStatus(journal, *st, folderStatus.st_dev, &stamp);
}

// Undoes a replacement whose new item already stands at the destination in the open `folder` (at
// `folderPath`): the new item is recorded as a work item of this process, hidden under a partial name in
// one step on its own volume, then removed, and the old item goes back. A kill on the way leaves the
// hidden partial (recorded, so removed once this process is gone) and, until the old item is back, the
// journal: never a half item under the user's name.
Result<void> replacePlacedItem(const FileReplacementTransaction::Journal& journal, const UniqueFd& folder,
                               const QString& folderPath) {
    const QString& destination = journal.destinationName;
    const QString hidden = WorkNames::partialTransferName(destination);
    struct stat folderStatus {};
    if (::fstat(folder.get(), &folderStatus) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, folderPath));
    const std::optional<struct stat> placed = statusBelow(folder.get(), destination);
    const QByteArray stamp = placed ? stampBelow(folder.get(), destination, *placed) : QByteArray();
    if (!placed || !isPlacedStatus(journal, *placed, folderStatus.st_dev, &stamp))
        return fail(AppError::fromErrno(placed ? EEXIST : errno, FileAccess::Writing,
                                        PathCodec::join(folderPath, destination)));
    WorkItemRecords::recordMadeBelow(folder, PathCodec::encode(destination), *placed,
                                     PathCodec::encode(hidden));
    if (Result<void> moved = renameBelow(folder.get(), folderPath, destination, hidden); !moved)
        return moved;
    // Only the very item the replacement placed goes; anything else under that name is left alone.
    if (const Result<void> removed =
            WorkItemRecords::removeIfBelow(folder, folderPath, PathCodec::encode(hidden),
                                           [&journal, device = folderStatus.st_dev](const struct stat& st) {
                                               return isPlacedStatus(journal, st, device, nullptr);
                                           });
        !removed)
        qCWarning(AppDiagnostics::fileOperations())
            << "undone replacement: new item left hidden"
            << AppDiagnostics::privateValue(PathCodec::join(folderPath, hidden));
    return renameBelow(folder.get(), folderPath, journal.backupName, destination);
}

// Discards the old item of a replacement killed after its transfer, set aside at `backup`. It was replaced
// as the user chose, but anyone who may write it could have moved an item into it since it was set aside:
// only the entries its record lists as walked before the rename aside go, each unchanged (MadeItemRemoval),
// and only while it is still the item the journal recorded (its stamp examined by the caller). Whatever
// else it holds goes beside it under its own name or a free one, and the log says where. Without a list,
// or with its top item changed since, nothing of it goes: it stays whole under a visible recovery name.
// A read-only folder inside does not keep it (and the journal) forever.
// Everything acts below the open `folder` (at `folderPath`).
Result<void> removeReplacedItem(const FileReplacementTransaction::Journal& journal, const UniqueFd& folder,
                                const QString& folderPath) {
    const QByteArray backup = PathCodec::encode(journal.backupName);
    const std::optional<struct stat> st = statusBelow(folder.get(), journal.backupName);
    if (!st)
        return fail(
            AppError::fromErrno(errno, FileAccess::Reading, PathCodec::join(folderPath, journal.backupName)));
    const std::optional<CopiedEntries> walked = WorkItemRecords::walkedEntries(folder.get(), backup, *st);
    if (!walked || !walked->holds({}, *st)) {
        const Result<QString> kept =
            renameToRecoveryName(folder.get(), folderPath, journal.backupName, journal.destinationName);
        if (kept)
            qCWarning(AppDiagnostics::fileOperations())
                << "old item of a replacement kept whole: what it held when set aside is not known"
                << AppDiagnostics::privateValue(PathCodec::join(folderPath, *kept));
        return kept ? Result<void>() : Result<void>(fail(kept.error()));
    }
    QStringList releasedTo;
    const Result<void> removed = MadeItemRemoval::removeIfBelow(
        folder, folderPath, backup, *walked,
        [&journal](const struct stat& status) {
            return isRecordedBackupStatus(journal, status, nullptr, false);
        },
        &releasedTo);
    if (!releasedTo.isEmpty())
        qCWarning(AppDiagnostics::fileOperations())
            << "old item of a replacement: entries put in after it was set aside kept at"
            << AppDiagnostics::privateValue(releasedTo.join(u", "_s));
    return removed;
}

enum class Outcome { recovered, skipped };

// The replaced item was recorded as the writer's to discard before it went aside: once the replacement
// is settled in the open `folder`, whatever of it is left is the user's again, and no record may vouch for
// it any more.
void releaseReplacedItem(const FileReplacementTransaction::Journal& journal, int folder) {
    if (journal.backupDevice < 0 || journal.backupInode < 0 || journal.backupFileType < 0)
        return;
    struct stat replaced {};
    replaced.st_dev = static_cast<dev_t>(journal.backupDevice);
    replaced.st_ino = static_cast<ino_t>(journal.backupInode);
    replaced.st_mode = static_cast<mode_t>(journal.backupFileType);
    WorkItemRecords::releaseEverywhere(folder, replaced);
}

// Finishes or undoes one replacement. After a finished transfer the new item wins; before it, neither
// item is discarded: the old one goes back, or beside the new one under a recovery name. In a `shared`
// folder nothing is removed: a transferred replacement keeps its backup, an undone one keeps the new item
// with the old one beside it, and the journal stays, its record released (see
// recoverPendingTransactions()). Every look, rename and removal acts below the open `folder` (at
// `folderPath`, for errors and logs), the one the pass opened and judged, never by its path again: a folder
// exchanged for another by path meanwhile is never the one acted on.
Result<Outcome> recover(const FileReplacementTransaction::Journal& journal, const UniqueFd& folder,
                        const QString& folderPath, JournalRegistry::FolderRecords& records,
                        const QString& journalName, const struct stat& journalStatus, bool shared) {
    namespace E = FileReplacementTransactionError;
    const QString destination = PathCodec::join(folderPath, journal.destinationName);
    const QString backup = PathCodec::join(folderPath, journal.backupName);
    // Both as the names stand, links not followed: a link at the destination, dangling or not, is an item.
    const bool destinationExists = statusBelow(folder.get(), journal.destinationName).has_value();
    const bool backupExists = statusBelow(folder.get(), journal.backupName).has_value();
    const bool transferred = journal.phase == FileReplacementTransaction::Phase::transferred;

    if (backupExists && !backupIsRecordedItem(journal, folder.get(), shared)) {
        qCWarning(AppDiagnostics::fileOperations())
            << "replacement journal skipped: backup is not the recorded item"
            << AppDiagnostics::privateValue(PathCodec::join(folderPath, journalName));
        return Outcome::skipped;
    }
    auto failed = [&](const AppError& error) {
        return fail(E::recoveryFailed(destination, backup, error.description));
    };
    if (!destinationExists && !backupExists) {
        return fail(E::recoveryFailed(destination, backup,
                                      transferred ? u"置換結果と元データがどちらも見つかりません"_s
                                                  : u"置換前と置換後の項目がどちらも見つかりません"_s));
    }
    if (backupExists) {
        Result<void> step;
        if (!destinationExists)
            step = renameBelow(folder.get(), folderPath, journal.backupName, journal.destinationName);
        else if (transferred && shared)
            step = {}; // the old item stays under the backup's name, for the user to delete
        else if (transferred)
            step = removeReplacedItem(journal, folder, folderPath);
        else if (!shared && isPlacedItem(journal, folder.get()))
            step = replacePlacedItem(journal, folder, folderPath);
        else if (const Result<QString> kept = renameToRecoveryName(
                     folder.get(), folderPath, journal.backupName, journal.destinationName);
                 !kept)
            step = fail(kept.error());
        if (!step)
            return failed(step.error());
    }
    if (shared) {
        // The journal stays, and its record goes: it is settled and never acted on again.
        records.release(journal.identifier);
        (void)::fsync(folder.get());
        releaseReplacedItem(journal, folder.get());
        RecoveryLeftovers::post(folderPath);
        return Outcome::recovered;
    }
    // Only the journal file read above goes. An item swapped in under its name meanwhile stays, and so
    // does its record no longer: the replacement is settled, and the listing shows that item.
    const Result<void> removed =
        records.removeJournal(journalName, journal.identifier, [&journalStatus](const struct stat& st) {
            return st.st_dev == journalStatus.st_dev && st.st_ino == journalStatus.st_ino;
        });
    if (!removed && !FileSystemCalls::isNotOurItem(removed.error()))
        return failed(removed.error());
    if (!removed)
        qCWarning(AppDiagnostics::fileOperations())
            << "replacement settled; another item under its journal's name left alone"
            << AppDiagnostics::privateValue(PathCodec::join(folderPath, journalName));
    (void)::fsync(folder.get());
    releaseReplacedItem(journal, folder.get());
    return Outcome::recovered;
}

// Whether a journal's stamp has the form WorkItemRecords::stampAt() gives.
bool isStampText(const QString& text) {
    return !text.isEmpty() && text.size() <= 64 && std::ranges::all_of(text, [](QChar c) {
        return (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'b' || c == u'g' || c == u'm';
    });
}

bool isJournalName(const QString& name) {
    return name.contains(WorkNames::journalMarker()) && name.endsWith(u".json"_s);
}

constexpr qsizetype kUuidLength = 36;

// The identifier a journal's name carries (after its last journal marker, followed by ".json" alone), or
// a null UUID.
QUuid journalNameIdentifier(const QString& name) {
    const QString& marker = WorkNames::journalMarker();
    const qsizetype at = name.lastIndexOf(marker);
    if (at < 0 || name.size() != at + marker.size() + kUuidLength + 5 || !name.endsWith(u".json"_s))
        return {};
    return QUuid::fromString(QStringView(name).mid(at + marker.size(), kUuidLength));
}

// The identifier a backup's name carries (a hidden name ending in the backup marker and a UUID), or a
// null UUID.
QUuid backupNameIdentifier(QByteArrayView name) {
    static const QByteArray marker = WorkNames::backupMarker().toUtf8();
    const qsizetype at = name.size() - kUuidLength - marker.size();
    if (!name.startsWith('.') || at < 1 || name.sliced(at, marker.size()) != marker)
        return {};
    return QUuid::fromString(QLatin1StringView(name.sliced(at + marker.size())));
}

// One lock per folder (by device and inode), shared by the passes over it while any holds it.
std::shared_ptr<std::mutex> folderRecoveryLock(dev_t device, ino_t inode) {
    static std::mutex guard;
    static auto* locks = new std::map<std::pair<dev_t, ino_t>, std::weak_ptr<std::mutex>>; // used until exit
    const std::lock_guard lock(guard);
    std::erase_if(*locks, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<std::mutex>& slot = (*locks)[{device, inode}];
    std::shared_ptr<std::mutex> held = slot.lock();
    if (!held) {
        held = std::make_shared<std::mutex>();
        slot = held;
    }
    return held;
}

// The journal `name` of the pass's folder when the registry vouches for it and it decodes; otherwise it is
// left alone and counted (with a log line of its own when its record does not vouch for it).
std::optional<FileReplacementTransaction::Journal> trustedJournal(JournalRegistry::FolderRecords& records,
                                                                  const QString& journalPath,
                                                                  struct stat& journalStatus) {
    const QString name = PathCodec::fileName(journalPath);
    const QUuid identifier = journalNameIdentifier(name);
    if (identifier.isNull()) {
        records.refuse(name);
        return std::nullopt;
    }
    const Result<QByteArray> data =
        records.readRecorded(name, identifier, kMaximumJournalSize, &journalStatus);
    if (!data) {
        records.refuse(name, data.error());
        return std::nullopt;
    }
    Result<FileReplacementTransaction::Journal> journal =
        FileReplacementTransaction::decodedJournalData(*data, journalPath);
    if (!journal) {
        qCWarning(AppDiagnostics::fileOperations())
            << "unreadable replacement journal skipped" << AppDiagnostics::privateValue(journalPath);
        return std::nullopt;
    }
    return std::move(*journal);
}
// What the temporary file of a journal write (of a replacement or a rename plan) carries after the
// journal's name.
const QString journalTemporaryMarker = u".json.tmp-"_s;
const QByteArray journalTemporaryMarkerBytes = journalTemporaryMarker.toUtf8();

// The identifier of the transaction whose journal write left the temporary file `name`, or a null
// UUID when the name is not one: a hidden name holding the journal marker, the identifier and
// ".json.tmp-" with something after it. Journal writes name it "." + the replaced item's name (shortened
// where needed) + that; earlier versions "." + the journal's name + ".tmp-" + a UUID, which matches too.
QUuid journalTemporaryIdentifier(const QString& name) {
    if (!name.startsWith(u'.'))
        return {};
    const QString& marker = WorkNames::journalMarker();
    const qsizetype at = name.lastIndexOf(marker);
    if (at < 0)
        return {};
    const qsizetype identifierAt = at + marker.size();
    if (QStringView(name).mid(identifierAt + kUuidLength, journalTemporaryMarker.size()) !=
            journalTemporaryMarker ||
        name.size() <= identifierAt + kUuidLength + journalTemporaryMarker.size())
        return {};
    return QUuid::fromString(QStringView(name).mid(identifierAt, kUuidLength));
}

bool isJournalTemporaryName(const QString& name) {
    return !journalTemporaryIdentifier(name).isNull();
}

// Whether the process that wrote a journal can no longer be at work on it. A journal of another host
// on a local volume has no process here.
bool isWriterGone(const FileReplacementTransaction::Journal& journal, bool includingCurrentProcess) {
    return PrivateState::isRecordWriterGone(journal.processIdentifier, journal.launchIdentifier,
                                            journal.hostIdentifier, includingCurrentProcess);
}

// The id of the process that wrote a journal's temporary file, from its name (".json.tmp-", the id,
// "-", a UUID); nullopt for names of earlier versions, which end in the UUID alone.
std::optional<qint32> journalTemporaryWriter(const QString& name) {
    const qsizetype at = name.lastIndexOf(journalTemporaryMarker);
    const qsizetype idAt = at + journalTemporaryMarker.size();
    const qsizetype idLength = name.size() - idAt - kUuidLength - 1;
    if (at < 0 || idLength <= 0 || name.at(name.size() - kUuidLength - 1) != u'-' ||
        QUuid::fromString(QStringView(name).right(kUuidLength)).isNull())
        return std::nullopt;
    bool ok = false;
    const qint32 pid = QStringView(name).mid(idAt, idLength).toInt(&ok, 10);
    if (!ok || pid <= 0)
        return std::nullopt;
    return pid;
}

// A journal's temporary file whose writer is gone. Its name tells the writer; for names of earlier
// versions its contents do, and a torn one (killed while writing) is taken once it is older than any
// write of a few bytes can last. The file is the entry `name` of the open `folder` (at `folderPath`).
bool isAbandonedJournalTemporary(int folder, const QString& folderPath, const QString& name,
                                 bool includingCurrentProcess) {
    constexpr qint64 tornWriteAge = 60;
    if (const std::optional<qint32> writer = journalTemporaryWriter(name)) {
        if (includingCurrentProcess)
            return true;
        return *writer != ::getpid() && PrivateState::probeProcess(*writer) == ESRCH;
    }
    const QUuid identifier = journalTemporaryIdentifier(name);
    const Result<QByteArray> data = FileSystemCalls::readSmallFileAt(
        folder, PathCodec::encode(name), kMaximumJournalSize, PathCodec::join(folderPath, name));
    if (!data)
        return false;
    // The journal it was written for is named from its own record, which must be of this transaction.
    const QJsonValue destinationName = QJsonDocument::fromJson(*data).object().value(u"destinationName"_s);
    if (destinationName.isString() && FileReplacementTransaction::isValidName(destinationName.toString())) {
        const QString journalPath =
            PathCodec::join(folderPath, journalName(destinationName.toString(), identifier));
        const Result<FileReplacementTransaction::Journal> journal =
            FileReplacementTransaction::decodedJournalData(*data, journalPath);
        if (journal && journal->identifier == identifier)
            return isWriterGone(*journal, includingCurrentProcess);
    }
    const std::optional<struct stat> st = statusBelow(folder, name);
    return st && QDateTime::currentSecsSinceEpoch() - st->st_mtim.tv_sec > tornWriteAge;
}

} // namespace

QString toRawValue(FileReplacementTransaction::Phase phase) {
    switch (phase) {
    case FileReplacementTransaction::Phase::prepared:
        return u"prepared"_s;
    case FileReplacementTransaction::Phase::backedUp:
        return u"backedUp"_s;
    case FileReplacementTransaction::Phase::transferred:
        return u"transferred"_s;
    }
    return {};
}

FileReplacementTransaction::FileReplacementTransaction(const QString& destination)
    : m_destination(PathCodec::standardize(destination))
    , m_identifier(QUuid::createUuid()) {
    const QString folder = PathCodec::parent(m_destination);
    const QString name = PathCodec::fileName(m_destination);
    m_backup = PathCodec::join(folder, backupName(name, m_identifier));
    m_journal = PathCodec::join(folder, journalName(name, m_identifier));
    m_recorded = RecordedJournal(m_journal, m_identifier);
}

Result<void> FileReplacementTransaction::writeJournal(Phase phase) {
    if (m_backupInode < 0) {
        const QString replaced = phase == Phase::prepared ? m_destination : m_backup;
        const std::optional<struct stat> st = OperationPaths::lstatOf(replaced);
        if (!st)
            return fail(AppError::fromErrno(errno, FileAccess::Reading, replaced));
        m_replacedStatus = *st;
        m_backupDevice = static_cast<qint64>(st->st_dev);
        m_backupInode = static_cast<qint64>(st->st_ino);
        m_backupFileType = static_cast<qint64>(st->st_mode & S_IFMT);
        m_backupSize = static_cast<qint64>(st->st_size);
        m_backupModificationTime = static_cast<qint64>(st->st_mtim.tv_sec);
        m_backupStamp = stampOfItem(replaced, *st);
    }
    Journal journal;
    journal.identifier = m_identifier;
    journal.destinationName = PathCodec::fileName(m_destination);
    journal.backupName = PathCodec::fileName(m_backup);
    journal.phase = phase;
    journal.processIdentifier = static_cast<qint32>(::getpid());
    journal.launchIdentifier = PrivateState::launchIdentifier();
    journal.backupDevice = m_backupDevice;
    journal.backupInode = m_backupInode;
    journal.backupFileType = m_backupFileType;
    journal.backupSize = m_backupSize;
    journal.backupModificationTime = m_backupModificationTime;
    journal.hostIdentifier = PrivateState::hostIdentifier();
    journal.placedDevice = m_placedDevice;
    journal.placedInode = m_placedInode;
    journal.backupStamp = m_backupStamp;
    journal.placedStamp = m_placedStamp;
    return m_recorded.write(encodeJournal(journal), journalTemporaryURL());
}

QString FileReplacementTransaction::journalTemporaryURL() const {
    const QString name = PathCodec::fileName(m_destination);
    return PathCodec::join(PathCodec::parent(m_journal),
                           PathCodec::boundedName(u"."_s, name,
                                                  WorkNames::journalMarker() + uuidText(m_identifier) +
                                                      journalTemporaryMarker + QString::number(::getpid()) +
                                                      u'-' + uuidText(QUuid::createUuid())));
}

void FileReplacementTransaction::walkReplacedItem() {
    m_replacedEntries = {};
    const std::optional<struct stat> top = OperationPaths::lstatOf(m_destination);
    if (!top)
        return;
    m_replacedEntries.add({}, *top);
    if (S_ISDIR(top->st_mode)) {
        const QByteArray root = OperationPaths::native(m_destination);
        // Entries on another volume (a mount inside) are not the replaced item's: they are never taken.
        TreeWalk::walk(
            root, [this, &root, device = top->st_dev](const QByteArray& entry, const struct stat* status) {
                if (status && status->st_dev == device)
                    m_replacedEntries.add(entry.mid(root.size()), *status);
                return TreeWalk::Step::Continue;
            });
    }
    WorkItemRecords::recordAdopted(m_destination, *top, m_backup, &m_replacedEntries);
}

Result<void> FileReplacementTransaction::recordPlacedItem(const QString& path) {
    const std::optional<struct stat> st = OperationPaths::lstatOf(path);
    if (!st)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, path));
    m_placedDevice = static_cast<qint64>(st->st_dev);
    m_placedInode = static_cast<qint64>(st->st_ino);
    m_placedStamp = stampOfItem(path, *st);
    return {};
}

Result<void> FileReplacementTransaction::removeJournal() const {
    return m_recorded.remove();
}

bool FileReplacementTransaction::isValidName(const QString& name) {
    return PathCodec::isSingleName(name);
}

QSet<QByteArray> FileReplacementTransaction::unaccountedBackups(const QString& folder,
                                                                const std::vector<QByteArray>& names) {
    QHash<QUuid, QByteArray> backups;
    for (const QByteArray& name : names) {
        if (name.startsWith('.') && name.indexOf(WorkNames::journalMarker().toUtf8()) < 0) {
            if (const QUuid identifier = backupNameIdentifier(name); !identifier.isNull())
                backups.insert(identifier, name);
        }
    }
    if (backups.isEmpty())
        return {};
    // A journal of the same identifier with a record, naming this very backup, accounts for it.
    const UniqueFd opened(
        ::open(OperationPaths::native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const bool shared = !opened.isValid() || SharedFolder::isShared(opened.get()) ||
                        WorkItemRecords::wasShared(opened.get()) ||
                        JournalRegistry::FolderRecords(opened, folder).wasShared();
    if (const Result<std::vector<QByteArray>> entries = DirectoryEntries::names(folder)) {
        for (const QByteArray& entry : *entries) {
            const QString name = PathCodec::decode(entry);
            const QUuid identifier = journalNameIdentifier(name);
            const auto backup = backups.constFind(identifier);
            if (identifier.isNull() || backup == backups.cend())
                continue;
            const QString journalPath = PathCodec::join(folder, name);
            const Result<QByteArray> data =
                JournalRegistry::readRecorded(journalPath, identifier, kMaximumJournalSize);
            const Result<Journal> journal =
                data ? decodedJournalData(*data, journalPath) : Result<Journal>(fail(data.error()));
            // ...and only while the item under that name is the one it recorded.
            if (journal && PathCodec::encode(journal->backupName) == *backup &&
                backupIsRecordedItem(*journal, opened.get(), shared))
                backups.remove(identifier);
        }
    }
    QSet<QByteArray> unaccounted;
    for (const QByteArray& name : std::as_const(backups))
        unaccounted.insert(name);
    return unaccounted;
}

QSet<QByteArray> FileReplacementTransaction::unrecordedJournals(const QString& folder,
                                                                const std::vector<QByteArray>& names) {
    QSet<QByteArray> unrecorded;
    std::optional<JournalRegistry::FolderRecords> records;
    for (const QByteArray& name : names) {
        const QString decoded = PathCodec::decode(name);
        QUuid identifier;
        if (WorkNames::isRenameJournalName(name)) {
            // A journal write's temporary file is a work item of its own (unrecordedWorkItems()).
            if (name.contains(journalTemporaryMarkerBytes))
                continue;
            identifier = WorkNames::renameJournalIdentifier(decoded);
        } else if (isJournalName(decoded)) {
            identifier = journalNameIdentifier(decoded);
        } else {
            continue;
        }
        // A name no journal of the program's can have is held by no record.
        if (!identifier.isNull()) {
            if (!records)
                records.emplace(folder);
            if (records->vouchesFor(decoded, identifier))
                continue;
        }
        unrecorded.insert(name);
    }
    return unrecorded;
}

namespace {

// Whether `name` is one the program gives the work items it records (WorkItemRecords).
bool isMadeItemName(const QByteArray& name) {
    static const QList<QByteArray> prefixes = [] {
        QList<QByteArray> list;
        for (const QString& prefix : WorkNames::workItemPrefixes())
            list.append(prefix.toUtf8());
        list.append(FileSystemCalls::removalFolderPrefix().toUtf8());
        return list;
    }();
    if (std::ranges::any_of(prefixes, [&](const QByteArray& prefix) { return name.startsWith(prefix); }))
        return true;
    if (WorkNames::isRenameJournalName(name))
        return name.contains(journalTemporaryMarkerBytes);
    return isJournalTemporaryName(PathCodec::decode(name));
}

} // namespace

QSet<QByteArray> FileReplacementTransaction::unrecordedWorkItems(const QString& folder,
                                                                 const std::vector<QByteArray>& names) {
    QSet<QByteArray> unrecorded;
    std::optional<UniqueFd> folderFd;
    std::optional<WorkItemRecords::Snapshot> recorded;
    for (const QByteArray& name : names) {
        if (!isMadeItemName(name))
            continue;
        if (!folderFd)
            folderFd.emplace(
                ::open(OperationPaths::native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat status {};
        if (!folderFd->isValid() ||
            ::fstatat(folderFd->get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!recorded)
            recorded.emplace();
        if (!recorded->vouchesFor(folderFd->get(), name, status))
            unrecorded.insert(name);
    }
    return unrecorded;
}

QByteArray FileReplacementTransaction::encodeJournal(const Journal& journal) {
    // QJsonObject keeps its keys sorted, so the file is written with sorted keys.
    QJsonObject object{
        {u"version"_s, journal.version},
        {u"identifier"_s, uuidText(journal.identifier)},
        {u"destinationName"_s, journal.destinationName},
        {u"backupName"_s, journal.backupName},
        {u"phase"_s, toRawValue(journal.phase)},
        {u"processIdentifier"_s, journal.processIdentifier},
        {u"launchIdentifier"_s, uuidText(journal.launchIdentifier)},
        {u"backupDevice"_s, journal.backupDevice},
        {u"backupInode"_s, journal.backupInode},
        {u"hostIdentifier"_s, journal.hostIdentifier},
    };
    if (journal.backupFileType >= 0) {
        object.insert(u"backupFileType"_s, journal.backupFileType);
        object.insert(u"backupSize"_s, journal.backupSize);
        object.insert(u"backupModificationTime"_s, journal.backupModificationTime);
    }
    if (journal.placedInode >= 0) {
        object.insert(u"placedDevice"_s, journal.placedDevice);
        object.insert(u"placedInode"_s, journal.placedInode);
    }
    if (!journal.backupStamp.isEmpty())
        object.insert(u"backupStamp"_s, QString::fromLatin1(journal.backupStamp));
    if (!journal.placedStamp.isEmpty())
        object.insert(u"placedStamp"_s, QString::fromLatin1(journal.placedStamp));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Result<FileReplacementTransaction::Journal>
FileReplacementTransaction::decodedJournal(const QString& journalPath) {
    const Result<QByteArray> data = FileSystemCalls::readSmallFile(journalPath, kMaximumJournalSize);
    if (!data)
        return fail(FileReplacementTransactionError::invalidJournal(journalPath));
    return decodedJournalData(*data, journalPath);
}

Result<FileReplacementTransaction::Journal>
FileReplacementTransaction::decodedJournalData(const QByteArray& data, const QString& journalPath) {
    const AppError invalid = FileReplacementTransactionError::invalidJournal(journalPath);
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(invalid);
    const QJsonObject object = document.object();
    const auto text = [&](const QString& key) -> std::optional<QString> {
        const QJsonValue value = object.value(key);
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    };
    const auto integer = [&](const QString& key) -> std::optional<qint64> {
        const QJsonValue value = object.value(key);
        if (!value.isDouble() || value.toDouble() != static_cast<double>(value.toInteger()))
            return std::nullopt;
        return value.toInteger();
    };
    const auto version = integer(u"version"_s);
    const auto identifier = text(u"identifier"_s);
    const auto destinationName = text(u"destinationName"_s);
    const auto backupNameText = text(u"backupName"_s);
    const auto phaseText = text(u"phase"_s);
    const auto pid = integer(u"processIdentifier"_s);
    const auto launch = text(u"launchIdentifier"_s);
    const auto device = integer(u"backupDevice"_s);
    const auto inode = integer(u"backupInode"_s);
    const auto host = text(u"hostIdentifier"_s);
    if (!version || !identifier || !destinationName || !backupNameText || !phaseText || !pid || !launch ||
        !device || !inode || !host)
        return fail(invalid);
    Journal journal;
    journal.version = static_cast<int>(*version);
    journal.identifier = QUuid::fromString(*identifier);
    journal.destinationName = *destinationName;
    journal.backupName = *backupNameText;
    const auto phase = phaseFromRawValue(*phaseText);
    journal.launchIdentifier = QUuid::fromString(*launch);
    journal.backupDevice = *device;
    journal.backupInode = *inode;
    journal.hostIdentifier = *host;
    // Recorded together since the kind, size and time were added; older journals lack all three.
    const auto fileType = integer(u"backupFileType"_s);
    const auto size = integer(u"backupSize"_s);
    const auto modified = integer(u"backupModificationTime"_s);
    if (fileType || size || modified) {
        if (!fileType || !size || !modified)
            return fail(invalid);
        journal.backupFileType = *fileType;
        journal.backupSize = *size;
        journal.backupModificationTime = *modified;
    }
    const auto placedDevice = integer(u"placedDevice"_s);
    const auto placedInode = integer(u"placedInode"_s);
    if (placedDevice || placedInode) {
        if (!placedDevice || !placedInode)
            return fail(invalid);
        journal.placedDevice = *placedDevice;
        journal.placedInode = *placedInode;
    }
    // Stamps came later still, each on its own; one that is present must have a stamp's form.
    for (const auto& [key, stamp] : {std::pair{u"backupStamp"_s, &journal.backupStamp},
                                     std::pair{u"placedStamp"_s, &journal.placedStamp}}) {
        if (!object.contains(key))
            continue;
        const std::optional<QString> value = text(key);
        if (!value || !isStampText(*value))
            return fail(invalid);
        *stamp = value->toLatin1();
    }
    if (*version != 1 || !phase || *pid < INT32_MIN || *pid > INT32_MAX || journal.identifier.isNull() ||
        journal.launchIdentifier.isNull() || !isValidName(journal.destinationName) ||
        !isValidName(journal.backupName))
        return fail(invalid);
    journal.phase = *phase;
    journal.processIdentifier = static_cast<qint32>(*pid);
    // Both names must be the ones this journal's own identifier gives, inside the journal's own folder.
    if (journal.backupName != backupName(journal.destinationName, journal.identifier) ||
        PathCodec::fileName(journalPath) != journalName(journal.destinationName, journal.identifier))
        return fail(invalid);
    return journal;
}

bool FileReplacementTransaction::isAbandonedPartialTransfer(const QString& path) {
    const UniqueFd folder(::open(OperationPaths::native(PathCodec::parent(path)).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.isValid() && isAbandonedPartialTransferAt(folder.get(), PathCodec::fileName(path));
}

bool FileReplacementTransaction::isAbandonedPartialTransferAt(int folder, const QString& name) {
    const QStringList prefixes = WorkNames::workItemPrefixes();
    const auto prefix = std::find_if(prefixes.cbegin(), prefixes.cend(),
                                     [&](const QString& p) { return name.startsWith(p); });
    return prefix != prefixes.cend() && isAbandonedWorkNameAt(folder, name, *prefix);
}

bool FileReplacementTransaction::isAbandonedWorkName(const QString& path, const QString& prefix) {
    const UniqueFd folder(::open(OperationPaths::native(PathCodec::parent(path)).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.isValid() && isAbandonedWorkNameAt(folder.get(), PathCodec::fileName(path), prefix);
}

bool FileReplacementTransaction::isAbandonedWorkNameAt(int folder, const QString& name,
                                                       const QString& prefix) {
    if (!name.startsWith(prefix))
        return false;
    if (isNetworkVolumeAt(folder)) {
        // The writer may be alive on another host: only age tells.
        struct stat st {};
        return ::fstatat(folder, PathCodec::encode(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               QDateTime::currentSecsSinceEpoch() - st.st_mtim.tv_sec > kNetworkPartialAge;
    }
    const QString rest = name.mid(prefix.size());
    const qsizetype hyphen = rest.indexOf(u'-');
    if (hyphen <= 0)
        return true;
    bool ok = false;
    const qint32 pid = rest.left(hyphen).toInt(&ok, 10);
    if (!ok)
        return true;
    if (pid == ::getpid())
        return false;
    return PrivateState::probeProcess(pid) == ESRCH;
}

Result<bool> FileReplacementTransaction::recoverPendingTransactions(
    const QString& folder, const std::optional<QStringList>& candidateURLs, bool includingCurrentProcess) {
    const QString standardizedFolder = PathCodec::standardize(folder);
    // Opened once for the whole pass: what follows is judged and done on this descriptor.
    const UniqueFd opened(
        ::open(OperationPaths::native(standardizedFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat folderStatus {};
    if (!opened.isValid() || ::fstat(opened.get(), &folderStatus) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, standardizedFolder));
    const std::shared_ptr<std::mutex> folderLock =
        folderRecoveryLock(folderStatus.st_dev, folderStatus.st_ino);
    const std::lock_guard queue(*folderLock);
    QStringList entries;
    if (candidateURLs) {
        entries = *candidateURLs;
    } else {
        Result<QStringList> listed = folderEntries(opened.get(), standardizedFolder);
        if (!listed)
            return fail(listed.error());
        entries = std::move(*listed);
    }
    bool didSomething = false;
    std::optional<AppError> firstError;
    // Looked up once for the pass, on the folder opened: shared when it is now, or was when a record
    // there was written (the user may have closed it since, and what stands there now may be anyone's).
    JournalRegistry::FolderRecords records(opened, standardizedFolder);
    const bool shared = SharedFolder::isShared(opened.get()) || WorkItemRecords::wasShared(opened.get()) ||
                        records.wasShared();
    // Interrupted batch renames are settled first, so nothing is left under a work name.
    if (const Result<bool> plans = RenamePlan::recoverFolder(opened, standardizedFolder, entries,
                                                             includingCurrentProcess, records, shared))
        didSomething = *plans;
    else
        firstError = plans.error();
    const QString removalPrefix = FileSystemCalls::removalFolderPrefix();
    std::optional<WorkItemRecords::Snapshot> recorded;
    // Removes the abandoned work items among the entries: the removal folders when
    // `removalFolders`, else the others. Each is judged and acted on below the folder opened.
    const auto settleAbandoned = [&](bool removalFolders) {
        // Nothing is removed in a shared folder: the items stay, shown as hidden items.
        if (shared)
            return;
        for (const QString& entry : std::as_const(entries)) {
            const QString name = PathCodec::fileName(entry);
            const QByteArray native = PathCodec::encode(name);
            const QString path = PathCodec::join(standardizedFolder, name);
            // A removal killed halfway left its removal folder: what it holds is settled, never removed
            // unchecked.
            const bool removalFolder = name.startsWith(removalPrefix);
            if (removalFolder != removalFolders)
                continue;
            struct stat status {};
            if (::fstatat(opened.get(), native.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            const bool abandoned = removalFolder
                                       ? isAbandonedWorkNameAt(opened.get(), name, removalPrefix) ||
                                             WorkItemRecords::isIdleRemovalFolderOfThisProcess(status)
                                       : isAbandonedPartialTransferAt(opened.get(), name);
            if (!abandoned)
                continue;
            // The records are read once per pass: an item nobody recorded (someone else's, under a work
            // name) costs no more than its lstat.
            if (!recorded)
                recorded.emplace();
            if (!recorded->vouchesFor(opened.get(), native, status))
                continue;
            // Inside a partial copy only what shows it was made by the killed copy goes; the rest is left
            // under a name the user sees, and the note says where.
            QStringList notes;
            const Result<void> removed =
                removalFolder ? MadeItemRemoval::settleAbandonedRemovalFolder(opened, standardizedFolder,
                                                                              native, &notes)
                              : MadeItemRemoval::removeAbandoned(opened, standardizedFolder, native, &notes);
            for (const QString& note : std::as_const(notes))
                RecoveryLeftovers::post(standardizedFolder, note);
            // An item under a work name that this program did not make is left alone: the listing shows it.
            if (!removed && FileSystemCalls::isNotOurItem(removed.error()))
                continue;
            if (!removed) {
                qCWarning(AppDiagnostics::fileOperations())
                    << "abandoned partial copy not removed" << AppDiagnostics::privateValue(path);
                if (!firstError)
                    firstError = removed.error();
                continue;
            }
            didSomething = true;
        }
    };
    // The removals a kill interrupted are finished first, while the records of what they remove still
    // stand: settling a replacement releases the record of its old item, which a removal folder may still
    // hold in part.
    settleAbandoned(true);
    const bool onNetworkVolume = isNetworkVolumeAt(opened.get());
    for (const QString& entry : std::as_const(entries)) {
        const QString name = PathCodec::fileName(entry);
        if (isJournalTemporaryName(name)) {
            // Only a temporary file this program recorded making; another item under its name stays.
            if (!onNetworkVolume && !shared &&
                isAbandonedJournalTemporary(opened.get(), standardizedFolder, name,
                                            includingCurrentProcess) &&
                WorkItemRecords::removeBelow(opened, standardizedFolder, PathCodec::encode(name)))
                didSomething = true;
            continue;
        }
        if (!isJournalName(name))
            continue;
        // Only entries of this folder: a candidate list never leads the pass elsewhere.
        const QString journalPath = PathCodec::join(standardizedFolder, name);
        struct stat journalStatus {};
        const std::optional<Journal> journal = trustedJournal(records, journalPath, journalStatus);
        if (!journal)
            continue;
        if (journal->hostIdentifier != PrivateState::hostIdentifier() && onNetworkVolume) {
            qCInfo(AppDiagnostics::fileOperations())
                << "replacement journal of another host skipped" << AppDiagnostics::privateValue(journalPath);
            continue;
        }
        if (!isWriterGone(*journal, includingCurrentProcess))
            continue;
        const Result<Outcome> outcome =
            recover(*journal, opened, standardizedFolder, records, name, journalStatus, shared);
        if (!outcome) {
            qCWarning(AppDiagnostics::fileOperations())
                << "replacement recovery failed" << AppDiagnostics::privateValue(outcome.error().description);
            if (!firstError)
                firstError = outcome.error();
            continue;
        }
        didSomething = didSomething || *outcome == Outcome::recovered;
    }
    // Partial copies and the other work items that writers now gone left.
    settleAbandoned(false);
    records.reportRefusals();
    // Records that processes now gone left for this folder, and that stand for nothing here any more, go;
    // in a shared folder all of them, the items they name staying for the user.
    if (WorkItemRecords::settleFolder(opened, shared)) {
        RecoveryLeftovers::post(standardizedFolder);
        didSomething = true;
    }
    if (!didSomething && firstError)
        return fail(*firstError);
    return didSomething;
}

namespace FileReplacementTransactionError {

namespace {
QString serviceName() {
    return u"FileReplacementTransactionError"_s;
}
} // namespace

AppError invalidJournal(const QString& journalPath) {
    return AppError::service(serviceName(), static_cast<int>(Case::invalidJournal),
                             u"置き換えの復旧記録を読み取れません: "_s + PathCodec::fileName(journalPath),
                             journalPath);
}

AppError recoveryFailed(const QString& destination, const QString& backup, const QString& reason) {
    return AppError::service(serviceName(), static_cast<int>(Case::recoveryFailed),
                             u"置き換えを復旧できません: "_s + PathCodec::fileName(destination) +
                                 u"（元データ: "_s + backup + u"、"_s + reason + u"）"_s,
                             destination);
}

bool is(const AppError& error, Case which) {
    return error.domain == ErrorDomain::Service && error.serviceName == serviceName() &&
           error.code == static_cast<int>(which);
}

} // namespace FileReplacementTransactionError

} // namespace sorvandel
