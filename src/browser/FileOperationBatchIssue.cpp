/*
 * Turns a batch result into one text and chooses how the tab shows it. The same text serves both
 * outcomes: wrapped as an error, or set directly as a note.
 */
#include "FileOperationBatchIssue.h"

#include "browser/BrowserModel.h"
#include "platform/PathCodec.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace sorvandel {

QString FileOperationBatchIssue::errorDescription() const {
    QStringList sentences;
    if (!result.succeededURLs.isEmpty())
        sentences.append(QString::number(result.succeededURLs.size()) + u"項目を"_s + action +
                         u"しました。"_s);
    if (!result.skippedURLs.isEmpty())
        sentences.append(QString::number(result.skippedURLs.size()) + u"項目をスキップしました。"_s);
    if (!result.failures.isEmpty()) {
        sentences.append(QString::number(result.failures.size()) + u"項目を処理できませんでした。"_s);
        // Only the first failure is spelled out: with 4 failures the count says 4 and one item is
        // named.
        const FileOperationItemFailure& first = result.failures.first();
        sentences.append(PathCodec::fileName(first.sourceURL) + u": "_s + first.message);
    }
    sentences.append(result.notes);
    return sentences.join(u' ');
}

AppError FileOperationBatchIssue::error() const {
    return AppError::service(serviceName, 0, errorDescription());
}

bool FileOperationBatchIssue::hasFailures() const {
    return !result.skippedURLs.isEmpty() || !result.failures.isEmpty();
}

void FileOperationBatchIssue::report(BrowserModel& browser) const {
    // Checked before the failures, so those gathered before a cancellation are dropped as well.
    if (result.wasCancelled)
        return;
    // When there are both failures and notes, the error wins; its text already carries the notes.
    if (hasFailures())
        browser.reportError(error());
    else if (!result.notes.isEmpty())
        browser.setNoteMessage(errorDescription());
}

} // namespace sorvandel
