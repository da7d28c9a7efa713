#include "operations/JournalRegistry.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "operations/WorkItemRecords.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "platform/UniqueFd.h"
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

QString recordName(const QUuid& identifier, dev_t device, ino_t inode) {
    return recordUuidText(identifier) + u'-' + QString::number(quint64(device)) + u'-' +
           QString::number(quint64(inode)) + kRecordSuffix;
}

RecordedJournal::Content contentOf(const QByteArray& bytes) {
    return {bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

std::optional<QString> stateHome() {
    const QString configured = PathCodec::decode(qgetenv("XDG_STATE_HOME"));
    if (configured.startsWith(u'/'))
        return PathCodec::standardize(configured);
    const QString home = PathCodec::decode(qgetenv("HOME"));
    if (!home.startsWith(u'/'))
        return std::nullopt;
    return PathCodec::standardize(home + u"/.local/state"_s);
}

// Opens `name` below `parent` as a folder that is this user's alone, making it (mode 0700) first when
// `create`.
Result<UniqueFd> openPrivateFolder(int parent, const QString& parentPath, const char* name, bool create) {
    const QString path = PathCodec::join(parentPath, QString::fromLatin1(name));
    if (create && ::mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
        return fail(AppError::fromErrno(errno, FileAccess::Writing, path));
    UniqueFd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid())
        return fail(AppError::fromErrno(errno, create ? FileAccess::Writing : FileAccess::Reading, path));
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, path));
    if (status.st_uid != ::geteuid() || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        qCWarning(AppDiagnostics::fileOperations())
            << "journal registry folder refused: not this user's alone" << AppDiagnostics::privateValue(path);
        return fail(AppError::fromErrno(EACCES, FileAccess::Writing, path));
    }
    return folder;
}

struct StateFolder {
    UniqueFd fd;
    QString path;
};

// The private folder `name` below $XDG_STATE_HOME/sorvandel (see JournalRegistry).
Result<StateFolder> openStateSubfolder(const char* name, bool create) {
    const std::optional<QString> base = stateHome();
    if (!base)
        return fail(AppError::fromErrno(ENOENT, FileAccess::Writing, u"$HOME"_s));
    if (create) {
        if (Result<void> made = FileSystemCalls::makePath(*base); !made)
            return fail(made.error());
    }
    const UniqueFd baseFd(::open(PathCodec::encode(*base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!baseFd.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Reading, *base));
    Result<UniqueFd> own = openPrivateFolder(baseFd.get(), *base, "sorvandel", create);
    if (!own)
        return fail(own.error());
    const QString ownPath = PathCodec::join(*base, u"sorvandel"_s);
    Result<UniqueFd> folder = openPrivateFolder(own->get(), ownPath, name, create);
    if (!folder)
        return fail(folder.error());
    return StateFolder{std::move(*folder), PathCodec::join(ownPath, QString::fromLatin1(name))};
}

Result<StateFolder> openStateFolder(bool create) {
    return openStateSubfolder("journals", create);
}

struct FolderIdentity {
    UniqueFd fd;
    dev_t device = 0;
    ino_t inode = 0;
};

Result<FolderIdentity> openFolderOf(const QString& journalPath) {
    const QString folder = PathCodec::parent(journalPath);
    UniqueFd fd(::open(PathCodec::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!fd.isValid() || ::fstat(fd.get(), &status) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, folder));
    return FolderIdentity{std::move(fd), status.st_dev, status.st_ino};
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

// Reads a whole regular file below `folder`, not following a link and not waiting on a pipe, when it is at
// most `maximumSize` bytes long.
Result<QByteArray> readRegularFile(int folder, const QString& path, qint64 maximumSize) {
    const UniqueFd fd(::openat(folder, PathCodec::encode(PathCodec::fileName(path)).constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Reading, path));
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, path));
    if (!S_ISREG(status.st_mode) || status.st_size > maximumSize)
        return fail(AppError::fromErrno(EFBIG, FileAccess::Reading, path));
    std::optional<QByteArray> data = readExactly(fd.get(), status.st_size);
    if (!data)
        return fail(AppError::fromErrno(errno ? errno : EIO, FileAccess::Reading, path));
    return std::move(*data);
}

struct Record {
    QUuid identifier;
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray journalName; // native bytes
    QList<RecordedJournal::Content> contents;
};

QByteArray encodeRecord(const Record& record) {
    QJsonArray contents;
    for (const RecordedJournal::Content& content : record.contents)
        contents.append(QJsonObject{{u"size"_s, content.size},
                                    {u"sha256"_s, QString::fromLatin1(content.sha256.toHex())}});
    const QJsonObject object{{u"version"_s, 1},
                             {u"identifier"_s, recordUuidText(record.identifier)},
                             {u"folderDevice"_s, QString::number(quint64(record.device))},
                             {u"folderInode"_s, QString::number(quint64(record.inode))},
                             {u"journalName"_s, QString::fromLatin1(record.journalName.toBase64())},
                             {u"contents"_s, contents}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Strict decoding: the record must be of this identifier and folder.
std::optional<Record> decodeRecord(const QByteArray& data, const QUuid& identifier, dev_t device,
                                   ino_t inode) {
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(data, &error).object();
    if (error.error != QJsonParseError::NoError || object.value(u"version"_s).toInt() != 1 ||
        QUuid::fromString(object.value(u"identifier"_s).toString()) != identifier ||
        object.value(u"folderDevice"_s).toString() != QString::number(quint64(device)) ||
        object.value(u"folderInode"_s).toString() != QString::number(quint64(inode)))
        return std::nullopt;
    Record record{identifier,
                  device,
                  inode,
                  QByteArray::fromBase64(object.value(u"journalName"_s).toString().toLatin1()),
                  {}};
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

// Writes the record file through a temporary name and flushes it and the registry folder.
Result<void> writeRecordFile(const StateFolder& state, const QString& name, const QByteArray& bytes) {
    const QString temporary =
        u"."_s + name + u".tmp-"_s + QString::number(::getpid()) + u'-' + recordUuidText(QUuid::createUuid());
    const QByteArray temporaryName = temporary.toLatin1();
    const QString temporaryPath = PathCodec::join(state.path, temporary);
    UniqueFd fd(::openat(state.fd.get(), temporaryName.constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Writing, temporaryPath));
    const auto discard = [&](int error) {
        ::unlinkat(state.fd.get(), temporaryName.constData(), 0);
        return fail(AppError::fromErrno(error, FileAccess::Writing, temporaryPath));
    };
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return discard(n < 0 ? errno : EIO);
        written += n;
    }
    if (::fsync(fd.get()) != 0)
        return discard(errno);
    fd.reset();
    if (::renameat(state.fd.get(), temporaryName.constData(), state.fd.get(), name.toLatin1().constData()) !=
        0)
        return discard(errno);
    if (::fsync(state.fd.get()) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Writing, state.path));
    return {};
}

void removeRecord(const QUuid& identifier, dev_t device, ino_t inode) {
    const Result<StateFolder> state = openStateFolder(false);
    if (!state)
        return;
    if (::unlinkat(state->fd.get(), recordName(identifier, device, inode).toLatin1().constData(), 0) != 0 &&
        errno != ENOENT)
        qCWarning(AppDiagnostics::fileOperations())
            << "journal record not removed" << AppDiagnostics::privateValue(state->path);
}

} // namespace

namespace JournalRegistry {

Result<QString> directory() {
    Result<StateFolder> state = openStateFolder(true);
    if (!state)
        return fail(state.error());
    return state->path;
}

Result<QByteArray> readRecorded(const QString& journalPath, const QUuid& identifier, qint64 maximumSize) {
    Result<FolderIdentity> folder = openFolderOf(journalPath);
    if (!folder)
        return fail(folder.error());
    const Result<StateFolder> state = openStateFolder(false);
    if (!state)
        return fail(refusal(Refusal::noRecord, journalPath));
    const Result<QByteArray> recordData = readRegularFile(
        state->fd.get(), PathCodec::join(state->path, recordName(identifier, folder->device, folder->inode)),
        kMaximumRecordSize);
    const std::optional<Record> record =
        recordData ? decodeRecord(*recordData, identifier, folder->device, folder->inode) : std::nullopt;
    if (!record)
        return fail(refusal(Refusal::noRecord, journalPath));
    const QByteArray name = PathCodec::encode(PathCodec::fileName(journalPath));
    if (record->journalName != name)
        return fail(refusal(Refusal::otherName, journalPath));

    const UniqueFd fd(
        ::openat(folder->fd.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Reading, journalPath));
    struct stat status {};
    if (journalStatCall()(fd.get(), &status) != 0)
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
    std::optional<QByteArray> data = readExactly(fd.get(), size);
    if (!data || !record->contents.contains(contentOf(*data)))
        return fail(refusal(Refusal::otherContents, journalPath));
    return std::move(*data);
}

void forget(const QString& journalPath, const QUuid& identifier) {
    if (const Result<FolderIdentity> folder = openFolderOf(journalPath))
        removeRecord(identifier, folder->device, folder->inode);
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

QString volumeKeyOf(const struct stat& status, int) {
    return QString::number(quint64(status.st_dev));
}

Result<PrivateFolder> workItemFolder(bool create) {
    Result<StateFolder> state = openStateSubfolder("work-items", create);
    if (!state)
        return fail(state.error());
    return PrivateFolder{std::move(state->fd), state->path};
}

DescriptorStatCall& journalStatCall() {
    static DescriptorStatCall call = [](int fd, struct stat* status) { return ::fstat(fd, status); };
    return call;
}

} // namespace JournalRegistry

RecordedJournal::RecordedJournal(QString path, QUuid identifier)
    : m_path(std::move(path))
    , m_identifier(identifier) {}

Result<void> RecordedJournal::write(const QByteArray& contents, const QString& temporary) {
    if (!m_folder) {
        const Result<FolderIdentity> folder = openFolderOf(m_path);
        if (!folder)
            return fail(folder.error());
        m_folder = Folder{folder->device, folder->inode};
    }
    const Result<StateFolder> state = openStateFolder(true);
    if (!state)
        return fail(state.error());
    const Content next = contentOf(contents);
    QList<Content> possible = m_possibleContents;
    if (!possible.contains(next))
        possible.append(next);
    const Record record{m_identifier, m_folder->device, m_folder->inode,
                        PathCodec::encode(PathCodec::fileName(m_path)), possible};
    if (Result<void> recorded = writeRecordFile(
            *state, recordName(m_identifier, m_folder->device, m_folder->inode), encodeRecord(record));
        !recorded)
        return recorded;
    // Until the write is known to be done, the journal may hold either content.
    const bool first = m_possibleContents.isEmpty();
    m_possibleContents = possible;
    // The temporary file is recorded as the program's own while it exists, so that the file of a
    // killed write can be told from an item someone else put under such a name.
    std::optional<struct stat> madeTemporary;
    Result<void> written = FileSystemCalls::writeFileAtomically(m_path, contents, temporary,
                                                                [&madeTemporary](const struct stat& made) {
                                                                    WorkItemRecords::recordMade(made);
                                                                    madeTemporary = made;
                                                                });
    if (madeTemporary)
        WorkItemRecords::release(*madeTemporary);
    if (written) {
        m_possibleContents = {next};
    } else if (struct stat status{};
               first && ::lstat(PathCodec::encode(m_path).constData(), &status) != 0 && errno == ENOENT) {
        // The first write left no journal: its record vouches for nothing.
        removeRecord(m_identifier, m_folder->device, m_folder->inode);
        m_possibleContents.clear();
    }
    return written;
}

Result<void> RecordedJournal::remove() const {
    struct stat status {};
    if (::lstat(PathCodec::encode(m_path).constData(), &status) == 0) {
        if (Result<void> removed = FileSystemCalls::removeItem(m_path); !removed)
            return removed;
    }
    if (m_folder)
        removeRecord(m_identifier, m_folder->device, m_folder->inode);
    return {};
}

} // namespace sorvandel
