#pragma once

#include "operations/FileConflictResolution.h"
#include "operations/FileOperationConflict.h"
#include "operations/FileTransferOperation.h"

#include <QDialog>
#include <functional>

class QCheckBox;

namespace sorvandel {

// The question asked when an item being copied or moved has the name of an item in the destination
// folder: cancel (Escape), skip, keep both (Return) or replace, with a switch that applies the answer to
// all remaining conflicts, offered only for two or more (with one, every answer applies to all). Reports
// exactly once: an answer through onResolve, every other way of closing (Escape, "キャンセル", the
// window's close) through onCancel. Main thread only.
class FileConflictResolutionSheet final : public QDialog {
    Q_OBJECT
public:
    using Resolve = std::function<void(FileConflictResolution resolution, bool appliesToAll)>;

    FileConflictResolutionSheet(const QString& message, int conflictCount, Resolve onResolve,
                                std::function<void()> onCancel, QWidget* parent = nullptr);

    // The question's text: the one item's name, or the number of conflicts, and the operation's word.
    static QString conflictMessage(FileTransferOperation operation,
                                   const QList<FileOperationConflict>& conflicts);

    void done(int result) override;

private:
    void answer(FileConflictResolution resolution);

    Resolve m_onResolve;
    std::function<void()> m_onCancel;
    QCheckBox* m_appliesToAll = nullptr;
    bool m_reported = false;
};

} // namespace sorvandel
