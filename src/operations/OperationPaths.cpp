#include "OperationPaths.h"

#include "operations/FileReplacementTransaction.h"
#include "platform/PathCodec.h"
#include "platform/TreeWalk.h"

namespace sorvandel::OperationPaths {

std::optional<QString> standardizedLocalPath(const QString& urlOrPath) {
    if (urlOrPath.startsWith(u'/'))
        return PathCodec::standardize(urlOrPath);
    if (urlOrPath.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
        return PathCodec::pathFromFileUrl(urlOrPath);
    return std::nullopt;
}

QByteArray native(const QString& path) {
    return PathCodec::encode(path);
}

bool exists(const QString& path) {
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0;
}

bool existsNoFollow(const QString& path) {
    return lstatOf(path).has_value();
}

bool isDirectory(const QString& path) {
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<struct stat> lstatOf(const QString& path) {
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

QString pathExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

QString deletingPathExtension(const QString& name) {
    const QString extension = pathExtension(name);
    return extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
}

std::optional<qint64> treeEntryCount(const QString& path) {
    const std::optional<struct stat> st = lstatOf(path);
    if (!st)
        return std::nullopt;
    qint64 count = 1;
    if (S_ISDIR(st->st_mode))
        TreeWalk::walk(native(path), [&count](const QByteArray&, const struct stat*) {
            ++count;
            return TreeWalk::Step::Continue;
        });
    return count;
}

bool isStillComplete(const QString& path, std::optional<qint64> entriesBefore) {
    return entriesBefore && treeEntryCount(path) == entriesBefore;
}

QString partialPathFor(const QString& target) {
    return PathCodec::join(PathCodec::parent(target),
                           FileReplacementTransaction::partialTransferName(PathCodec::fileName(target)));
}

AppError namingUserItem(AppError error, const QStringList& hiddenPaths, const QString& item) {
    const QString name = PathCodec::fileName(item);
    for (const QString& hidden : hiddenPaths) {
        error.path.replace(hidden, item);
        error.description.replace(hidden, item);
        error.description.replace(PathCodec::fileName(hidden), name);
        if (error.failureReason)
            error.failureReason->replace(PathCodec::fileName(hidden), name);
    }
    return error;
}

bool isSameOrInside(const QString& path, const QString& ancestor) {
    if (path == ancestor || ancestor == QStringLiteral("/"))
        return true;
    return path.startsWith(ancestor) && path.size() > ancestor.size() && path.at(ancestor.size()) == u'/';
}

} // namespace sorvandel::OperationPaths
