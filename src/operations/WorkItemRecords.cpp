#include "operations/WorkItemRecords.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <mutex>
#include <optional>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "operations/CopiedEntries.h"
#include "operations/PrivateState.h"
#include "operations/SharedFolder.h"
#include "operations/WorkNames.h"
#include "platform/DirectoryEntries.h"
#include "platform/FileSystemCalls.h"
#include "platform/MountTable.h"
#include "platform/PathCodec.h"
#include "platform/UniqueFd.h"
#include "platform/VolumeKey.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel::WorkItemRecords {

using namespace Qt::StringLiterals;

namespace {

const QByteArray kRecordFileSuffix = ".items";
// Far above what one process records between two launches; a larger file is not read.
constexpr qint64 kMaximumRecordFileSize = 64LL * 1024 * 1024;
// The lines of this format begin with "+2 " (recorded) or "-2 " (released); anything else is ignored.
// Their payloads are of two generations: those that say whether their folder was shared when they were
// written ("w2", "n2", "s2") and the earlier ones that do not ("w", "n"), read as before.
const QByteArray kRecordedMark = "+2 ";
const QByteArray kWalkedFileSuffix = ".walked";
// Far above the entries of any tree a move walks (a few hundred bytes each); a larger file is not read.
constexpr qint64 kMaximumWalkedFileSize = 1024LL * 1024 * 1024;
const QByteArray kReleasedMark = "-2 ";

// ---- identities

// What a record holds of one item, as the tokens of a line: the volume's key, the inode, the kind and
// the stamp that tells it from a later item on the same inode ("b" birth time, "g" generation, "m"
// modification time and size of a file, "-" none).
struct Identity {
    QByteArray volume;
    quint64 inode = 0;
    quint32 kind = 0;
    QByteArray stamp;

    QByteArray key() const {
        return volume + ' ' + QByteArray::number(inode) + ' ' + QByteArray::number(kind) + ' ' + stamp;
    }
    // A stamp that cannot tell a later item on the same inode from this one.
    bool isWeak() const { return !stamp.startsWith('b') && !stamp.startsWith('g'); }
};

// The volume keys of the devices a caller met, looked up once per device.
class VolumeKeys {
public:
    // The key of the volume with `device`, examined through `folder` when it is on that device, else
    // through the item `name` in it.
    QByteArray of(int folder, const QByteArray& name, dev_t device) {
        if (const auto found = m_keys.constFind(device); found != m_keys.constEnd())
            return found.value();
        QByteArray key = VolumeKey::ofDevice(device).toUtf8();
        if (const Result<VolumeKey::Probe> probe = VolumeKey::examine(folder);
            probe && probe->device == device) {
            key = VolumeKey::of(*probe).toUtf8();
        } else if (!name.isEmpty()) {
            const UniqueFd item(::openat(folder, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (item.isValid())
                if (const Result<VolumeKey::Probe> own = VolumeKey::examine(item.get());
                    own && own->device == device)
                    key = VolumeKey::of(*own).toUtf8();
        }
        m_keys.insert(device, key);
        return key;
    }

private:
    QHash<dev_t, QByteArray> m_keys;
};

// The birth time (nanoseconds since 1970) that statx gave, when the file system gives one.
std::optional<qint64> birthNsOf(const struct statx& details) {
    if ((details.stx_mask & STATX_BTIME) == 0 ||
        (details.stx_btime.tv_sec == 0 && details.stx_btime.tv_nsec == 0))
        return std::nullopt;
    return qint64(details.stx_btime.tv_sec) * 1'000'000'000LL + details.stx_btime.tv_nsec;
}

QByteArray timeText(qint64 seconds, quint32 nanoseconds) {
    return QByteArray::number(seconds) + '.' + QByteArray::number(nanoseconds);
}

// The stamp of the item `name` in `folder` (the folder itself when `name` is empty) from its statx, or
// none when the item under the name no longer is the one with `status`.
std::optional<QByteArray> stampOf(int folder, const QByteArray& name, const struct stat& status,
                                  struct statx* examined = nullptr) {
    struct statx details {};
    const int flags = AT_SYMLINK_NOFOLLOW | (name.isEmpty() ? AT_EMPTY_PATH : 0);
    if (identityStatCall()(folder, name.isEmpty() ? "" : name.constData(), flags, &details) != 0)
        return std::nullopt;
    if (details.stx_ino != status.st_ino ||
        makedev(details.stx_dev_major, details.stx_dev_minor) != status.st_dev ||
        (details.stx_mode & S_IFMT) != (status.st_mode & S_IFMT))
        return std::nullopt;
    if (examined)
        *examined = details;
    if (birthNsOf(details))
        return 'b' + timeText(details.stx_btime.tv_sec, details.stx_btime.tv_nsec);
    const bool file = S_ISREG(status.st_mode);
    if (file || S_ISDIR(status.st_mode)) {
        // Only a file or a folder is opened (never a device or a FIFO), and only the very item examined.
        std::optional<UniqueFd> opened;
        if (!name.isEmpty())
            opened.emplace(::openat(folder, name.constData(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                        (file ? 0 : O_DIRECTORY)));
        const int fd = opened ? opened->get() : folder;
        struct stat now {};
        int generation = 0;
        if (fd >= 0 && ::fstat(fd, &now) == 0 && now.st_dev == status.st_dev && now.st_ino == status.st_ino &&
            ::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0)
            return 'g' + QByteArray::number(quint32(generation));
    }
    if (file)
        return 'm' + timeText(details.stx_mtime.tv_sec, details.stx_mtime.tv_nsec) + '.' +
               QByteArray::number(quint64(details.stx_size));
    return QByteArray("-");
}

std::optional<Identity> identityOf(int folder, const QByteArray& name, const struct stat& status,
                                   VolumeKeys& volumes, struct statx* examined = nullptr) {
    const std::optional<QByteArray> stamp = stampOf(folder, name, status, examined);
    if (!stamp)
        return std::nullopt;
    return Identity{volumes.of(folder, name, status.st_dev), quint64(status.st_ino),
                    quint32(status.st_mode & S_IFMT), *stamp};
}

// The identity of an open folder, as intents and records name it.
std::optional<QByteArray> folderKeyOf(int folder, VolumeKeys& volumes) {
    struct stat status {};
    if (::fstat(folder, &status) != 0)
        return std::nullopt;
    const std::optional<Identity> identity = identityOf(folder, {}, status, volumes);
    return identity ? std::optional(identity->key()) : std::nullopt;
}

// What an item key says without its stamp: the device, inode and kind of this process's items in memory.
QByteArray localKey(const struct stat& status) {
    return QByteArray::number(quint64(status.st_dev)) + ' ' + QByteArray::number(quint64(status.st_ino)) +
           ' ' + QByteArray::number(quint32(status.st_mode & S_IFMT));
}

// ---- the lines of a record file

// One recorded line's payload, decoded: an item ("w2", or "w" without the shared mark: its key, its
// folder's key, the work name it stands under and the folder's path, for the pass over the records of gone
// processes), a moved source ("s2": an item's fields, then the source's own name and the file in the state
// folder that lists the entries its copy walked, "-" when none could be written), an intent ("n2", or "n":
// the folder's key, the time in nanoseconds and the name), a placed copy's final access ("a2": an item's
// fields, with the name it is placed under, then the mode it is to have), or an item line of an earlier
// version ("i": its key and its folder's, no name), which vouches for nothing. "w2", "s2", "n2" and "a2" end
// with whether the folder was shared (SharedFolder) when they were written. A final access vouches for
// nothing: it only names the mode its copy is still to be given.
struct Record {
    enum class Kind { item, intent, unnamedItem, finalAccess } kind = Kind::item;
    QByteArray itemKey;
    QByteArray folderKey;
    qint64 timeNs = 0;
    QByteArray name;
    QByteArray folderPath; // native bytes; empty for an intent
    bool shared = false;   // written in a shared folder; false for lines of the earlier generation
    QByteArray origin;     // a moved source's own name; empty for anything else
    QByteArray walkedFile; // the name of its walked entries' file; empty when there is none
    mode_t mode = 0;       // a final access's mode
};

QByteArray sharedToken(bool shared) {
    return shared ? "1" : "0";
}

QByteArray itemPayload(const QByteArray& itemKey, const QByteArray& folderKey, const QByteArray& name,
                       const QByteArray& folderPath, bool shared, const QByteArray& origin = {},
                       const QByteArray& walkedFile = {}) {
    QByteArray payload = (origin.isEmpty() ? "w2 " : "s2 ") + itemKey + ' ' + folderKey + ' ' + name.toHex() +
                         ' ' + folderPath.toHex() + ' ' + sharedToken(shared);
    if (!origin.isEmpty())
        payload += ' ' + origin.toHex() + ' ' + (walkedFile.isEmpty() ? QByteArray("-") : walkedFile.toHex());
    return payload;
}

QByteArray finalAccessPayload(const QByteArray& itemKey, const QByteArray& folderKey, const QByteArray& name,
                              const QByteArray& folderPath, mode_t mode, bool shared) {
    return "a2 " + itemKey + ' ' + folderKey + ' ' + name.toHex() + ' ' + folderPath.toHex() + ' ' +
           QByteArray::number(quint32(mode & 07777)) + ' ' + sharedToken(shared);
}

// What a record vouches for in memory: an item key under one name.
QByteArray namedKey(const QByteArray& itemKey, const QByteArray& name) {
    return itemKey + ' ' + name.toHex();
}

QByteArray intentPayload(const QByteArray& folderKey, qint64 timeNs, const QByteArray& name, bool shared) {
    return "n2 " + folderKey + ' ' + QByteArray::number(timeNs) + ' ' + name.toHex() + ' ' +
           sharedToken(shared);
}

bool isNumber(const QByteArray& token) {
    return !token.isEmpty() && token.size() <= 20 &&
           std::ranges::all_of(token, [](char c) { return c >= '0' && c <= '9'; });
}

bool isVolumeToken(const QByteArray& token) {
    return !token.isEmpty() && token.size() <= 80 && std::ranges::all_of(token, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

bool isStampToken(const QByteArray& token) {
    if (token == "-")
        return true;
    if (token.size() < 2 || token.size() > 64 || (token[0] != 'b' && token[0] != 'g' && token[0] != 'm'))
        return false;
    const QList<QByteArray> parts = token.mid(1).split('.');
    const qsizetype expected = token[0] == 'g' ? 1 : token[0] == 'b' ? 2 : 3;
    return parts.size() == expected && std::ranges::all_of(parts, [](const QByteArray& part) {
               return isNumber(part) || (part.startsWith('-') && isNumber(part.mid(1)));
           });
}

// Whether tokens [from, from + 4) form an identity key.
bool isKeyAt(const QList<QByteArray>& tokens, qsizetype from) {
    return isVolumeToken(tokens[from]) && isNumber(tokens[from + 1]) && isNumber(tokens[from + 2]) &&
           isStampToken(tokens[from + 3]);
}

QByteArray joined(const QList<QByteArray>& tokens, qsizetype from, qsizetype count) {
    QByteArray result;
    for (qsizetype i = from; i < from + count; ++i)
        result += (i == from ? QByteArray() : QByteArray(" ")) + tokens[i];
    return result;
}

bool isHexToken(const QByteArray& token, qsizetype maximumBytes) {
    return !token.isEmpty() && token.size() <= 2 * maximumBytes && token.size() % 2 == 0 &&
           std::ranges::all_of(token,
                               [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A single name: no "/", no NUL, neither "." nor "..".
bool isNameOfOneItem(const QByteArray& name) {
    return name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

bool isSharedToken(const QByteArray& token) {
    return token == "0" || token == "1";
}

// A walked entries' file's name as a record names it: a name of the state folder's, never another path.
bool isWalkedFileName(const QByteArray& name) {
    return isNameOfOneItem(name) && !name.startsWith('.') && name.endsWith(kWalkedFileSuffix);
}

// Decodes one payload strictly; anything else gives none.
std::optional<Record> decodedRecord(const QByteArray& payload) {
    const QList<QByteArray> tokens = payload.split(' ');
    Record record;
    const bool item = tokens.size() == 11 && tokens[0] == "w";
    const bool markedItem = tokens.size() == 12 && tokens[0] == "w2" && isSharedToken(tokens[11]);
    const bool movedSource = tokens.size() == 14 && tokens[0] == "s2" && isSharedToken(tokens[11]) &&
                             isHexToken(tokens[12], 255) &&
                             (tokens[13] == "-" || isHexToken(tokens[13], 255));
    const bool finalAccess = tokens.size() == 13 && tokens[0] == "a2" && isNumber(tokens[11]) &&
                             tokens[11].toUInt() <= 07777 && isSharedToken(tokens[12]);
    if ((item || markedItem || movedSource || finalAccess) && isKeyAt(tokens, 1) && isKeyAt(tokens, 5) &&
        isHexToken(tokens[9], 255) && isHexToken(tokens[10], 4096)) {
        record.itemKey = joined(tokens, 1, 4);
        record.folderKey = joined(tokens, 5, 4);
        record.name = QByteArray::fromHex(tokens[9]);
        record.folderPath = QByteArray::fromHex(tokens[10]);
        record.shared = !item && tokens[finalAccess ? 12 : 11] == "1";
        if (finalAccess) {
            record.kind = Record::Kind::finalAccess;
            record.mode = mode_t(tokens[11].toUInt());
        }
        if (movedSource) {
            record.origin = QByteArray::fromHex(tokens[12]);
            record.walkedFile = tokens[13] == "-" ? QByteArray() : QByteArray::fromHex(tokens[13]);
            if (!isNameOfOneItem(record.origin) ||
                (!record.walkedFile.isEmpty() && !isWalkedFileName(record.walkedFile)))
                return std::nullopt;
        }
        if (!isNameOfOneItem(record.name) || !record.folderPath.startsWith('/') ||
            record.folderPath.contains('\0'))
            return std::nullopt;
        return record;
    }
    if (tokens.size() == 9 && tokens[0] == "i" && isKeyAt(tokens, 1) && isKeyAt(tokens, 5)) {
        record.kind = Record::Kind::unnamedItem;
        record.itemKey = joined(tokens, 1, 4);
        record.folderKey = joined(tokens, 5, 4);
        return record;
    }
    const bool intent = tokens.size() == 7 && tokens[0] == "n";
    const bool markedIntent = tokens.size() == 8 && tokens[0] == "n2" && isSharedToken(tokens[7]);
    if ((intent || markedIntent) && isKeyAt(tokens, 1) && isNumber(tokens[5]) && isHexToken(tokens[6], 255)) {
        record.kind = Record::Kind::intent;
        record.folderKey = joined(tokens, 1, 4);
        record.timeNs = tokens[5].toLongLong();
        record.name = QByteArray::fromHex(tokens[6]);
        record.shared = markedIntent && tokens[7] == "1";
        if (!isNameOfOneItem(record.name))
            return std::nullopt;
        return record;
    }
    return std::nullopt;
}

// The payloads a record file's contents hold, recorded and not released.
QSet<QByteArray> recordedPayloads(const QByteArray& contents) {
    QSet<QByteArray> payloads;
    for (const QByteArray& line : contents.split('\n')) {
        if (line.startsWith(kRecordedMark)) {
            const QByteArray payload = line.mid(kRecordedMark.size());
            if (decodedRecord(payload))
                payloads.insert(payload);
        } else if (line.startsWith(kReleasedMark)) {
            payloads.remove(line.mid(kReleasedMark.size()));
        }
    }
    return payloads;
}

// ---- this process's records

struct OwnItem {
    QByteArray payload;
    int count = 0; // how many items of this process carry it
    bool adopted = false;
    bool weak = false;       // its stamp cannot tell a later item on the inode (see Identity::isWeak)
    bool unexamined = false; // known in memory only, by its device, inode and kind
    QByteArray itemKey;
    QByteArray name;       // the work name it vouches for, in its folder or a removal folder there
    QByteArray walkedFile; // a moved source's walked entries' file, removed with the record
};

// This process's record file, opened on first use and again when the state folder's place changes
// (tests point XDG_STATE_HOME elsewhere), and removed whenever nothing is recorded in it.
struct OwnRecords {
    std::mutex lock;
    QHash<QByteArray, OwnItem> items; // by localKey()
    QSet<QByteArray> removalFolders;  // localKey() of removal folders still under way
    int pendingIntents = 0;
    int pendingPlacings = 0; // final accesses recorded and not yet applied
    // The state folder stays open between record files: a process that records an item at a time (a copy
    // of many items) makes its file anew for each one.
    UniqueFd folder;
    UniqueFd file;
    QByteArray place; // the environment the folder was opened under
    bool unusable = false;
    bool reported = false;
};

OwnRecords& own() {
    static auto* records = new OwnRecords; // used by worker threads until the process ends
    return *records;
}

// The state folder beside the journals' one ($XDG_STATE_HOME/sorvandel/work-items) where the records are
// kept; made when missing and `create`.
Result<PrivateState::StateFolder> workItemFolder(bool create) {
    return PrivateState::openFolder("work-items", create);
}

QByteArray statePlace() {
    return qgetenv("XDG_STATE_HOME") + '\0' + qgetenv("HOME");
}

QByteArray ownFileName() {
    return QByteArray::number(::getpid()) + '-' +
           PrivateState::launchIdentifier().toString(QUuid::WithoutBraces).toUpper().toLatin1() +
           kRecordFileSuffix;
}

// Opens this process's record file, made when missing, in the state folder kept open, or else in the
// state folder opened (and made) anew: the one kept may have been deleted meanwhile. The caller holds the
// lock.
UniqueFd openOwnFile(OwnRecords& records) {
    const auto openIn = [](int folder) {
        return UniqueFd(::openat(folder, ownFileName().constData(),
                                 O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    };
    if (records.folder.isValid()) {
        if (UniqueFd file = openIn(records.folder.get()); file.isValid())
            return file;
    }
    records.folder.reset();
    Result<PrivateState::StateFolder> folder = workItemFolder(true);
    if (!folder)
        return {};
    records.folder = std::move(folder->fd);
    return openIn(records.folder.get());
}

// Appends one line to this process's record file; the caller holds the lock. The state folder and the
// file are made on the first line, which is an intent or a record written before its item exists.
void appendOwnLine(OwnRecords& records, const QByteArray& line) {
    const QByteArray place = statePlace();
    if (records.place != place || records.place.isNull()) {
        records.file.reset();
        records.folder.reset();
        records.place = place;
        records.unusable = false;
    }
    // A state folder that cannot be used is not tried again for every item.
    if (!records.file.isValid() && !records.unusable) {
        records.file = openOwnFile(records);
        records.unusable = !records.file.isValid();
    }
    if (records.file.isValid() &&
        lineWriteCall()(records.file.get(), line.constData(), size_t(line.size())) == line.size())
        return;
    if (!records.reported) {
        records.reported = true;
        qCWarning(AppDiagnostics::fileOperations())
            << "work item record not written: such items stay after a kill";
    }
}

// Removes this process's record file once nothing is recorded in it; the caller holds the lock.
void removeOwnFileIfIdle(OwnRecords& records) {
    if (!records.items.isEmpty() || records.pendingIntents > 0 || records.pendingPlacings > 0 ||
        !records.file.isValid() || records.place != statePlace())
        return;
    records.file.reset();
    if (records.folder.isValid())
        (void)FileSystemCalls::unlinkEntry(records.folder.get(), ownFileName().constData(), 0);
}

// Removes a moved source's walked entries' file from the state folder `state` once its record is released.
void removeWalkedFile(int state, const QByteArray& walkedFile) {
    if (state >= 0 && !walkedFile.isEmpty())
        (void)FileSystemCalls::unlinkEntry(state, walkedFile.constData(), 0);
}

// What a record line says beyond the item's identity: whether its folder was shared when it was written
// and, for a moved source, its own name and its walked entries' file.
struct RecordMarks {
    bool shared = false;
    QByteArray origin;
    QByteArray walkedFile;
};

// Records an item of this process with this identity in `folderKey` (at `folderPath`), under the work
// name `name`; the caller holds the lock.
void recordOwn(OwnRecords& records, const struct stat& status, const Identity& identity,
               const QByteArray& folderKey, const QByteArray& name, const QByteArray& folderPath,
               bool adopted, const RecordMarks& marks) {
    OwnItem& item = records.items[localKey(status)];
    const QByteArray payload = itemPayload(identity.key(), folderKey, name, folderPath, marks.shared,
                                           marks.origin, marks.walkedFile);
    if (item.count > 0 && !item.payload.isEmpty() && item.payload != payload)
        appendOwnLine(records, kReleasedMark + item.payload + '\n');
    // Another item on the inode (its stamp tells them apart): the one counted is gone, and whatever still
    // held it (a record kept for a folder deleted since) holds nothing; the new item is counted afresh, so
    // that its maker's release is its last.
    if (item.count > 0 && !item.weak && !item.unexamined && !identity.isWeak() &&
        item.itemKey != identity.key())
        item.count = 0;
    if (item.count == 0 || item.payload != payload)
        appendOwnLine(records, kRecordedMark + payload + '\n');
    if (item.walkedFile != marks.walkedFile)
        removeWalkedFile(records.folder.get(), item.walkedFile);
    item.walkedFile = marks.walkedFile;
    item.payload = payload;
    item.itemKey = identity.key();
    item.name = name;
    item.weak = identity.isWeak();
    item.unexamined = false;
    item.adopted = item.adopted || adopted;
    ++item.count;
}

// The path of an open folder, as the kernel knows it now: where the pass over the records of gone
// processes looks for their items. Empty when it cannot tell.
QByteArray folderPathOf(int folder) {
    QByteArray path(4096, Qt::Uninitialized);
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(folder);
    const ssize_t length = ::readlink(link.constData(), path.data(), size_t(path.size()));
    if (length <= 0 || length >= path.size() || path[0] != '/')
        return {};
    path.truncate(length);
    return path;
}

// Writes the entries a move's copy walked into a fresh file of the state folder, before the record that
// names it; returns its name, empty when it could not be written whole (the record then names none, and
// recovery removes nothing of the source). Lines: the entry's path relative to the source in hex, its
// device, inode, kind, size, and modification and change time (seconds, nanoseconds).
QByteArray writeWalkedFile(const CopiedEntries& walked) {
    const Result<PrivateState::StateFolder> state = workItemFolder(true);
    if (!state)
        return {};
    const QByteArray name = ownFileName().chopped(kRecordFileSuffix.size()) + '-' +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1() +
                            kWalkedFileSuffix;
    const UniqueFd file(::openat(state->fd.get(), name.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isValid())
        return {};
    QByteArray contents;
    walked.forEach([&contents](const QByteArray& relative, const struct stat& status) {
        contents += (relative.isEmpty() ? QByteArray("-") : relative.toHex()) + ' ' +
                    QByteArray::number(quint64(status.st_dev)) + ' ' +
                    QByteArray::number(quint64(status.st_ino)) + ' ' +
                    QByteArray::number(quint32(status.st_mode & S_IFMT)) + ' ' +
                    QByteArray::number(qint64(status.st_size)) + ' ' +
                    timeText(status.st_mtim.tv_sec, quint32(status.st_mtim.tv_nsec)) + ' ' +
                    timeText(status.st_ctim.tv_sec, quint32(status.st_ctim.tv_nsec)) + '\n';
    });
    qsizetype written = 0;
    while (written < contents.size()) {
        const ssize_t step =
            ::write(file.get(), contents.constData() + written, size_t(contents.size() - written));
        if (step <= 0) {
            (void)FileSystemCalls::unlinkEntry(state->fd.get(), name.constData(), 0);
            return {};
        }
        written += step;
    }
    return name;
}

// The entries a walked entries' file of the state folder lists; none when it is missing, too large or not
// of its form in any line.
std::optional<CopiedEntries> readWalkedFile(const QByteArray& name) {
    const Result<PrivateState::StateFolder> state = workItemFolder(false);
    if (!state || !isWalkedFileName(name))
        return std::nullopt;
    const Result<QByteArray> contents = FileSystemCalls::readSmallFileAt(
        state->fd.get(), name, kMaximumWalkedFileSize, PathCodec::decode(name));
    if (!contents)
        return std::nullopt;
    const auto timeOf = [](const QByteArray& token, struct timespec* value) {
        const QList<QByteArray> parts = token.split('.');
        const bool negative = parts.value(0).startsWith('-');
        if (parts.size() != 2 || !isNumber(negative ? parts[0].mid(1) : parts[0]) || !isNumber(parts[1]))
            return false;
        value->tv_sec = time_t(parts[0].toLongLong());
        value->tv_nsec = long(parts[1].toLongLong());
        return value->tv_nsec < 1'000'000'000L;
    };
    CopiedEntries walked;
    for (const QByteArray& line : contents->split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> tokens = line.split(' ');
        struct stat status {};
        if (tokens.size() != 7 || (tokens[0] != "-" && !isHexToken(tokens[0], 65536)) ||
            !isNumber(tokens[1]) || !isNumber(tokens[2]) || !isNumber(tokens[3]) || !isNumber(tokens[4]) ||
            !timeOf(tokens[5], &status.st_mtim) || !timeOf(tokens[6], &status.st_ctim))
            return std::nullopt;
        const QByteArray relative = tokens[0] == "-" ? QByteArray() : QByteArray::fromHex(tokens[0]);
        if (!relative.isEmpty() && (!relative.startsWith('/') || relative.contains('\0')))
            return std::nullopt;
        status.st_dev = dev_t(tokens[1].toULongLong());
        status.st_ino = ino_t(tokens[2].toULongLong());
        status.st_mode = mode_t(tokens[3].toUInt());
        status.st_size = off_t(tokens[4].toLongLong());
        walked.add(relative, status);
    }
    return walked;
}

// Whether the open folder is shared (SharedFolder) as a record written there now says.
bool isSharedNow(int folder) {
    return SharedFolder::isShared(folder);
}

// Records the item `name` of the open `folder` as this process's, to be vouched for under `recordedName`
// (the work name it stands under, or is about to be moved to); false when it cannot be identified. With
// `walked`, the item is a moved source: the record says its own name and names the file listing `walked`.
bool recordOwnAt(int folder, const QByteArray& name, const struct stat& status, bool adopted,
                 const QByteArray& recordedName, const CopiedEntries* walked = nullptr) {
    VolumeKeys volumes;
    const std::optional<Identity> identity = identityOf(folder, name, status, volumes);
    const std::optional<QByteArray> folderKey = folderKeyOf(folder, volumes);
    const QByteArray folderPath = folderPathOf(folder);
    if (!identity || !folderKey || folderPath.isEmpty()) {
        qCWarning(AppDiagnostics::fileOperations())
            << "work item not recorded: it changed before it could be examined"
            << AppDiagnostics::privateValue(PathCodec::decode(name));
        return false;
    }
    RecordMarks marks{isSharedNow(folder), {}, {}};
    if (walked) {
        marks.origin = name;
        marks.walkedFile = writeWalkedFile(*walked);
    }
    OwnRecords& records = own();
    const std::lock_guard guard(records.lock);
    recordOwn(records, status, *identity, *folderKey, recordedName, folderPath, adopted, marks);
    return true;
}

UniqueFd openFolder(const QString& path) {
    return UniqueFd(::open(PathCodec::encode(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Records an item that could not be recorded on disk in memory only, so that this process still
// removes what it made (by its inode and kind alone).
void recordInMemoryOnly(const struct stat& status, const QByteArray& name, bool adopted) {
    const Identity unknown{VolumeKey::ofDevice(status.st_dev).toUtf8(), quint64(status.st_ino),
                           quint32(status.st_mode & S_IFMT), "-"};
    OwnRecords& records = own();
    const std::lock_guard guard(records.lock);
    OwnItem& item = records.items[localKey(status)];
    if (item.count == 0) {
        item.itemKey = unknown.key();
        item.name = name;
        item.weak = true;
        item.unexamined = true;
    }
    item.adopted = item.adopted || adopted;
    ++item.count;
}

// Records the item at `path` under the name of `workPath` (its own when empty), in the same folder.
void recordAt(const QString& path, const struct stat& status, bool adopted, const QString& workPath,
              const CopiedEntries* walked = nullptr) {
    const UniqueFd folder = openFolder(PathCodec::parent(path));
    const QByteArray name = PathCodec::encode(PathCodec::fileName(workPath.isEmpty() ? path : workPath));
    if (!folder.isValid() || !recordOwnAt(folder.get(), PathCodec::encode(PathCodec::fileName(path)), status,
                                          adopted, name, walked))
        recordInMemoryOnly(status, name, adopted);
}

// ---- every record file

struct RecordFile {
    QByteArray name;
    QSet<QByteArray> payloads;
};

// Whether the process that wrote a record file (named "<pid>-<launch>.items") is gone.
bool isRecordFileWriterGone(const QByteArray& name) {
    const QByteArray stem = name.chopped(kRecordFileSuffix.size());
    const qsizetype hyphen = stem.indexOf('-');
    if (hyphen <= 0)
        return false;
    bool ok = false;
    const qint64 pid = stem.left(hyphen).toLongLong(&ok);
    const QUuid launch = QUuid::fromString(QLatin1StringView(stem.mid(hyphen + 1)));
    return ok && !launch.isNull() &&
           PrivateState::isRecordWriterGone(pid, launch, PrivateState::hostIdentifier(), false);
}

// Every record file but this process's, with what it holds; the folder is returned through `state`.
QList<RecordFile> otherRecordFiles(std::optional<PrivateState::StateFolder>* state = nullptr) {
    QList<RecordFile> files;
    Result<PrivateState::StateFolder> folder = workItemFolder(false);
    if (!folder)
        return files;
    const Result<std::vector<QByteArray>> names = DirectoryEntries::names(folder->path);
    if (names) {
        const QByteArray ownName = ownFileName();
        for (const QByteArray& name : *names) {
            if (!name.endsWith(kRecordFileSuffix) || name.startsWith('.') || name == ownName)
                continue;
            if (const Result<QByteArray> contents = FileSystemCalls::readSmallFileAt(
                    folder->fd.get(), name, kMaximumRecordFileSize, PathCodec::decode(name)))
                files.append(RecordFile{name, recordedPayloads(*contents)});
        }
    }
    if (state)
        state->emplace(std::move(*folder));
    return files;
}

void appendTo(int folder, const QByteArray& name, const QByteArray& lines) {
    const UniqueFd fd(::openat(folder, name.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (fd.isValid())
        (void)lineWriteCall()(fd.get(), lines.constData(), size_t(lines.size()));
}

// Releases, in every other record file, the item records whose key `matches` accepts.
void releaseInOthers(const std::function<bool(const QByteArray& itemKey)>& matches) {
    std::optional<PrivateState::StateFolder> folder;
    const QList<RecordFile> files = otherRecordFiles(&folder);
    for (const RecordFile& file : files) {
        QByteArray lines;
        for (const QByteArray& payload : file.payloads) {
            const std::optional<Record> record = decodedRecord(payload);
            if (record && record->kind == Record::Kind::item && matches(record->itemKey)) {
                lines += kReleasedMark + payload + '\n';
                removeWalkedFile(folder->fd.get(), record->walkedFile);
            }
        }
        if (!lines.isEmpty())
            appendTo(folder->fd.get(), file.name, lines);
    }
}

// Releases an item record of this process (all its items) in memory and on disk; false when this process
// holds none under that key.
bool releaseOwn(const struct stat& status) {
    OwnRecords& records = own();
    const std::lock_guard guard(records.lock);
    const auto found = records.items.find(localKey(status));
    if (found == records.items.end())
        return false;
    if (!found->payload.isEmpty())
        appendOwnLine(records, kReleasedMark + found->payload + '\n');
    removeWalkedFile(records.folder.get(), found->walkedFile);
    records.items.erase(found);
    removeOwnFileIfIdle(records);
    return true;
}

// What every record file and this process's memory hold, for matching items against.
struct AllRecords {
    QSet<QByteArray> itemKeys; // namedKey(): an item key under the name it is vouched for
    // localKey() and name of this process's items whose stamp is weak (namedKey()), and whether each is
    // known in memory only.
    QHash<QByteArray, bool> ownWeak;
    QList<Record> intents; // of processes gone, or this one
    // The records that list walked entries (moved sources, replaced items set aside), by namedKey(): what
    // recovery may take of each.
    QHash<QByteArray, Record> movedSources;
};

AllRecords readAll() {
    AllRecords all;
    {
        OwnRecords& records = own();
        const std::lock_guard guard(records.lock);
        for (auto it = records.items.cbegin(); it != records.items.cend(); ++it) {
            all.itemKeys.insert(namedKey(it->itemKey, it->name));
            if (const std::optional<Record> record = decodedRecord(it->payload);
                record && !record->origin.isEmpty())
                all.movedSources.insert(namedKey(it->itemKey, it->name), *record);
            if (it->weak)
                all.ownWeak.insert(namedKey(it.key(), it->name), it->unexamined);
        }
    }
    for (const RecordFile& file : otherRecordFiles()) {
        std::optional<bool> gone;
        for (const QByteArray& payload : file.payloads) {
            const std::optional<Record> record = decodedRecord(payload);
            if (!record)
                continue;
            // A line of an earlier version names no work name: it vouches for nothing.
            if (record->kind == Record::Kind::unnamedItem || record->kind == Record::Kind::finalAccess)
                continue;
            if (record->kind == Record::Kind::item) {
                // Without a stamp the key names only an inode, which a later item of anyone's may carry
                // once this one is gone: another process's such record vouches for nothing.
                if (!record->itemKey.endsWith(" -"))
                    all.itemKeys.insert(namedKey(record->itemKey, record->name));
                if (!record->origin.isEmpty())
                    all.movedSources.insert(namedKey(record->itemKey, record->name), *record);
                continue;
            }
            // An intent written in a shared folder vouches for nothing: anyone there could have put an
            // item of the user's under its name.
            if (record->shared)
                continue;
            // The intent of a live process is its own business: its item is recorded in a moment.
            if (!gone)
                gone = isRecordFileWriterGone(file.name);
            if (*gone)
                all.intents.append(*record);
        }
    }
    return all;
}

// The time an intent records: the coarse clock the kernel stamps new items with, so that an item made
// after the intent is never born before it.
qint64 nowNs() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return qint64(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// How coarse a birth time with these nanoseconds may be: the file system keeps it to its own precision
// (whole seconds, two on FAT, hundredths on exFAT), so the item may have been born up to that much later
// than it says. Taken from the largest power of ten the nanoseconds are a multiple of.
qint64 birthPrecisionNs(qint64 nanoseconds) {
    if (nanoseconds == 0)
        return 2'000'000'000LL;
    qint64 precision = 1;
    while (precision < 1'000'000'000LL && nanoseconds % (precision * 10) == 0)
        precision *= 10;
    return precision;
}

// Whether the item `name` of the open `folder`, with this status, holds nothing: an empty file or an empty
// folder (examined on the folder opened, while it is that item). Anything else (a link included) holds
// something.
bool isEmptyItem(int folder, const QByteArray& name, const struct stat& status) {
    if (S_ISREG(status.st_mode))
        return status.st_size == 0;
    if (!S_ISDIR(status.st_mode))
        return false;
    const UniqueFd opened(
        ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat now {};
    if (!opened.isValid() || ::fstat(opened.get(), &now) != 0 || now.st_dev != status.st_dev ||
        now.st_ino != status.st_ino)
        return false;
    const Result<std::vector<QByteArray>> names = DirectoryEntries::namesAt(opened.get());
    return names && names->empty();
}

// How the records vouch for an item: not at all, by its recorded identity, or by an intent alone.
enum class Vouched { no, byRecord, byIntent };

// What an intent of a gone process (or this one) says of the item `name` of the open `folder`, examined
// as `details`: whether it names it (the intent's folder and name, born at or after the intent, earlier only
// by the birth time's own precision, and this user's) and whether it then holds anything.
enum class IntentMatch { none, empty, holdsSomething };
IntentMatch intentMatch(const AllRecords& all, int folder, const QByteArray& name, const struct stat& status,
                        const Identity& identity, const struct statx& details, VolumeKeys& volumes) {
    if (all.intents.isEmpty() || !identity.stamp.startsWith('b') || details.stx_uid != ::geteuid())
        return IntentMatch::none;
    const qint64 birthNs = *birthNsOf(details);
    const qint64 precisionNs = birthPrecisionNs(details.stx_btime.tv_nsec);
    std::optional<QByteArray> folderKey;
    for (const Record& intent : all.intents) {
        if (intent.name != name || birthNs < intent.timeNs - precisionNs)
            continue;
        if (!folderKey)
            folderKey = folderKeyOf(folder, volumes);
        if (!folderKey || *folderKey != intent.folderKey)
            continue;
        return isEmptyItem(folder, name, status) ? IntentMatch::empty : IntentMatch::holdsSomething;
    }
    return IntentMatch::none;
}

// Whether the records vouch for the item `name` of the open `folder` with this status. An intent alone
// vouches only for an item that holds nothing: its item's identity is recorded the moment it exists, so
// an item under its name with no identity recorded was made by a process killed in that moment, or is
// anyone's item renamed there since, however long after the intent, and may hold the user's data. With
// `recordingIntentItems`, an item vouched for only by an intent is recorded as this process's on the way,
// so that the check inside a removal folder finds its identity.
Vouched vouches(const AllRecords& all, int folder, const QByteArray& name, const struct stat& status,
                VolumeKeys& volumes, bool recordingIntentItems) {
    struct statx details {};
    const std::optional<Identity> identity = identityOf(folder, name, status, volumes, &details);
    if (!identity)
        return Vouched::no;
    if (all.itemKeys.contains(namedKey(identity->key(), name)))
        return Vouched::byRecord;
    // Where the stamp cannot tell items apart, or this process could not examine what it made, an item of
    // this process counts while its inode does, under its name.
    if (const auto weak = all.ownWeak.constFind(namedKey(localKey(status), name));
        weak != all.ownWeak.constEnd() && (identity->isWeak() || weak.value()))
        return Vouched::byRecord;
    if (intentMatch(all, folder, name, status, *identity, details, volumes) != IntentMatch::empty)
        return Vouched::no;
    if (recordingIntentItems) {
        const std::optional<QByteArray> folderKey = folderKeyOf(folder, volumes);
        if (!folderKey)
            return Vouched::no;
        OwnRecords& records = own();
        const std::lock_guard guard(records.lock);
        recordOwn(records, status, *identity, *folderKey, name, folderPathOf(folder), false, {});
    }
    return Vouched::byIntent;
}

// Whether `name` is the work name of an item the program makes and fills (a partial copy, an archive work
// folder), whose entries a recovery judges by their birth (madeSince()).
bool isMadeWorkName(const QByteArray& name) {
    const QString decoded = PathCodec::decode(name);
    return std::ranges::any_of(WorkNames::workItemPrefixes(),
                               [&decoded](const QString& prefix) { return decoded.startsWith(prefix); });
}

// Releases the record of an item a removal accepted and removed: this process's, or every other's.
void releaseRemoved(int folder, const struct stat& status) {
    if (releaseOwn(status))
        return;
    VolumeKeys volumes;
    const QByteArray volume = volumes.of(folder, {}, status.st_dev);
    const QByteArray prefix = volume + ' ' + QByteArray::number(quint64(status.st_ino)) + ' ' +
                              QByteArray::number(quint32(status.st_mode & S_IFMT)) + ' ';
    releaseInOthers([&prefix](const QByteArray& itemKey) { return itemKey.startsWith(prefix); });
}

// A moved source a removal met under its work name: its own name, the entries its copy walked (none when
// their list is lost: then nothing of it goes), and its status as judged.
struct MovedSource {
    QByteArray workName;
    QByteArray origin;
    std::optional<CopiedEntries> walked;
    struct stat status {};
};

struct Accepted {
    std::optional<struct stat> status;
    std::optional<MovedSource> moved; // the item judged last, when the records say it is a moved source
    // Set by a recovery, which no longer knows what the killed operation made: inside a made item only
    // the entries that show they were made since it go (see madeSince()).
    bool judgedByBirth = false;
    // The item judged last was vouched for by an intent alone while it held nothing (its device, inode and
    // kind): whatever is found inside it is kept, as nothing of it can be the operation's.
    std::optional<QByteArray> byIntentOnly;
    std::optional<qint64> bornNs; // the item judged last: its birth time, when the file system gives one
    QList<QByteArray> kept;       // the entries judgedByBirth left, topmost (relative to the item)
};

// Whether the entry `name` of the open `folder` (the folder itself when `name` is empty), showing
// `status`, shows it was made by the operation that made an item born at `itemBornNs`: it is this user's,
// and the file system gives its birth time, which lies at or after the item's. A rename keeps the birth
// time, so an item moved in from elsewhere shows an older one. Without a birth time nothing shows it.
bool madeSince(std::optional<qint64> itemBornNs, int folder, const QByteArray& name,
               const struct stat& status) {
    if (!itemBornNs || status.st_uid != ::geteuid())
        return false;
    struct statx details {};
    const int flags = AT_SYMLINK_NOFOLLOW | (name.isEmpty() ? AT_EMPTY_PATH : 0);
    if (identityStatCall()(folder, name.isEmpty() ? "" : name.constData(), flags, &details) != 0 ||
        details.stx_ino != status.st_ino ||
        makedev(details.stx_dev_major, details.stx_dev_minor) != status.st_dev)
        return false;
    const std::optional<qint64> bornNs = birthNsOf(details);
    return bornNs && *bornNs >= *itemBornNs;
}

FileSystemCalls::WorkItemCheck recordedItemCheck(Accepted& accepted) {
    FileSystemCalls::WorkItemCheck check;
    auto all = std::make_shared<std::optional<AllRecords>>();
    check.vouchesFor = [&accepted, all](int folder, const QByteArray& name, const struct stat& status) {
        // Read again for the second look, inside the removal folder: the first may have recorded the item.
        all->reset();
        all->emplace(readAll());
        accepted.moved.reset();
        accepted.bornNs.reset();
        VolumeKeys volumes;
        const Vouched vouched = vouches(**all, folder, name, status, volumes, true);
        if (vouched == Vouched::no)
            return false;
        // The second look finds the identity the first one recorded for it: still the item an intent
        // alone vouched for.
        if (vouched == Vouched::byIntent)
            accepted.byIntentOnly = localKey(status);
        else if (accepted.byIntentOnly != localKey(status))
            accepted.byIntentOnly.reset();
        // A moved source goes only as its copy walked it: a top item not held unchanged (a file written
        // to since) is not taken at all, and inside it only the entries walked go (mayRemoveEntry). Any
        // other item's birth time is what a recovery judges the entries inside it by.
        struct statx details {};
        if (const std::optional<Identity> identity = identityOf(folder, name, status, volumes, &details)) {
            accepted.bornNs = birthNsOf(details);
            const auto found = (*all)->movedSources.constFind(namedKey(identity->key(), name));
            if (found != (*all)->movedSources.constEnd()) {
                MovedSource moved{
                    name, found->origin,
                    found->walkedFile.isEmpty() ? std::nullopt : readWalkedFile(found->walkedFile), status};
                const bool held = moved.walked && moved.walked->holds({}, status);
                accepted.moved = std::move(moved);
                if (!held)
                    return false;
            }
        }
        accepted.status = status;
        return true;
    };
    check.mayRemoveEntry = [&accepted](int folder, const QByteArray& name, const QByteArray& relative,
                                       const struct stat& status) {
        if (accepted.moved)
            return accepted.moved->walked && accepted.moved->walked->holds(relative, status);
        if (!accepted.byIntentOnly &&
            (!accepted.judgedByBirth || madeSince(accepted.bornNs, folder, name, status)))
            return true;
        if (!accepted.kept.contains(relative))
            accepted.kept.append(relative);
        return false;
    };
    auto making = std::make_shared<std::optional<Making>>();
    check.makingRemovalFolder = [making](int folder, const QByteArray& name) {
        making->emplace(folder, name);
    };
    check.madeRemovalFolder = [making](const struct stat& status) {
        if (*making) {
            (*making)->made(status);
            making->reset();
        }
        OwnRecords& records = own();
        const std::lock_guard guard(records.lock);
        records.removalFolders.insert(localKey(status));
    };
    check.removedRemovalFolder = [](const struct stat& status) { (void)releaseOwn(status); };
    return check;
}

std::optional<struct stat> lstatOf(const QString& path) {
    struct stat status {};
    if (::lstat(PathCodec::encode(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

// Runs a removal of the item `name` of the open `folder` (at `folderPath`) through `check`; the removal
// folder it made counts as under way until it returns.
Result<void> removeThrough(const UniqueFd& folder, const QString& folderPath, const QByteArray& name,
                           FileSystemCalls::WorkItemCheck& check) {
    std::optional<QByteArray> madeFolder;
    const auto record = check.madeRemovalFolder;
    check.madeRemovalFolder = [&madeFolder, record](const struct stat& status) {
        record(status);
        madeFolder = localKey(status);
    };
    Result<void> removed = FileSystemCalls::removeVerifiedWorkItemAt(folder, folderPath, name, check);
    if (madeFolder) {
        OwnRecords& records = own();
        const std::lock_guard guard(records.lock);
        records.removalFolders.remove(*madeFolder);
    }
    return removed;
}

// What is left of a moved source under its work name in `folder` (the entries its copy did not walk
// unchanged, or the whole item when none may go) goes back under the source's own name where that is
// free, as the running move would have left it; otherwise it stays under the work name, and `stranded`,
// when given, maps that work name to the source's own name, for the caller to put it in view and say where.
void restoreMovedSource(int folder, const MovedSource& moved, QHash<QByteArray, QByteArray>* stranded) {
    struct stat now {};
    if (::fstatat(folder, moved.workName.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != moved.status.st_dev || now.st_ino != moved.status.st_ino)
        return;
    if (FileSystemCalls::renameNoReplaceAt(folder, moved.workName.constData(), folder,
                                           moved.origin.constData()) == 0)
        return;
    qCWarning(AppDiagnostics::fileOperations())
        << "remnant of a moved source left under its work name: its own name is taken"
        << AppDiagnostics::privateValue(PathCodec::decode(moved.origin));
    if (stranded)
        stranded->insert(moved.workName, moved.origin);
}

} // namespace

bool isAdopted(const struct stat& status) {
    OwnRecords& records = own();
    const std::lock_guard guard(records.lock);
    const auto found = records.items.constFind(localKey(status));
    return found != records.items.constEnd() && found->adopted;
}

// ---- Making

struct Making::State {
    UniqueFd folder;
    QByteArray name;
    QByteArray intent; // the payload written, empty when none could be
};

std::optional<ItemIdentity> itemIdentityOf(int folder, const QByteArray& name, const struct stat& status) {
    VolumeKeys volumes;
    const std::optional<Identity> identity = identityOf(folder, name, status, volumes);
    if (!identity)
        return std::nullopt;
    return ItemIdentity{identity->key(), status};
}

std::optional<ItemIdentity> itemIdentityAt(const QString& path) {
    const UniqueFd folder = openFolder(PathCodec::parent(path));
    const QByteArray name = PathCodec::encode(PathCodec::fileName(path));
    struct stat status {};
    if (!folder.isValid() || ::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return itemIdentityOf(folder.get(), name, status);
}

Making::Making(const QString& path)
    : m_state(std::make_unique<State>()) {
    begin(openFolder(PathCodec::parent(path)), PathCodec::encode(PathCodec::fileName(path)));
}

Making::Making(int folder, const QByteArray& name)
    : m_state(std::make_unique<State>()) {
    // The folder is held by a descriptor of its own: the caller's may close before the item is made.
    begin(UniqueFd(folder >= 0 ? ::fcntl(folder, F_DUPFD_CLOEXEC, 0) : -1), name);
}

void Making::begin(UniqueFd folder, const QByteArray& name) {
    m_state->folder = std::move(folder);
    m_state->name = name;
    VolumeKeys volumes;
    const std::optional<QByteArray> folderKey =
        m_state->folder.isValid() ? folderKeyOf(m_state->folder.get(), volumes) : std::nullopt;
    const bool shared = folderKey && isSharedNow(m_state->folder.get());
    OwnRecords& records = own();
    const std::lock_guard guard(records.lock);
    ++records.pendingIntents;
    if (!folderKey)
        return;
    m_state->intent = intentPayload(*folderKey, nowNs(), name, shared);
    appendOwnLine(records, kRecordedMark + m_state->intent + '\n');
}

Making::~Making() {
    OwnRecords& records = own();
    const std::lock_guard guard(records.lock);
    --records.pendingIntents;
    if (!m_state->intent.isEmpty())
        appendOwnLine(records, kReleasedMark + m_state->intent + '\n');
    removeOwnFileIfIdle(records);
}

void Making::made(const struct stat& status) {
    if (!m_state->folder.isValid() ||
        !recordOwnAt(m_state->folder.get(), m_state->name, status, false, m_state->name))
        recordInMemoryOnly(status, m_state->name, false);
}

// ---- Placing

Placing::Placing(const QString& partial, const struct stat& made, const QString& target, mode_t mode) {
    if (S_ISLNK(made.st_mode))
        return;
    const UniqueFd folder = openFolder(PathCodec::parent(partial));
    if (!folder.isValid())
        return;
    VolumeKeys volumes;
    const std::optional<Identity> identity =
        identityOf(folder.get(), PathCodec::encode(PathCodec::fileName(partial)), made, volumes);
    const std::optional<QByteArray> folderKey = folderKeyOf(folder.get(), volumes);
    const QByteArray folderPath = folderPathOf(folder.get());
    if (!identity || !folderKey || folderPath.isEmpty())
        return;
    m_payload =
        finalAccessPayload(identity->key(), *folderKey, PathCodec::encode(PathCodec::fileName(target)),
                           folderPath, mode, isSharedNow(folder.get()));
    OwnRecords& records = own();
    const std::lock_guard guard(records.lock);
    ++records.pendingPlacings;
    appendOwnLine(records, kRecordedMark + m_payload + '\n');
}

Placing::~Placing() {
    if (m_payload.isEmpty())
        return;
    OwnRecords& records = own();
    const std::lock_guard guard(records.lock);
    --records.pendingPlacings;
    appendOwnLine(records, kReleasedMark + m_payload + '\n');
    removeOwnFileIfIdle(records);
}

// ---- recording

void recordMade(const QString& path, const struct stat& status, const QString& workPath) {
    recordAt(path, status, false, workPath);
}

void recordAdopted(const QString& path, const struct stat& status, const QString& workPath,
                   const CopiedEntries* walked) {
    recordAt(path, status, true, workPath, walked);
}

void recordMovedSource(const QString& path, const struct stat& status, const QString& workPath,
                       const CopiedEntries& walked) {
    recordAt(path, status, false, workPath, &walked);
}

std::optional<CopiedEntries> walkedEntries(int folder, const QByteArray& name, const struct stat& status) {
    VolumeKeys volumes;
    const std::optional<Identity> identity = identityOf(folder, name, status, volumes);
    if (!identity)
        return std::nullopt;
    const AllRecords all = readAll();
    const auto found = all.movedSources.constFind(namedKey(identity->key(), name));
    if (found == all.movedSources.constEnd() || found->walkedFile.isEmpty())
        return std::nullopt;
    return readWalkedFile(found->walkedFile);
}

bool wasShared(int folder) {
    VolumeKeys volumes;
    const std::optional<QByteArray> folderKey = folderKeyOf(folder, volumes);
    if (!folderKey)
        return false;
    const auto sharedHere = [&folderKey](const QByteArray& payload) {
        const std::optional<Record> record = decodedRecord(payload);
        return record && record->shared && record->folderKey == *folderKey;
    };
    {
        OwnRecords& records = own();
        const std::lock_guard guard(records.lock);
        for (const OwnItem& item : std::as_const(records.items)) {
            if (sharedHere(item.payload))
                return true;
        }
    }
    for (const RecordFile& file : otherRecordFiles()) {
        if (std::ranges::any_of(file.payloads, sharedHere))
            return true;
    }
    return false;
}

void recordMadeBelow(const UniqueFd& folder, const QByteArray& name, const struct stat& status,
                     const QByteArray& workName) {
    const QByteArray recordedName = workName.isEmpty() ? name : workName;
    if (!folder.isValid() || !recordOwnAt(folder.get(), name, status, false, recordedName))
        recordInMemoryOnly(status, recordedName, false);
}

void recordAdoptedBelow(const UniqueFd& folder, const QByteArray& name, const struct stat& status) {
    if (!folder.isValid() || !recordOwnAt(folder.get(), name, status, true, name))
        recordInMemoryOnly(status, name, true);
}

Result<void> recordMadeAt(const QString& path) {
    const std::optional<struct stat> status = lstatOf(path);
    if (!status)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, path));
    recordMade(path, *status);
    return {};
}

void release(const struct stat& status) {
    OwnRecords& records = own();
    const std::lock_guard guard(records.lock);
    const auto found = records.items.find(localKey(status));
    if (found == records.items.end())
        return;
    // The record file holds a set: the line is released only once no item of this process carries it.
    if (--found->count > 0)
        return;
    if (!found->payload.isEmpty())
        appendOwnLine(records, kReleasedMark + found->payload + '\n');
    removeWalkedFile(records.folder.get(), found->walkedFile);
    records.items.erase(found);
    removeOwnFileIfIdle(records);
}

void releaseAt(const QString& path) {
    if (const std::optional<struct stat> status = lstatOf(path))
        release(*status);
}

void releaseEverywhere(int folder, const struct stat& status) {
    (void)releaseOwn(status);
    releaseRemoved(folder, status);
}

// ---- Snapshot

struct Snapshot::State {
    AllRecords all;
    VolumeKeys volumes;
    QString openedPath;
    UniqueFd opened;
};

Snapshot::Snapshot()
    : m_state(std::make_unique<State>()) {
    m_state->all = readAll();
}

Snapshot::~Snapshot() = default;

bool Snapshot::vouchesFor(int folder, const QByteArray& name, const struct stat& status) {
    return vouches(m_state->all, folder, name, status, m_state->volumes, false) != Vouched::no;
}

bool Snapshot::isHeldUnderIntent(int folder, const QByteArray& name, const struct stat& status) {
    struct statx details {};
    const std::optional<Identity> identity = identityOf(folder, name, status, m_state->volumes, &details);
    return identity && intentMatch(m_state->all, folder, name, status, *identity, details,
                                   m_state->volumes) == IntentMatch::holdsSomething;
}

bool Snapshot::vouchesFor(const QString& path, const struct stat& status) {
    const QString parent = PathCodec::parent(path);
    if (!m_state->opened.isValid() || m_state->openedPath != parent) {
        m_state->opened = openFolder(parent);
        m_state->openedPath = parent;
    }
    return m_state->opened.isValid() &&
           vouchesFor(m_state->opened.get(), PathCodec::encode(PathCodec::fileName(path)), status);
}

// ---- removal

namespace {

// The open folder holding `path`, its path and the item's native name; the error of the removal when the
// folder cannot be opened.
struct Placed {
    UniqueFd folder;
    QString folderPath;
    QByteArray name;
};
Result<Placed> placedAt(const QString& path) {
    const QString standardized = PathCodec::standardize(path);
    Placed placed{openFolder(PathCodec::parent(standardized)), PathCodec::parent(standardized),
                  PathCodec::encode(PathCodec::fileName(standardized))};
    if (!placed.folder.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Writing, standardized));
    return placed;
}

} // namespace

namespace {

// Removes the recorded item `name` of the open `folder` (see removeBelow()); with `judgedByBirth`, as a
// recovery does, the entries inside a made item go only as far as they show they were made since it
// (madeSince()), and those left are listed in `kept`.
Result<void> removeRecorded(const UniqueFd& folder, const QString& folderPath, const QByteArray& name,
                            bool judgedByBirth, QList<QByteArray>* kept,
                            QHash<QByteArray, QByteArray>* stranded = nullptr) {
    Accepted accepted;
    accepted.judgedByBirth = judgedByBirth;
    FileSystemCalls::WorkItemCheck check = recordedItemCheck(accepted);
    struct stat status {};
    if (::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        check.opensUpFolders = !isAdopted(status);
    const Result<void> removed = removeThrough(folder, folderPath, name, check);
    // A moved source that could not be removed as far as its walked entries go (a read-only folder inside)
    // stays recorded under its work name for a later pass; otherwise what is left of it goes back.
    if (accepted.moved && !removed && !FileSystemCalls::isNotOurItem(removed.error()))
        return removed;
    if (accepted.moved) {
        restoreMovedSource(folder.get(), *accepted.moved, stranded);
        releaseRemoved(folder.get(), accepted.moved->status);
        return removed || FileSystemCalls::isNotOurItem(removed.error()) ? Result<void>() : removed;
    }
    if (removed && accepted.status)
        releaseRemoved(folder.get(), *accepted.status);
    if (removed && kept)
        *kept = accepted.kept;
    return removed;
}

} // namespace

Result<void> remove(const QString& path) {
    const Result<Placed> placed = placedAt(path);
    if (!placed)
        return fail(placed.error());
    return removeRecorded(placed->folder, placed->folderPath, placed->name, false, nullptr);
}

Result<void> removeBelow(const UniqueFd& folder, const QString& folderPath, const QByteArray& name,
                         QList<QByteArray>* kept, QHash<QByteArray, QByteArray>* stranded) {
    return removeRecorded(folder, folderPath, name, true, kept, stranded);
}

Result<void> removeIf(const QString& path, const std::function<bool(const struct stat& status)>& vouchesFor,
                      bool opensUpFolders, const QList<QByteArray>& kept) {
    return removeIf(
        path, [&vouchesFor](int, const QByteArray&, const struct stat& status) { return vouchesFor(status); },
        opensUpFolders, kept, {});
}

namespace {

// Whether the item with `status` stands as the entry `name` of the open `folder`.
bool standsAgain(int folder, const QByteArray& name, const struct stat& status) {
    struct stat now {};
    return ::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           now.st_dev == status.st_dev && now.st_ino == status.st_ino &&
           (now.st_mode & S_IFMT) == (status.st_mode & S_IFMT);
}

Result<void> removeIfThrough(
    const UniqueFd& folder, const QString& folderPath, const QByteArray& name,
    const std::function<bool(int folder, const QByteArray& name, const struct stat& status)>& vouchesFor,
    bool opensUpFolders, const QList<QByteArray>& kept,
    const std::function<bool(const QByteArray& relative, const struct stat& status)>& mayRemoveEntry) {
    Accepted accepted;
    FileSystemCalls::WorkItemCheck check = recordedItemCheck(accepted);
    check.vouchesFor = [&vouchesFor, &accepted](int folder, const QByteArray& name,
                                                const struct stat& status) {
        if (!vouchesFor(folder, name, status))
            return false;
        accepted.status = status;
        return true;
    };
    check.opensUpFolders = opensUpFolders;
    check.kept = kept;
    if (mayRemoveEntry)
        check.mayRemoveEntry = [&mayRemoveEntry](int, const QByteArray&, const QByteArray& relative,
                                                 const struct stat& status) {
            return mayRemoveEntry(relative, status);
        };
    else
        check.mayRemoveEntry = nullptr;
    const Result<void> removed = removeThrough(folder, folderPath, name, check);
    // An item that stands under its name again, holding the entries kept, keeps its record and the list
    // of walked entries it names until its removal is finished: a kill before that leaves recovery what
    // this removal knew. Only once it is gone (or another item stands under the name) is its record
    // released.
    if (removed && accepted.status && !standsAgain(folder.get(), name, *accepted.status))
        releaseRemoved(folder.get(), *accepted.status);
    return removed;
}

} // namespace

Result<void>
removeIf(const QString& path,
         const std::function<bool(int folder, const QByteArray& name, const struct stat& status)>& vouchesFor,
         bool opensUpFolders, const QList<QByteArray>& kept,
         const std::function<bool(const QByteArray& relative, const struct stat& status)>& mayRemoveEntry) {
    const Result<Placed> placed = placedAt(path);
    if (!placed)
        return fail(placed.error());
    return removeIfThrough(placed->folder, placed->folderPath, placed->name, vouchesFor, opensUpFolders, kept,
                           mayRemoveEntry);
}

Result<void> removeIfBelow(const UniqueFd& folder, const QString& folderPath, const QByteArray& name,
                           const std::function<bool(const struct stat& status)>& vouchesFor,
                           bool opensUpFolders) {
    return removeIfThrough(
        folder, folderPath, name,
        [&vouchesFor](int, const QByteArray&, const struct stat& status) { return vouchesFor(status); },
        opensUpFolders, {}, {});
}

Result<void> removeIfBelow(
    const UniqueFd& folder, const QString& folderPath, const QByteArray& name,
    const std::function<bool(int folder, const QByteArray& name, const struct stat& status)>& vouchesFor,
    bool opensUpFolders, const QList<QByteArray>& kept,
    const std::function<bool(const QByteArray& relative, const struct stat& status)>& mayRemoveEntry) {
    return removeIfThrough(folder, folderPath, name, vouchesFor, opensUpFolders, kept, mayRemoveEntry);
}

bool isIdleRemovalFolderOfThisProcess(const QString& path) {
    const std::optional<struct stat> status = lstatOf(path);
    return status && isIdleRemovalFolderOfThisProcess(*status);
}

bool isIdleRemovalFolderOfThisProcess(const struct stat& status) {
    if (!S_ISDIR(status.st_mode))
        return false;
    const QByteArray key = localKey(status);
    OwnRecords& records = own();
    const std::lock_guard guard(records.lock);
    return records.items.contains(key) && !records.removalFolders.contains(key);
}

Result<void> settleRemovalFolder(const UniqueFd& folder, const QString& folderPath, const QByteArray& name,
                                 QHash<QByteArray, QList<QByteArray>>* kept,
                                 QHash<QByteArray, QByteArray>* stranded) {
    Accepted last;
    FileSystemCalls::WorkItemCheck check = recordedItemCheck(last);
    // Every item it accepts, not only the last, and every moved source it meets.
    std::vector<struct stat> accepted;
    std::vector<MovedSource> moved;
    QByteArray judged; // the name of the item judged last
    QHash<QByteArray, QList<QByteArray>> keptByItem;
    check.vouchesFor = [&accepted, &moved, &last, &judged, recorded = check.vouchesFor](
                           int folder, const QByteArray& name, const struct stat& status) {
        // A partial copy or work folder loses only what shows it was made since it; any other item (a
        // replacement's old item, an undo's copy under its own name) is judged as before.
        last.judgedByBirth = isMadeWorkName(name);
        last.kept.clear();
        judged = name;
        const bool ours = recorded(folder, name, status);
        if (last.moved)
            moved.push_back(*last.moved);
        if (ours)
            accepted.push_back(status);
        return ours;
    };
    check.mayRemoveEntry = [&last, &judged, &keptByItem, mayRemove = check.mayRemoveEntry](
                               int folder, const QByteArray& name, const QByteArray& relative,
                               const struct stat& status) {
        if (mayRemove(folder, name, relative, status))
            return true;
        if (!last.kept.isEmpty())
            keptByItem.insert(judged, last.kept);
        return false;
    };
    // The folder is judged as opened: its identity is examined under its name only while that name
    // still holds the very folder opened.
    Snapshot records;
    const Result<void> settled = FileSystemCalls::settleRemovalFolder(
        folder, folderPath, name, check,
        [&records](int parent, const QByteArray& name, const struct stat& status) {
            return records.vouchesFor(parent, name, status);
        });
    // The items the folder held were ours and are gone; what is left of one that lists its walked entries
    // went back beside the folder under its work name, and from there goes back under its own name where
    // that is free. A replacement's old item (under its backup name, its own name held by the new item)
    // keeps its record and the list the record names: the replacement's journal, recovered next in this
    // pass, finishes its removal with the list, taking what is left of it and putting only what was never
    // walked beside it. A moved source's remnant whose own name is taken is listed in `stranded`.
    if (settled) {
        QSet<QByteArray> standing;
        for (const MovedSource& source : moved) {
            const bool oldItem = PathCodec::decode(source.workName).contains(WorkNames::backupMarker());
            restoreMovedSource(folder.get(), source, oldItem ? nullptr : stranded);
            if (oldItem && standsAgain(folder.get(), source.workName, source.status))
                standing.insert(localKey(source.status));
            else
                releaseRemoved(folder.get(), source.status);
        }
        for (const struct stat& status : accepted) {
            if (!standing.contains(localKey(status)))
                releaseRemoved(folder.get(), status);
        }
    }
    if (settled && kept)
        *kept = keptByItem;
    return settled;
}

// ---- settling a folder's records

namespace {

// Whether the item a record names stands in the open `folder` under its work name, with its identity.
bool standsUnderItsName(int folder, const Record& record, VolumeKeys& volumes) {
    struct stat status {};
    if (::fstatat(folder, record.name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    const std::optional<Identity> identity = identityOf(folder, record.name, status, volumes);
    return identity && identity->key() == record.itemKey;
}

// The names of the removal folders (FileSystemCalls::removalFolderPrefix()) in the open `folder`; none
// when it cannot be read.
std::vector<QByteArray> removalFoldersIn(int folder) {
    std::vector<QByteArray> found;
    const QByteArray prefix = PathCodec::encode(FileSystemCalls::removalFolderPrefix());
    for (const QByteArray& name : DirectoryEntries::namesAt(folder).value_or(std::vector<QByteArray>())) {
        if (name.startsWith(prefix))
            found.push_back(name);
    }
    return found;
}

// Whether the item a record names stands under its work name, with its identity, in one of the removal
// folders `removalFolders` of the open `folder`: a removal killed there had taken it, and only the
// recovery of the folder, which settles that removal folder by this record, finishes with it.
bool standsInARemovalFolder(int folder, const std::vector<QByteArray>& removalFolders, const Record& record,
                            VolumeKeys& volumes) {
    return std::ranges::any_of(removalFolders, [&](const QByteArray& name) {
        const UniqueFd removal(
            ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        return removal.isValid() && standsUnderItsName(removal.get(), record, volumes);
    });
}

// Releases `lines` (released marks) in the record file `name` of the state folder, or removes the file when
// nothing is left in it.
void releaseInFile(int state, const QByteArray& name, const QByteArray& lines, bool nothingLeft) {
    if (nothingLeft)
        (void)FileSystemCalls::unlinkEntry(state, name.constData(), 0);
    else if (!lines.isEmpty())
        appendTo(state, name, lines);
}

// The name of the record file of the process that wrote the walked entries' file `name` (named
// "<pid>-<launch>-<UUID>.walked" by writeWalkedFile()); empty when the name is not of that form.
QByteArray writerRecordFileOf(const QByteArray& name) {
    constexpr qsizetype kUuidLength = 36;
    if (!isWalkedFileName(name))
        return {};
    const QByteArray stem = name.chopped(kWalkedFileSuffix.size());
    if (stem.size() <= kUuidLength + 1 || stem.at(stem.size() - kUuidLength - 1) != '-' ||
        QUuid::fromString(QLatin1StringView(stem.right(kUuidLength))).isNull())
        return {};
    return stem.chopped(kUuidLength + 1) + kRecordFileSuffix;
}

// Removes from the state folder `state` each walked entries' file that no record names and whose writer
// is gone: a kill between writing a list and the record line that would name it leaves the list alone,
// and nothing will ever read it. `files` are the record files read, `named` the lists their records name.
// The list of a live process may be named in a moment, and a writer whose record file could not be read
// may name it there: both stay.
void removeOrphanedWalkedFiles(int state, const QList<RecordFile>& files, const QSet<QByteArray>& named) {
    const Result<std::vector<QByteArray>> names = DirectoryEntries::namesAt(state);
    if (!names)
        return;
    QSet<QByteArray> read;
    for (const RecordFile& file : files)
        read.insert(file.name);
    const QSet<QByteArray> present(names->cbegin(), names->cend());
    for (const QByteArray& name : *names) {
        const QByteArray writerFile = writerRecordFileOf(name);
        if (writerFile.isEmpty() || named.contains(name) ||
            (present.contains(writerFile) && !read.contains(writerFile)) ||
            !isRecordFileWriterGone(writerFile))
            continue;
        (void)FileSystemCalls::unlinkEntry(state, name.constData(), 0);
    }
}

// Releases, in the record files of processes that are gone, every record `releases` says is settled; a
// file with nothing left in it is removed. Then the walked entries' files of gone processes that no record
// names go (removeOrphanedWalkedFiles()).
void releaseGoneRecords(const std::function<bool(const Record&)>& releases) {
    std::optional<PrivateState::StateFolder> state;
    const QList<RecordFile> files = otherRecordFiles(&state);
    if (!state)
        return;
    QSet<QByteArray> named;
    for (const RecordFile& file : files) {
        for (const QByteArray& payload : file.payloads) {
            if (const std::optional<Record> record = decodedRecord(payload);
                record && !record->walkedFile.isEmpty())
                named.insert(record->walkedFile);
        }
    }
    for (const RecordFile& file : files) {
        if (!isRecordFileWriterGone(file.name))
            continue;
        QByteArray lines;
        qsizetype left = file.payloads.size();
        for (const QByteArray& payload : file.payloads) {
            const std::optional<Record> record = decodedRecord(payload);
            if (!record || !releases(*record))
                continue;
            lines += kReleasedMark + payload + '\n';
            removeWalkedFile(state->fd.get(), record->walkedFile);
            --left;
        }
        releaseInFile(state->fd.get(), file.name, lines, left == 0);
    }
    removeOrphanedWalkedFiles(state->fd.get(), files, named);
}

// Gives the copy that the final access `record` names the mode it was to have, when the process that placed
// it was killed before it could: only while the item under the record's name in the open `folder`, examined
// on the item opened, is the one recorded (its stamp told from a later item on the inode), this user's, and
// still closed to everyone but its owner, as the copy left it (a mode the user gave it since stays).
void applyFinalAccess(int folder, const Record& record, VolumeKeys& volumes) {
    struct stat named {};
    if (::fstatat(folder, record.name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        (!S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)))
        return;
    const UniqueFd item(
        ::openat(folder, record.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!item.isValid() || ::fstat(item.get(), &status) != 0 || status.st_dev != named.st_dev ||
        status.st_ino != named.st_ino || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0)
        return;
    const std::optional<Identity> identity = identityOf(item.get(), {}, status, volumes);
    if (!identity || identity->stamp == "-" || identity->key() != record.itemKey)
        return;
    if (::fchmod(item.get(), record.mode) != 0)
        qCWarning(AppDiagnostics::fileOperations())
            << "a placed copy stays open to its owner only: its final access could not be given"
            << AppDiagnostics::privateValue(PathCodec::decode(record.name));
}

} // namespace

bool settleFolder(const UniqueFd& opened, bool shared) {
    if (!opened.isValid())
        return false;
    VolumeKeys volumes;
    const std::optional<QByteArray> folderKey = folderKeyOf(opened.get(), volumes);
    if (!folderKey)
        return false;
    bool leftStanding = false;
    releaseGoneRecords([&](const Record& record) {
        if (record.folderKey != *folderKey)
            return false;
        bool standing = false;
        switch (record.kind) {
        case Record::Kind::intent:
            standing = ::faccessat(opened.get(), record.name.constData(), F_OK, AT_SYMLINK_NOFOLLOW) == 0;
            break;
        case Record::Kind::item:
            standing = standsUnderItsName(opened.get(), record, volumes);
            break;
        case Record::Kind::unnamedItem:
            break;
        case Record::Kind::finalAccess:
            // Whoever may write the folder, the copy is the user's own, and so is the mode it was to have.
            applyFinalAccess(opened.get(), record, volumes);
            return true;
        }
        // In a shared folder nothing is removed on a record's word: its item stays, shown.
        if (standing && !shared)
            return false;
        leftStanding = leftStanding || standing;
        return true;
    });
    return leftStanding;
}

void settleGoneProcesses() {
    VolumeKeys volumes;
    // The removal folders of each folder met, read once per folder.
    QHash<QByteArray, std::vector<QByteArray>> removalFolders;
    releaseGoneRecords([&volumes, &removalFolders](const Record& record) {
        // An intent names no path: the listing of its folder settles it.
        if (record.kind == Record::Kind::intent)
            return false;
        if (record.kind != Record::Kind::item && record.kind != Record::Kind::finalAccess)
            return true;
        // A network volume is left to its folder's listing: a server that stopped answering would hold
        // this pass, and with it the first listing.
        if (MountTable::isOnRemoteFileSystem(PathCodec::decode(record.folderPath)))
            return false;
        const UniqueFd folder(
            ::open(record.folderPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A folder that is gone (ENOENT, ENOTDIR; a volume not mounted now included, whose path then
        // leads nowhere) releases the record: should the item come back with its volume, it is shown as a
        // hidden item and never removed. A folder that cannot be opened for another reason cannot tell:
        // the record stays, and vouches for its item under its name alone.
        if (!folder.isValid())
            return errno == ENOENT || errno == ENOTDIR;
        const std::optional<QByteArray> folderKey = folderKeyOf(folder.get(), volumes);
        if (!folderKey || *folderKey != record.folderKey)
            return false;
        // A placed copy's folder may hold no work item for its listing to recover: the mode goes on here.
        if (record.kind == Record::Kind::finalAccess) {
            applyFinalAccess(folder.get(), record, volumes);
            return true;
        }
        if (standsUnderItsName(folder.get(), record, volumes))
            return false;
        // An item a killed removal had taken stays recorded until its folder's listing has settled that
        // removal folder (see the order of recovery in the header).
        auto found = removalFolders.find(record.folderPath);
        if (found == removalFolders.end())
            found = removalFolders.insert(record.folderPath, removalFoldersIn(folder.get()));
        return !standsInARemovalFolder(folder.get(), *found, record, volumes);
    });
}

void settleGoneProcessesOnce() {
    static std::once_flag once;
    std::call_once(once, settleGoneProcesses);
}

std::optional<QByteArray> stampAt(const QString& path, const struct stat& status) {
    const UniqueFd folder = openFolder(PathCodec::parent(path));
    if (!folder.isValid())
        return std::nullopt;
    return stampOf(folder.get(), PathCodec::encode(PathCodec::fileName(path)), status);
}

std::optional<QByteArray> stampAt(int folder, const QByteArray& name, const struct stat& status) {
    return stampOf(folder, name, status);
}

bool isStrongStamp(const QByteArray& stamp) {
    return isStampToken(stamp) && (stamp.startsWith('b') || stamp.startsWith('g'));
}

IdentityStatCall& identityStatCall() {
    static IdentityStatCall call = [](int folder, const char* name, int flags, struct statx* status) {
        return ::statx(folder, name, flags, STATX_BASIC_STATS | STATX_BTIME, status);
    };
    return call;
}

LineWriteCall& lineWriteCall() {
    static LineWriteCall call = [](int fd, const void* data, size_t size) { return ::write(fd, data, size); };
    return call;
}

} // namespace sorvandel::WorkItemRecords
