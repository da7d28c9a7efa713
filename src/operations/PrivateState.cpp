#include "operations/PrivateState.h"

#include <QHostInfo>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <unistd.h>

#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "platform/PosixErrorReason.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel::PrivateState {

using namespace Qt::StringLiterals;

namespace {

std::mutex g_probeLock;
ProcessProbe g_probe;

// The state folders' errors keep the service name the journal registry has always given them.
QString stateServiceName() {
    return u"JournalRegistryError"_s;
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

// What keeps the program from using its state folder.
enum class StateFolderProblem { link = 11, notFolder, otherOwner, openToOthers, noSpace, unusable };

// An error that names the state folder (not a file inside it) and says what is wrong with it.
AppError stateFolderError(StateFolderProblem problem, const QString& folder, int error = 0) {
    const QString quoted = u"復旧記録のフォルダ“"_s + folder + u"”"_s;
    QString text;
    switch (problem) {
    case StateFolderProblem::link:
        text = quoted + u"はシンボリックリンクのため使用できません。"_s;
        break;
    case StateFolderProblem::notFolder:
        text = quoted + u"の場所にフォルダではない項目があるため使用できません。"_s;
        break;
    case StateFolderProblem::otherOwner:
        text = quoted + u"は他のユーザーが所有しているため使用できません。"_s;
        break;
    case StateFolderProblem::openToOthers:
        text = quoted + u"は他のユーザーもアクセスできるため使用できません。"_s;
        break;
    case StateFolderProblem::noSpace:
        text = quoted + u"のボリュームに十分な空き領域がありません。"_s;
        break;
    case StateFolderProblem::unusable:
        text = quoted + u"を使用できません（"_s + PosixErrorReason::text(error) + u"）。"_s;
        break;
    }
    AppError result = AppError::service(stateServiceName(), static_cast<int>(problem), text, folder);
    result.failureReason = text;
    result.posixCode = error;
    return result;
}

// The error of a call on the state folder `folder` (`name` below `parent`) that failed with `error`:
// what stands there when it is not a usable folder, else the error itself.
AppError stateFolderFailure(int parent, const char* name, const QString& folder, int error) {
    if (error == ENOSPC || error == EDQUOT)
        return stateFolderError(StateFolderProblem::noSpace, folder, error);
    struct stat status {};
    if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode))
            return stateFolderError(StateFolderProblem::link, folder, error);
        if (!S_ISDIR(status.st_mode))
            return stateFolderError(StateFolderProblem::notFolder, folder, error);
    }
    return stateFolderError(StateFolderProblem::unusable, folder, error);
}

// Opens `name` below `parent` as a folder that is this user's alone, making it (mode 0700) first when
// `create`.
Result<UniqueFd> openPrivateFolder(int parent, const QString& parentPath, const char* name, bool create) {
    const QString path = PathCodec::join(parentPath, QString::fromLatin1(name));
    if (create && ::mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
        return fail(stateFolderFailure(parent, name, path, errno));
    UniqueFd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid())
        return fail(stateFolderFailure(parent, name, path, errno));
    struct stat status {};
    if (stateFolderStatCall()(folder.get(), &status) != 0)
        return fail(stateFolderFailure(parent, name, path, errno));
    const bool otherOwner = status.st_uid != ::geteuid();
    if (otherOwner || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        qCWarning(AppDiagnostics::fileOperations())
            << "journal registry folder refused: not this user's alone" << AppDiagnostics::privateValue(path);
        return fail(stateFolderError(
            otherOwner ? StateFolderProblem::otherOwner : StateFolderProblem::openToOthers, path));
    }
    return folder;
}

} // namespace

QUuid launchIdentifier() {
    static const QUuid identifier = QUuid::createUuid();
    return identifier;
}

QString hostIdentifier() {
    static const QString identifier = [] {
        if (const Result<QByteArray> read = FileSystemCalls::readSmallFile(u"/etc/machine-id"_s, 128)) {
            const QString id = QString::fromLatin1(*read).trimmed();
            if (!id.isEmpty())
                return id;
        }
        return QHostInfo::localHostName();
    }();
    return identifier;
}

void setProcessProbe(ProcessProbe probe) {
    std::lock_guard lock(g_probeLock);
    g_probe = std::move(probe);
}

int probeProcess(pid_t pid) {
    ProcessProbe probe;
    {
        std::lock_guard lock(g_probeLock);
        probe = g_probe;
    }
    // Called outside the lock: a slow probe holds up no other recovery.
    if (probe)
        return probe(pid);
    errno = 0;
    return ::kill(pid, 0) == 0 ? 0 : errno;
}

bool processIsAlive(pid_t pid) {
    if (pid == ::getpid())
        return true;
    const int error = probeProcess(pid);
    return error == 0 || error == EPERM;
}

bool isRecordWriterGone(qint64 processIdentifier, const QUuid& launchIdentifier,
                        const QString& hostIdentifier, bool includingCurrentProcess) {
    if (includingCurrentProcess)
        return true;
    if (launchIdentifier == PrivateState::launchIdentifier())
        return false;
    if (hostIdentifier != PrivateState::hostIdentifier())
        return true;
    return processIdentifier <= 0 || processIdentifier > INT32_MAX ||
           !processIsAlive(static_cast<pid_t>(processIdentifier));
}

Result<StateFolder> openFolder(const char* name, bool create) {
    const std::optional<QString> base = stateHome();
    if (!base)
        return fail(AppError::fromErrno(ENOENT, FileAccess::Writing, u"$HOME"_s));
    if (create) {
        if (Result<void> made = FileSystemCalls::makePath(*base); !made) {
            const QString& at = made.error().path.isEmpty() ? *base : made.error().path;
            return fail(stateFolderFailure(AT_FDCWD, PathCodec::encode(at).constData(), at,
                                           made.error().posixCode ? made.error().posixCode : EIO));
        }
    }
    const QByteArray baseName = PathCodec::encode(*base);
    const UniqueFd baseFd(::open(baseName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!baseFd.isValid())
        return fail(stateFolderFailure(AT_FDCWD, baseName.constData(), *base, errno));
    Result<UniqueFd> own = openPrivateFolder(baseFd.get(), *base, "sorvandel", create);
    if (!own)
        return fail(own.error());
    const QString ownPath = PathCodec::join(*base, u"sorvandel"_s);
    Result<UniqueFd> folder = openPrivateFolder(own->get(), ownPath, name, create);
    if (!folder)
        return fail(folder.error());
    return StateFolder{std::move(*folder), PathCodec::join(ownPath, QString::fromLatin1(name))};
}

Result<StateFolder> openFolderIn(const QString& parent, const char* name, bool create) {
    const QByteArray parentName = PathCodec::encode(parent);
    const UniqueFd parentFd(::open(parentName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd.isValid())
        return fail(stateFolderFailure(AT_FDCWD, parentName.constData(), parent, errno));
    if (create && ::mkdirat(parentFd.get(), name, 0700) != 0 && errno != EEXIST)
        return fail(stateFolderFailure(parentFd.get(), name,
                                       PathCodec::join(parent, QString::fromLatin1(name)), errno));
    // An own folder open to others is closed through its own descriptor, never by name.
    if (const UniqueFd own(::openat(parentFd.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        own.isValid()) {
        struct stat status {};
        if (stateFolderStatCall()(own.get(), &status) == 0 && status.st_uid == ::geteuid() &&
            (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            (void)::fchmod(own.get(), status.st_mode & S_IRWXU);
    }
    Result<UniqueFd> folder = openPrivateFolder(parentFd.get(), parent, name, false);
    if (!folder)
        return fail(folder.error());
    return StateFolder{std::move(*folder), PathCodec::join(parent, QString::fromLatin1(name))};
}

DescriptorStatCall& stateFolderStatCall() {
    static DescriptorStatCall call = [](int fd, struct stat* status) { return ::fstat(fd, status); };
    return call;
}

AppError stateFolderWriteError(const QString& folder, int error) {
    return stateFolderError(error == ENOSPC || error == EDQUOT ? StateFolderProblem::noSpace
                                                               : StateFolderProblem::unusable,
                            folder, error);
}

} // namespace sorvandel::PrivateState
