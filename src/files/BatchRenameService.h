#pragma once

#include "operations/FileOperationTransfer.h"
#include "platform/AppError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <optional>

namespace sorvandel {

// One rule applied to every selected item: replace a text in the base name, add a prefix and a suffix,
// append a zero-padded sequence number, keep the extension.
struct BatchRenameRule {
    QString searchText;
    QString replacementText;
    QString prefix;
    QString suffix;
    bool addsSequence = false;
    qint64 sequenceStart = 1;
    // Minimum digit count: values below 1 count as 1, values above maximumSequenceDigits as that maximum.
    int sequenceDigits = 2;

    static constexpr int maximumSequenceDigits = 32;

    friend bool operator==(const BatchRenameRule&, const BatchRenameRule&) = default;
};

// One row of the rename preview. `sourceURL` is the item's standardized path; `errorMessage` is absent
// when the item can take `proposedName`.
struct BatchRenamePreviewItem {
    QString sourceURL;
    QString proposedName;
    std::optional<QString> errorMessage;

    friend bool operator==(const BatchRenamePreviewItem&, const BatchRenamePreviewItem&) = default;
};

struct BatchRenameServiceError {
    enum class Kind { conflicts, operationFailed, emptySelection };

    Kind kind = Kind::emptySelection;
    QList<BatchRenamePreviewItem> items; // conflicts: every preview row
    QString reason;                      // operationFailed: why the move failed
    // operationFailed: where items stand whose roll-back also failed (temporary or new name); empty
    // when everything was restored.
    QStringList strandedPaths;

    QString errorDescription() const;

    friend bool operator==(const BatchRenameServiceError&, const BatchRenameServiceError&) = default;
};

// Renames a selection by one rule as one rename plan (see RenamePlan): in two phases through hidden
// temporary names in each item's folder so that names may be exchanged within the selection, recorded
// first so that an interrupted rename is completed or undone by the folder's next listing, and rolled
// back in full when one move fails. No move ever replaces an existing item. Stateless apart from its
// replaceable system calls; any thread.
class BatchRenameService {
public:
    // Moves an item without replacing anything.
    using MoveCall = std::function<Result<void>(const QString& from, const QString& to)>;
    // Whether anything, a dangling symbolic link included, stands at the path.
    using ExistsCall = std::function<bool(const QString& path)>;

    static inline const QString temporaryNamePrefix = QStringLiteral(".sorvandel-batch-rename-");

    BatchRenameService();

    // The new file name of the item at zero-based `index` in processing order. Empty (an invalid name)
    // when the sequence number lies outside the integer range.
    static QString proposedName(const QString& path, qsizetype index, const BatchRenameRule& rule);
    // One row per item, in processing order (stably sorted by name in the file manager's order).
    QList<BatchRenamePreviewItem> preview(const QStringList& paths, const BatchRenameRule& rule) const;
    // The transfers (old path, new path) in processing order, or the reason nothing changed.
    std::expected<QList<FileOperationTransfer>, BatchRenameServiceError>
    rename(const QStringList& paths, const BatchRenameRule& rule) const;

    MoveCall move; // default: FileSystemCalls::renameNoReplace
    ExistsCall exists;
};

} // namespace sorvandel
