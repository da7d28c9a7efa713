#include "operations/WorkItemRecords.h"

#include <QHash>
#include <QSet>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <vector>

#include "operations/PrivateState.h"
#include "platform/DirectoryEntries.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "platform/UniqueFd.h"
#include "platform/VolumeKey.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel::WorkItemRecords {

using namespace Qt::StringLiterals;

namespace {

const QByteArray kRecordFileSuffix = ".items";
// Far above what one process records between two launches; a larger file is not read.
constexpr qint64 kMaximumRecordFileSize = 256LL * 1024 * 1024;

// The identity as recorded: the volume's key, the inode and the kind, blank-separated. The volume is keyed
// by its device number (VolumeKey::ofDevice), which every caller can give from the item's status alone, so
// that the key an item was recorded under and the key it is checked against always agree. A work item on
// a volume that came back under another device number is therefore not recognised: it is left alone and
// shown as a hidden item, never removed. (Journals' folders are keyed by the volume's own identity.)
QByteArray itemKey(const struct stat& status) {
    return VolumeKey::ofDevice(status.st_dev).toUtf8() + ' ' + QByteArray::number(quint64(status.st_ino)) +
           ' ' + QByteArray::number(quint32(status.st_mode & S_IFMT));
}

// This process's record file, opened on first use and again when the state folder's place changes
// (tests point XDG_STATE_HOME elsewhere).
struct OwnRecords {
    std::mutex lock;
    QHash<QByteArray, int> inMemory; // key -> how many items of this process carry it
    QSet<QByteArray> adopted;        // keys of the user's items among them (recordAdopted)
    QSet<QByteArray> removalFolders; // private folders of removals still under way
    UniqueFd file;
    QByteArray place; // the environment the file was opened under
    bool reported = false;
};

OwnRecords& own() {
    static auto* records = new OwnRecords; // used by worker threads until the process ends
    return *records;
}

// The private folder beside the journals' one ($XDG_STATE_HOME/sorvandel/work-items) where the records are
// kept; made when missing and `create`.
Result<PrivateState::PrivateFolder> workItemFolder(bool create) {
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

// Appends one line to this process's record file; the caller holds the lock.
void appendOwnLine(OwnRecords& records, const QByteArray& line) {
    // Opened once per place: a state folder that cannot be used is not tried again for every item.
    const QByteArray place = statePlace();
    if (records.place != place || records.place.isNull()) {
        records.file.reset();
        records.place = place;
        if (Result<PrivateState::PrivateFolder> folder = workItemFolder(true))
            records.file = UniqueFd(::openat(folder->fd.get(), ownFileName().constData(),
                                             O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    }
    if (records.file.isValid() &&
        ::write(records.file.get(), line.constData(), size_t(line.size())) == line.size())
        return;
    if (!records.reported) {
        records.reported = true;
        qCWarning(AppDiagnostics::fileOperations())
            << "work item record not written: such items stay after a kill";
    }
}

// What one record file holds: the keys recorded and not struck.
QSet<QByteArray> recordedKeys(const QByteArray& contents) {
    QSet<QByteArray> keys;
    for (const QByteArray& line : contents.split('\n')) {
        if (line.startsWith("+ "))
            keys.insert(line.mid(2));
        else if (line.startsWith("- "))
            keys.remove(line.mid(2));
    }
    return keys;
}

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

// The record files that hold `key` (every file with a record when `key` is empty), by name, with the
// keys they hold added to `all` when given; record files of gone processes that hold nothing any more
// are removed on the way.
QList<QByteArray> recordFilesHolding(const QByteArray& key, QSet<QByteArray>* all = nullptr) {
    QList<QByteArray> holding;
    Result<PrivateState::PrivateFolder> folder = workItemFolder(false);
    if (!folder)
        return holding;
    const Result<std::vector<QByteArray>> names = DirectoryEntries::names(folder->path);
    if (!names)
        return holding;
    for (const QByteArray& name : *names) {
        if (!name.endsWith(kRecordFileSuffix) || name.startsWith('.'))
            continue;
        const UniqueFd fd(
            ::openat(folder->fd.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        if (!fd.isValid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_size > kMaximumRecordFileSize)
            continue;
        QByteArray contents(qsizetype(status.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < contents.size()) {
            const ssize_t n = ::read(fd.get(), contents.data() + done, size_t(contents.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        contents.truncate(done);
        const QSet<QByteArray> keys = recordedKeys(contents);
        if (all)
            all->unite(keys);
        if (keys.contains(key))
            holding.append(name);
        else if (keys.isEmpty() && name != ownFileName() && isRecordFileWriterGone(name))
            (void)::unlinkat(folder->fd.get(), name.constData(), 0);
    }
    return holding;
}

// Strikes `key` in memory, in this process's file and in every other record file holding it.
void strike(const QByteArray& key) {
    const QByteArray line = "- " + key + '\n';
    {
        OwnRecords& records = own();
        const std::lock_guard guard(records.lock);
        const bool ours = records.inMemory.remove(key) > 0;
        records.adopted.remove(key);
        appendOwnLine(records, line);
        // An item of this process is in no other process's file.
        if (ours)
            return;
    }
    const QByteArray ownName = ownFileName();
    Result<PrivateState::PrivateFolder> folder = workItemFolder(false);
    if (!folder)
        return;
    for (const QByteArray& name : recordFilesHolding(key)) {
        if (name == ownName)
            continue;
        const UniqueFd fd(
            ::openat(folder->fd.get(), name.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
        if (fd.isValid())
            (void)::write(fd.get(), line.constData(), size_t(line.size()));
    }
}

bool isAdopted(const struct stat& status) {
    OwnRecords& records = own();
    const std::lock_guard guard(records.lock);
    return records.adopted.contains(itemKey(status));
}

FileSystemCalls::WorkItemCheck recordedItemCheck(std::optional<struct stat>& accepted) {
    FileSystemCalls::WorkItemCheck check;
    check.isOurs = [&accepted](int, const QByteArray&, const struct stat& status) {
        if (!isRecorded(status))
            return false;
        accepted = status;
        return true;
    };
    check.madePrivateFolder = [](const struct stat& status) {
        recordMade(status);
        OwnRecords& records = own();
        const std::lock_guard guard(records.lock);
        records.removalFolders.insert(itemKey(status));
    };
    check.removedPrivateFolder = [](const struct stat& status) { strike(itemKey(status)); };
    return check;
}

std::optional<struct stat> lstatOf(const QString& path) {
    struct stat status {};
    if (::lstat(PathCodec::encode(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

// Runs a removal through `check`; the private folder it made counts as under way until it returns.
Result<void> removeThrough(const QString& path, FileSystemCalls::WorkItemCheck& check) {
    std::optional<QByteArray> madeFolder;
    const auto record = check.madePrivateFolder;
    check.madePrivateFolder = [&madeFolder, record](const struct stat& status) {
        record(status);
        madeFolder = itemKey(status);
    };
    Result<void> removed = FileSystemCalls::removeVerifiedWorkItem(path, check);
    if (madeFolder) {
        OwnRecords& records = own();
        const std::lock_guard guard(records.lock);
        records.removalFolders.remove(*madeFolder);
    }
    return removed;
}

} // namespace

void recordMade(const struct stat& status) {
    const QByteArray key = itemKey(status);
    OwnRecords& records = own();
    const std::lock_guard guard(records.lock);
    ++records.inMemory[key];
    appendOwnLine(records, "+ " + key + '\n');
}

void recordAdopted(const struct stat& status) {
    const QByteArray key = itemKey(status);
    OwnRecords& records = own();
    const std::lock_guard guard(records.lock);
    ++records.inMemory[key];
    records.adopted.insert(key);
    appendOwnLine(records, "+ " + key + '\n');
}

Result<void> recordMadeAt(const QString& path) {
    const std::optional<struct stat> status = lstatOf(path);
    if (!status)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, path));
    recordMade(*status);
    return {};
}

void release(const struct stat& status) {
    const QByteArray key = itemKey(status);
    OwnRecords& records = own();
    const std::lock_guard guard(records.lock);
    const auto found = records.inMemory.find(key);
    if (found == records.inMemory.end())
        return;
    // The record file holds a set: the key is struck there only once no item of this process carries it.
    if (--found.value() > 0)
        return;
    records.inMemory.erase(found);
    records.adopted.remove(key);
    // With nothing of this process recorded any more, the file starts again empty instead of growing with
    // every item the process ever made (every listing reads it).
    if (records.inMemory.isEmpty() && records.file.isValid() && records.place == statePlace() &&
        ::ftruncate(records.file.get(), 0) == 0)
        return;
    appendOwnLine(records, "- " + key + '\n');
}

void releaseAt(const QString& path) {
    if (const std::optional<struct stat> status = lstatOf(path))
        release(*status);
}

void forget(const struct stat& status) {
    strike(itemKey(status));
}

bool isRecorded(const struct stat& status) {
    const QByteArray key = itemKey(status);
    {
        OwnRecords& records = own();
        const std::lock_guard guard(records.lock);
        if (records.inMemory.contains(key))
            return true;
    }
    return !recordFilesHolding(key).isEmpty();
}

Snapshot::Snapshot() {
    {
        OwnRecords& records = own();
        const std::lock_guard guard(records.lock);
        for (auto it = records.inMemory.cbegin(); it != records.inMemory.cend(); ++it)
            m_keys.insert(it.key());
    }
    (void)recordFilesHolding({}, &m_keys);
}

bool Snapshot::contains(const struct stat& status) const {
    return m_keys.contains(itemKey(status));
}

Result<void> remove(const QString& path) {
    std::optional<struct stat> accepted;
    FileSystemCalls::WorkItemCheck check = recordedItemCheck(accepted);
    if (const std::optional<struct stat> status = lstatOf(path))
        check.opensUpFolders = !isAdopted(*status);
    const Result<void> removed = removeThrough(path, check);
    if (removed && accepted)
        strike(itemKey(*accepted));
    return removed;
}

Result<void> removeIf(const QString& path, const std::function<bool(const struct stat& status)>& isOurs,
                      bool opensUpFolders, const QList<QByteArray>& kept) {
    std::optional<struct stat> accepted;
    FileSystemCalls::WorkItemCheck check = recordedItemCheck(accepted);
    check.isOurs = [&isOurs, &accepted](int, const QByteArray&, const struct stat& status) {
        if (!isOurs(status))
            return false;
        accepted = status;
        return true;
    };
    check.opensUpFolders = opensUpFolders;
    check.kept = kept;
    const Result<void> removed = removeThrough(path, check);
    if (removed && accepted)
        strike(itemKey(*accepted));
    return removed;
}

bool isIdleRemovalFolderOfThisProcess(const QString& path) {
    const std::optional<struct stat> status = lstatOf(path);
    if (!status || !S_ISDIR(status->st_mode))
        return false;
    const QByteArray key = itemKey(*status);
    OwnRecords& records = own();
    const std::lock_guard guard(records.lock);
    return records.inMemory.contains(key) && !records.removalFolders.contains(key);
}

Result<void> settleRemovalFolder(const QString& path) {
    std::optional<struct stat> last;
    FileSystemCalls::WorkItemCheck check = recordedItemCheck(last);
    // Every item it accepts, not only the last.
    std::vector<struct stat> accepted;
    check.isOurs = [&accepted, recorded = check.isOurs](int folder, const QByteArray& name,
                                                        const struct stat& status) {
        if (!recorded(folder, name, status))
            return false;
        accepted.push_back(status);
        return true;
    };
    const Result<void> settled = FileSystemCalls::settleRemovalFolder(
        path, check, [](const struct stat& status) { return isRecorded(status); });
    // The items the folder held were ours and are gone.
    if (settled) {
        for (const struct stat& status : accepted)
            strike(itemKey(status));
    }
    return settled;
}

} // namespace sorvandel::WorkItemRecords
