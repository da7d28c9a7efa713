#pragma once

#include "operations/FileConflictResolution.h"
#include "operations/FileOperationConflict.h"
#include "operations/FileTransferOperation.h"

#include <QDialog>

class QCheckBox;

namespace sorvandel {

// The question asked when an item being copied or moved has the name of an item in the destination
// folder: cancel (Escape), skip, keep both (Return) or replace, with a switch that applies the answer to
// all remaining conflicts, offered only for two or more (with one, every answer applies to all). Reports
// exactly once: an answer through resolved(), every other way of closing (Escape, "キャンセル", the
// window's close) through cancelled(). Main thread only.
class FileConflictResolutionSheet final : public QDialog {
    Q_OBJECT
public:
    FileConflictResolutionSheet(const QString& message, int conflictCount, QWidget* parent = nullptr);

    // The question's text: the one item's name, or the number of conflicts, and the operation's word.
    static QString conflictMessage(FileTransferOperation operation,
                                   const QList<FileOperationConflict>& conflicts);

    void done(int result) override;

Q_SIGNALS:
    // The answer, before the sheet closes.
    void resolved(sorvandel::FileConflictResolution resolution, bool appliesToAll);
    // The sheet closed without an answer.
    void cancelled();

private:
    void answer(FileConflictResolution resolution);

    QCheckBox* m_appliesToAll = nullptr;
    bool m_reported = false;
};

} // namespace sorvandel
