#pragma once

#include <QString>

#include "operations/FileOperationBatchResult.h"
#include "platform/AppError.h"

namespace sorvandel {

class BrowserModel;

// What a queued operation that skipped or failed items, or has notes, reports in its tab's banner:
// the action word of the operation ("コピー", "移動", "ゴミ箱に移動", ...) and its batch result.
struct FileOperationBatchIssue {
    QString action;
    FileOperationBatchResult result;

    static inline const QString serviceName = QStringLiteral("FileOperationBatchIssue");

    // Sentences joined by one space: the succeeded count ("3項目をコピーしました。"), the skipped count
    // ("1項目をスキップしました。"), the failed count ("1項目を処理できませんでした。"), the first
    // failure's item name, ": " and its message, then the result's notes (warnings of an archive tool
    // that completed anyway). Empty when nothing succeeded, was skipped or failed and there is no note.
    // Cancellation and recovery places play no part.
    QString errorDescription() const;
    // The issue as an error for BrowserModel::reportError.
    AppError error() const;
    // Whether an item was skipped or failed. Notes alone are no failure: the operation completed.
    bool hasFailures() const;
    // Shows the issue in the banner of `browser`: as an error when an item was skipped or failed, else,
    // when the operation completed with notes, as a note (never as a failure); nothing when there is
    // neither. A cancelled operation reports nothing.
    void report(BrowserModel& browser) const;
};

} // namespace sorvandel
