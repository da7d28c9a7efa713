/*
 * Derives cloud states from reported values, finds the cloud folders that exist below a home
 * folder, and answers download and eviction requests. The two location searches build their paths
 * from the standardized home path and leave out folders that are missing. Both requests go through
 * one helper that turns each path into a failure, so they differ only in the text of the refusal.
 */
#include "CloudStorageService.h"

#include <algorithm>

#include "platform/DirectoryEntries.h"
#include "platform/FileStat.h"
#include "platform/FileSystemCalls.h"
#include "platform/NameCollator.h"
#include "platform/PathCodec.h"

namespace sorvandel::CloudStorageService {

using namespace Qt::StringLiterals;

// The order of the checks is the precedence: a recorded error hides a running download, which
// hides the status text. An item with an error and isDownloading true is therefore shown as
// `error`. Flags that were not reported count as false.
CloudItemState state(const UbiquitousItemValues& values) {
    using Kind = CloudItemState::Kind;
    if (!values.isUbiquitousItem.value_or(false))
        return CloudItemState::local();
    if (values.downloadingError)
        return CloudItemState::error(*values.downloadingError);
    if (values.isDownloading.value_or(false))
        return CloudItemState::of(Kind::downloading);
    const QString status = values.downloadingStatus.value_or(QString());
    if (status == u"current")
        return CloudItemState::of(Kind::current);
    if (status == u"downloaded")
        return CloudItemState::of(Kind::downloaded);
    // A missing or unknown status lands here as well, so an unrecognized text is never taken for a
    // local copy.
    return CloudItemState::of(Kind::notDownloaded);
}

CloudItemState state(const QString& path, const std::optional<UbiquitousItemValues>& values) {
    Q_UNUSED(path);
    // Nothing on Linux reports ubiquitous values, so an item without values handed in is local.
    return values ? state(*values) : CloudItemState::local();
}

QList<CloudLocation> locations(const QString& homePath) {
    struct Row {
        const char16_t* folder;
        const char16_t* name;
        const char16_t* symbol;
    };
    // The order of the rows is the order of the result, and each folder is relative to the base
    // below.
    static constexpr Row rows[] = {
        {u"com~apple~CloudDocs", u"iCloud Drive", u"icloud"},
        {u"com~apple~Pages/Documents", u"Pages", u"doc.richtext"},
        {u"com~apple~Numbers/Documents", u"Numbers", u"tablecells"},
        {u"com~apple~Keynote/Documents", u"Keynote", u"rectangle.on.rectangle"},
        {u"com~apple~TextEdit/Documents", u"テキストエディット", u"doc.text"},
        {u"com~apple~Preview/Documents", u"プレビュー", u"doc.viewfinder"},
    };
    const QString base = PathCodec::join(PathCodec::standardize(homePath), u"Library/Mobile Documents"_s);
    QList<CloudLocation> result;
    for (const Row& row : rows) {
        const QString folder = PathCodec::join(base, QString::fromUtf16(row.folder));
        if (FileSystemCalls::isFolder(folder))
            result.append({folder, QString::fromUtf16(row.name), QString::fromUtf16(row.symbol)});
    }
    return result;
}

QList<CloudLocation> oneDriveLocations(const QString& homePath) {
    const QString root = PathCodec::join(PathCodec::standardize(homePath), u"Library/CloudStorage"_s);
    if (!FileSystemCalls::isFolder(root))
        return {};
    const Result<std::vector<QByteArray>> names = DirectoryEntries::names(root);
    if (!names)
        return {};
    QList<CloudLocation> result;
    for (const QByteArray& bytes : *names) {
        const QString name = PathCodec::decode(bytes);
        // The hyphen is part of the test, so "OneDriveBackup" is left out while "OneDrive-Work" is
        // kept.
        if (name.startsWith(u'.') || !(name == u"OneDrive" || name.startsWith(u"OneDrive-")))
            continue;
        // The entry itself is examined without following links, so a symbolic link with a matching
        // name is skipped.
        const Result<FileStatInfo> info = FileStat().stat(PathCodec::join(root, name), false);
        if (!info || !info->isDirectory())
            continue;
        // Only the shown name is trimmed and rewritten; the url below is joined from the name as
        // it is on disk, or it would not lead to the folder.
        QString display = name.trimmed();
        if (display.isEmpty())
            display = name;
        // 9 is the length of "OneDrive-", so "OneDrive-Work" becomes "OneDrive - Work". Plain
        // "OneDrive" stays as it is.
        if (display.startsWith(u"OneDrive-"))
            display = u"OneDrive - "_s + display.mid(9);
        result.append({PathCodec::join(root, name), display, u"cloud"_s});
    }
    const NameCollator& collator = NameCollator::shared();
    // Names that compare equal keep the order in which the directory returned them.
    std::stable_sort(result.begin(), result.end(), [&](const CloudLocation& a, const CloudLocation& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return result;
}

namespace {

// What the platform answers for an item that is not in cloud storage: the file system's own error when
// the item cannot be examined, else `refusal` and the path.
QList<FileOperationItemFailure> refuseLocalItems(const QStringList& paths, const QString& refusal) {
    const FileStat fileStat;
    QList<FileOperationItemFailure> failures;
    for (const QString& path : paths) {
        // An existing item fails too, with the refusal text followed by its path, so the result
        // has as many entries as `paths`.
        const Result<FileStatInfo> info = fileStat.stat(path, false);
        failures.append({path, info ? refusal + path : info.error().description});
    }
    return failures;
}

} // namespace

// Nothing is started: the returned list is empty only when `paths` is.
QList<FileOperationItemFailure> requestDownload(const QStringList& paths) {
    return refuseLocalItems(paths, u"クラウド上の項目ではないため、ダウンロードできません: "_s);
}

QList<FileOperationItemFailure> requestEviction(const QStringList& paths) {
    return refuseLocalItems(paths,
                            u"クラウド上の項目ではないため、ダウンロードしたコピーを削除できません: "_s);
}

} // namespace sorvandel::CloudStorageService
