#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "files/FileItem.h"
#include "platform/AppError.h"
#include "platform/FileStat.h"

namespace sorvandel {

// The information panel's summary of a selection. Immutable value; identified by `id` (the sorted
// paths). Building reads two dates of every item from the file system, so it can fail.
struct FileInfoSnapshot {
    struct ID {
        QList<QString> urls;
        friend bool operator==(const ID&, const ID&) = default;
    };

    // Errors: an empty selection, as AppError with serviceName "FileInfoSnapshotError", code 1.
    static QString errorServiceName();
    static AppError emptySelection();

    ID id;
    QList<QString> urls; // standardized paths, sorted by path (composed Unicode, code-point order)
    QString title;       // the item's name, or the count followed by "項目"
    qsizetype itemCount = 0;
    QString kindDescription;                   // the item's kind, or "複数の項目"
    std::optional<qint64> totalFileSize;       // absent when any item is a folder or has no size
    std::optional<QString> locationURL;        // the deepest folder that holds every item
    std::optional<QDateTime> creationDate;     // when every item has one and they are all equal
    std::optional<QDateTime> modificationDate; // likewise

    // Fails with emptySelection() for an empty list, or with the first date read that fails.
    static Result<FileInfoSnapshot> make(const QList<FileItem>& items, const FileStat& fileStat = FileStat());

    static std::optional<QString> commonParentDirectory(const QList<QString>& paths);
    static std::optional<qint64> sumOfFileSizes(const QList<FileItem>& items);

    friend bool operator==(const FileInfoSnapshot&, const FileInfoSnapshot&) = default;
};

} // namespace sorvandel
