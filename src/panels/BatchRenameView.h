#pragma once

#include "files/BatchRenameService.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <functional>
#include <optional>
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
// selection again. The preview is computed on the user-initiated pool, one run at a time: changes made
// while a run computes are taken up by one follow-up run when it ends, and a run whose fields have
// changed since it started is dropped unseen. The table is replaced in one batch when the preview of the
// current fields arrives.
//
// "名前を変更" is enabled by the preview shown. Pressed while the preview of the current fields is still
// computing, it waits for that preview and runs only if that preview allows the rename (an edit in the
// meantime drops the request): `performBatchRename` always gets the rule whose preview was checked, and
// the sheet closes when it returns true. Escape and "キャンセル" close it. Without a rename command the
// button stays disabled. Main thread only; the service's calls must be thread-safe.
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
    // The table shows the preview of the current fields and selection.
    bool isPreviewCurrent() const { return m_shownGeneration == m_generation; }
    // Previews the selection again (the owner calls it when the selection may have changed).
    void refreshPreview();

    void reject() override;

Q_SIGNALS:
    // The table now shows the preview of the current fields.
    void previewUpdated();

private:
    void setRule(BatchRenameRule rule);
    void startPreview();
    void previewComputed(quint64 generation, QList<BatchRenamePreviewItem> rows);
    void requestRename();
    void updateRenameButton();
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
    // Counts the changes of what the preview depends on; a preview belongs to the count it started at.
    quint64 m_generation = 0;
    std::optional<quint64> m_shownGeneration;
    std::optional<quint64> m_renameRequested;
    bool m_computing = false;

    BatchRenamePreviewModel* m_model;
    QTableView* m_table;
    QCheckBox* m_sequenceToggle;
    QWidget* m_sequenceRow;
    QSpinBox* m_startStepper;
    QSpinBox* m_digitsStepper;
    QPushButton* m_renameButton;
};

} // namespace sorvandel
