/*
 * Works out where the recovery storage lies, creates it, and removes items below it. Nothing is
 * cached: directory() reads the environment on each call, and both open() and removeInside() start
 * from its answer. open() then makes the parent and leaves the storage folder itself to
 * PrivateState, while removeInside() checks an item against the storage before FileSystemCalls
 * removes it.
 */
#include "operations/RecoveryStorage.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "operations/OperationPaths.h"
#include "operations/PrivateState.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"

namespace sorvandel::RecoveryStorage {

using namespace Qt::StringLiterals;

namespace {

const QString kFolderName = u"Undo Recovery"_s;

// realpath() needs an existing path; on failure the result is empty, which callers must test for.
QString resolved(const QString& path) {
    char buffer[PATH_MAX];
    if (::realpath(PathCodec::encode(path).constData(), buffer))
        return PathCodec::decode(QByteArrayView(buffer));
    return {};
}

} // namespace

Result<QString> directory() {
    QString dataHome = PathCodec::decode(qgetenv("XDG_DATA_HOME"));
    // An unset or relative value falls back to HOME: /home/u gives
    // /home/u/.local/share/sorvandel/Undo Recovery.
    if (!dataHome.startsWith(u'/')) {
        const QString home = PathCodec::decode(qgetenv("HOME"));
        if (!home.startsWith(u'/'))
            return fail(AppError::fromErrno(ENOENT, FileAccess::Writing, u"$HOME"_s));
        dataHome = home + u"/.local/share"_s;
    }
    dataHome = PathCodec::standardize(dataHome);
    if (Result<void> made = FileSystemCalls::makePath(dataHome); !made)
        return fail(made.error());
    return dataHome + u"/sorvandel/"_s + kFolderName;
}

Result<QString> open() {
    const Result<QString> path = directory();
    if (!path)
        return path;
    const QString parent = PathCodec::parent(*path);
    if (Result<void> made = FileSystemCalls::makePath(parent); !made)
        return fail(made.error());
    // This name must stay equal to kFolderName, or the path returned below would differ from the
    // folder opened here.
    Result<PrivateState::StateFolder> folder = PrivateState::openFolderIn(parent, "Undo Recovery", true);
    if (!folder)
        return fail(folder.error());
    return *path;
}

Result<void> removeInside(const QString& path, bool opensUpFolders) {
    const Result<QString> storage = directory();
    if (!storage)
        return fail(storage.error());
    const QString item = PathCodec::standardize(path);
    // Inside by its path, and by the folders it resolves to: a link on the way never leads outside.
    const QString storageResolved = resolved(*storage);
    // The parent is resolved, not the item, so a symbolic link stored here is judged by where it
    // lies, not by its target. If x inside the storage links to /etc, x/f has the parent /etc and
    // is refused.
    const QString parentResolved = resolved(PathCodec::parent(item));
    if (item == *storage || !OperationPaths::isSameOrInside(item, *storage) || storageResolved.isEmpty() ||
        parentResolved.isEmpty() || !OperationPaths::isSameOrInside(parentResolved, storageResolved))
        return fail(AppError::fromErrno(EPERM, FileAccess::Writing, item));
    // The storage removes, by name, the copies of items the user deleted: its entries and nothing else.
    using FileSystemCalls::TreeRemovalPermit;
    return opensUpFolders ? FileSystemCalls::removeRecoveryStorageItem(item, TreeRemovalPermit::issue())
                          : FileSystemCalls::removeItem(item, TreeRemovalPermit::issue());
}

} // namespace sorvandel::RecoveryStorage
