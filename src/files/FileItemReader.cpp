/*
 * Turns a path, or one entry of an open folder, into a FileItem. Both entry points stat the entry
 * itself without following a link, then hand the result to one shared builder along with a
 * callback that can stat the link's target. The builder fills in type, name, dates and kind, and
 * takes a package's display name from its localization files. It then branches on storage: items
 * in a OneDrive container get their sharing details from replaceable look-up functions, the others
 * their tags. Only a failed first stat fails the whole item; later look-ups that find nothing
 * leave their fields as they were.
 */
#include "FileItemReader.h"

#include <QLocale>
#include <QVariant>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

#include "cloud/OneDriveFolderColorService.h"
#include "cloud/OneDrivePathKeys.h"
#include "cloud/OneDriveShareStatusService.h"
#include "files/FileKindDescriber.h"
#include "platform/PathCodec.h"
#include "platform/PropertyList.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype maxLocalizationFileSize = 1024 * 1024;

// A property list (binary or XML) from inside a package, as a dictionary; nullopt when the file is
// missing, too large, malformed or not a dictionary.
std::optional<QVariantMap> readDictionaryFile(const QString& path) {
    const Result<QVariant> root = PropertyList::readFile(path, maxLocalizationFileSize);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}

// A missing key yields an invalid QVariant, so absent and wrongly typed values both end as
// nullopt; without the type check, toString() would turn a number into a name.
std::optional<QString> stringValue(const QVariantMap& dictionary, const QString& key) {
    const QVariant value = dictionary.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QString> bundleDisplayName(const QVariantMap& dictionary) {
    if (std::optional<QString> name = stringValue(dictionary, u"CFBundleDisplayName"_s))
        return name;
    return stringValue(dictionary, u"CFBundleName"_s);
}

// The user's language tags, each followed by its part before the first "-" where it has one.
QStringList candidateLanguageCodes() {
    QStringList codes;
    for (const QString& tag : QLocale().uiLanguages()) {
        codes.append(tag);
        if (tag.contains(u'-')) {
            // A full tag goes before its short form so that the more specific localization wins:
            // "ja-JP" gives "ja-JP", then "ja". A tag made only of dashes splits into nothing,
            // hence the check before first().
            const QStringList parts = tag.split(u'-', Qt::SkipEmptyParts);
            if (!parts.isEmpty())
                codes.append(parts.first());
        }
    }
    return codes;
}

QString currentDirectory() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? PathCodec::decode(QByteArrayView(buffer)) : u"/"_s;
}

// A dot in first place starts a hidden name, not an extension: ".profile" gives "", "Notes.app"
// gives "app".
QString pathExtension(const QString& path) {
    const QString name = PathCodec::fileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot + 1) : QString();
}

} // namespace

FileItemReader::FileItemReader()
    : oneDriveMetadata(
          [](const QString& path) { return OneDriveFolderColorService::shared().metadata(path); })
    , oneDriveRelativePath(OneDriveShareStatusService::relativePath)
    , oneDriveSharedRelativePaths([] { return OneDriveShareStatusService::sharedRelativePaths(); }) {}

bool FileItemReader::isPackageName(QStringView name) {
    static constexpr std::u16string_view suffixes[] = {u".app", u".bundle", u".framework", u".plugin"};
    for (std::u16string_view suffix : suffixes) {
        // The name must be longer than the suffix, so a folder called just ".app" is no package,
        // while "Notes.APP" is one.
        if (name.size() > qsizetype(suffix.size()) && name.endsWith(QStringView(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

std::optional<QString> FileItemReader::localizedBundleDisplayName(const QString& packagePath) {
    const QString resources = PathCodec::join(packagePath, u"Contents/Resources"_s);
    const QStringList codes = candidateLanguageCodes();
    // The combined table is tried for every language before any .lproj folder, so a "ja" entry
    // here wins over a ja-JP.lproj file. A language without a usable name falls through to the
    // next.
    if (const std::optional<QVariantMap> table =
            readDictionaryFile(PathCodec::join(resources, u"InfoPlist.loctable"_s))) {
        for (const QString& code : codes) {
            const QVariant entry = table->value(code);
            if (entry.typeId() != QMetaType::QVariantMap)
                continue;
            if (std::optional<QString> name = bundleDisplayName(entry.toMap()))
                return name;
        }
    }
    for (const QString& code : codes) {
        const std::optional<QVariantMap> strings =
            readDictionaryFile(PathCodec::join(resources, code + u".lproj/InfoPlist.strings"_s));
        if (!strings)
            continue;
        if (std::optional<QString> name = bundleDisplayName(*strings))
            return name;
    }
    return std::nullopt;
}

// Compares without regard to case: for "/x/Notes.app", "Notes" becomes "Notes.app" and "Notes.APP"
// stays as it is.
QString FileItemReader::appendingExtensionIfNeeded(const QString& name, const QString& path) {
    const QString extension = pathExtension(path);
    if (extension.isEmpty() || name.toLower().endsWith(u'.' + extension.toLower()))
        return name;
    return name + u'.' + extension;
}

Result<FileItem> FileItemReader::read(const QString& path) const {
    QString absolute = path;
    if (!absolute.startsWith(u'/'))
        absolute = PathCodec::join(currentDirectory(), path);
    const QString standardized = PathCodec::standardize(absolute);
    Result<FileStatInfo> info = fileStat.stat(standardized, false);
    if (!info)
        return fail(info.error());
    return build(standardized, PathCodec::fileName(standardized), *info,
                 [&] { return fileStat.stat(standardized, true); });
}

// `dirfd` and `folder` must denote the same folder: the stat data comes from the first, the item's
// url from the second.
Result<FileItem> FileItemReader::readAt(int dirfd, const QString& folder, const char* nameBytes) const {
    const QString name = PathCodec::decode(QByteArrayView(nameBytes));
    const QString path = PathCodec::join(folder, name);
    Result<FileStatInfo> info = fileStat.statAt(dirfd, nameBytes, false, path);
    if (!info)
        return fail(info.error());
    return build(path, name, *info, [&] { return fileStat.statAt(dirfd, nameBytes, true, path); });
}

// `info` describes the entry itself, not a link's target. The callers' `followLink` captures their
// locals by reference, so it must not outlive this call.
Result<FileItem> FileItemReader::build(const QString& path, const QString& name, const FileStatInfo& info,
                                       const std::function<Result<FileStatInfo>()>& followLink) const {
    FileItem item;
    item.url = path;
    if (info.isSymbolicLink()) {
        const Result<FileStatInfo> target = followLink();
        // A link whose target can't be read still becomes an item, as a non-directory.
        item.isDirectory = target && target->isDirectory();
    } else {
        item.isDirectory = info.isDirectory();
    }
    // Tests the entry, not the link's target: a link "Notes.app" to a folder is no package, but a
    // directory that can be navigated into.
    item.isPackage = info.isDirectory() && isPackageName(name);
    item.name = name;
    if (item.isPackage) {
        if (std::optional<QString> localized = localizedBundleDisplayName(path))
            item.name = appendingExtensionIfNeeded(*localized, path);
    }
    // Uses the name on disk, since item.name may by now be a localized one.
    item.isHidden = name.startsWith(u'.');
    if (item.isDirectory && !item.isPackage)
        item.navigationURL = path;
    // Folders keep no size, which places them before sized items when sorting by size ascending. A
    // link to a folder gets the link's own size.
    if (!info.isDirectory())
        item.fileSize = static_cast<qint64>(info.size);
    item.modificationDate = info.modificationTime;
    item.creationDate = info.birthTime;
    item.lastOpenedDate = info.accessTime;
    item.kindDescription = FileKindDescriber::shared().describe(name, item.isDirectory);
    item.cloudState = CloudItemState::local();
    if (const std::optional<QString> container = OneDrivePathKeys::containerName(path)) {
        applyOneDrive(item, *container);
    } else if (Result<QList<FinderTag>> tags = tagService.tags(path)) {
        item.tags = std::move(*tags);
    }
    return item;
}

// Reads item.url and item.isDirectory, so both must be set before the call.
void FileItemReader::applyOneDrive(FileItem& item, const QString& containerName) const {
    item.isInOneDrive = true;
    if (item.isDirectory && oneDriveMetadata) {
        if (const std::optional<OneDriveFolderMetadata> metadata = oneDriveMetadata(item.url)) {
            item.oneDriveFolderColor = metadata->color;
            item.isOneDriveShortcutsFolder = metadata->isShortcutsFolder;
            item.isOneDriveSharedFolder = metadata->isSharedRoot;
        }
    }
    // Calling an empty std::function throws, so an unset look-up skips its step instead.
    if (!oneDriveRelativePath || !oneDriveSharedRelativePaths)
        return;
    const std::optional<QString> relative = oneDriveRelativePath(item.url, containerName);
    // The container itself has an empty relative path and is not checked; the set of shared paths
    // is fetched only once there is a path to test.
    if (relative && !relative->isEmpty())
        item.isInSharedOneDrive =
            OneDriveShareStatusService::isShared(*relative, oneDriveSharedRelativePaths());
}

} // namespace sorvandel
