#include "OperationPaths.h"

#include "operations/WorkNames.h"
#include "platform/PathCodec.h"
#include "platform/TreeWalk.h"

#include <QHash>

namespace sorvandel::OperationPaths {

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

namespace {

// Entries are summed, so the order a folder lists them in does not matter.
void addToFingerprint(quint64 (&sums)[2], QByteArrayView relativePath, const struct stat& st) {
    const qint64 fields[] = {qint64(st.st_ino),          qint64(st.st_mode),
                             qint64(st.st_size),         qint64(st.st_mtim.tv_sec),
                             qint64(st.st_mtim.tv_nsec), qint64(st.st_ctim.tv_sec),
                             qint64(st.st_ctim.tv_nsec), qint64(relativePath.size())};
    QByteArray entry(relativePath.data(), relativePath.size());
    entry.append(reinterpret_cast<const char*>(fields), sizeof(fields));
    sums[0] += qHash(entry, size_t(0x9E3779B97F4A7C15ULL));
    sums[1] += qHash(entry, size_t(0xC2B2AE3D27D4EB4FULL));
}

} // namespace

std::optional<QByteArray> changeFingerprint(const QString& path) {
    const std::optional<struct stat> top = lstatOf(path);
    if (!top)
        return std::nullopt;
    quint64 sums[2] = {0, 0};
    qint64 entries = 1;
    addToFingerprint(sums, {}, *top);
    if (S_ISDIR(top->st_mode)) {
        const QByteArray root = native(path);
        TreeWalk::walk(root, [&](const QByteArray& entry, const struct stat* st) {
            ++entries;
            if (st)
                addToFingerprint(sums, QByteArrayView(entry).sliced(root.size()), *st);
            return TreeWalk::Step::Continue;
        });
    }
    QByteArray digest;
    digest.append(reinterpret_cast<const char*>(sums), sizeof(sums));
    digest.append(reinterpret_cast<const char*>(&entries), sizeof(entries));
    return digest;
}

QString partialPathFor(const QString& target) {
    return PathCodec::join(PathCodec::parent(target),
                           WorkNames::partialTransferName(PathCodec::fileName(target)));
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
