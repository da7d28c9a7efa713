#include "FileCopyEngine.h"

#include <QByteArray>
#include <QScopeGuard>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "operations/FileOperationServiceError.h"
#include "platform/DirectoryReader.h"
#include "platform/FolderDescent.h"
#include "platform/PathCodec.h"
#include "platform/PosixErrorReason.h"
#include "platform/TreeWalk.h"
#include "platform/UniqueFd.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW;
constexpr size_t kMaximumXattrSize = 64 * 1024;

// Errors that say the destination does not keep this kind of metadata: the copy goes on without it.
bool isRefusedMetadata(int error) {
    return error == EPERM || error == EACCES || error == EINVAL || error == ENOTTY || error == ENOTSUP ||
           error == EOPNOTSUPP;
}

// Errors that say the destination cannot hold this attribute (too large for the room a file system gives
// attributes, or over its size limit): the data is copied all the same.
bool isUnkeptAttribute(int error) {
    return error == ENOSPC || error == E2BIG || error == ERANGE || error == EDQUOT;
}

constexpr const char* kAccessListAttribute = "system.posix_acl_access";

// What an attribute holds, as the user knows it.
QString metadataKind(const char* name) {
    const QByteArrayView attribute(name);
    if (attribute == "user.com.apple.metadata:_kMDItemUserTags" || attribute == "user.xdg.tags")
        return u"タグ"_s;
    if (attribute.startsWith("system.posix_acl_"))
        return u"アクセス制御リスト"_s;
    if (attribute.contains("comment"))
        return u"コメント"_s;
    return u"拡張属性（"_s + PathCodec::decode(attribute) + u"）"_s;
}

bool isWritingError(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS || error == ENAMETOOLONG;
}

QString childPath(const QString& folder, const char* name) {
    return PathCodec::join(folder, PathCodec::decode(QByteArrayView(name)));
}

bool isCopiedXattr(const char* name, bool isFolder) {
    return std::strncmp(name, "user.", 5) == 0 || std::strcmp(name, "system.posix_acl_access") == 0 ||
           (isFolder && std::strcmp(name, "system.posix_acl_default") == 0);
}

AppError metadataError(int error, const QString& sourcePath) {
    return FileOperationServiceError::operationFailed(u"メタデータのコピー"_s, sourcePath,
                                                      PosixErrorReason::text(error));
}

} // namespace

QString FileCopyEngine::Item::path() const {
    return parent ? childPath(parent->path(), name) : topPath;
}

QByteArray FileCopyEngine::Item::relativePath() const {
    return parent ? parent->relativePath() + '/' + name : QByteArray();
}

namespace {

// errno is read before the path is built: building it may allocate.
AppError errnoError(FileAccess access, const FileCopyEngine::Item& item) {
    const int error = errno;
    return AppError::fromErrno(error, access, item.path());
}

AppError metadataFailure(const FileCopyEngine::Item& item) {
    const int error = errno;
    return metadataError(error, item.path());
}

} // namespace

struct FileCopyEngine::Context {
    const FileOperationCancellationToken* token = nullptr;
    const Progress* progress = nullptr;
    std::int64_t completedBytes = 0;
    bool singleFile = false;
    bool flushes = true; // false: the caller syncs the file system before renaming the copy into place
    dev_t destinationRootDevice = 0;
    ino_t destinationRootInode = 0;
    std::vector<char> buffer; // for file systems without copy_file_range, made on first need
    // Copied folders whose mode shuts their owner out, with that mode, deepest first: applied only once
    // the whole copy is complete, so that a copy that fails part-way can still be emptied and removed.
    std::vector<std::pair<QString, mode_t>> closedFolders;
    QStringList* leftOut = nullptr;   // special files inside folders, left out instead of failing
    CopiedEntries* copied = nullptr;  // every entry copied, with the status it was copied from
    CopiedEntries* made = nullptr;    // every entry made, with its status once written
    FinalAccess* topAccess = nullptr; // the top item's mode and ACL, left for the caller to apply
    QStringList metadataLeftOut;      // what the destination could not keep, by kind
    const TopItemMade* topItemMade = nullptr;

    // Tells the caller of the top item, the moment it exists and before anything is written into it.
    void madeTop(const Item& destination, const struct stat& status) const {
        if (!destination.parent && topItemMade && *topItemMade)
            (*topItemMade)(status);
    }

    // Notes an entry this copy made, with the status of the made entry.
    void noteMade(const Item& destination, const struct stat& status) const {
        if (made)
            made->add(destination.relativePath(), status);
    }

    // The folders being copied, outermost first, one descent per side below the open folder holding the
    // top item; both enter and leave together, so each keeps at most FolderDescent::kOpenLevels open.
    FolderDescent sources;
    FolderDescent destinations;

    Context(int sourceTop, int destinationTop)
        : sources(sourceTop)
        , destinations(destinationTop) {}

    // The descriptor of one side's innermost folder, reopened when the budget closed it and checked to be
    // the very folder it was: a folder moved or swapped meanwhile fails the copy instead of redirecting it.
    static Result<int> innermost(FolderDescent& side, const Item& item) {
        const int fd = side.innermost();
        if (fd < 0)
            return fail(FileOperationServiceError::operationFailed(
                u"コピー"_s, item.path(), u"コピー中にフォルダが移動または置き換えられました"_s));
        return fd;
    }

    bool isCancelledAtItem() const { return token && token->isCancelled(); }
    bool isCancelledAtChunk() const { return token && token->waitWhilePausedThenIsCancelled(); }
};

FileCopyEngine::FileCopyEngine() {
    calls.copyFileRange = [](int in, int out, size_t length) {
        return ::copy_file_range(in, nullptr, out, nullptr, length, 0);
    };
    calls.write = [](int fd, const void* data, size_t length) { return ::write(fd, data, length); };
    calls.setXattr = [](int fd, const char* name, const void* value, size_t size) {
        return ::fsetxattr(fd, name, value, size, 0);
    };
    calls.fsync = [](int fd) { return ::fsync(fd); };
}

Result<std::int64_t> FileCopyEngine::copyRecursively(const QString& source, const QString& destination,
                                                     const FileOperationCancellationToken* token,
                                                     std::int64_t completedBytes, const Progress& progress,
                                                     QStringList* leftOut, Durability durability,
                                                     const TopItemMade& topItemMade,
                                                     const Outputs& outputs) const {
    const QString sourcePath = PathCodec::standardize(source);
    const QString destinationPath = PathCodec::standardize(destination);
    UniqueFd sourceParent(::open(PathCodec::encode(PathCodec::parent(sourcePath)).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!sourceParent.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Reading, sourcePath));
    UniqueFd destinationParent(::open(PathCodec::encode(PathCodec::parent(destinationPath)).constData(),
                                      O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!destinationParent.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Writing, destinationPath));
    const QByteArray sourceName = PathCodec::encode(PathCodec::fileName(sourcePath));
    const QByteArray destinationName = PathCodec::encode(PathCodec::fileName(destinationPath));

    Context context(sourceParent.get(), destinationParent.get());
    context.token = token;
    context.progress = &progress;
    context.completedBytes = completedBytes;
    context.leftOut = leftOut;
    context.topItemMade = &topItemMade;
    context.copied = outputs.copied;
    context.made = outputs.made;
    context.topAccess = outputs.topAccess;
    struct stat top {};
    const bool topKnown =
        ::fstatat(sourceParent.get(), sourceName.constData(), &top, AT_SYMLINK_NOFOLLOW) == 0;
    context.singleFile = topKnown && S_ISREG(top.st_mode);
    context.flushes = durability == Durability::flushed;
    // The top item's status is the one just taken (a regular file is still checked against it once
    // open); should taking it have failed, the copy takes it again and reports why.
    const Result<void> copied =
        copyEntry(context, {sourceParent.get(), sourceName.constData(), nullptr, sourcePath},
                  {destinationParent.get(), destinationName.constData(), nullptr, destinationPath},
                  topKnown ? &top : nullptr);
    if (!copied)
        return fail(copied.error());
    if (Result<void> closed = closeFolders(context); !closed)
        return fail(closed.error());
    if (outputs.notes && !context.metadataLeftOut.isEmpty())
        outputs.notes->append(
            u"“"_s + PathCodec::fileName(sourcePath) +
            u"”はコピーしましたが、コピー先が次の情報を保存できないため、保存しませんでした: "_s +
            context.metadataLeftOut.join(u"、"_s));
    // A tree is flushed once as a whole: one fsync per file would cost more than the copy.
    if (context.flushes && !context.singleFile && ::syncfs(destinationParent.get()) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Writing, destinationPath));
    return context.completedBytes;
}

Result<void> FileCopyEngine::copyEntry(Context& context, const Item& source, const Item& destination,
                                       const struct stat* known) const {
    if (context.isCancelledAtItem())
        return fail(AppError::cancelled());
    struct stat st {};
    if (known)
        st = *known;
    else if (::fstatat(source.directory, source.name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(errnoError(FileAccess::Reading, source));
    const auto noteCopied = [&](Result<void> done) {
        if (done && context.copied)
            context.copied->add(source.relativePath(), st);
        return done;
    };
    if (S_ISLNK(st.st_mode)) {
        Result<void> copied = copyLink(source, destination, st);
        // Only a link this copy made is its own: a failed top one may have met something else under the
        // name. Inside a folder the copy made, nothing else stands under a name it copied.
        struct stat made {};
        if ((copied || destination.parent) &&
            ::fstatat(destination.directory, destination.name, &made, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(made.st_mode)) {
            context.noteMade(destination, made);
            if (copied)
                context.madeTop(destination, made);
        }
        return noteCopied(std::move(copied));
    }
    if (S_ISDIR(st.st_mode))
        return noteCopied(copyFolder(context, source, destination, st));
    if (S_ISREG(st.st_mode))
        return noteCopied(copyRegularFile(context, source, destination, st));
    if (context.leftOut && source.parent) {
        context.leftOut->append(source.path());
        return {};
    }
    return fail(FileOperationServiceError::operationFailed(
        u"コピー"_s, source.path(), u"FIFO、ソケット、デバイスなどの特殊なファイルはコピーできません"_s));
}

Result<void> FileCopyEngine::copyLink(const Item& source, const Item& destination,
                                      const struct stat& st) const {
    QByteArray target(static_cast<qsizetype>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, Qt::Uninitialized);
    const ssize_t length = ::readlinkat(source.directory, source.name, target.data(), size_t(target.size()));
    if (length < 0)
        return fail(errnoError(FileAccess::Reading, source));
    if (length >= target.size())
        return fail(AppError::fromErrno(ENAMETOOLONG, FileAccess::Reading, source.path()));
    target.truncate(length);
    if (::symlinkat(target.constData(), destination.directory, destination.name) != 0)
        return fail(errnoError(FileAccess::Writing, destination));
    // A link's own times (and owner, as root); a link keeps no mode or user attributes on Linux.
    if (::geteuid() == 0)
        (void)::fchownat(destination.directory, destination.name, st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(destination.directory, destination.name, times, AT_SYMLINK_NOFOLLOW) != 0 &&
        !isRefusedMetadata(errno))
        return fail(metadataFailure(source));
    return {};
}

Result<void> FileCopyEngine::copyFolder(Context& context, const Item& source, const Item& destination,
                                        const struct stat& st) const {
    // Both items are inside the descents' innermost folders, which the caller has just opened.
    const QByteArray sourceName(source.name);
    const QByteArray destinationName(destination.name);
    struct stat opened {};
    UniqueFd in = context.sources.open(sourceName, opened);
    if (!in.isValid())
        return fail(errnoError(FileAccess::Reading, source));
    // Owner-only until complete; the metadata copy at the end sets the source's mode.
    if (::mkdirat(destination.directory, destination.name, 0700) != 0)
        return fail(errnoError(FileAccess::Writing, destination));
    struct stat created {};
    UniqueFd out = context.destinations.open(destinationName, created);
    if (!out.isValid())
        return fail(errnoError(FileAccess::Writing, destination));
    context.madeTop(destination, created);
    // A folder is judged by its inode and kind alone: its times change with its entries.
    context.noteMade(destination, created);
    if (context.destinationRootInode == 0) {
        context.destinationRootDevice = created.st_dev;
        context.destinationRootInode = created.st_ino;
    }
    // The names are read first: a folder stream would hold one more descriptor for the whole level.
    std::vector<QByteArray> entries;
    {
        auto dir = DirectoryReader::duplicate(in.get());
        if (!dir)
            return fail(AppError::fromErrno(dir.error().posixCode, FileAccess::Reading, source.path()));
        while (const dirent* entry = dir->next()) {
            // Never descend into the copy being made (a destination inside the source).
            if (!(entry->d_ino == context.destinationRootInode && st.st_dev == context.destinationRootDevice))
                entries.emplace_back(entry->d_name);
        }
        if (dir->error() != 0)
            return fail(AppError::fromErrno(dir->error(), FileAccess::Reading, source.path()));
    }
    // The source level is known by the status its entry was copied from.
    context.sources.enter(std::move(in), sourceName, st);
    context.destinations.enter(std::move(out), destinationName, created);
    const auto leave = qScopeGuard([&] {
        context.sources.leave();
        context.destinations.leave();
    });
    const auto openLevel = [&]() -> Result<std::pair<int, int>> {
        const Result<int> sourceFd = Context::innermost(context.sources, source);
        if (!sourceFd)
            return fail(sourceFd.error());
        const Result<int> destinationFd = Context::innermost(context.destinations, destination);
        if (!destinationFd)
            return fail(destinationFd.error());
        return std::pair{*sourceFd, *destinationFd};
    };
    for (const QByteArray& name : entries) {
        const Result<std::pair<int, int>> fds = openLevel();
        if (!fds)
            return fail(fds.error());
        const Result<void> copied = copyEntry(context, {fds->first, name.constData(), &source, {}},
                                              {fds->second, name.constData(), &destination, {}});
        if (!copied)
            return copied;
    }
    const Result<std::pair<int, int>> fds = openLevel();
    if (!fds)
        return fail(fds.error());
    // Last, so the folder's dates are the source's although children were written into it. The top item
    // may keep owner-only access until its caller places it.
    FinalAccess* topAccess = destination.parent ? nullptr : context.topAccess;
    if ((st.st_mode & S_IRWXU) == S_IRWXU || topAccess)
        return copyMetadataFds(fds->first, fds->second, st, source, &context.metadataLeftOut, topAccess);
    struct stat open = st;
    open.st_mode |= S_IRWXU;
    if (Result<void> copied =
            copyMetadataFds(fds->first, fds->second, open, source, &context.metadataLeftOut);
        !copied)
        return copied;
    context.closedFolders.emplace_back(destination.path(), st.st_mode & 07777);
    return {};
}

Result<void> FileCopyEngine::closeFolders(const Context& context) {
    // A mode change leaves the folders' modification dates as copied.
    for (const auto& [path, mode] : context.closedFolders) {
        UniqueFd folder(::open(PathCodec::encode(path).constData(), O_RDONLY | O_DIRECTORY | kOpenFlags));
        if (!folder.isValid() || (::fchmod(folder.get(), mode) != 0 && !isRefusedMetadata(errno)))
            return fail(metadataError(errno, path));
    }
    return {};
}

Result<void> FileCopyEngine::copyRegularFile(Context& context, const Item& source, const Item& destination,
                                             const struct stat& st) const {
    // O_NONBLOCK: should the entry be swapped for a FIFO after the check, opening it never blocks.
    UniqueFd in(::openat(source.directory, source.name, O_RDONLY | O_NONBLOCK | kOpenFlags));
    if (!in.isValid())
        return fail(errnoError(FileAccess::Reading, source));
    struct stat opened {};
    if (::fstat(in.get(), &opened) != 0)
        return fail(errnoError(FileAccess::Reading, source));
    if (!S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev)
        return fail(AppError::fromErrno(EAGAIN, FileAccess::Reading, source.path()));
    UniqueFd out(
        ::openat(destination.directory, destination.name, O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0600));
    if (!out.isValid()) {
        if (isWritingError(errno))
            return fail(errnoError(FileAccess::Writing, destination));
        return fail(FileOperationServiceError::operationFailed(u"コピー"_s, source.path(),
                                                               u"一時ファイルを作成できません"_s));
    }
    if (struct stat created{}; !destination.parent && ::fstat(out.get(), &created) == 0)
        context.madeTop(destination, created);
    // Noted as it stands once the copy is done with it, whether it completed or not: a change after that
    // is someone else's.
    const auto noteMade = qScopeGuard([&context, &destination, &out] {
        if (struct stat written{}; context.made && ::fstat(out.get(), &written) == 0)
            context.noteMade(destination, written);
    });
    if (const Result<void> streamed = copyStream(context, in.get(), out.get(), source, destination);
        !streamed)
        return streamed;
    if (context.flushes && context.singleFile && calls.fsync(out.get()) != 0)
        return fail(errnoError(FileAccess::Writing, destination));
    return copyMetadataFds(in.get(), out.get(), opened, source, &context.metadataLeftOut,
                           destination.parent ? nullptr : context.topAccess);
}

Result<void> FileCopyEngine::copyStream(Context& context, int in, int out, const Item& source,
                                        const Item& destination) const {
    bool useCopyRange = true;
    bool copiedAnything = false;
    const auto failure = [&](int error) {
        return isWritingError(error) ? AppError::fromErrno(error, FileAccess::Writing, destination.path())
                                     : AppError::fromErrno(error, FileAccess::Reading, source.path());
    };
    for (;;) {
        if (context.isCancelledAtChunk())
            return fail(AppError::cancelled());
        std::int64_t chunk = 0;
        bool endOfFile = false;
        while (chunk < chunkSize) {
            const size_t wanted = size_t(chunkSize - chunk);
            ssize_t n = 0;
            if (useCopyRange) {
                n = calls.copyFileRange(in, out, wanted);
                if (n < 0 && !copiedAnything && chunk == 0 &&
                    (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                     errno == EBADF)) {
                    useCopyRange = false;
                    continue;
                }
            } else {
                if (context.buffer.empty())
                    context.buffer.resize(size_t(chunkSize));
                n = ::read(in, context.buffer.data(), wanted);
                for (ssize_t written = 0; n > 0 && written < n;) {
                    const ssize_t w = calls.write(out, context.buffer.data() + written, size_t(n - written));
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w < 0)
                        return fail(failure(errno));
                    written += w;
                }
            }
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return fail(failure(errno));
            }
            if (n == 0) {
                endOfFile = true;
                break;
            }
            chunk += n;
            copiedAnything = true;
        }
        if (chunk > 0) {
            context.completedBytes += chunk;
            if (*context.progress)
                (*context.progress)(context.completedBytes);
        }
        if (endOfFile)
            return {};
    }
}

Result<void> FileCopyEngine::copyMetadataFds(int sourceFd, int destinationFd, const struct stat& st,
                                             const Item& source, QStringList* leftOutKinds,
                                             FinalAccess* topAccess) const {
    // What the destination refuses is left out; mode and times, the portable part, are still applied.
    const auto check = [&](int result) -> Result<void> {
        if (result == 0 || isRefusedMetadata(errno))
            return {};
        return fail(metadataFailure(source));
    };
    if (::geteuid() == 0) {
        if (auto r = check(::fchown(destinationFd, st.st_uid, st.st_gid)); !r)
            return r;
    }
    const bool isFolder = S_ISDIR(st.st_mode);
    if (topAccess) {
        *topAccess = {true, mode_t(st.st_mode & 07777), {}};
        if (auto r = check(::fchmod(destinationFd,
                                    (st.st_mode & S_IRWXU) | S_IRUSR | S_IWUSR | (isFolder ? S_IXUSR : 0)));
            !r)
            return r;
    } else if (auto r = check(::fchmod(destinationFd, st.st_mode & 07777)); !r) {
        return r;
    }

    std::vector<char> names(4096);
    ssize_t listed = ::flistxattr(sourceFd, names.data(), names.size());
    if (listed < 0 && errno == ERANGE) {
        listed = ::flistxattr(sourceFd, nullptr, 0);
        if (listed > 0) {
            names.resize(size_t(listed));
            listed = ::flistxattr(sourceFd, names.data(), names.size());
        }
    }
    std::vector<char> value;
    for (ssize_t at = 0; listed > 0 && at < listed; at += ssize_t(std::strlen(names.data() + at)) + 1) {
        const char* name = names.data() + at;
        if (!isCopiedXattr(name, isFolder))
            continue;
        const ssize_t size = ::fgetxattr(sourceFd, name, nullptr, 0);
        if (size < 0 || size_t(size) > kMaximumXattrSize)
            continue;
        value.resize(size_t(size) + 1);
        const ssize_t got = ::fgetxattr(sourceFd, name, value.data(), value.size());
        if (got < 0)
            continue;
        // The access list grants access as the mode does: it waits with the mode.
        if (topAccess && std::strcmp(name, kAccessListAttribute) == 0) {
            topAccess->accessList = QByteArray(value.data(), got);
            continue;
        }
        if (calls.setXattr(destinationFd, name, value.data(), size_t(got)) == 0)
            continue;
        // An attribute the destination cannot hold (too large for it, or no attributes at all) is left
        // out like a refused access list: the data stays whole, and the caller is told what went missing.
        if (!isRefusedMetadata(errno) && !isUnkeptAttribute(errno))
            return fail(metadataFailure(source));
        if (leftOutKinds) {
            const QString kind = metadataKind(name);
            if (!leftOutKinds->contains(kind))
                leftOutKinds->append(kind);
        }
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (auto r = check(::futimens(destinationFd, times)); !r)
        return r;
    return {};
}

Result<void> FileCopyEngine::applyFinalAccess(const QString& path, const struct stat& made,
                                              const FinalAccess& access) {
    if (!access.isSet || S_ISLNK(made.st_mode))
        return {};
    UniqueFd fd(::open(PathCodec::encode(path).constData(), O_RDONLY | O_NONBLOCK | kOpenFlags));
    struct stat now {};
    if (!fd.isValid() || ::fstat(fd.get(), &now) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Writing, path));
    if (now.st_dev != made.st_dev || now.st_ino != made.st_ino)
        return fail(AppError::fromErrno(ESTALE, FileAccess::Writing, path));
    if (::fchmod(fd.get(), access.mode) != 0 && !isRefusedMetadata(errno))
        return fail(metadataError(errno, path));
    if (!access.accessList.isEmpty() &&
        ::fsetxattr(fd.get(), kAccessListAttribute, access.accessList.constData(),
                    size_t(access.accessList.size()), 0) != 0 &&
        !isRefusedMetadata(errno) && !isUnkeptAttribute(errno))
        return fail(metadataError(errno, path));
    return {};
}

Result<void> FileCopyEngine::copyMetadata(const QString& source, const QString& destination) const {
    const QByteArray sourceBytes = PathCodec::encode(source);
    const QByteArray destinationBytes = PathCodec::encode(destination);
    struct stat st {};
    if (::lstat(sourceBytes.constData(), &st) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, source));
    if (S_ISLNK(st.st_mode)) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::utimensat(AT_FDCWD, destinationBytes.constData(), times, AT_SYMLINK_NOFOLLOW) != 0 &&
            !isRefusedMetadata(errno))
            return fail(metadataError(errno, source));
        return {};
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        copyPortableMetadataBestEffort(source, destination);
        return {};
    }
    UniqueFd in(::open(sourceBytes.constData(), O_RDONLY | O_NONBLOCK | kOpenFlags));
    UniqueFd out(::open(destinationBytes.constData(), O_RDONLY | O_NONBLOCK | kOpenFlags));
    if (!in.isValid() || !out.isValid()) {
        copyPortableMetadataBestEffort(source, destination);
        return {};
    }
    return copyMetadataFds(in.get(), out.get(), st, {AT_FDCWD, nullptr, nullptr, source});
}

void FileCopyEngine::copyPortableMetadataBestEffort(const QString& source, const QString& destination) {
    const QByteArray destinationBytes = PathCodec::encode(destination);
    struct stat st {};
    struct stat target {};
    if (::lstat(PathCodec::encode(source).constData(), &st) != 0 ||
        ::lstat(destinationBytes.constData(), &target) != 0)
        return;
    if (!S_ISLNK(target.st_mode))
        (void)::chmod(destinationBytes.constData(), st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::utimensat(AT_FDCWD, destinationBytes.constData(), times, AT_SYMLINK_NOFOLLOW);
}

std::int64_t FileCopyEngine::estimatedByteCount(const QString& path) {
    const QByteArray bytes = PathCodec::encode(path);
    struct stat st {};
    if (::lstat(bytes.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return 0;
    if (!S_ISDIR(st.st_mode))
        return st.st_size;
    std::int64_t total = 0;
    TreeWalk::walk(bytes, [&](const QByteArray&, const struct stat* info) {
        if (info && !S_ISDIR(info->st_mode) && !S_ISLNK(info->st_mode))
            total += info->st_size;
        return TreeWalk::Step::Continue;
    });
    return total;
}

} // namespace sorvandel
