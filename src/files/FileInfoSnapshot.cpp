/*
 * Condenses a list of file items into one summary value. The items are copied, their paths
 * standardized and sorted, and each is then examined on disk for its two dates, with the first
 * failure ending the work. A single item lends the summary its own name, kind, size and dates;
 * several get a count, a summed size, and a date only where all agree. The sorted paths also form
 * the identity, so the order in which distinct items were selected does not affect it.
 */
#include "FileInfoSnapshot.h"

#include <algorithm>
#include <numeric>

#include "files/FilePathOrder.h"
#include "platform/PathCodec.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// Comparing the optionals themselves means a later absent value differs from the first, so a
// single gap gives nullopt just as a differing value does.
template <class T>
std::optional<T> commonValue(const QList<std::optional<T>>& values) {
    if (values.isEmpty() || !values.first())
        return std::nullopt;
    for (const std::optional<T>& value : values) {
        if (value != values.first())
            return std::nullopt;
    }
    return values.first();
}

} // namespace

QString FileInfoSnapshot::errorServiceName() {
    return u"FileInfoSnapshotError"_s;
}

AppError FileInfoSnapshot::emptySelection() {
    return AppError::service(errorServiceName(), 1, u"項目が選択されていません。"_s);
}

// Starts from the first item's parent folders and shortens that list against each further path.
// Whole components are compared: "/data/ab/x" and "/data/abc/y" share "/data", not "/data/ab".
// When nothing is shared the result is "/".
std::optional<QString> FileInfoSnapshot::commonParentDirectory(const QList<QString>& paths) {
    if (paths.isEmpty())
        return std::nullopt;
    const auto components = [](const QString& path) {
        return PathCodec::standardize(PathCodec::parent(PathCodec::standardize(path)))
            .split(u'/', Qt::SkipEmptyParts);
    };
    QStringList common = components(paths.first());
    for (qsizetype i = 1; i < paths.size(); ++i) {
        const QStringList parts = components(paths[i]);
        qsizetype shared = 0;
        while (shared < common.size() && shared < parts.size() && common[shared] == parts[shared])
            ++shared;
        common.resize(shared);
    }
    return u"/"_s + common.join(u'/');
}

// One folder or unknown size makes the whole sum absent, so a partial total is never returned. An
// empty list sums to 0.
std::optional<qint64> FileInfoSnapshot::sumOfFileSizes(const QList<FileItem>& items) {
    qint64 total = 0;
    for (const FileItem& item : items) {
        if (item.isDirectory || !item.fileSize)
            return std::nullopt;
        total += *item.fileSize;
    }
    return total;
}

Result<FileInfoSnapshot> FileInfoSnapshot::make(const QList<FileItem>& items, const FileStat& fileStat) {
    if (items.isEmpty())
        return fail(emptySelection());
    QList<FileItem> sorted = items;
    // Must come before the sort and before the paths are collected, since both the order and the
    // identity are built from the standardized form.
    for (FileItem& item : sorted)
        item.url = PathCodec::standardize(item.url);
    std::stable_sort(sorted.begin(), sorted.end(), [](const FileItem& a, const FileItem& b) {
        return FilePathOrder::precedes(a.url, b.url);
    });

    FileInfoSnapshot snapshot;
    QList<std::optional<QDateTime>> created;
    QList<std::optional<QDateTime>> modified;
    for (const FileItem& item : sorted) {
        snapshot.urls.append(item.url);
        const Result<FileStatInfo> info = fileStat.stat(item.url, false);
        if (!info)
            return fail(info.error());
        // Either date may be absent without failing the snapshot; only a failed stat does that.
        created.append(info->birthTime);
        modified.append(info->modificationTime);
    }
    snapshot.id = ID{snapshot.urls};
    snapshot.itemCount = sorted.size();
    snapshot.locationURL = commonParentDirectory(snapshot.urls);
    if (sorted.size() == 1) {
        const FileItem& item = sorted.first();
        snapshot.title = item.name;
        snapshot.kindDescription = item.kindDescription;
        // A folder shows no size even if its record carries one, in line with sumOfFileSizes.
        snapshot.totalFileSize = item.isDirectory ? std::nullopt : item.fileSize;
        snapshot.creationDate = created.first();
        snapshot.modificationDate = modified.first();
    } else {
        snapshot.title = QString::number(sorted.size()) + u"項目"_s;
        snapshot.kindDescription = u"複数の項目"_s;
        snapshot.totalFileSize = sumOfFileSizes(sorted);
        snapshot.creationDate = commonValue(created);
        snapshot.modificationDate = commonValue(modified);
    }
    return snapshot;
}

} // namespace sorvandel
