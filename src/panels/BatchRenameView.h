#pragma once

#include "files/BatchRenameService.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <functional>
#include <qcoro/qcorotask.h>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace sorvandel {

// The rows of the rename preview: "変更前", "変更後", "状態". A new preview replaces the rows in place:
// rows present before and after change as one range, surplus rows are removed or inserted as one range.
class BatchRenamePreviewModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<BatchRenamePreviewItem> rows);
    const QList<BatchRenamePreviewItem>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<BatchRenamePreviewItem> m_rows;
};

// The sheet that renames the selection by one rule (replace, prefix, suffix, sequence number) with a
// live preview: every change of the rule, and of whether the rename runs, previews the current
// selection again, synchronously. "名前を変更" runs `performBatchRename` with the rule as it is then and
// closes the sheet when it returns true. Escape and "キャンセル" close it. Without a rename command the
// button stays disabled. Main thread only.
class BatchRenameView final : public QDialog {
    Q_OBJECT
public:
    using PerformBatchRename = std::function<QCoro::Task<bool>(BatchRenameRule rule)>;

    BatchRenameView(std::function<QStringList()> selectedURLList, PerformBatchRename performBatchRename,
                    std::function<void()> onClose, BatchRenameService service = {},
                    QWidget* parent = nullptr);

    // "名前を変更" is enabled: not renaming, some rows, and no row with an error.
    static bool canRename(bool isApplying, const QList<BatchRenamePreviewItem>& rows);

    const BatchRenameRule& rule() const { return m_rule; }
    bool isApplying() const { return m_applying; }
    BatchRenamePreviewModel* previewModel() const { return m_model; }
    // Previews the selection again now (the owner calls it when the selection may have changed).
    void refreshPreview();

    void reject() override;

private:
    void setRule(BatchRenameRule rule);
    QCoro::Task<> rename();
    void setApplying(bool applying);
    void closeSheet();

    std::function<QStringList()> m_selectedURLList;
    PerformBatchRename m_perform;
    std::function<void()> m_onClose;
    BatchRenameService m_service;
    BatchRenameRule m_rule;
    bool m_applying = false;
    bool m_closed = false;

    BatchRenamePreviewModel* m_model;
    QTableView* m_table;
    QCheckBox* m_sequenceToggle;
    QWidget* m_sequenceRow;
    QSpinBox* m_startStepper;
    QSpinBox* m_digitsStepper;
    QPushButton* m_renameButton;
};

} // namespace sorvandel
