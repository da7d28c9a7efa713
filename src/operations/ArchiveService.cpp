#include "operations/ArchiveService.h"

#include "operations/OperationPaths.h"
#include "operations/WorkItemRecords.h"
#include "operations/WorkNames.h"
#include "operations/ZipDirectory.h"
#include "platform/FileSystemCalls.h"
#include "platform/FolderDescent.h"
#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "platform/PosixErrorReason.h"
#include "platform/TreeWalk.h"
#include "platform/UniqueFd.h"
#include "preferences/AppDiagnostics.h"

#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

constexpr int maximumLinkHops = 40;
constexpr size_t readBlockSize = 256 * 1024;

bool isCancelled(const FileOperationCancellationToken* token) {
    return token && token->isCancelled();
}

// The check made between items and blocks: holds the thread while paused, then tells a cancel.
bool stopRequested(const FileOperationCancellationToken* token) {
    return token && token->waitWhilePausedThenIsCancelled();
}

// A hidden folder beside the final item that holds the work in progress. Removed with everything in
// it when the object goes away; whatever must survive is moved out first.
class WorkFolder {
public:
    static Result<WorkFolder> create(const QString& besidePath, const QString& prefix) {
        const QString parent = PathCodec::parent(besidePath);
        // The process id lets a later listing's recovery tell an abandoned work folder from a live one.
        const QString path =
            PathCodec::join(parent, prefix + QString::number(::getpid()) + u'-' +
                                        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        // Recorded before it is made and before anything is written into it: only a recorded work
        // folder is ever removed.
        WorkItemRecords::Making making(path);
        if (::mkdir(PathCodec::encode(path).constData(), 0700) != 0)
            return fail(AppError::fromErrno(errno, FileAccess::Writing, path));
        struct stat made {};
        if (::lstat(PathCodec::encode(path).constData(), &made) != 0)
            return fail(AppError::fromErrno(errno, FileAccess::Reading, path));
        making.made(made);
        return WorkFolder(path);
    }

    WorkFolder(WorkFolder&& other) noexcept
        : m_path(std::exchange(other.m_path, QString())) {}
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    WorkFolder& operator=(WorkFolder&&) = delete;
    ~WorkFolder() {
        if (m_path.isEmpty())
            return;
        if (const Result<void> removed = WorkItemRecords::remove(m_path); !removed)
            qCWarning(AppDiagnostics::fileOperations())
                << "could not remove archive work folder" << AppDiagnostics::privateValue(m_path);
    }

    const QString& path() const { return m_path; }
    QString file(const QString& name) const { return PathCodec::join(m_path, name); }

private:
    explicit WorkFolder(QString path)
        : m_path(std::move(path)) {}
    QString m_path;
};

// Errors name the user's item, never the hidden work folder a tool wrote into: the work path in an
// error's texts is told as the place the result was to go.
AppError namingDestination(AppError error, const QString& workPath, const QString& destination) {
    error.path.replace(workPath, destination);
    error.description.replace(workPath, destination);
    if (error.failureReason)
        error.failureReason->replace(workPath, destination);
    return error;
}

QStringList components(const QString& path) {
    QStringList result{u"/"_s};
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts))
        result.append(part);
    return result;
}

// The deepest folder that holds every source's parent folder, as components from "/".
std::optional<QStringList> commonBase(const QList<QString>& sources) {
    std::optional<QStringList> base;
    for (const QString& source : sources) {
        const QStringList parent = components(PathCodec::parent(source));
        if (!base) {
            base = parent;
            continue;
        }
        qsizetype common = 0;
        while (common < base->size() && common < parent.size() && base->at(common) == parent.at(common))
            ++common;
        base->resize(common);
    }
    if (!base || base->isEmpty())
        return std::nullopt;
    return base;
}

QString pathOf(const QStringList& parts) {
    QString path = u"/"_s;
    for (qsizetype i = 1; i < parts.size(); ++i)
        path = PathCodec::join(path, parts.at(i));
    return path;
}

// The entries below a folder, links not followed: how many are folders, how many anything else, and the
// bytes of the files among them.
struct EntryCounts {
    int folders = 0;
    int others = 0;
    std::int64_t fileBytes = 0;
};

EntryCounts countEntriesBelow(const QByteArray& top) {
    EntryCounts counts;
    TreeWalk::walk(top, [&](const QByteArray&, const struct stat* info) {
        if (info && S_ISDIR(info->st_mode))
            ++counts.folders;
        else
            ++counts.others;
        if (info && S_ISREG(info->st_mode))
            counts.fileBytes += info->st_size;
        return TreeWalk::Step::Continue;
    });
    return counts;
}

// What a source adds to an archive's totals: its items (0 when missing, 1 for a file; for a folder the
// entries below it that are not folders, or with `countsFolders` the folder itself and every entry below
// it) and the bytes of its files.
struct SourceTotals {
    int items = 0;
    std::int64_t bytes = 0;
};

SourceTotals sourceTotals(const QString& path, bool countsFolders) {
    const auto status = OperationPaths::lstatOf(path);
    if (!status)
        return {};
    if (!S_ISDIR(status->st_mode))
        return {1, S_ISREG(status->st_mode) ? std::int64_t(status->st_size) : 0};
    const EntryCounts below = countEntriesBelow(PathCodec::encode(path));
    return {countsFolders ? 1 + below.folders + below.others : below.others, below.fileBytes};
}

// An entry name for messages: text as it decodes, with control characters and bytes that are not
// UTF-8 shown as \xHH so that the name stays recognisable and on one line.
QString displayName(const QByteArray& raw) {
    QString shown;
    for (const QChar c : PathCodec::decode(raw)) {
        const char16_t u = c.unicode();
        int byte = -1;
        if (u >= 0xDC80 && u <= 0xDCFF)
            byte = u - 0xDC00;
        else if (u < 0x20 || u == 0x7F)
            byte = u;
        if (byte < 0)
            shown += c;
        else
            shown += u"\\x"_s + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
    }
    return shown;
}

// Walks a link's target inside the extracted tree, component by component and through the links it
// meets (as the system would), starting at `position` (components below the root) and leaving it at the
// place reached. False as soon as the walk would leave the tree or meets an absolute target.
bool resolveInside(const QByteArray& root, std::vector<QByteArray>& position, const QByteArray& target,
                   int& hops) {
    if (target.startsWith('/'))
        return false;
    for (const QByteArray& part : target.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (position.empty())
                return false;
            position.pop_back();
            continue;
        }
        QByteArray path = root;
        for (const QByteArray& component : position)
            path += '/' + component;
        path += '/' + part;
        struct stat status;
        if (::lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            position.push_back(part);
            continue;
        }
        // The system gives up on a chain this long (ELOOP), so it leads nowhere, least of all outside.
        if (++hops > maximumLinkHops)
            return true;
        QByteArray next(4096, Qt::Uninitialized);
        const ssize_t length = ::readlink(path.constData(), next.data(), next.size());
        if (length < 0 || length >= next.size())
            return false;
        next.resize(length);
        if (!resolveInside(root, position, next, hops))
            return false;
    }
    return true;
}

// The first symbolic link in the extracted tree whose target leads outside it, as a path below the root.
std::optional<QString> firstEscapingLink(const QString& rootPath) {
    const QByteArray root = PathCodec::encode(rootPath);
    std::optional<QString> escaping;
    TreeWalk::walk(root, [&](const QByteArray& path, const struct stat* status) {
        if (!status || !S_ISLNK(status->st_mode))
            return TreeWalk::Step::Continue;
        const QByteArray relative = path.mid(root.size() + 1);
        QList<QByteArray> components = relative.split('/');
        components.removeLast();
        std::vector<QByteArray> position(components.cbegin(), components.cend());
        QByteArray target(4096, Qt::Uninitialized);
        const ssize_t length = ::readlink(path.constData(), target.data(), target.size());
        int hops = 0;
        if (length >= 0 && length < target.size()) {
            target.resize(length);
            if (resolveInside(root, position, target, hops))
                return TreeWalk::Step::Continue;
        }
        escaping = displayName(relative);
        return TreeWalk::Step::Stop;
    });
    return escaping;
}

// Every form in which an entry's name may be read: the stored name, the name as decoded (its UTF-8 path
// field's name where it has one), and that with `\` read as a folder separator. An entry is refused when any
// of them is unsafe. The separator is looked for in the decoded name only: in a stored CP932 name the byte
// 0x5C may be the second half of a character.
std::vector<QByteArray> candidateNames(const ZipDirectoryEntry& entry) {
    std::vector<QByteArray> names{entry.name, entry.decodedName};
    if (entry.decodedName.contains('\\'))
        names.push_back(QByteArray(entry.decodedName).replace('\\', '/'));
    return names;
}

// A relative entry name with "." and empty components dropped and ".." applied (entries that climb
// above the top were refused before).
QByteArray normalizedEntry(const QByteArray& name) {
    std::vector<QByteArray> parts;
    for (const QByteArray& part : name.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    QByteArray joined;
    for (const QByteArray& part : parts)
        joined += (joined.isEmpty() ? QByteArray() : QByteArray("/")) + part;
    return joined;
}

std::optional<QString> firstUnsafeName(const std::vector<ZipDirectoryEntry>& entries) {
    for (const ZipDirectoryEntry& entry : entries) {
        QStringList forms;
        for (const QByteArray& name : candidateNames(entry))
            forms.append(PathCodec::decode(name));
        if (ArchiveService::firstUnsafeEntry(forms))
            return displayName(entry.decodedName);
    }
    return std::nullopt;
}

// Up to five names for a note, then how many more there are.
QString someNames(const QStringList& names) {
    constexpr qsizetype namedAtMost = 5;
    QString shown = names.mid(0, namedAtMost).join(u"、"_s);
    if (names.size() > namedAtMost)
        shown += u" ほか%1項目"_s.arg(names.size() - namedAtMost);
    return shown;
}

// The process's file-creation mask, read without setting it (umask(2) would, for every thread).
mode_t currentUmask() {
    constexpr mode_t usual = 022;
    const Result<QByteArray> status = FileSystemCalls::readFileStart(u"/proc/self/status"_s, 64 * 1024);
    if (!status)
        return usual;
    const qsizetype at = status->indexOf("\nUmask:");
    if (at < 0)
        return usual;
    bool ok = false;
    const mode_t mask =
        mode_t(status->mid(at + 7, status->indexOf('\n', at + 1) - at - 7).trimmed().toUInt(&ok, 8));
    return ok ? mask & 0777 : usual;
}

// An entry's stated size, capped so that no sum over a directory's entries can overflow.
std::int64_t statedSize(const ZipDirectoryEntry& entry) {
    constexpr quint64 cap = quint64(1) << 40;
    return std::int64_t(std::min(entry.size, cap));
}

// Reports progress at a bounded rate: the first report and one that completes the items at once, any
// other at most once per interval.
class ProgressPacer {
public:
    ProgressPacer(const ArchiveService::Progress& progress, const Clock& clock)
        : m_progress(progress)
        , m_clock(clock) {}

    FileOperationExecutionProgress report;

    void send() {
        if (!m_progress)
            return;
        const auto now = m_clock.steadyNow();
        const bool complete = report.totalItems > 0 && report.completedItems >= report.totalItems;
        if (!complete && m_last && now - *m_last < ArchiveService::progressInterval)
            return;
        m_last = now;
        m_progress(report);
    }

    // The last report: every item done, no current item, bytes (when counted) all done.
    void sendEnd() {
        if (!m_progress)
            return;
        FileOperationExecutionProgress end;
        end.completedItems = end.totalItems = report.totalItems;
        end.completedBytes = end.totalBytes = report.totalBytes;
        m_progress(end);
    }

private:
    const ArchiveService::Progress& m_progress;
    const Clock& m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_last;
};

// The failure of one entry, named as the user knows it.
AppError entryFailure(const QByteArray& name, const QString& reason) {
    return makeArchiveServiceError(ArchiveServiceError::processFailed, displayName(name) + u": "_s + reason);
}

AppError sizeMismatch(const QByteArray& name, std::int64_t written, std::int64_t expected) {
    return entryFailure(
        name,
        u"展開した大きさ（%1バイト）が項目の大きさ（%2バイト）と一致しません"_s.arg(written).arg(expected));
}

// Writes one archive: each source and everything below it, links not followed, in the order found.
// Folders count as items only when `countsFolders` (several sources); one source counts what is not a
// folder, as its total does.
class ZipCreation {
public:
    ZipCreation(ZipWriter& writer, const FileOperationCancellationToken* token, ProgressPacer& pacer,
                bool countsFolders)
        : m_writer(writer)
        , m_token(token)
        , m_pacer(pacer)
        , m_countsFolders(countsFolders) {}

    // Adds the item at `path` as `name`, and a folder's contents below it.
    Result<void> addSource(const QByteArray& path, const QByteArray& name) {
        struct stat status {};
        if (::lstat(path.constData(), &status) != 0)
            return fail(AppError::fromErrno(errno, FileAccess::Reading, PathCodec::decode(path)));
        if (Result<void> added = addItem(path, name, status); !added || !S_ISDIR(status.st_mode))
            return added;
        Result<void> outcome;
        TreeWalk::walk(path, [&](const QByteArray& below, const struct stat* info) {
            outcome = info ? addItem(below, name + below.mid(path.size()), *info) : unreadable(below);
            return outcome ? TreeWalk::Step::Continue : TreeWalk::Step::Stop;
        });
        return outcome;
    }

private:
    static Result<void> unreadable(const QByteArray& path) {
        struct stat status {};
        const int error = ::lstat(path.constData(), &status) != 0 ? errno : EIO;
        return fail(AppError::fromErrno(error, FileAccess::Reading, PathCodec::decode(path)));
    }

    Result<void> addItem(const QByteArray& path, const QByteArray& name, const struct stat& status) {
        if (stopRequested(m_token))
            return fail(AppError::cancelled());
        ZipWriter::Entry entry;
        entry.name = name;
        entry.mode = status.st_mode & (S_IFMT | 07777);
        entry.modified = status.st_mtim;
        entry.owner = status.st_uid;
        entry.group = status.st_gid;
        Result<void> added;
        if (S_ISREG(status.st_mode)) {
            added = addFile(path, entry);
        } else if (S_ISDIR(status.st_mode)) {
            added = folderReadable(path);
            if (added)
                added = m_writer.addHeader(entry);
        } else if (S_ISLNK(status.st_mode)) {
            added = addLink(path, entry);
        } else {
            added = fail(entryFailure(name, u"ファイル、フォルダ、リンクのほかはZIPに入れられません"_s));
        }
        if (!added || (S_ISDIR(status.st_mode) && !m_countsFolders))
            return added;
        ++m_pacer.report.completedItems;
        m_pacer.report.currentItemName = PathCodec::decode(name);
        m_pacer.send();
        return {};
    }

    // A folder whose contents cannot be listed would go in empty: it fails instead.
    static Result<void> folderReadable(const QByteArray& path) {
        const UniqueFd folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.isValid())
            return fail(AppError::fromErrno(errno, FileAccess::Reading, PathCodec::decode(path)));
        return {};
    }

    Result<void> addLink(const QByteArray& path, ZipWriter::Entry& entry) {
        QByteArray target(4096, Qt::Uninitialized);
        const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (length < 0 || length >= target.size())
            return fail(AppError::fromErrno(length < 0 ? errno : ENAMETOOLONG, FileAccess::Reading,
                                            PathCodec::decode(path)));
        entry.linkTarget = target.left(length);
        return m_writer.addHeader(entry);
    }

    // The file's bytes as they stand when it is opened; a file that grows or shrinks meanwhile fails
    // rather than going in cut or mixed.
    Result<void> addFile(const QByteArray& path, ZipWriter::Entry& entry) {
        const QString shown = PathCodec::decode(path);
        const UniqueFd file(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        if (!file.isValid() || ::fstat(file.get(), &status) != 0)
            return fail(AppError::fromErrno(errno, FileAccess::Reading, shown));
        if (!S_ISREG(status.st_mode))
            return fail(entryFailure(entry.name, u"ファイル、フォルダ、リンクのほかはZIPに入れられません"_s));
        entry.size = status.st_size;
        if (Result<void> header = m_writer.addHeader(entry); !header)
            return header;
        m_pacer.report.currentItemName = PathCodec::decode(entry.name);
        QByteArray& block = m_block;
        std::int64_t done = 0;
        for (;;) {
            if (stopRequested(m_token))
                return fail(AppError::cancelled());
            const ssize_t got = ::read(file.get(), block.data(), readBlockSize);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return fail(AppError::fromErrno(errno, FileAccess::Reading, shown));
            if (got == 0 || done + got > entry.size)
                break;
            if (Result<void> added = m_writer.addData(QByteArrayView(block.constData(), got)); !added)
                return added;
            done += got;
            // A file that grew since the totals were counted never takes the count past them.
            m_pacer.report.completedBytes = std::min(m_bytesBefore + done, m_pacer.report.totalBytes);
            m_pacer.send();
        }
        if (done != entry.size || ::read(file.get(), block.data(), 1) != 0)
            return fail(entryFailure(entry.name, u"読み取り中にファイルの大きさが変わりました"_s));
        m_bytesBefore += done;
        return {};
    }

    ZipWriter& m_writer;
    const FileOperationCancellationToken* m_token;
    ProgressPacer& m_pacer;
    bool m_countsFolders;
    // The bytes of the files already in the archive.
    std::int64_t m_bytesBefore = 0;
    // One buffer for every file: a large block taken and given back per file costs more than small files.
    QByteArray m_block = QByteArray(qsizetype(readBlockSize), Qt::Uninitialized);
};

// The folder an extraction writes into, kept open on the way down: moving from one entry's folder to the
// next leaves only the levels the two do not share and enters the new ones, one name at a time without
// following links (no link the archive planted leads the writing outside), making folders where missing.
// An archive of n nested folders thus costs n opens, not n²/2. The descent keeps only a bounded number
// of descriptors open (FolderDescent), so any depth fits under the descriptor limit.
class OpenFolderPath {
public:
    OpenFolderPath(int root, FolderDescent::OpenCall openCall)
        : m_descent(root, std::move(openCall)) {}

    // The descriptor of `relative` (components joined by '/', empty for the root); -1 with errno set. The
    // path is compared with the current one byte by byte, and only the components past the shared ones
    // are cut out, so an entry costs its name's length and its new levels, not its depth.
    int moveTo(const QByteArray& relative, bool make) {
        qsizetype common = 0; // bytes of whole components both paths share
        for (qsizetype i = 0;; ++i) {
            const bool relativeEnds = i == relative.size(), currentEnds = i == m_path.size();
            if ((relativeEnds || relative.at(i) == '/') && (currentEnds || m_path.at(i) == '/'))
                common = i;
            if (relativeEnds || currentEnds || relative.at(i) != m_path.at(i))
                break;
        }
        while (m_path.size() > common) {
            m_descent.leave();
            m_path.truncate(std::max<qsizetype>(0, m_path.lastIndexOf('/')));
        }
        for (qsizetype from = common; from < relative.size();) {
            if (relative.at(from) == '/')
                ++from;
            const qsizetype slash = relative.indexOf('/', from);
            const qsizetype to = slash < 0 ? relative.size() : slash;
            const QByteArray name = relative.mid(from, to - from);
            const int at = m_descent.innermost();
            if (at < 0)
                return -1;
            if (make && ::mkdirat(at, name.constData(), 0777) != 0 && errno != EEXIST)
                return -1;
            struct stat status {};
            UniqueFd next = m_descent.open(name, status);
            if (!next.isValid())
                return -1;
            m_descent.enter(std::move(next), name, status);
            if (!m_path.isEmpty())
                m_path += '/';
            m_path += name;
            from = to;
        }
        return m_descent.innermost();
    }

private:
    FolderDescent m_descent;
    QByteArray m_path; // of the innermost level entered, its components joined by '/'
};

// Writes every entry of an archive into a fresh folder, entry by entry in the order of their data,
// each under the name the archive's central directory gives it.
class ZipExtraction {
public:
    struct Setup {
        const ArchiveService& service;
        int root; // the fresh folder, open
        const QString& destination;
        const FileOperationCancellationToken* token;
    };

    ZipExtraction(const Setup& setup, ProgressPacer& pacer)
        : m_setup(setup)
        , m_pacer(pacer) {}

    QStringList leftOut; // entries whose name an earlier entry had
    QStringList renamed; // entries whose "\\" was read as a folder separator

    Result<void> run(ZipReader& reader, const std::vector<const ZipDirectoryEntry*>& inDataOrder) {
        for (const ZipDirectoryEntry* entry : inDataOrder) {
            if (stopRequested(m_setup.token))
                return fail(AppError::cancelled());
            ZipReader::Outcome<std::optional<ZipReader::Header>> header = reader.next();
            if (!header)
                return fail(entryFailure(entry->decodedName, header.error()));
            // The reader and the listing walk one central directory; anything else is no archive.
            if (!*header || ((*header)->size && quint64(*(*header)->size) != entry->size))
                return fail(makeArchiveServiceError(ArchiveServiceError::invalidArchive));
            if (Result<void> extracted = extract(*entry, **header, reader); !extracted)
                return extracted;
        }
        const ZipReader::Outcome<std::optional<ZipReader::Header>> end = reader.next();
        if (!end || *end)
            return fail(makeArchiveServiceError(ArchiveServiceError::invalidArchive));
        return {};
    }

    // Gives the extracted folders their modes and times, deepest first (a folder written into after
    // getting its time would lose it, and one without write permission would refuse its contents).
    Result<void> finishFolders() {
        std::ranges::stable_sort(m_folders, std::greater{}, &FolderEntry::depth);
        OpenFolderPath open(m_setup.root, m_setup.service.openFolder);
        for (const FolderEntry& folder : m_folders) {
            const int fd = open.moveTo(folder.path, false);
            const timespec times[2] = {folder.modified, folder.modified};
            if (fd < 0 || ::fchmod(fd, folder.mode) != 0 || ::futimens(fd, times) != 0)
                return fail(AppError::fromErrno(errno, FileAccess::Writing, m_setup.destination));
        }
        return {};
    }

private:
    struct FolderEntry {
        QByteArray path;
        qsizetype depth; // the number of '/' in the path
        mode_t mode;
        timespec modified;
    };

    // The name an entry comes out under, "." and ".." applied: its decoded name, in which "\\" is a
    // folder separator in archives made on other systems.
    QByteArray nameOf(const ZipDirectoryEntry& entry) {
        QByteArray name = entry.decodedName;
        if (!entry.madeOnUnix && name.contains('\\')) {
            name.replace('\\', '/');
            renamed.append(displayName(entry.decodedName));
        }
        return normalizedEntry(name);
    }

    // The open folder that holds an entry, its path `parent` made where missing.
    Result<int> folderFor(const ZipDirectoryEntry& entry, const QByteArray& parent) {
        if (const int folder = m_open.moveTo(parent, true); folder >= 0)
            return folder;
        const int error = errno;
        // A link where a folder should be: the archive tries to write through it.
        if (error == ELOOP || error == ENOTDIR) {
            QList<QByteArray> parts = parent.split('/');
            for (qsizetype depth = parts.size(); depth > 0; --depth) {
                struct stat status {};
                const QByteArray path = parts.mid(0, depth).join('/');
                if (::fstatat(m_setup.root, path.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(status.st_mode))
                    return fail(makeArchiveServiceError(ArchiveServiceError::unsafeEntry,
                                                        displayName(entry.decodedName)));
            }
        }
        return fail(entryFailure(entry.decodedName, PosixErrorReason::text(error)));
    }

    Result<void> extract(const ZipDirectoryEntry& entry, const ZipReader::Header& header, ZipReader& reader) {
        const QByteArray relative = nameOf(entry);
        if (relative.isEmpty())
            return {};
        const qsizetype slash = relative.lastIndexOf('/');
        const QByteArray leaf = relative.mid(slash + 1);
        const Result<int> folder = folderFor(entry, slash < 0 ? QByteArray() : relative.left(slash));
        if (!folder)
            return fail(folder.error());
        m_pacer.report.currentItemName = PathCodec::decode(relative);
        switch (header.kind) {
        case ZipReader::Kind::folder:
            return makeFolder(entry, header, *folder, relative);
        case ZipReader::Kind::link:
            return finishItem(entry, makeLink(entry, header, *folder, leaf));
        case ZipReader::Kind::file:
            break;
        }
        if (entry.isEncrypted)
            return fail(entryFailure(entry.decodedName, u"パスワードで保護された項目は展開できません"_s));
        return finishItem(entry, writeFile(entry, header, *folder, leaf, reader));
    }

    Result<void> makeFolder(const ZipDirectoryEntry& entry, const ZipReader::Header& header, int folder,
                            const QByteArray& relative) {
        const QByteArray leaf = relative.mid(relative.lastIndexOf('/') + 1);
        if (::mkdirat(folder, leaf.constData(), 0700) != 0) {
            struct stat status {};
            if (errno != EEXIST || ::fstatat(folder, leaf.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                return fail(entryFailure(entry.decodedName, PosixErrorReason::text(errno)));
            if (!S_ISDIR(status.st_mode)) {
                leftOut.append(displayName(entry.decodedName));
                return {};
            }
        }
        const mode_t mode = entry.unixMode != 0 ? mode_t(entry.unixMode & 0777) : 0777 & ~currentUmask();
        m_folders.push_back({relative, relative.count('/'), mode, header.modified});
        return {};
    }

    Result<void> makeLink(const ZipDirectoryEntry& entry, const ZipReader::Header& header, int folder,
                          const QByteArray& leaf) {
        if (header.linkTarget.isEmpty() || header.linkTarget.contains('\0'))
            return fail(
                makeArchiveServiceError(ArchiveServiceError::unsafeEntry, displayName(entry.decodedName)));
        if (::symlinkat(header.linkTarget.constData(), folder, leaf.constData()) != 0) {
            if (errno == EEXIST) {
                leftOut.append(displayName(entry.decodedName));
                return {};
            }
            return fail(entryFailure(entry.decodedName, PosixErrorReason::text(errno)));
        }
        const timespec times[2] = {header.accessed.value_or(header.modified), header.modified};
        if (::utimensat(folder, leaf.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(AppError::fromErrno(errno, FileAccess::Writing, m_setup.destination));
        return {};
    }

    // Streams the entry into a file made anew, checking the token between blocks and counting its
    // bytes; the bytes written must be the entry's size.
    Result<void> writeFile(const ZipDirectoryEntry& entry, const ZipReader::Header& header, int folder,
                           const QByteArray& leaf, ZipReader& reader) {
        const UniqueFd file(
            ::openat(folder, leaf.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.isValid()) {
            if (errno == EEXIST) {
                leftOut.append(displayName(entry.decodedName));
                return {};
            }
            return fail(entryFailure(entry.decodedName, PosixErrorReason::text(errno)));
        }
        const std::int64_t before = m_pacer.report.completedBytes;
        std::int64_t written = 0;
        for (;;) {
            if (stopRequested(m_setup.token))
                return fail(AppError::cancelled());
            const ZipReader::Outcome<QByteArrayView> block = reader.readBlock();
            if (!block)
                return fail(entryFailure(entry.decodedName, block.error()));
            if (block->isEmpty())
                break;
            if (const int error =
                    writeFully(m_setup.service.write, file.get(), block->data(), size_t(block->size())))
                return fail(AppError::fromErrno(error, FileAccess::Writing, m_setup.destination));
            written += block->size();
            m_pacer.report.completedBytes = std::min(before + written, m_pacer.report.totalBytes);
            m_pacer.send();
        }
        struct stat status {};
        if (::fstat(file.get(), &status) != 0)
            return fail(AppError::fromErrno(errno, FileAccess::Writing, m_setup.destination));
        if (written != std::int64_t(entry.size) || status.st_size != written)
            return fail(sizeMismatch(entry.decodedName, status.st_size, std::int64_t(entry.size)));
        const mode_t mode = entry.unixMode != 0 ? mode_t(entry.unixMode & 0777) : 0666 & ~currentUmask();
        const timespec times[2] = {header.accessed.value_or(header.modified), header.modified};
        if (::fchmod(file.get(), mode) != 0 || ::futimens(file.get(), times) != 0)
            return fail(AppError::fromErrno(errno, FileAccess::Writing, m_setup.destination));
        return {};
    }

    Result<void> finishItem(const ZipDirectoryEntry& entry, Result<void> outcome) {
        if (!outcome)
            return outcome;
        ++m_pacer.report.completedItems;
        m_pacer.report.completedBytes =
            std::min(m_bytesBefore += statedSize(entry), m_pacer.report.totalBytes);
        m_pacer.send();
        return {};
    }

    const Setup& m_setup;
    ProgressPacer& m_pacer;
    std::vector<FolderEntry> m_folders;
    OpenFolderPath m_open{m_setup.root, m_setup.service.openFolder};
    std::int64_t m_bytesBefore = 0;
};

} // namespace

AppError makeArchiveServiceError(ArchiveServiceError error, const QString& payload) {
    switch (error) {
    case ArchiveServiceError::processFailed:
        return AppError::service(u"ArchiveServiceError"_s, int(error),
                                 u"ZIP操作に失敗しました: "_s + payload);
    case ArchiveServiceError::unsafeEntry:
        return AppError::service(u"ArchiveServiceError"_s, int(error),
                                 u"安全でないZIP項目を検出しました: "_s + payload, payload);
    case ArchiveServiceError::invalidArchive:
        break;
    }
    return AppError::service(u"ArchiveServiceError"_s, int(ArchiveServiceError::invalidArchive),
                             u"ZIPファイルを読み取れません。"_s);
}

int ArchiveService::countFiles(const QString& path) {
    return sourceTotals(path, false).items;
}

std::optional<QString> ArchiveService::firstUnsafeEntry(const QStringList& entries) {
    for (const QString& entry : entries) {
        if (entry.startsWith(u'/') || entry.contains(QChar(0)))
            return entry;
        int depth = 0;
        for (const QString& part : entry.split(u'/', Qt::SkipEmptyParts)) {
            if (part == u"."_s)
                continue;
            depth += part == u".."_s ? -1 : 1;
            if (depth < 0)
                return entry;
        }
    }
    return std::nullopt;
}

Result<QString> ArchiveService::createZIP(const QList<QString>& sourceURLs, const QString& destinationURL,
                                          const FileOperationCancellationToken* token,
                                          const Progress& progress) const {
    const std::optional<QString> destination = Location::localPath(destinationURL);
    if (sourceURLs.isEmpty() || !destination)
        return fail(makeArchiveServiceError(ArchiveServiceError::invalidArchive));
    QList<QString> sources;
    for (const QString& url : sourceURLs) {
        const std::optional<QString> source = Location::localPath(url);
        if (!source)
            return fail(makeArchiveServiceError(ArchiveServiceError::invalidArchive));
        sources.append(*source);
    }
    const std::optional<QStringList> base = commonBase(sources);
    if (!base)
        return fail(makeArchiveServiceError(ArchiveServiceError::invalidArchive));
    const QString basePath = pathOf(*base);
    QStringList relativePaths;
    for (const QString& source : sources) {
        const QString relative = components(source).mid(base->size()).join(u'/');
        if (relative.isEmpty())
            return fail(makeArchiveServiceError(ArchiveServiceError::invalidArchive));
        relativePaths.append(relative);
    }

    // Several sources: every entry counts as an item, folders included. One source: only what is not a
    // folder (an empty folder is 0 of 0).
    const bool countsFolders = relativePaths.size() > 1;
    ProgressPacer pacer(progress, *clock);
    for (const QString& relative : relativePaths) {
        const QString source = PathCodec::join(basePath, relative);
        const SourceTotals totals = sourceTotals(source, countsFolders);
        pacer.report.totalItems += totals.items;
        pacer.report.totalBytes += totals.bytes;
    }

    // The work folder lies beside the archive, unless that is inside a source: the walk would then take
    // the work folder and its half-written archive into the archive. Beside the sources it stays out.
    const bool destinationInsideSource = std::ranges::any_of(
        sources, [&](const QString& source) { return OperationPaths::isSameOrInside(*destination, source); });
    Result<WorkFolder> work =
        WorkFolder::create(destinationInsideSource ? PathCodec::join(basePath, u"-"_s) : *destination,
                           WorkNames::archiveWorkPrefix());
    if (!work)
        return fail(work.error());
    const QString archive = work->file(u"archive.zip"_s);
    // A new file like any other: 0666 less the umask.
    UniqueFd output(::open(PathCodec::encode(archive).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!output.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Writing, *destination));
    Result<ZipWriter> writer = ZipWriter::open(output.get(), write, *destination);
    if (!writer)
        return fail(writer.error());
    ZipCreation creation(*writer, token, pacer, countsFolders);
    for (const QString& relative : relativePaths) {
        if (Result<void> added = creation.addSource(PathCodec::encode(PathCodec::join(basePath, relative)),
                                                    PathCodec::encode(relative));
            !added)
            return fail(namingDestination(added.error(), archive, *destination));
    }
    if (Result<void> finished = writer->finish(); !finished)
        return fail(finished.error());
    if (::close(output.release()) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Writing, *destination));
    // A cancel that came while the last data went out still wins: nothing is moved into place.
    if (isCancelled(token))
        return fail(AppError::cancelled());
    if (Result<void> moved = FileSystemCalls::renameNoReplace(archive, *destination); !moved)
        return fail(moved.error());
    pacer.sendEnd();
    return *destination;
}

Result<QString> ArchiveService::extractZIP(const QString& archiveURL, const QString& destinationURL,
                                           const FileOperationCancellationToken* token,
                                           const Progress& progress, QStringList* notes) const {
    const std::optional<QString> archive = Location::localPath(archiveURL);
    const std::optional<QString> destination = Location::localPath(destinationURL);
    if (!archive || !destination || *destination == u"/"_s)
        return fail(makeArchiveServiceError(ArchiveServiceError::invalidArchive));
    const UniqueFd input(::open(PathCodec::encode(*archive).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!input.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Reading, *archive));
    const Result<std::vector<ZipDirectoryEntry>> entries = ZipDirectory::read(input.get(), *archive);
    if (!entries)
        return fail(entries.error());
    if (entries->empty())
        return fail(makeArchiveServiceError(ArchiveServiceError::invalidArchive));
    if (const std::optional<QString> unsafe = firstUnsafeName(*entries))
        return fail(makeArchiveServiceError(ArchiveServiceError::unsafeEntry, *unsafe));
    if (isCancelled(token))
        return fail(AppError::cancelled());
    ZipReader::Outcome<ZipReader> reader = ZipReader::open(input.get());
    if (!reader)
        return fail(makeArchiveServiceError(ArchiveServiceError::invalidArchive));

    const QString parent = PathCodec::parent(*destination);
    if (Result<void> made = FileSystemCalls::makePath(parent); !made)
        return fail(made.error());
    Result<WorkFolder> work = WorkFolder::create(*destination, WorkNames::extractWorkPrefix());
    if (!work)
        return fail(work.error());
    const QString output = work->file(u"contents"_s);
    if (::mkdir(PathCodec::encode(output).constData(), 0755) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Writing, output));
    const UniqueFd root(::open(PathCodec::encode(output).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Writing, *destination));

    // The reader goes through the entries in the order of their data; the listing is put in that order.
    std::vector<const ZipDirectoryEntry*> inDataOrder;
    ProgressPacer pacer(progress, *clock);
    for (const ZipDirectoryEntry& entry : *entries) {
        inDataOrder.push_back(&entry);
        pacer.report.totalItems += entry.isFolder() ? 0 : 1;
        pacer.report.totalBytes += statedSize(entry);
    }
    std::ranges::stable_sort(inDataOrder, {}, &ZipDirectoryEntry::localHeaderOffset);
    if (pacer.report.totalItems == 0)
        pacer.report.totalItems = int(entries->size());

    const ZipExtraction::Setup setup{*this, root.get(), *destination, token};
    ZipExtraction extraction(setup, pacer);
    if (Result<void> extracted = extraction.run(*reader, inDataOrder); !extracted)
        return fail(namingDestination(extracted.error(), output, *destination));
    if (const std::optional<QString> escaping = firstEscapingLink(output))
        return fail(makeArchiveServiceError(ArchiveServiceError::unsafeEntry, *escaping));
    if (Result<void> finished = extraction.finishFolders(); !finished)
        return fail(finished.error());
    if (isCancelled(token))
        return fail(AppError::cancelled());
    if (Result<void> moved = FileSystemCalls::renameNoReplace(output, *destination); !moved)
        return fail(moved.error());
    if (notes && !extraction.renamed.isEmpty())
        notes->append(u"「\\」を区切りとして読み替えて展開しました: "_s + someNames(extraction.renamed));
    if (notes && !extraction.leftOut.isEmpty())
        notes->append(u"同じ名前の項目が複数あったため、それぞれ最初の項目だけを展開しました: "_s +
                      someNames(extraction.leftOut));
    pacer.sendEnd();
    return *destination;
}

FileOperationBatchResult ArchiveService::batchResult(const Result<QString>& outcome,
                                                     const QList<QString>& sources) {
    FileOperationBatchResult result;
    if (outcome) {
        result.succeededURLs.append(*outcome);
    } else if (outcome.error().isCancelled()) {
        result.wasCancelled = true;
        result.skippedURLs = sources;
    } else {
        for (const QString& source : sources)
            result.failures.append({source, outcome.error().description});
    }
    return result;
}

FileOperationManager::Job ArchiveService::createZIPJob(ArchiveService service, QList<QString> sources,
                                                       QString destination) {
    return FileOperationManager::blockingJob(
        [service, sources, destination](const FileOperationCancellationTokenPtr& token,
                                        const FileOperationManager::ProgressCallback& progress) {
            return batchResult(service.createZIP(sources, destination, token.get(), progress), sources);
        });
}

FileOperationManager::Job ArchiveService::extractZIPJob(ArchiveService service, QString archive,
                                                        QString destination) {
    return FileOperationManager::blockingJob([service, archive, destination](
                                                 const FileOperationCancellationTokenPtr& token,
                                                 const FileOperationManager::ProgressCallback& progress) {
        QStringList notes;
        FileOperationBatchResult result =
            batchResult(service.extractZIP(archive, destination, token.get(), progress, &notes), {archive});
        result.notes = notes;
        return result;
    });
}

} // namespace sorvandel
