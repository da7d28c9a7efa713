#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

#include "cloud/CloudItemState.h"
#include "cloud/OneDriveFolderColor.h"
#include "files/FinderTag.h"
#include "platform/AppError.h"

namespace sorvandel {

// The record of one listed file or folder, read once when the item is listed and never changed after.
// Immutable value: safe to copy across threads. Identified by `url`.
//
// Paths: `url` and `navigationURL` hold standardized absolute paths (PathCodec: "." and ".." removed,
// symbolic links kept, no trailing "/"), which are how local items are identified everywhere; names
// that are not valid UTF-8 carry their bytes as U+DC80..U+DCFF, so PathCodec::encode(url) reaches
// exactly this file. Build file-URL strings with PathCodec::fileUrlString when a URL is needed.
struct FileItem {
    QString url;
    QString name;             // the name shown to the user
    bool isDirectory = false; // a folder or a link to an existing folder; packages count as folders
    bool isPackage = false;   // a folder named *.app, *.bundle, *.framework or *.plugin
    std::optional<QString> navigationURL; // the folder opening the item browses into
    std::optional<qint64> fileSize;       // bytes; absent for folders
    std::optional<QDateTime> modificationDate;
    std::optional<QDateTime> creationDate;   // absent where the file system keeps no birth time
    std::optional<QDateTime> lastOpenedDate; // content access time
    std::optional<QDateTime> addedDate;      // Linux records no such date: always absent
    QString kindDescription;                 // localized kind text, "フォルダ" or "ファイル"
    QList<FinderTag> tags;                   // always empty inside OneDrive storage
    CloudItemState cloudState;
    bool isInOneDrive = false;
    bool isInSharedOneDrive = false;
    std::optional<OneDriveFolderColor> oneDriveFolderColor; // only folders in OneDrive storage
    bool isOneDriveShortcutsFolder = false;
    bool isOneDriveSharedFolder = false;
    bool isHidden = false; // the name begins with "."
    // Listed without details: a folder on another file system (a network mount) whose server did not
    // answer the listing's look at it in time. Shown as a folder; read again once it answers.
    bool isAwaitingDetails = false;

    // Reads the item at `path` (made absolute and standardized). Fails only when the item itself cannot
    // be examined; every later step falls back silently (no tags, no navigation, the file's own name).
    static Result<FileItem> make(const QString& path);

    bool canNavigate() const { return navigationURL.has_value(); }
    // Not a folder, and the lower-cased extension is one of compressedArchiveExtensions().
    bool isCompressedArchive() const;
    static const QSet<QString>& compressedArchiveExtensions();

    friend bool operator==(const FileItem&, const FileItem&) = default;
};

size_t qHash(const FileItem& item, size_t seed = 0);

} // namespace sorvandel

Q_DECLARE_METATYPE(sorvandel::FileItem)
// Every member is relocatable (Qt's implicitly shared values, std::optional of them, plain values), so a
// list of items grows and takes insertions by moving memory instead of copying item by item: otherwise a
// listing of 100,000 items that grows by one entry in place can copy them all on the main thread.
Q_DECLARE_TYPEINFO(sorvandel::FileItem, Q_RELOCATABLE_TYPE);
