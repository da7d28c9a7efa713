/*
 * Works out new file names for a selection from one rule, checks them against each other and the
 * disk, and carries out the moves. Paths are first standardized and sorted, because an item's
 * position in that order decides its sequence number. rename() computes the preview rows again and
 * goes on only when no row has an error, so it does not depend on rows a caller saw earlier. The
 * moves then run through a RenamePlan, and its failure becomes an error text that can name the
 * items left behind.
 */
#include "BatchRenameService.h"

#include "operations/OperationPaths.h"
#include "operations/RenamePlan.h"
#include "operations/WorkNames.h"
#include "platform/AppError.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"

#include <QCollator>
#include <QSet>
#include <algorithm>
#include <vector>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

const QString kInvalidName = u"使用できない名前です"_s;
const QString kDuplicateName = u"変更後の名前が重複します"_s;
const QString kExistingItem = u"同じ名前の項目があります"_s;

// Standardized paths, stably sorted by name in the file manager's order (digit runs by value, case
// ignored).
// Each name's collation key is made once: comparing keys is a byte comparison, where comparing the names
// themselves would collate both names again at each of the sort's n log n comparisons.
QStringList processingOrder(const QStringList& paths) {
    // Numeric mode puts "img2" before "img10", so with a sequence starting at 1 they get 1 and 2,
    // not the reverse.
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct Entry {
        QString path;
        QCollatorSortKey key;
    };
    std::vector<Entry> entries;
    entries.reserve(paths.size());
    for (const QString& path : paths) {
        QString standardized = PathCodec::standardize(path);
        QCollatorSortKey key = collator.sortKey(PathCodec::fileName(standardized));
        // The key must be made before this line, which moves the path away.
        entries.push_back(Entry{std::move(standardized), std::move(key)});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key.compare(b.key) < 0; });
    QStringList ordered;
    ordered.reserve(paths.size());
    for (Entry& entry : entries)
        ordered.append(std::move(entry.path));
    return ordered;
}

// The item stays in its own folder. The result is standardized like the sources, since preview()
// compares both as plain strings and looks them up in sets.
QString destinationOf(const QString& source, const QString& name) {
    return PathCodec::standardize(PathCodec::join(PathCodec::parent(source), name));
}

} // namespace

QString BatchRenameServiceError::errorDescription() const {
    switch (kind) {
    case Kind::conflicts:
        return u"変更後の名前が重複しているか、既存項目と競合しています。"_s;
    case Kind::emptySelection:
        return u"名前を変更する項目がありません。"_s;
    case Kind::operationFailed:
        break;
    }
    QString text = u"名前の一括変更に失敗しました: "_s + reason;
    if (!strandedPaths.isEmpty()) {
        QStringList names;
        for (const QString& path : strandedPaths)
            names.append(u"“"_s + PathCodec::fileName(path) + u"”"_s);
        text += u"（元に戻せなかった項目: "_s + names.join(u"、"_s) + u"）"_s;
    }
    return text;
}

BatchRenameService::BatchRenameService()
    : move(&FileSystemCalls::renameNoReplace)
    , exists(&OperationPaths::existsNoFollow) {}

// Reads nothing from the disk, so equal arguments give an equal name. Example: "photo.jpg" at
// index 0, with "photo" replaced by "trip", prefix "A_", suffix "-" and a two-digit sequence from
// 1, becomes "A_trip-01.jpg".
QString BatchRenameService::proposedName(const QString& path, qsizetype index, const BatchRenameRule& rule) {
    const QString fileName = PathCodec::fileName(PathCodec::standardize(path));
    const QString extension = OperationPaths::pathExtension(fileName);
    QString base = OperationPaths::deletingPathExtension(fileName);
    // QString::replace with an empty search text would insert the replacement around every
    // character, hence the check.
    if (!rule.searchText.isEmpty())
        base.replace(rule.searchText, rule.replacementText, Qt::CaseSensitive);
    QString number;
    if (rule.addsSequence) {
        qint64 value = 0;
        // A start at the largest qint64 overflows at index 1. The whole name then comes back
        // empty, not just the number.
        if (index < 0 || __builtin_add_overflow(rule.sequenceStart, qint64(index), &value))
            return {};
        // This is a minimum width, not a limit: with 2 digits, 7 becomes "07" and 123 stays "123".
        const int digits = std::clamp(rule.sequenceDigits, 1, BatchRenameRule::maximumSequenceDigits);
        // Negating as unsigned also works for the smallest qint64, which has no positive
        // counterpart. A value of -5 with 3 digits ends as "-05".
        const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
        const QString sign = value < 0 ? u"-"_s : QString();
        // printf's "%0Nd": the sign counts towards the width.
        number = sign + QString::number(magnitude).rightJustified(digits - sign.size(), u'0');
    }
    QString name = rule.prefix + base + rule.suffix + number;
    if (!extension.isEmpty())
        name += u'.' + extension;
    return name;
}

QList<BatchRenamePreviewItem> BatchRenameService::preview(const QStringList& paths,
                                                          const BatchRenameRule& rule) const {
    const QStringList ordered = processingOrder(paths);
    // Names held by selected items count as free, because those items move away too.
    const QSet<QString> sources(ordered.cbegin(), ordered.cend());
    QSet<QString> claimed;
    QList<BatchRenamePreviewItem> rows;
    rows.reserve(ordered.size());
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        const QString& source = ordered.at(i);
        const QString name = proposedName(source, i, rule);
        const QString destination = destinationOf(source, name);
        std::optional<QString> error;
        // A name the engine keeps for its own work items would be hidden or removed by a later listing.
        if (!PathCodec::isSingleName(name) || (destination != source && WorkNames::isReservedName(name))) {
            error = kInvalidName;
        } else if (claimed.contains(destination)) {
            // Only the later row is marked: if a.txt and b.txt both become c.txt, the row of b.txt
            // gets the error. An item that keeps its name claims it as well, so another row cannot
            // take it unnoticed.
            error = kDuplicateName;
        } else {
            claimed.insert(destination);
            // Lets a and b exchange names, as each destination is itself a source. An unchanged
            // name skips the disk check, which would find the item itself.
            if (destination != source && exists(destination) && !sources.contains(destination))
                error = kExistingItem;
        }
        rows.append(BatchRenamePreviewItem{source, name, error});
    }
    return rows;
}

std::expected<QList<FileOperationTransfer>, BatchRenameServiceError>
BatchRenameService::rename(const QStringList& paths, const BatchRenameRule& rule) const {
    // A default error already has the kind emptySelection.
    if (paths.isEmpty())
        return std::unexpected(BatchRenameServiceError{});
    const QList<BatchRenamePreviewItem> rows = preview(paths, rule);
    if (std::ranges::any_of(rows, [](const auto& row) { return row.errorMessage.has_value(); }))
        return std::unexpected(
            BatchRenameServiceError{BatchRenameServiceError::Kind::conflicts, rows, {}, {}});

    // Kept beyond the run: a failed step's number indexes this list, and the transfers are built
    // from it, so its order must not change.
    QList<RenamePlanStep> steps;
    steps.reserve(rows.size());
    for (const BatchRenamePreviewItem& row : rows)
        steps.append(RenamePlanStep{row.sourceURL, RenamePlan::workPath(row.sourceURL, temporaryNamePrefix),
                                    destinationOf(row.sourceURL, row.proposedName)});
    RenamePlan plan(steps, move);
    if (const auto done = plan.run(); !done) {
        AppError error = done.error().error;
        // An error about the hidden work name (a new name too long, say) names the item's new name.
        if (done.error().step >= 0) {
            const RenamePlanStep& step = steps.at(done.error().step);
            error = OperationPaths::namingUserItem(error, {step.work}, step.destination);
        }
        return std::unexpected(BatchRenameServiceError{
            BatchRenameServiceError::Kind::operationFailed, {}, error.description, done.error().stranded});
    }
    // Leaves out the work paths. An item whose name stays the same is listed too, with equal old
    // and new paths.
    QList<FileOperationTransfer> transfers;
    transfers.reserve(steps.size());
    for (const RenamePlanStep& step : std::as_const(steps))
        transfers.append(FileOperationTransfer{step.source, step.destination});
    return transfers;
}

} // namespace sorvandel
