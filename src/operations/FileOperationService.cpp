#include "FileOperationService.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "operations/FileCopyEngine.h"
#include "operations/FileOperationServiceError.h"
#include "operations/FileReplacementTransaction.h"
#include "operations/MovedSourceRemoval.h"
#include "operations/OperationPaths.h"
#include "operations/RecoveryStorage.h"
#include "operations/WorkItemRecords.h"
#include "operations/WorkNames.h"
#include "platform/DirectoryEntries.h"
#include "platform/FileStat.h"
#include "platform/FileSystemCalls.h"
#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "platform/Trash.h"
#include "platform/UniqueFd.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace Qt::StringLiterals;
namespace E = FileOperationServiceError;

namespace {

Result<QString> validatedDirectory(const QString& url) {
    const std::optional<QString> path = Location::localPath(url);
    if (!path)
        return fail(E::unsupportedURL(url));
    if (!OperationPaths::isDirectory(*path))
        return fail(E::destinationNotDirectory(*path));
    return *path;
}

// A symbolic link is an item of its own, dangling or not: it is looked at, never followed.
Result<QString> validatedItem(const QString& url) {
    const std::optional<QString> path = Location::localPath(url);
    if (!path)
        return fail(E::unsupportedURL(url));
    if (!OperationPaths::existsNoFollow(*path))
        return fail(E::itemNotFound(*path));
    return *path;
}

// A name the program keeps for its own work items is refused too: a listing would hide the item, and remove
// it once it took it for a copy whose writer is gone.
Result<void> validateName(const QString& name) {
    if (!FileReplacementTransaction::isValidName(name) || WorkNames::isReservedName(name))
        return fail(E::invalidName(name));
    return {};
}

bool refersToSameItem(const QString& a, const QString& b) {
    const std::optional<struct stat> first = OperationPaths::lstatOf(a);
    const std::optional<struct stat> second = OperationPaths::lstatOf(b);
    return first && second && first->st_dev == second->st_dev && first->st_ino == second->st_ino;
}

// Creates entries under "name", "name 2", "name 3"... until one is free; `make` answers errno or 0.
Result<QString> createUnderFreeName(const QString& parent, const QString& preferredName,
                                    const QString& action, const std::function<QString(int)>& nameFor,
                                    const std::function<int(const QByteArray&)>& make) {
    for (int counter = 1;; ++counter) {
        const QString candidate = PathCodec::join(parent, counter == 1 ? preferredName : nameFor(counter));
        if (OperationPaths::existsNoFollow(candidate))
            continue;
        const int error = make(OperationPaths::native(candidate));
        if (error == 0)
            return candidate;
        if (error == EEXIST)
            continue; // taken meanwhile: the next number
        return fail(E::wrap(AppError::fromErrno(error, FileAccess::Writing, candidate), action, candidate));
    }
}

QString errorChain(const AppError& error) {
    QString chain;
    switch (error.domain) {
    case ErrorDomain::Foundation:
        chain = u"NSCocoaErrorDomain#%1"_s.arg(error.code);
        break;
    case ErrorDomain::Posix:
        return u"NSPOSIXErrorDomain#%1"_s.arg(error.code);
    default:
        chain = (error.serviceName.isEmpty() ? u"Sorvandel"_s : error.serviceName) + u"#%1"_s.arg(error.code);
        break;
    }
    if (error.posixCode != 0)
        chain += u" <- NSPOSIXErrorDomain#%1"_s.arg(error.posixCode);
    return chain;
}

void logTrashFailure(const AppError& error, int attempt, const QString& method) {
    qCCritical(AppDiagnostics::fileOperations()).noquote()
        << u"ゴミ箱への移動に失敗しました method=%1 attempt=%2 errors=%3"_s.arg(method).arg(attempt).arg(
               errorChain(error));
}

std::optional<qint64> entryBirthTime(const QString& path) {
    struct statx sx {};
    if (::statx(AT_FDCWD, OperationPaths::native(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) !=
        0)
        return std::nullopt;
    if (sx.stx_mask & STATX_BTIME)
        return sx.stx_btime.tv_sec;
    return std::nullopt;
}

// The hidden record, inside the storage folder, of when the purge first saw each entry whose birth time
// the file system does not keep: {"name": seconds since 1970}.
const QString firstSeenRecordName = u".first-seen.json"_s;
constexpr qint64 firstSeenRecordMaximumSize = 4 * 1024 * 1024;

// While a recoverable deletion removes its source, the storage entry holds a hidden record of it: the
// work name the source was hidden under, the source's own path, and the source's identity as the deletion
// took it before its copy (WorkItemRecords::ItemIdentity: its volume, inode, kind and birth time or what
// stands for one), {"remnant": file URL, "source": file URL, "sourceIdentity": the identity in Base64}.
// It goes once the source is gone whole. Records of earlier versions hold the remnant alone.
const QString remnantRecordName = u".sorvandel-remnant.json"_s;
constexpr qint64 remnantRecordMaximumSize = 64 * 1024;

Result<void> writeRemnantRecord(const QString& entry, const QString& remnant,
                                const MovedSourceRemoval::Source& source) {
    const QJsonObject object{{u"remnant"_s, PathCodec::fileUrlString(remnant)},
                             {u"source"_s, PathCodec::fileUrlString(source.path)},
                             {u"sourceIdentity"_s, QString::fromLatin1(source.identity.key.toBase64())}};
    return FileSystemCalls::writeFileAtomically(PathCodec::join(entry, remnantRecordName),
                                                QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// What a remnant record holds.
struct RemnantRecord {
    QString remnant;
    // The source's own path and identity; none in a record of an earlier version.
    std::optional<QString> source;
    std::optional<QByteArray> sourceIdentity;
};

// The record at `recordPath`; none when it cannot be read or holds anything but a record's form.
std::optional<RemnantRecord> readRemnantRecord(const QString& recordPath) {
    const Result<QByteArray> bytes = FileSystemCalls::readSmallFile(recordPath, remnantRecordMaximumSize);
    if (!bytes)
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(*bytes).object();
    const auto path = [&object](const QString& key) -> std::optional<QString> {
        const QJsonValue url = object.value(key);
        return url.isString() ? PathCodec::pathFromFileUrl(url.toString()) : std::nullopt;
    };
    RemnantRecord record;
    const std::optional<QString> remnant = path(u"remnant"_s);
    if (!remnant || !WorkNames::isWorkItemName(PathCodec::encode(PathCodec::fileName(*remnant))))
        return std::nullopt;
    record.remnant = *remnant;
    if (!object.contains(u"source"_s) && !object.contains(u"sourceIdentity"_s))
        return record;
    const QJsonValue identity = object.value(u"sourceIdentity"_s);
    record.source = path(u"source"_s);
    if (!record.source || !identity.isString())
        return std::nullopt;
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        identity.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    record.sourceIdentity = decoded.decoded;
    return record;
}

// Whether the deletion's source stands at `path`: an item with the identity recorded. Without one (a record
// of an earlier version) any item under that name counts, as nothing else can tell. An item that cannot be
// examined counts too: nothing is purged on a guess.
bool sourceStandsAt(const QString& path, const std::optional<QByteArray>& identity) {
    if (const Result<FileStatInfo> looked = FileStat().stat(path); !looked) {
        // Only an item known to be gone lets the copy go: one that cannot be looked at may still stand.
        const int code = looked.error().posixCode;
        return code != ENOENT && code != ENOTDIR;
    }
    if (!identity)
        return true;
    const std::optional<WorkItemRecords::ItemIdentity> found = WorkItemRecords::itemIdentityAt(path);
    return !found || found->key == *identity;
}

// Whether an item that `stands` accepts stands, under the name of `path`, in one of the removal folders
// beside it.
bool standsInRemovalFolder(const QString& path, const std::function<bool(const QString& path)>& stands) {
    const QString folder = PathCodec::parent(path);
    const Result<std::vector<QByteArray>> names = DirectoryEntries::names(folder);
    if (!names)
        return false;
    const QByteArray prefix = PathCodec::encode(FileSystemCalls::removalFolderPrefix());
    return std::ranges::any_of(*names, [&](const QByteArray& name) {
        return name.startsWith(prefix) &&
               stands(PathCodec::join(PathCodec::join(folder, PathCodec::decode(name)),
                                      PathCodec::fileName(path)));
    });
}

// Whether the source of a storage entry is gone whole, so that its copy may be purged. An entry with a
// remnant record first has the remnant's folder recovered (which removes the remnant of a deletion
// whose process is gone). The copy stays while the source, known by its recorded identity, still stands
// under the remnant's name, in a removal folder beside it under that name, or back under its own name
// (where recovery puts what it may not remove); another item under any of these names is not the source.
// It stays too while the remnant's folder cannot be looked at (a volume that is away) or the record
// cannot be read.
bool sourceIsGone(const QString& entry) {
    const QString recordPath = PathCodec::join(entry, remnantRecordName);
    if (!OperationPaths::existsNoFollow(recordPath))
        return true;
    const std::optional<RemnantRecord> record = readRemnantRecord(recordPath);
    if (!record) {
        qCWarning(AppDiagnostics::fileOperations())
            << "unreadable recovery storage record kept" << AppDiagnostics::privateValue(recordPath);
        return false;
    }
    const QString& remnant = record->remnant;
    const QString folder = PathCodec::parent(remnant);
    if (OperationPaths::existsNoFollow(remnant))
        (void)FileReplacementTransaction::recoverPendingTransactions(folder, QStringList{remnant}, false);
    // A removal killed halfway leaves the remnant in its removal folder beside that name: the folder's
    // recovery finishes it.
    if (standsInRemovalFolder(remnant,
                              [](const QString& path) { return OperationPaths::existsNoFollow(path); }))
        (void)FileReplacementTransaction::recoverPendingTransactions(folder, std::nullopt, false);
    const auto stands = [&record](const QString& path) {
        return sourceStandsAt(path, record->sourceIdentity);
    };
    if (stands(remnant) || standsInRemovalFolder(remnant, stands) ||
        (record->source && stands(*record->source)) || !OperationPaths::isDirectory(folder))
        return false;
    (void)RecoveryStorage::removeInside(recordPath);
    return true;
}

QHash<QString, qint64> readFirstSeen(const QString& recordPath) {
    QHash<QString, qint64> firstSeen;
    const Result<QByteArray> bytes = FileSystemCalls::readSmallFile(recordPath, firstSeenRecordMaximumSize);
    if (!bytes)
        return firstSeen;
    const QJsonObject object = QJsonDocument::fromJson(*bytes).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isDouble())
            firstSeen.insert(it.key(), qint64(it.value().toDouble()));
    }
    return firstSeen;
}

// Whether the folder's listing holds an entry spelled exactly `name`, byte for byte. On a volume that
// ignores case, a name that differs only in letter case is found by lookups but is not in the listing.
bool isSeparateEntry(const QString& folder, const QString& name) {
    const auto names = DirectoryEntries::names(folder);
    if (!names)
        return true; // unknown: refuse rather than report a rename that may not have happened
    const QByteArray wanted = PathCodec::encode(name);
    return std::ranges::find(*names, wanted) != names->end();
}

} // namespace

FileOperationService::FileOperationService(ItemHandler trash, ItemHandler directDeletion)
    : trashHandler(trash ? std::move(trash) : ItemHandler(&FileOperationService::defaultTrashItem))
    , directDeletionHandler(directDeletion ? std::move(directDeletion)
                                           : ItemHandler(&FileOperationService::moveToRecoveryStorage)) {}

Result<QString> FileOperationService::createFolder(const QString& in, const QString& preferredName) const {
    const Result<QString> parent = validatedDirectory(in);
    if (!parent)
        return parent;
    if (const Result<void> valid = validateName(preferredName); !valid)
        return fail(valid.error());
    return createUnderFreeName(
        *parent, preferredName, u"フォルダの作成"_s,
        [&](int n) { return preferredName + u" "_s + QString::number(n); },
        [](const QByteArray& path) { return makeDirectoryCall()(path); });
}

Result<QString> FileOperationService::createFile(const QString& in, const QString& preferredName) const {
    const Result<QString> parent = validatedDirectory(in);
    if (!parent)
        return parent;
    if (const Result<void> valid = validateName(preferredName); !valid)
        return fail(valid.error());
    const QString extension = OperationPaths::pathExtension(preferredName);
    const QString base = OperationPaths::deletingPathExtension(preferredName);
    const Result<QString> created = createUnderFreeName(
        *parent, preferredName, u"ファイルの作成"_s,
        [&](int n) {
            return base + u" "_s + QString::number(n) +
                   (extension.isEmpty() ? QString() : u"."_s + extension);
        },
        [](const QByteArray& path) {
            UniqueFd fd(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
            return fd.isValid() ? 0 : errno;
        });
    if (!created && E::is(created.error(), E::Case::operationFailed))
        return fail(E::operationFailed(u"ファイルの作成"_s, created.error().path,
                                       u"ファイルを作成できませんでした。"_s));
    return created;
}

Result<QString> FileOperationService::renameItem(const QString& at, const QString& to) const {
    const Result<QString> item = validatedItem(at);
    if (!item)
        return item;
    if (const Result<void> valid = validateName(to); !valid)
        return fail(valid.error());
    const QString destination = PathCodec::join(PathCodec::parent(*item), to);
    if (destination == *item)
        return *item;
    Result<void> moved;
    if (!OperationPaths::existsNoFollow(destination)) {
        moved = FileSystemCalls::renameNoReplace(*item, destination);
    } else if (refersToSameItem(*item, destination)) {
        // Only the letter case changes on a volume that ignores case: the "other" name is this item. Two
        // hard links of one file also share an identity, but there the new name is an entry of its own
        // and rename(2) between them does nothing and succeeds: that is a conflict, never a success.
        if (isSeparateEntry(PathCodec::parent(*item), to))
            return fail(E::destinationExists(destination));
        if (FileSystemCalls::renameToSameItem(OperationPaths::native(*item).constData(),
                                              OperationPaths::native(destination).constData()) != 0)
            moved = fail(AppError::fromErrno(errno, FileAccess::Writing, *item));
    } else {
        return fail(E::destinationExists(destination));
    }
    if (!moved)
        return fail(E::wrap(moved.error(), u"名前の変更"_s, *item));
    return destination;
}

Result<QList<FileOperationConflict>> FileOperationService::conflicts(const QStringList& sources,
                                                                     const QString& to) const {
    const Result<QString> destination = validatedDirectory(to);
    if (!destination)
        return fail(destination.error());
    QList<FileOperationConflict> found;
    for (const QString& url : sources) {
        const std::optional<QString> source = Location::localPath(url);
        if (!source)
            return fail(E::unsupportedURL(url));
        // Links, dangling ones too, are items: a source link is there, and a link of the same name in
        // the destination is a conflict.
        if (!OperationPaths::existsNoFollow(*source))
            return fail(E::itemNotFound(*source));
        const QString candidate = PathCodec::join(*destination, PathCodec::fileName(*source));
        if (candidate != *source && OperationPaths::existsNoFollow(candidate))
            found.append({*source, candidate});
    }
    return found;
}

Result<QList<FileOperationService::TrashResult>>
FileOperationService::trashItems(const QStringList& urls) const {
    QList<TrashResult> results;
    for (const QString& url : urls) {
        const std::optional<QString> path = Location::localPath(url);
        if (!path)
            return fail(E::unsupportedURL(url));
        if (!OperationPaths::existsNoFollow(*path))
            return fail(E::itemNotFound(*path));
        const Result<QString> trashed = trashHandler(*path);
        if (trashed) {
            results.append({PathCodec::standardize(*trashed), false});
            continue;
        }
        if (!Trash::isMissingTrashError(trashed.error()))
            return fail(E::wrap(trashed.error(), u"ゴミ箱への移動"_s, *path));
        const Result<QString> kept = directDeletionHandler(*path);
        if (!kept)
            return fail(E::wrap(kept.error(), u"復元可能な削除"_s, *path));
        results.append({PathCodec::standardize(*kept), true});
    }
    return results;
}

FileOperationBatchResult FileOperationService::trashItemsReportingResults(const QStringList& urls) const {
    FileOperationBatchResult result;
    for (const QString& url : urls) {
        const QString source = Location::standardized(url);
        const Result<QList<TrashResult>> trashed = trashItems({source});
        if (!trashed) {
            result.failures.append({source, trashed.error().description});
            // The item's complete copy is kept in the storage; its place is recorded with the failure.
            if (E::is(trashed.error(), E::Case::partiallyRemoved))
                result.recoveryURLs.insert(trashed.error().path);
            continue;
        }
        if (trashed->isEmpty())
            continue;
        const TrashResult& first = trashed->first();
        result.succeededURLs.append(source);
        result.successfulTransfers.append({source, first.destinationURL});
        if (first.usesRecoveryStorage)
            result.recoveryURLs.insert(first.destinationURL);
    }
    return result;
}

Result<QString> FileOperationService::defaultTrashItem(const QString& path) {
    const Result<QString> trashed = Trash::trashItem(path);
    if (trashed)
        return trashed;
    if (Trash::isMissingTrashError(trashed.error()))
        return trashed; // the chain goes on to recoverable deletion; this is no failure of the trash
    logTrashFailure(trashed.error(), 1, u"trashItem"_s);
    if (cloudLocationTest()(path) && isPermissionError(trashed.error())) {
        // The file-manager fallback of other platforms does not exist here.
        logTrashFailure(
            AppError::service(u"Sorvandel.FinderTrash"_s, 1, u"Finderでゴミ箱へ移動できませんでした。"_s), 2,
            u"Finder"_s);
    }
    return trashed;
}

Result<QString> FileOperationService::recoveryStorageDirectory() {
    return RecoveryStorage::directory();
}

Result<QString> FileOperationService::moveToRecoveryStorage(const QString& path) {
    const Result<QString> storage = RecoveryStorage::open();
    if (!storage)
        return storage;
    const QString itemFolder =
        PathCodec::join(*storage, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (Result<void> made = FileSystemCalls::makePath(itemFolder); !made)
        return fail(made.error());
    const QString source = PathCodec::standardize(path);
    const QString target = PathCodec::join(itemFolder, PathCodec::fileName(source));
    // The copy takes the item's name only once it is complete and on the device, so an entry never
    // holds an incomplete copy under that name. Special files inside a folder cannot be stored: they
    // are left out, and stay where they are.
    const QString copying = OperationPaths::partialPathFor(target);
    QStringList leftOut;
    // Only the item whose identity is taken now, before the copy, is removed, and of it only what the copy
    // walked: an item exchanged for it meanwhile, or a file added to it, stays.
    Result<MovedSourceRemoval::Source> taken = MovedSourceRemoval::takeSource(source);
    Result<void> stored;
    if (!taken)
        stored = fail(taken.error());
    const Result<std::int64_t> copied =
        taken ? FileCopyEngine().copyRecursively(source, copying, nullptr, 0, {}, &leftOut,
                                                 FileCopyEngine::Durability::flushed, {}, {&taken->copied})
              : Result<std::int64_t>(0);
    if (stored && !copied)
        stored = fail(copied.error());
    if (stored)
        stored = FileSystemCalls::renameNoReplace(copying, target);
    if (stored)
        stored = FileSystemCalls::syncPath(itemFolder);
    // The source is hidden under a work name on its own volume and only then removed, and the entry
    // records that name first: a kill on the way never leaves a half item under the user's name, the
    // folder's next listing finishes the removal, and no purge takes the copy while a remnant is left.
    const QString remnant = OperationPaths::partialPathFor(source);
    if (stored)
        stored = writeRemnantRecord(itemFolder, remnant, *taken);
    if (!stored) {
        (void)RecoveryStorage::removeInside(itemFolder, true);
        return fail(OperationPaths::namingUserItem(stored.error(), {copying}, target));
    }
    const MovedSourceRemoval removal{FileSystemCalls::renameNoReplace};
    bool sourceStandsWhole = false;
    QStringList keptAdded;
    QString keptAt;
    const Result<void> removed =
        removal.remove(*taken, leftOut, &sourceStandsWhole, remnant, &keptAdded, &keptAt);
    if (!removed && MovedSourceRemoval::isSourceChanged(removed.error())) {
        // Nothing was removed. The stored copy goes while the item itself still stands whole under another
        // name; otherwise it is kept, and its place is told.
        if (sourceStandsWhole) {
            (void)RecoveryStorage::removeInside(itemFolder, true);
            return fail(removed.error());
        }
        (void)RecoveryStorage::removeInside(PathCodec::join(itemFolder, remnantRecordName));
        return fail(E::partiallyRemoved(source, target, removed.error().description, true));
    }
    if (!removed) {
        if (sourceStandsWhole) {
            (void)RecoveryStorage::removeInside(itemFolder, true);
            return fail(removed.error());
        }
        // Part of the item is gone: the stored copy is the only complete one, stays, and is reported;
        // its record keeps it from the purge until the hidden remnant is gone.
        return fail(E::partiallyRemoved(source, target, removed.error().description, true));
    }
    (void)RecoveryStorage::removeInside(PathCodec::join(itemFolder, remnantRecordName));
    if (!leftOut.isEmpty()) {
        QStringList names;
        for (const QString& special : std::as_const(leftOut))
            names.append(special.mid(source.size() + 1));
        return fail(E::partiallyRemoved(
            source, target,
            u"FIFO、ソケット、デバイスなどの特殊なファイルは削除せずに残しました: "_s + names.join(u", "_s)));
    }
    // What was added meanwhile stands under the item's name, or beside it where that name was taken.
    if (!keptAdded.isEmpty() && (keptAt.isEmpty() || keptAt == source))
        return fail(E::partiallyRemoved(source, target,
                                        u"削除中に追加または変更された項目は削除せずに残しました: "_s +
                                            keptAdded.join(u", "_s)));
    if (!keptAdded.isEmpty())
        return fail(E::partiallyRemoved(source, target,
                                        u"削除中に追加または変更された項目は、元の名前が使われていたため“"_s +
                                            keptAt + u"”に残しました: "_s + keptAdded.join(u", "_s)));
    return target;
}

void FileOperationService::purgeStaleRecoveryStorage(std::chrono::seconds olderThan,
                                                     const QSet<QString>& keptURLs) {
    const Result<QString> storage = recoveryStorageDirectory();
    if (!storage)
        return;
    const Result<std::vector<QByteArray>> names = DirectoryEntries::names(*storage);
    if (!names)
        return;
    QStringList entries;
    for (const QByteArray& name : *names) {
        if (!name.startsWith('.'))
            entries.append(PathCodec::join(*storage, PathCodec::decode(name)));
    }
    const auto isKept = [&keptURLs](const QString& entry) {
        for (const QString& url : keptURLs) {
            const std::optional<QString> path = Location::localPath(url);
            if (path && (OperationPaths::isSameOrInside(*path, entry) ||
                         OperationPaths::isSameOrInside(entry, *path)))
                return true;
        }
        return false;
    };
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 cutOff = now - olderThan.count();
    // Linux often keeps no birth time, and a stored copy keeps its original's modification time, so an
    // entry without one is aged from when a purge first saw it: nothing young is removed and nothing
    // stays forever.
    const QString recordPath = PathCodec::join(*storage, firstSeenRecordName);
    const QHash<QString, qint64> firstSeenBefore = readFirstSeen(recordPath);
    QHash<QString, qint64> firstSeen;
    for (const QString& entry : std::as_const(entries)) {
        const QString name = PathCodec::fileName(entry);
        const std::optional<qint64> born = recoveryEntryBirthTime()(entry);
        const qint64 reference = born ? *born : firstSeenBefore.value(name, now);
        if (reference < cutOff && !isKept(entry) && sourceIsGone(entry) &&
            RecoveryStorage::removeInside(entry))
            continue;
        if (!born)
            firstSeen.insert(name, reference);
    }
    if (firstSeen == firstSeenBefore)
        return;
    QJsonObject object;
    for (auto it = firstSeen.cbegin(); it != firstSeen.cend(); ++it)
        object.insert(it.key(), double(it.value()));
    if (const Result<void> written = FileSystemCalls::writeFileAtomically(
            recordPath, QJsonDocument(object).toJson(QJsonDocument::Compact));
        !written)
        qCWarning(AppDiagnostics::fileOperations()).noquote()
            << u"復元用保管場所の記録を書き込めませんでした error=%1"_s.arg(
                   AppDiagnostics::privateValue(written.error().description));
}

std::function<std::optional<qint64>(const QString&)>& FileOperationService::recoveryEntryBirthTime() {
    static std::function<std::optional<qint64>(const QString&)> call = &entryBirthTime;
    return call;
}

std::function<int(const QByteArray&)>& FileOperationService::makeDirectoryCall() {
    static std::function<int(const QByteArray&)> call = [](const QByteArray& path) {
        return ::mkdir(path.constData(), 0777) == 0 ? 0 : errno;
    };
    return call;
}

std::function<bool(const QString&)>& FileOperationService::cloudLocationTest() {
    static std::function<bool(const QString&)> test = [](const QString&) { return false; };
    return test;
}

bool FileOperationService::isPermissionError(const AppError& error) {
    if (error.isFoundation(FoundationCode::fileWriteNoPermission) ||
        error.isFoundation(FoundationCode::fileReadNoPermission))
        return true;
    return error.posixCode == EPERM || error.posixCode == EACCES ||
           (error.domain == ErrorDomain::Posix && (error.code == EPERM || error.code == EACCES));
}

} // namespace sorvandel
