/*
 * Joins the failed and the skipped sources of a batch into one list, so two failures and three
 * skips give five paths.
 */
#include "FileOperationBatchResult.h"

namespace sorvandel {

QList<QString> FileOperationBatchResult::remainingSourceURLs() const {
    QList<QString> remaining;
    remaining.reserve(failures.size() + skippedURLs.size());
    for (const FileOperationItemFailure& failure : failures)
        remaining.append(failure.sourceURL);
    remaining.append(skippedURLs);
    return remaining;
}

} // namespace sorvandel
