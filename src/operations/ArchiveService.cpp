#include "operations/ArchiveService.h"

#include "operations/FileReplacementTransaction.h"
#include "operations/OperationPaths.h"
#include "operations/ZipDirectory.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "platform/TreeWalk.h"
#include "platform/UniqueFd.h"
#include "preferences/AppDiagnostics.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// The whole listing of an archive is read into memory; a listing larger than this is refused rather
// than checked in part.
constexpr qsizetype listingLimit = 256 * 1024 * 1024;
constexpr int maximumLinkHops = 40;

bool isCancelled(const FileOperationCancellationToken* token) {
    return token && token->isCancelled();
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
        if (::mkdir(PathCodec::encode(path).constData(), 0700) != 0)
            return fail(AppError::fromErrno(errno, FileAccess::Writing, path));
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
        if (const Result<void> removed = FileSystemCalls::removeWorkItem(m_path); !removed)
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

// The entries below a folder, links not followed: how many are folders and how many anything else.
struct EntryCounts {
    int folders = 0;
    int others = 0;
};

EntryCounts countEntriesBelow(const QByteArray& top) {
    EntryCounts counts;
    TreeWalk::walk(top, [&](const QByteArray&, const struct stat* info) {
        if (info && S_ISDIR(info->st_mode))
            ++counts.folders;
        else
            ++counts.others;
        return TreeWalk::Step::Continue;
    });
    return counts;
}

// Items a source contributes to the total of a several-source archive: 0 when missing, 1 for a file,
// a folder itself and every entry below it.
int countWithFolders(const QString& path) {
    const auto status = OperationPaths::lstatOf(path);
    if (!status)
        return 0;
    if (!S_ISDIR(status->st_mode))
        return 1;
    const EntryCounts below = countEntriesBelow(PathCodec::encode(path));
    return 1 + below.folders + below.others;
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

QString decodeLine(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

QStringList splitListing(const QString& text) {
    static const QRegularExpression lineBreaks(u"[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"_s);
    return text.split(lineBreaks, Qt::SkipEmptyParts);
}

struct ToolRun {
    QString program;
    QStringList arguments;
    QString workingDirectory;
    int totalItems = 0;
    std::function<bool(const QString&)> lineIndicatesProgress;
    ArchiveService::LineItemName itemName;
    // Byte progress, when the caller can tell it: the total, and the bytes done once `completed` items
    // are (asked at each line and at each poll of the running tool).
    std::int64_t totalBytes = 0;
    std::function<std::int64_t(int completed)> completedBytes;
    int standardOutput = -1;
};

// Runs a tool with per-line progress under the token's control. Fails when it cannot start or was
// cancelled; its exit status is the caller's to judge.
Result<ChildProcess::Outcome> runTool(const ToolRun& run, const FileOperationCancellationToken* token,
                                      const ArchiveService::Progress& progress) {
    ChildProcess::Control control;
    control.isCancelled = [token] { return token && token->isCancelled(); };
    control.isPaused = [token] { return token && token->isPaused(); };
    ChildProcess process;
    process.program = run.program;
    process.arguments = run.arguments;
    process.workingDirectory = run.workingDirectory;
    process.standardOutput = run.standardOutput;
    process.control = token || run.completedBytes ? &control : nullptr;
    int completed = 0;
    FileOperationExecutionProgress report;
    report.totalItems = run.totalItems;
    report.totalBytes = run.totalBytes;
    const auto send = [&] {
        report.completedItems = std::min(completed, run.totalItems);
        if (run.completedBytes)
            report.completedBytes =
                std::clamp<std::int64_t>(run.completedBytes(completed), 0, run.totalBytes);
        if (progress)
            progress(report);
    };
    if (run.completedBytes && progress) {
        // A large entry takes long between two lines: its bytes show it moving.
        control.onPoll = [&, last = std::int64_t(-1)]() mutable {
            if (run.completedBytes(completed) != last) {
                send();
                last = report.completedBytes;
            }
        };
    }
    if (run.totalItems >= 1 && run.lineIndicatesProgress) {
        process.onLine = [&](const QByteArray& bytes) {
            const QString line = decodeLine(bytes);
            if (!run.lineIndicatesProgress(line))
                return;
            ++completed;
            if (run.itemName)
                report.currentItemName = run.itemName(line);
            send();
        };
    }
    Result<ChildProcess::Outcome> outcome = process.run();
    if (!outcome)
        return outcome;
    if (isCancelled(token))
        return fail(AppError::cancelled());
    return outcome;
}

bool isProgressLine(QStringView line) {
    for (const QString& marker :
         {u"adding: "_s, u"inflating: "_s, u"extracting: "_s, u"linking: "_s, u"creating: "_s}) {
        if (line.startsWith(marker))
            return true;
    }
    return line.startsWith(u"Archive:"_s);
}

// The one line of a tool's output worth showing: the first error (else warning, else any other line
// that is not progress), told in terms of the user's destination, so the user sees neither the tool's
// whole output nor the hidden folder it worked in.
QString toolMessage(const QByteArray& output, const QString& workFolder, const QString& destination) {
    QString text = decodeLine(output);
    if (!workFolder.isEmpty()) {
        const QString contents = PathCodec::join(workFolder, u"contents"_s);
        text.replace(contents + u'/', QString());
        text.replace(contents, destination);
        text.replace(PathCodec::join(workFolder, u"archive.zip"_s), destination);
        text.replace(workFolder, PathCodec::parent(destination));
    }
    QString chosen;
    int chosenRank = 3;
    for (QString line : splitListing(text)) {
        // A question the tool asks (it reads no answer: its input is empty) is no part of the reason.
        if (const qsizetype question = line.indexOf(u"(y/n"_s); question >= 0)
            line.truncate(line.lastIndexOf(u'.', question) + 1);
        line = line.trimmed();
        if (line.isEmpty() || isProgressLine(line))
            continue;
        const int rank = line.contains(u"error"_s, Qt::CaseInsensitive)     ? 0
                         : line.contains(u"warning"_s, Qt::CaseInsensitive) ? 1
                                                                            : 2;
        if (rank < chosenRank) {
            chosen = line;
            chosenRank = rank;
        }
    }
    constexpr qsizetype shownLength = 300;
    if (chosen.size() > shownLength)
        chosen = chosen.left(shownLength) + u"…"_s;
    return chosen;
}

Result<void> requireSuccess(const ChildProcess::Outcome& outcome, const QString& workFolder,
                            const QString& destination) {
    if (outcome.exitStatus == 0)
        return {};
    // A full volume is told as such, never by the tool's own words (unzip asks "Continue? (y/n/^C)").
    if (outcome.output.contains("disk full") || outcome.output.contains("No space left on device"))
        return fail(AppError::fromErrno(ENOSPC, FileAccess::Writing, destination));
    return fail(makeArchiveServiceError(ArchiveServiceError::processFailed,
                                        toolMessage(outcome.output, workFolder, destination)));
}

void reportEnd(int total, const ArchiveService::Progress& progress) {
    if (!progress)
        return;
    FileOperationExecutionProgress report;
    report.completedItems = total;
    report.totalItems = total;
    progress(report);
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

// The names under which an extraction tool may write an entry: the stored name, the name of its UTF-8
// path field, and, with `\` read as a folder separator, the form the tool warns about and uses for
// archives made on Windows. The last one comes last.
std::vector<QByteArray> candidateNames(const ZipDirectoryEntry& entry) {
    std::vector<QByteArray> names{entry.name};
    if (!entry.unicodeName.isEmpty())
        names.push_back(entry.unicodeName);
    if (entry.name.contains('\\'))
        names.push_back(QByteArray(entry.name).replace('\\', '/'));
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
            return displayName(entry.name);
    }
    return std::nullopt;
}

// What an extraction wrote, compared with the archive's own listing.
struct ExtractionCheck {
    std::optional<QString> missing; // the first entry found under none of its names
    QStringList renamed;            // entries found only with "\\" read as a separator
};

ExtractionCheck checkExtracted(const std::vector<ZipDirectoryEntry>& entries, const QString& folder) {
    ExtractionCheck check;
    const QByteArray root = PathCodec::encode(folder);
    for (const ZipDirectoryEntry& entry : entries) {
        const std::vector<QByteArray> names = candidateNames(entry);
        bool found = false;
        for (size_t i = 0; i < names.size() && !found; ++i) {
            const QByteArray relative = normalizedEntry(names[i]);
            if (relative.isEmpty()) {
                found = true;
                break;
            }
            struct stat status {};
            found = ::lstat((root + '/' + relative).constData(), &status) == 0 &&
                    (!entry.isFolder() || S_ISDIR(status.st_mode));
            if (found && names[i] != entry.name && names[i] != entry.unicodeName)
                check.renamed.append(displayName(entry.name));
        }
        if (!found) {
            check.missing = displayName(entry.name);
            return check;
        }
    }
    return check;
}

// The note shown beside a finished extraction whose tool reported warnings.
QString warningNote(const QStringList& renamed) {
    if (renamed.isEmpty())
        return u"展開中に警告がありましたが、すべての項目を展開しました。"_s;
    constexpr qsizetype namedAtMost = 5;
    QString names = renamed.mid(0, namedAtMost).join(u"、"_s);
    if (renamed.size() > namedAtMost)
        names += u" ほか%1項目"_s.arg(renamed.size() - namedAtMost);
    return u"「\\」を区切りとして読み替えて展開しました: "_s + names;
}

bool isExtractionLine(const QString& line) {
    return line.contains(u"inflating: "_s) || line.contains(u"extracting: "_s) ||
           line.contains(u"linking: "_s);
}

std::optional<QString> extractedItemName(const QString& line) {
    for (const QString& marker : {u"inflating: "_s, u"extracting: "_s, u"linking: "_s}) {
        if (line.contains(marker))
            return ArchiveService::itemName(marker, u" -> "_s)(line);
    }
    return std::nullopt;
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

// Whether the tool cannot write an entry under its stored name: bytes that are not UTF-8 or control
// characters (it drops or rewrites some of them), with no UTF-8 name field to go by instead.
bool needsExactName(const ZipDirectoryEntry& entry) {
    if (!entry.unicodeName.isEmpty() || entry.name.contains('\\'))
        return false;
    for (const char c : entry.name) {
        if (uchar(c) < 0x20 || uchar(c) == 0x7F)
            return true;
    }
    return QString::fromUtf8(entry.name).toUtf8() != entry.name;
}

// A pattern of the tool's that matches exactly this stored name: its wildcard characters stand in
// brackets, and so does a leading "-", so the pattern is never read as an option.
QString exactPattern(const QByteArray& name) {
    QByteArray pattern;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name.at(i);
        if (c == '*' || c == '?' || c == '[' || (i == 0 && c == '-'))
            pattern += '[' + QByteArray(1, c) + ']';
        else
            pattern += c;
    }
    return PathCodec::decode(pattern);
}

// The entries whose normalized name an earlier entry already has: the tool keeps only the first.
QStringList duplicateEntries(const std::vector<ZipDirectoryEntry>& entries) {
    QSet<QByteArray> seen;
    QStringList duplicates;
    for (const ZipDirectoryEntry& entry : entries) {
        if (entry.isFolder())
            continue;
        const QByteArray relative = normalizedEntry(entry.name);
        if (seen.contains(relative))
            duplicates.append(displayName(entry.name));
        seen.insert(relative);
    }
    return duplicates;
}

QString duplicateNote(const QStringList& duplicates) {
    constexpr qsizetype namedAtMost = 5;
    QString names = duplicates.mid(0, namedAtMost).join(u"、"_s);
    if (duplicates.size() > namedAtMost)
        names += u" ほか%1項目"_s.arg(duplicates.size() - namedAtMost);
    return u"同じ名前の項目が複数あったため、それぞれ最初の項目だけを展開しました: "_s + names;
}

// Opens (making it where missing) the folder `components` below `root`, one name at a time without
// following links, so that no link the archive planted leads the writing outside. -1 with errno set.
UniqueFd openFolderBelow(const QString& root, const QList<QByteArray>& components) {
    UniqueFd folder(::open(PathCodec::encode(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const QByteArray& component : components) {
        if (!folder.isValid())
            break;
        if (::mkdirat(folder.get(), component.constData(), 0777) != 0 && errno != EEXIST)
            return UniqueFd();
        folder = UniqueFd(
            ::openat(folder.get(), component.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return folder;
}

// Writes one entry under its exact stored name into the extracted tree: the tool streams the entry's
// contents (a link's target) into a file made here, never over anything. A name an earlier entry took
// is left to that entry, as the tool does. Fails like the tool when the entry cannot be read.
Result<void> extractExactly(const QString& unzipProgram, const QString& archive,
                            const ZipDirectoryEntry& entry, const QString& root,
                            const FileOperationCancellationToken* token) {
    QList<QByteArray> components = normalizedEntry(entry.name).split('/');
    const QByteArray leaf = components.takeLast();
    const UniqueFd folder = openFolderBelow(root, components);
    if (!folder.isValid())
        return fail(makeArchiveServiceError(ArchiveServiceError::unsafeEntry, displayName(entry.name)));
    if (entry.isFolder()) {
        if (::mkdirat(folder.get(), leaf.constData(), 0777) != 0 && errno != EEXIST)
            return fail(AppError::fromErrno(errno, FileAccess::Writing, root));
        return {};
    }
    const bool isLink = S_ISLNK(entry.unixMode);
    UniqueFd output(isLink ? ::memfd_create("link-target", MFD_CLOEXEC)
                           : ::openat(folder.get(), leaf.constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!output.isValid())
        return errno == EEXIST ? Result<void>() : fail(AppError::fromErrno(errno, FileAccess::Writing, root));
    ToolRun run;
    run.program = unzipProgram;
    run.arguments = {u"-p"_s, u"-P"_s, QString(), archive, exactPattern(entry.name)};
    run.standardOutput = output.get();
    const Result<ChildProcess::Outcome> ran = runTool(run, token, {});
    if (!ran)
        return fail(ran.error());
    if (Result<void> succeeded = requireSuccess(*ran, {}, root); !succeeded)
        return succeeded;
    if (isLink) {
        QByteArray target(4096, Qt::Uninitialized);
        const ssize_t length = ::pread(output.get(), target.data(), size_t(target.size()), 0);
        if (length <= 0 || length >= target.size() ||
            ::symlinkat(target.left(length).constData(), folder.get(), leaf.constData()) != 0)
            return fail(makeArchiveServiceError(ArchiveServiceError::unsafeEntry, displayName(entry.name)));
        return {};
    }
    const mode_t mode = entry.unixMode != 0 ? mode_t(entry.unixMode & 0777) : 0666 & ~currentUmask();
    if (::fchmod(output.get(), mode) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Writing, root));
    return {};
}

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
    const auto status = OperationPaths::lstatOf(path);
    if (!status)
        return 0;
    if (!S_ISDIR(status->st_mode))
        return 1;
    return countEntriesBelow(PathCodec::encode(path)).others;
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

ArchiveService::LineItemName ArchiveService::itemName(const QString& marker,
                                                      const std::optional<QString>& stoppingAt) {
    return [marker, stoppingAt](const QString& line) -> std::optional<QString> {
        const qsizetype at = line.indexOf(marker);
        if (at < 0)
            return std::nullopt;
        QString name = line.mid(at + marker.size());
        if (stoppingAt) {
            if (const qsizetype stop = name.indexOf(*stoppingAt); stop >= 0)
                name.truncate(stop);
        }
        name = name.trimmed();
        if (name.endsWith(u"..."_s))
            name = name.chopped(3).trimmed();
        if (name.isEmpty())
            return std::nullopt;
        return name;
    };
}

Result<QString> ArchiveService::createZIP(const QList<QString>& sourceURLs, const QString& destinationURL,
                                          const FileOperationCancellationToken* token,
                                          const Progress& progress) const {
    const std::optional<QString> destination = OperationPaths::standardizedLocalPath(destinationURL);
    if (sourceURLs.isEmpty() || !destination)
        return fail(makeArchiveServiceError(ArchiveServiceError::invalidArchive));
    QList<QString> sources;
    for (const QString& url : sourceURLs) {
        const std::optional<QString> source = OperationPaths::standardizedLocalPath(url);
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

    // zip prints a line for every entry it adds, folders included, so the total counts them too.
    int total = 0;
    for (const QString& relative : relativePaths)
        total += countWithFolders(PathCodec::join(basePath, relative));

    // The work folder lies beside the archive, unless that is inside a source: zip would then take the
    // work folder and its half-written archive into the archive. Beside the sources it stays out.
    const bool destinationInsideSource = std::ranges::any_of(
        sources, [&](const QString& source) { return OperationPaths::isSameOrInside(*destination, source); });
    Result<WorkFolder> work =
        WorkFolder::create(destinationInsideSource ? PathCodec::join(basePath, u"-"_s) : *destination,
                           FileReplacementTransaction::archiveWorkPrefix());
    if (!work)
        return fail(work.error());
    const QString archive = work->file(u"archive.zip"_s);
    ToolRun run;
    run.program = zipProgram;
    // -y keeps links as links, -nw stops zip's own wildcard matching, -b keeps its temporary file in
    // the work folder; every name starts with "./", so none is read as an option.
    run.arguments = {u"-r"_s, u"-y"_s, u"-nw"_s, u"-b"_s, work->path(), archive};
    for (const QString& relative : relativePaths)
        run.arguments.append(u"./"_s + relative);
    run.workingDirectory = basePath;
    run.totalItems = total;
    run.lineIndicatesProgress = [](const QString& line) { return line.startsWith(u"  adding: "_s); };
    run.itemName = itemName(u"  adding: "_s, u" ("_s);
    const Result<ChildProcess::Outcome> ran = runTool(run, token, progress);
    if (!ran)
        return fail(namingDestination(ran.error(), archive, *destination));
    if (Result<void> succeeded = requireSuccess(*ran, work->path(), *destination); !succeeded)
        return fail(succeeded.error());
    // zip writes through an owner-only temporary file; the archive is a new file like any other.
    if (::chmod(PathCodec::encode(archive).constData(), 0666 & ~currentUmask()) != 0)
        return fail(namingDestination(AppError::fromErrno(errno, FileAccess::Writing, archive), archive,
                                      *destination));
    if (Result<void> moved = FileSystemCalls::renameNoReplace(archive, *destination); !moved)
        return fail(moved.error());
    reportEnd(total, progress);
    return *destination;
}

Result<QString> ArchiveService::extractZIP(const QString& archiveURL, const QString& destinationURL,
                                           const FileOperationCancellationToken* token,
                                           const Progress& progress, QStringList* notes) const {
    const std::optional<QString> archive = OperationPaths::standardizedLocalPath(archiveURL);
    const std::optional<QString> destination = OperationPaths::standardizedLocalPath(destinationURL);
    if (!archive || !destination || *destination == u"/"_s)
        return fail(makeArchiveServiceError(ArchiveServiceError::invalidArchive));
    const Result<std::vector<ZipDirectoryEntry>> entries = ZipDirectory::read(*archive);
    if (!entries)
        return fail(entries.error());
    if (entries->empty())
        return fail(makeArchiveServiceError(ArchiveServiceError::invalidArchive));
    if (const std::optional<QString> unsafe = firstUnsafeName(*entries))
        return fail(makeArchiveServiceError(ArchiveServiceError::unsafeEntry, *unsafe));
    if (isCancelled(token))
        return fail(AppError::cancelled());

    const QString parent = PathCodec::parent(*destination);
    if (Result<void> made = FileSystemCalls::makePath(parent); !made)
        return fail(made.error());
    Result<WorkFolder> work =
        WorkFolder::create(*destination, FileReplacementTransaction::extractWorkPrefix());
    if (!work)
        return fail(work.error());
    const QString output = work->file(u"contents"_s);
    if (::mkdir(PathCodec::encode(output).constData(), 0755) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Writing, output));

    int total = 0;
    // The files the tool writes, in the order it writes them (the directory's), and those written here
    // under their exact names afterwards.
    std::vector<const ZipDirectoryEntry*> toolFiles;
    std::vector<const ZipDirectoryEntry*> exact;
    std::int64_t totalBytes = 0;
    // Sizes come from the archive: capped so that no sum of them overflows.
    const auto statedSize = [cap = quint64(INT64_MAX / 2) / entries->size()](const ZipDirectoryEntry& entry) {
        return std::int64_t(std::min(entry.size, cap));
    };
    for (const ZipDirectoryEntry& entry : *entries) {
        total += entry.isFolder() ? 0 : 1;
        totalBytes += statedSize(entry);
        if (needsExactName(entry))
            exact.push_back(&entry);
        else if (!entry.isFolder())
            toolFiles.push_back(&entry);
    }
    if (total == 0)
        total = int(entries->size());
    const QStringList duplicates = duplicateEntries(*entries);

    ToolRun run;
    run.program = unzipProgram;
    // -n never answers a question by replacing (the folder is fresh, so only repeated entries meet it);
    // -P "" answers the password question of an encrypted entry, which then fails instead of waiting
    // for a terminal. Entries with names the tool would change are left to extractExactly.
    run.arguments = {u"-n"_s, u"-P"_s, QString(), *archive, u"-d"_s, output};
    if (!exact.empty()) {
        run.arguments.append(u"-x"_s);
        for (const ZipDirectoryEntry* entry : exact)
            run.arguments.append(exactPattern(entry->name));
    }
    run.workingDirectory = output;
    run.totalItems = total;
    run.totalBytes = totalBytes;
    // The files done, then what stands so far of the one being written.
    std::vector<std::int64_t> bytesBefore{0};
    for (const ZipDirectoryEntry* entry : toolFiles)
        bytesBefore.push_back(bytesBefore.back() + statedSize(*entry));
    const QByteArray outputBytes = PathCodec::encode(output);
    run.completedBytes = [&](int completed) {
        const size_t done = std::min(size_t(std::max(completed, 0)), toolFiles.size());
        std::int64_t bytes = bytesBefore[done];
        if (done < toolFiles.size()) {
            struct stat status {};
            const QByteArray path = outputBytes + '/' + normalizedEntry(toolFiles[done]->name);
            if (::lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode))
                bytes += std::min<std::int64_t>(status.st_size, statedSize(*toolFiles[done]));
        }
        return bytes;
    };
    run.lineIndicatesProgress = isExtractionLine;
    run.itemName = [output](const QString& line) -> std::optional<QString> {
        std::optional<QString> name = extractedItemName(line);
        if (name && name->startsWith(output + u'/'))
            name = name->mid(output.size() + 1);
        return name;
    };
    const Result<ChildProcess::Outcome> ran = runTool(run, token, progress);
    if (!ran)
        return fail(namingDestination(ran.error(), output, *destination));
    // Status 1 means warnings with every entry processed; the listing check below decides.
    const bool warned = ran->exitStatus == 1;
    if (!warned) {
        if (Result<void> succeeded = requireSuccess(*ran, work->path(), *destination); !succeeded)
            return fail(succeeded.error());
    }
    for (const ZipDirectoryEntry* entry : exact) {
        if (Result<void> written = extractExactly(unzipProgram, *archive, *entry, output, token); !written)
            return fail(namingDestination(written.error(), output, *destination));
    }
    if (const std::optional<QString> escaping = firstEscapingLink(output))
        return fail(makeArchiveServiceError(ArchiveServiceError::unsafeEntry, *escaping));
    // The tool rewrites or drops some names (bytes that are not UTF-8, control characters) and skips
    // the duplicates that result: every entry must be there under its own name.
    const ExtractionCheck check = checkExtracted(*entries, output);
    if (check.missing)
        return fail(makeArchiveServiceError(ArchiveServiceError::processFailed,
                                            u"項目を元の名前で展開できませんでした: "_s + *check.missing));
    if (Result<void> moved = FileSystemCalls::renameNoReplace(output, *destination); !moved)
        return fail(moved.error());
    if (notes && (warned || !check.renamed.isEmpty()))
        notes->append(warningNote(check.renamed));
    if (notes && !duplicates.isEmpty())
        notes->append(duplicateNote(duplicates));
    reportEnd(total, progress);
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
