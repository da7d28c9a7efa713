#pragma once

#include "files/BatchRenameService.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDialog>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace sorvandel {

// One computed preview, ready to be shown: the rows, each row's current name, whether any row has an
// error or a new name, and which of the rows shown when the computation began now read differently. Built off
// the main thread, so that showing it there costs no work per row.
struct BatchRenamePreviewTable {
    // First and last row, inclusive.
    using RowRange = std::pair<int, int>;
    // Beyond this many separate ranges of changed rows, one range from the first to the last is reported.
    static constexpr int maximumRanges = 32;

    QList<BatchRenamePreviewItem> rows;
    QStringList sourceNames; // the last path component of each row's item
    bool hasError = false;
    bool changesAnyName = false; // some row's proposed name differs from its current name
    // Among the rows present both before and after, the runs that differ, in ascending order.
    QList<RowRange> changedRanges;
    // The model's count of shown previews when the computation began (see BatchRenamePreviewModel).
    quint64 shownCount = 0;

    // Makes the table of `rows` against the rows shown before (`shown`, taken when the computation began).
    static BatchRenamePreviewTable make(QList<BatchRenamePreviewItem> rows,
                                        const QList<BatchRenamePreviewItem>& shown, quint64 shownCount);
    // The runs of rows, among the first min(sizes) rows, whose items differ; more than `maximumRanges` runs
    // collapse into one from the first changed row to the last.
    static QList<RowRange> changedRows(const QList<BatchRenamePreviewItem>& before,
                                       const QList<BatchRenamePreviewItem>& after);
};

// The rows of the rename preview: "変更前", "変更後", "状態". A new preview replaces the rows in place:
// surplus rows are removed or inserted as one range, and of the rows present before and after only the
// runs that read differently are reported changed, one notification per run. Main thread only.
class BatchRenamePreviewModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Shows `table` and returns the rows it replaced (with their names), for the caller to release off the
    // main thread. A table computed against other rows than those shown reports every kept row changed.
    BatchRenamePreviewTable show(BatchRenamePreviewTable table);
    const QList<BatchRenamePreviewItem>& rows() const { return m_rows; }
    bool hasError() const { return m_hasError; }
    bool changesAnyName() const { return m_changesAnyName; }
    // How many previews were shown; a table made against an earlier count compared other rows.
    quint64 shownCount() const { return m_shownCount; }
    // The colour of the state of a row that can be renamed.
    void setSecondaryColor(const QColor& color) { m_secondary = color; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<BatchRenamePreviewItem> m_rows;
    QStringList m_sourceNames;
    bool m_hasError = false;
    bool m_changesAnyName = false;
    quint64 m_shownCount = 0;
    QColor m_secondary;
};

// The sheet that renames the selection by one rule (replace, prefix, suffix, sequence number) with a
// live preview: every change of the rule, and of whether the rename runs, previews the current
// selection again. The preview is computed on the user-initiated pool, one run at a time: changes made
// while a run computes are taken up by one follow-up run when it ends, and a run whose fields have
// changed since it started is dropped unseen. The run also prepares what the table needs (names, errors,
// the changed rows), so that showing the preview of the current fields on the main thread costs no work
// per row; the rows it replaces, or a dropped run's, are released on a pool thread.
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

    // `selectedURLList` reads the selection now; `performBatchRename` is the command "名前を変更" runs
    // (kept, and run from a copy).
    BatchRenameView(std::function<QStringList()> selectedURLList, PerformBatchRename performBatchRename,
                    BatchRenameService service = {}, QWidget* parent = nullptr);

    // "名前を変更" is enabled: not renaming, some rows, no row with an error, and some row that gets
    // another name (a search text that matches nothing renames nothing).
    static bool canRename(bool isApplying, const QList<BatchRenamePreviewItem>& rows);
    static bool canRename(bool isApplying, qsizetype rowCount, bool anyRowHasError, bool changesAnyName);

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
    // The sheet is closing (Escape, "キャンセル" or a successful rename); emitted once.
    void closed();

private:
    void setRule(BatchRenameRule rule);
    void startPreview();
    void previewComputed(quint64 generation, BatchRenamePreviewTable table);
    void requestRename();
    void updateRenameButton();
    QCoro::Task<> rename();
    void setApplying(bool applying);
    void closeSheet();

    std::function<QStringList()> m_selectedURLList;
    PerformBatchRename m_perform;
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
    QPushButton* m_renameButton = nullptr;
};

} // namespace sorvandel
