#include "operations/JournalRegistry.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <unistd.h>
#include <utility>

#include "operations/PrivateState.h"
#include "operations/SharedFolder.h"
#include "operations/WorkItemRecords.h"
#include "platform/DirectoryEntries.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "platform/UniqueFd.h"
#include "platform/VolumeKey.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// A record names one journal and a few digests: far below this.
constexpr qint64 kMaximumRecordSize = 16 * 1024;
const QString kRecordSuffix = u".record"_s;

QString registryServiceName() {
    return u"JournalRegistryError"_s;
}

enum class Refusal { noRecord = 1, otherName, notRegularFile, foreignOwner, writableByOthers, otherContents };

AppError refusal(Refusal why, const QString& path) {
    static const QString texts[] = {
        u"記録のない復旧記録です: "_s,
        u"記録と名前が異なる復旧記録です: "_s,
        u"通常のファイルではない復旧記録です: "_s,
        u"他のユーザーの復旧記録です: "_s,
        u"他のユーザーが書き込める復旧記録です: "_s,
        u"記録と内容が異なる復旧記録です: "_s,
    };
    const int code = static_cast<int>(why);
    return AppError::service(registryServiceName(), code, texts[code - 1] + PathCodec::fileName(path), path);
}

QString recordUuidText(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

// What follows the identifier in the name of a record of the folder `inode` on `volume`.
QString recordNameEnd(const QString& volume, ino_t inode) {
    return u'-' + volume + u'-' + QString::number(quint64(inode)) + kRecordSuffix;
}

// "<identifier>-<volume key>-<folder inode>.record". Records of volumes without an identity of their own
// carry the device number as the key, which is the name every record had before volumes had keys.
QString recordName(const QUuid& identifier, const QString& volume, ino_t inode) {
    return recordUuidText(identifier) + recordNameEnd(volume, inode);
}

RecordedJournal::Content contentOf(const QByteArray& bytes) {
    return {bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

using StateFolder = PrivateState::StateFolder;

Result<StateFolder> openStateFolder(bool create) {
    return PrivateState::openFolder("journals", create);
}

struct FolderIdentity {
    UniqueFd fd;
    dev_t device = 0;
    ino_t inode = 0;
    QString volume; // VolumeKey of the folder
};

// The identity of the open folder `fd` (at `folder`, for errors), which it keeps.
Result<FolderIdentity> identifyFolder(UniqueFd fd, const QString& folder) {
    struct stat status {};
    if (!fd.isValid() || ::fstat(fd.get(), &status) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, folder));
    // The device number too as the volume's key sees it, so that the two never disagree.
    const Result<VolumeKey::Probe> volume = VolumeKey::examine(fd.get());
    if (!volume)
        return fail(AppError::fromErrno(volume.error().posixCode, FileAccess::Reading, folder));
    return FolderIdentity{std::move(fd), volume->device, status.st_ino, VolumeKey::of(*volume)};
}

Result<FolderIdentity> openFolder(const QString& folder) {
    return identifyFolder(
        UniqueFd(::open(PathCodec::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), folder);
}

Result<FolderIdentity> openFolderOf(const QString& journalPath) {
    return openFolder(PathCodec::parent(journalPath));
}

// The names under which a record of the folder may be kept: by its volume key, and, for records written
// before volumes had keys, by its device number (which such a record matches while the device is the same).
struct RecordKey {
    QString volume;
    QString name;
};

QList<RecordKey> recordKeysFor(const QUuid& identifier, const FolderIdentity& folder) {
    QList<RecordKey> keys{{folder.volume, recordName(identifier, folder.volume, folder.inode)}};
    if (const QString device = VolumeKey::ofDevice(folder.device); device != folder.volume)
        keys.append({device, recordName(identifier, device, folder.inode)});
    return keys;
}

// Exactly `size` bytes from the descriptor's start, or none (errno tells why; 0 when the file was shorter).
std::optional<QByteArray> readExactly(int fd, qint64 size) {
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < data.size()) {
        errno = 0;
        const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    return data;
}

struct Record {
    QUuid identifier;
    QString volume;
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray journalName; // native bytes
    QList<RecordedJournal::Content> contents;
    bool shared = false; // the folder was shared (SharedFolder) when the record was written
};

QByteArray encodeRecord(const Record& record) {
    QJsonArray contents;
    for (const RecordedJournal::Content& content : record.contents)
        contents.append(QJsonObject{{u"size"_s, content.size},
                                    {u"sha256"_s, QString::fromLatin1(content.sha256.toHex())}});
    const QJsonObject object{{u"version"_s, 1},
                             {u"identifier"_s, recordUuidText(record.identifier)},
                             {u"folderVolume"_s, record.volume},
                             {u"folderDevice"_s, QString::number(quint64(record.device))},
                             {u"folderInode"_s, QString::number(quint64(record.inode))},
                             {u"journalName"_s, QString::fromLatin1(record.journalName.toBase64())},
                             {u"contents"_s, contents},
                             {u"folderShared"_s, record.shared}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Strict decoding: the record must be of this identifier and folder, found under the name `volume` gives. A
// record written before volumes had keys names the folder's device instead, and matches only the same one.
// A record written before records said whether their folder was shared says nothing of it, and is read as
// one of a folder that was not.
std::optional<Record> decodeRecord(const QByteArray& data, const QUuid& identifier, const QString& volume,
                                   const FolderIdentity& folder) {
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(data, &error).object();
    const QJsonValue recordedVolume = object.value(u"folderVolume"_s);
    const QJsonValue shared = object.value(u"folderShared"_s);
    const bool sameVolume = recordedVolume.isUndefined() ? volume == VolumeKey::ofDevice(folder.device) &&
                                                               object.value(u"folderDevice"_s).toString() ==
                                                                   VolumeKey::ofDevice(folder.device)
                                                         : recordedVolume.toString() == volume;
    if (error.error != QJsonParseError::NoError || object.value(u"version"_s).toInt() != 1 ||
        QUuid::fromString(object.value(u"identifier"_s).toString()) != identifier || !sameVolume ||
        object.value(u"folderInode"_s).toString() != QString::number(quint64(folder.inode)) ||
        (!shared.isUndefined() && !shared.isBool()))
        return std::nullopt;
    Record record{identifier,
                  volume,
                  folder.device,
                  folder.inode,
                  QByteArray::fromBase64(object.value(u"journalName"_s).toString().toLatin1()),
                  {},
                  shared.toBool(false)};
    for (const QJsonValue& value : object.value(u"contents"_s).toArray()) {
        const QJsonObject content = value.toObject();
        const QByteArray digest = QByteArray::fromHex(content.value(u"sha256"_s).toString().toLatin1());
        if (digest.size() != 32 || !content.value(u"size"_s).isDouble())
            return std::nullopt;
        record.contents.append({content.value(u"size"_s).toInteger(), digest});
    }
    if (record.journalName.isEmpty() || record.contents.isEmpty())
        return std::nullopt;
    return record;
}

// Writes the record file through a temporary name and flushes it and the registry folder. A failure names
// the registry folder: the temporary name means nothing to the user.
Result<void> writeRecordFile(const StateFolder& state, const QString& name, const QByteArray& bytes) {
    const QString temporary =
        u"."_s + name + u".tmp-"_s + QString::number(::getpid()) + u'-' + recordUuidText(QUuid::createUuid());
    const QByteArray temporaryName = temporary.toLatin1();
    const auto failed = [&](int error) {
        return fail(PrivateState::stateFolderWriteError(state.path, error));
    };
    UniqueFd fd(::openat(state.fd.get(), temporaryName.constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.isValid())
        return failed(errno);
    const auto discard = [&](int error) {
        FileSystemCalls::unlinkEntry(state.fd.get(), temporaryName.constData(), 0);
        return failed(error);
    };
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = JournalRegistry::recordWriteCall()(fd.get(), bytes.constData() + written,
                                                             size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return discard(n < 0 ? errno : EIO);
        written += n;
    }
    if (::fsync(fd.get()) != 0)
        return discard(errno);
    fd.reset();
    if (FileSystemCalls::replaceInStateFolder(state.fd.get(), temporaryName.constData(),
                                              name.toLatin1().constData()) != 0)
        return discard(errno);
    if (::fsync(state.fd.get()) != 0)
        return failed(errno);
    return {};
}

void removeRecordFiles(const QStringList& names) {
    const Result<StateFolder> state = openStateFolder(false);
    if (!state)
        return;
    for (const QString& name : names) {
        if (FileSystemCalls::unlinkEntry(state->fd.get(), name.toLatin1().constData(), 0) != 0 &&
            errno != ENOENT)
            qCWarning(AppDiagnostics::fileOperations())
                << "journal record not removed" << AppDiagnostics::privateValue(state->path);
    }
}

// Reads the record of the journal `journalPath` in `folder` and, when it vouches for the journal, the
// journal. `present` (the registry's names, when the caller read them) spares looking up names that are
// not there. `shared`, when given, receives whether the record says the folder was shared when written.
Result<QByteArray> readVouched(const FolderIdentity& folder, const StateFolder& state,
                               const QSet<QString>* present, const QString& journalPath,
                               const QUuid& identifier, qint64 maximumSize, struct stat* vouched,
                               bool readsContents = true, bool* shared = nullptr) {
    std::optional<Record> record;
    for (const RecordKey& key : recordKeysFor(identifier, folder)) {
        if (present && !present->contains(key.name))
            continue;
        const Result<QByteArray> data =
            FileSystemCalls::readSmallFileAt(state.fd.get(), PathCodec::encode(key.name), kMaximumRecordSize,
                                             PathCodec::join(state.path, key.name));
        if (data && (record = decodeRecord(*data, identifier, key.volume, folder)))
            break;
    }
    if (!record)
        return fail(refusal(Refusal::noRecord, journalPath));
    const QByteArray name = PathCodec::encode(PathCodec::fileName(journalPath));
    if (record->journalName != name)
        return fail(refusal(Refusal::otherName, journalPath));

    const UniqueFd fd(
        ::openat(folder.fd.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Reading, journalPath));
    struct stat status {};
    if (JournalRegistry::journalStatCall()(fd.get(), &status) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, journalPath));
    if (!S_ISREG(status.st_mode))
        return fail(refusal(Refusal::notRegularFile, journalPath));
    if (status.st_uid != ::geteuid())
        return fail(refusal(Refusal::foreignOwner, journalPath));
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return fail(refusal(Refusal::writableByOthers, journalPath));
    // Only a size the program wrote is read: a larger file is never read at all.
    const qint64 size = status.st_size;
    if (size > maximumSize ||
        std::ranges::none_of(record->contents, [&](const auto& content) { return content.size == size; }))
        return fail(refusal(Refusal::otherContents, journalPath));
    if (!readsContents)
        return QByteArray();
    std::optional<QByteArray> data = readExactly(fd.get(), size);
    if (!data || !record->contents.contains(contentOf(*data)))
        return fail(refusal(Refusal::otherContents, journalPath));
    if (vouched)
        *vouched = status;
    if (shared)
        *shared = record->shared;
    return std::move(*data);
}

// Removes the journal file `name` of the open `folder` (at `folderPath`) through the identity-checked
// removal (WorkItemRecords), below that descriptor, as a file only and only while `isJournal` accepts it:
// whatever else stands under its name is left alone (a notOurItem error). A missing journal is no error.
Result<void> removeJournalFileBelow(const UniqueFd& folder, const QString& folderPath, const QByteArray& name,
                                    const std::function<bool(const struct stat& status)>& isJournal) {
    // Recorded as the program's own for the removal: a kill while the journal lies in the removal's
    // removal folder leaves it to the next listing, which settles that folder.
    struct stat status {};
    const bool recorded = ::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISREG(status.st_mode) && isJournal(status);
    if (recorded)
        WorkItemRecords::recordMadeBelow(folder, name, status);
    const Result<void> removed = WorkItemRecords::removeIfBelow(
        folder, folderPath, name,
        [&isJournal](const struct stat& status) { return S_ISREG(status.st_mode) && isJournal(status); },
        false);
    if (!removed && recorded)
        WorkItemRecords::release(status);
    if (!removed && !FileSystemCalls::isNotOurItem(removed.error()) && removed.error().posixCode == ENOENT)
        return {};
    return removed;
}

// As removeJournalFileBelow() for the journal at `journalPath`, in the folder its path names now.
Result<void> removeJournalFile(const QString& journalPath,
                               const std::function<bool(const struct stat& status)>& isJournal) {
    const QString folderPath = PathCodec::parent(journalPath);
    const UniqueFd folder(
        ::open(PathCodec::encode(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return errno == ENOENT
                   ? Result<void>()
                   : Result<void>(fail(AppError::fromErrno(errno, FileAccess::Writing, journalPath)));
    return removeJournalFileBelow(folder, folderPath, PathCodec::encode(PathCodec::fileName(journalPath)),
                                  isJournal);
}

QStringList recordNamesFor(const QUuid& identifier, const FolderIdentity& folder) {
    QStringList names;
    for (const RecordKey& key : recordKeysFor(identifier, folder))
        names.append(key.name);
    return names;
}

bool isNoRecord(const AppError& error) {
    return error.domain == ErrorDomain::Service && error.serviceName == registryServiceName() &&
           error.code == static_cast<int>(Refusal::noRecord);
}

} // namespace

namespace JournalRegistry {

Result<QString> directory() {
    Result<StateFolder> state = openStateFolder(true);
    if (!state)
        return fail(state.error());
    return state->path;
}

Result<QByteArray> readRecorded(const QString& journalPath, const QUuid& identifier, qint64 maximumSize,
                                struct stat* vouched) {
    Result<FolderIdentity> folder = openFolderOf(journalPath);
    if (!folder)
        return fail(folder.error());
    const Result<StateFolder> state = openStateFolder(false);
    if (!state)
        return fail(refusal(Refusal::noRecord, journalPath));
    return readVouched(*folder, *state, nullptr, journalPath, identifier, maximumSize, vouched);
}

void release(const QString& journalPath, const QUuid& identifier) {
    if (const Result<FolderIdentity> folder = openFolderOf(journalPath))
        removeRecordFiles(recordNamesFor(identifier, *folder));
}

Result<void> removeJournal(const QString& journalPath, const QUuid& identifier,
                           const std::function<bool(const struct stat& status)>& isJournal) {
    const Result<void> removed = removeJournalFile(journalPath, isJournal);
    // Once the journal is gone, or another item stands under its name, the record vouches for nothing
    // any more: the journal, wherever it went, is never acted on again.
    if (removed || FileSystemCalls::isNotOurItem(removed.error()))
        release(journalPath, identifier);
    return removed;
}

void reportRefused(const QString& journalPath, const AppError& reason) {
    static std::mutex lock;
    static auto* reported = new QSet<QString>; // used by listing threads until the process ends
    {
        const std::lock_guard guard(lock);
        if (reported->contains(journalPath))
            return;
        reported->insert(journalPath);
    }
    qCWarning(AppDiagnostics::fileOperations())
        << "journal left alone" << AppDiagnostics::privateValue(journalPath)
        << AppDiagnostics::privateValue(reason.description);
}

DescriptorStatCall& journalStatCall() {
    static DescriptorStatCall call = [](int fd, struct stat* status) { return ::fstat(fd, status); };
    return call;
}

WriteCall& recordWriteCall() {
    static WriteCall call = [](int fd, const void* data, size_t size) { return ::write(fd, data, size); };
    return call;
}

struct FolderRecords::State {
    FolderIdentity folder;
    StateFolder registry;
    std::optional<QSet<QString>> names; // the registry's record names, when they could be read
};

FolderRecords::FolderRecords(QString folder)
    : m_folder(std::move(folder)) {}

FolderRecords::FolderRecords(const UniqueFd& folder, QString folderPath)
    : m_folder(std::move(folderPath))
    , m_judged(folder.isValid() ? ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0) : -1)
    , m_isJudged(true) {}

FolderRecords::~FolderRecords() = default;

void FolderRecords::open() {
    if (std::exchange(m_opened, true))
        return;
    Result<FolderIdentity> folder =
        m_isJudged ? identifyFolder(std::move(m_judged), m_folder) : openFolder(m_folder);
    if (!folder) {
        m_openError = folder.error();
    } else if (Result<StateFolder> registry = openStateFolder(false)) {
        m_state = std::make_unique<State>(std::move(*folder), std::move(*registry), std::nullopt);
        // Without the names (the registry could not be read whole), each record is looked up on its own: a
        // genuine journal is never refused for want of a listing.
        if (const Result<std::vector<QByteArray>> names = DirectoryEntries::names(m_state->registry.path)) {
            m_state->names.emplace();
            for (const QByteArray& name : *names)
                m_state->names->insert(QString::fromLatin1(name));
        }
    }
}

Result<QByteArray> FolderRecords::readRecorded(const QString& journalName, const QUuid& identifier,
                                               qint64 maximumSize, struct stat* vouched,
                                               bool* sharedWhenWritten) {
    const QString journalPath = PathCodec::join(m_folder, journalName);
    open();
    if (m_openError)
        return fail(*m_openError);
    if (!m_state)
        return fail(refusal(Refusal::noRecord, journalPath));
    return readVouched(m_state->folder, m_state->registry, m_state->names ? &*m_state->names : nullptr,
                       journalPath, identifier, maximumSize, vouched, true, sharedWhenWritten);
}

bool FolderRecords::vouchesFor(const QString& journalName, const QUuid& identifier) {
    open();
    if (!m_state)
        return false;
    return readVouched(m_state->folder, m_state->registry, m_state->names ? &*m_state->names : nullptr,
                       PathCodec::join(m_folder, journalName), identifier, std::numeric_limits<qint64>::max(),
                       nullptr, false)
        .has_value();
}

bool FolderRecords::wasShared() {
    open();
    if (!m_state || !m_state->names)
        return false;
    const FolderIdentity& folder = m_state->folder;
    const qsizetype uuidSize = recordUuidText(QUuid()).size();
    // A record of this folder is named by an identifier's text, then by one of these.
    QList<RecordKey> keys;
    for (const RecordKey& key : recordKeysFor(QUuid(), folder))
        keys.append({key.volume, recordNameEnd(key.volume, folder.inode)});
    for (const QString& name : std::as_const(*m_state->names)) {
        for (const RecordKey& key : std::as_const(keys)) {
            const qsizetype identifierSize = name.size() - key.name.size();
            if (identifierSize != uuidSize || !name.endsWith(key.name))
                continue;
            const QUuid identifier = QUuid::fromString(QStringView(name).left(identifierSize));
            const Result<QByteArray> data = FileSystemCalls::readSmallFileAt(
                m_state->registry.fd.get(), PathCodec::encode(name), kMaximumRecordSize,
                PathCodec::join(m_state->registry.path, name));
            const std::optional<Record> record = data && !identifier.isNull()
                                                     ? decodeRecord(*data, identifier, key.volume, folder)
                                                     : std::nullopt;
            // A record left by a kill after its journal went is inert: it says nothing of the folder.
            struct stat journal {};
            if (record && record->shared && !record->journalName.contains('/') &&
                ::fstatat(folder.fd.get(), record->journalName.constData(), &journal, AT_SYMLINK_NOFOLLOW) ==
                    0)
                return true;
        }
    }
    return false;
}

void FolderRecords::release(const QUuid& identifier) {
    open();
    if (m_state)
        removeRecordFiles(recordNamesFor(identifier, m_state->folder));
}

Result<void> FolderRecords::removeJournal(const QString& journalName, const QUuid& identifier,
                                          const std::function<bool(const struct stat& status)>& isJournal) {
    open();
    if (m_openError)
        return fail(*m_openError);
    const QString journalPath = PathCodec::join(m_folder, journalName);
    if (!m_state)
        return fail(refusal(Refusal::noRecord, journalPath));
    const Result<void> removed =
        removeJournalFileBelow(m_state->folder.fd, m_folder, PathCodec::encode(journalName), isJournal);
    // As JournalRegistry::removeJournal(): once the journal is gone, or another item stands under its name,
    // the record vouches for nothing any more.
    if (removed || FileSystemCalls::isNotOurItem(removed.error()))
        release(identifier);
    return removed;
}

void FolderRecords::refuse(const QString& journalName, const AppError& reason) {
    ++m_refused;
    // A journal without any record costs a count; the rare one that has a record is worth its own line.
    // Without the folder or the registry, no journal has one.
    if (m_state && !isNoRecord(reason))
        reportRefused(PathCodec::join(m_folder, journalName), reason);
}

void FolderRecords::refuse(const QString&) {
    ++m_refused;
}

void FolderRecords::reportRefusals() const {
    if (m_refused == 0)
        return;
    static std::mutex lock;
    static auto* reported = new QSet<QString>; // used by listing threads until the process ends
    {
        const std::lock_guard guard(lock);
        if (reported->contains(m_folder))
            return;
        reported->insert(m_folder);
    }
    qCWarning(AppDiagnostics::fileOperations())
        << "journals left alone:" << m_refused << "in" << AppDiagnostics::privateValue(m_folder);
}

} // namespace JournalRegistry

RecordedJournal::RecordedJournal(QString path, QUuid identifier)
    : m_path(std::move(path))
    , m_identifier(identifier) {}

Result<void> RecordedJournal::write(const QByteArray& contents, const QString& temporary) {
    const Result<FolderIdentity> folder = openFolderOf(m_path);
    if (!m_folder) {
        if (!folder)
            return fail(folder.error());
        m_folder = Folder{folder->volume, folder->device, folder->inode, false};
    }
    // Shared when any write found it so: recovery then removes nothing on this journal's word, even once
    // the folder is private again. A folder that is no longer the journal's changes nothing.
    if (folder && folder->device == m_folder->device && folder->inode == m_folder->inode)
        m_folder->shared = m_folder->shared || SharedFolder::isShared(folder->fd.get());
    const Result<StateFolder> state = openStateFolder(true);
    if (!state)
        return fail(state.error());
    const Content next = contentOf(contents);
    QList<Content> possible = m_possibleContents;
    if (!possible.contains(next))
        possible.append(next);
    const Record record{m_identifier,
                        m_folder->volume,
                        m_folder->device,
                        m_folder->inode,
                        PathCodec::encode(PathCodec::fileName(m_path)),
                        possible,
                        m_folder->shared};
    if (Result<void> recorded = writeRecordFile(*state, recordFileName(), encodeRecord(record)); !recorded)
        return recorded;
    // Until the write is known to be done, the journal may hold either content.
    const bool first = m_possibleContents.isEmpty();
    m_possibleContents = possible;
    // The temporary file is recorded as the program's own while it exists, so that the file of a
    // killed write can be told from an item someone else put under such a name.
    // It is recorded before it is made, so a kill at any point leaves it recorded or not made.
    const QString temporaryPath = temporary.isEmpty() ? FileSystemCalls::temporaryPathFor(m_path) : temporary;
    std::optional<struct stat> madeTemporary;
    // The file the last write made is recorded as the program's own before it is exchanged out under the
    // temporary name, so a kill leaves it to the next listing.
    std::optional<struct stat> previous;
    if (struct stat status{}; ::lstat(PathCodec::encode(m_path).constData(), &status) == 0 &&
                              S_ISREG(status.st_mode) &&
                              m_possibleFiles.contains(MadeFile{status.st_dev, status.st_ino})) {
        previous = status;
        WorkItemRecords::recordMade(m_path, status, temporaryPath);
    }
    // The new content replaces only a file an earlier write of this journal made: another item swapped in
    // under the journal's name stays, and the write fails.
    std::optional<WorkItemRecords::Making> making(std::in_place, temporaryPath);
    Result<void> written = FileSystemCalls::writeFileAtomically(
        m_path, contents, temporaryPath,
        [&madeTemporary, &making](const struct stat& made) {
            making->made(made);
            madeTemporary = made;
        },
        [this](const struct stat& status) {
            return S_ISREG(status.st_mode) &&
                   m_possibleFiles.contains(MadeFile{status.st_dev, status.st_ino});
        });
    making.reset();
    if (previous) {
        // The former file, exchanged out under the temporary name, goes while it is that file.
        const Result<void> removed = WorkItemRecords::removeIf(
            temporaryPath,
            [&previous](const struct stat& status) {
                return S_ISREG(status.st_mode) && status.st_dev == previous->st_dev &&
                       status.st_ino == previous->st_ino;
            },
            false);
        if (!removed) {
            WorkItemRecords::release(*previous);
            // Nothing under the temporary name: the write failed before the exchange, and the former file
            // is still the journal. Anything else stays there, shown by the listing as a hidden item.
            if (removed.error().posixCode != ENOENT)
                qCWarning(AppDiagnostics::fileOperations())
                    << "former journal file not removed"
                    << AppDiagnostics::privateValue(removed.error().description);
        }
    }
    if (madeTemporary) {
        WorkItemRecords::release(*madeTemporary);
        // The temporary file becomes the journal under its name; after a failure it may have.
        const MadeFile made{madeTemporary->st_dev, madeTemporary->st_ino};
        if (written)
            m_possibleFiles = {made};
        else
            m_possibleFiles.append(made);
    }
    if (written) {
        m_possibleContents = {next};
    } else if (struct stat status{};
               first && ::lstat(PathCodec::encode(m_path).constData(), &status) != 0 && errno == ENOENT) {
        // The first write left no journal: its record vouches for nothing.
        removeRecordFiles({recordFileName()});
        m_possibleContents.clear();
    }
    return written;
}

QString RecordedJournal::recordFileName() const {
    return recordName(m_identifier, m_folder->volume, m_folder->inode);
}

Result<void> RecordedJournal::remove() const {
    // Never written: there is neither a journal nor a record.
    if (!m_folder)
        return {};
    // Only a file this journal's writes made goes; a record of it goes too once no such file stands under
    // its name.
    const Result<void> removed = removeJournalFile(m_path, [this](const struct stat& status) {
        return m_possibleFiles.contains(MadeFile{status.st_dev, status.st_ino});
    });
    if (removed || FileSystemCalls::isNotOurItem(removed.error()))
        removeRecordFiles({recordFileName()});
    return removed;
}

} // namespace sorvandel
