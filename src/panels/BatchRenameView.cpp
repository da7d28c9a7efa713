/*
 * Edits a rename rule in a dialog, previews its effect on the selected items and passes it to the
 * rename command. An edit goes through setRule to refreshPreview, which raises m_generation;
 * startPreview computes the rows on a pool thread, and previewComputed shows them or, if the
 * generation has moved on, starts again. At most one preview is computed at a time. The worker
 * compares the new rows with those shown, so that the model need signal only what differs. A
 * rename starts from a current preview; a press that comes too early waits for it.
 */
#include "panels/BatchRenameView.h"

#include "panels/PanelStyle.h"
#include "platform/MainThread.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "views/SymbolIcons.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// These are the model's column numbers, in display order; the last value is their count, 3.
enum Column { sourceColumn, proposedColumn, stateColumn, columnCountValue };

} // namespace

// Walks both lists in step and joins neighbouring unequal rows into ranges that include both ends:
// with rows 1, 2 and 5 changed the result is {1, 2} and {5, 5}. Rows beyond the shorter list are
// left out, because show reports those as inserted or removed.
QList<BatchRenamePreviewTable::RowRange>
BatchRenamePreviewTable::changedRows(const QList<BatchRenamePreviewItem>& before,
                                     const QList<BatchRenamePreviewItem>& after) {
    QList<RowRange> ranges;
    const int kept = int(std::min(before.size(), after.size()));
    for (int row = 0; row < kept;) {
        if (before.at(row) == after.at(row)) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < kept && !(before.at(row) == after.at(row)))
            ++row;
        ranges.append({first, row - 1});
    }
    // Beyond the limit one range from the first to the last changed row stands for all. It may
    // take in unchanged rows, which costs some repainting but spares a long run of signals.
    if (ranges.size() > maximumRanges)
        return {{ranges.first().first, ranges.last().second}};
    return ranges;
}

// Does the work that grows with the number of rows, so that it can run on the worker and the model
// only swaps the result in. The file names are extracted once per row and the two flags sum up all
// rows. shownCount records which state of the model the ranges were compared with.
BatchRenamePreviewTable BatchRenamePreviewTable::make(QList<BatchRenamePreviewItem> rows,
                                                      const QList<BatchRenamePreviewItem>& shown,
                                                      quint64 shownCount) {
    BatchRenamePreviewTable table;
    table.changedRanges = changedRows(shown, rows);
    table.sourceNames.reserve(rows.size());
    for (const BatchRenamePreviewItem& row : std::as_const(rows)) {
        table.sourceNames.append(PathCodec::fileName(row.sourceURL));
        table.hasError = table.hasError || row.errorMessage.has_value();
        table.changesAnyName = table.changesAnyName || row.proposedName != table.sourceNames.last();
    }
    // Moved only now, after the comparison and the loop have read the rows.
    table.rows = std::move(rows);
    table.shownCount = shownCount;
    return table;
}

// Puts the new table in and returns the old rows and names, so that the caller decides where they
// are freed. A change in length is signalled at the end of the list and changed contents by
// dataChanged: going from 5 rows to 3 removes rows 3 and 4, then reports the changed ranges within
// rows 0 to 2.
BatchRenamePreviewTable BatchRenamePreviewModel::show(BatchRenamePreviewTable table) {
    const int before = int(m_rows.size());
    const int after = int(table.rows.size());
    // Read before swapIn raises m_shownCount. The ranges are valid only if the table was compared
    // with the rows shown at this moment.
    const bool comparedShownRows = table.shownCount == m_shownCount;
    BatchRenamePreviewTable previous;
    // Runs between the begin and end calls when the length changes, as Qt requires: rowCount must
    // give the old count before and the new one after. Raising m_shownCount marks tables compared
    // with the earlier rows as outdated.
    const auto swapIn = [&] {
        previous.rows = std::exchange(m_rows, std::move(table.rows));
        previous.sourceNames = std::exchange(m_sourceNames, std::move(table.sourceNames));
        m_hasError = table.hasError;
        m_changesAnyName = table.changesAnyName;
        ++m_shownCount;
    };
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        swapIn();
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows({}, before, after - 1);
        swapIn();
        endInsertRows();
    } else {
        swapIn();
    }
    const int kept = std::min(before, after);
    // Ranges found against other rows could miss a change, so all the kept rows are reported
    // instead.
    if (!comparedShownRows) {
        if (kept > 0)
            Q_EMIT dataChanged(index(0, 0), index(kept - 1, columnCountValue - 1));
        return previous;
    }
    for (const auto& [first, last] : std::as_const(table.changedRanges))
        Q_EMIT dataChanged(index(first, 0), index(last, columnCountValue - 1));
    return previous;
}

int BatchRenamePreviewModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BatchRenamePreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCountValue;
}

QVariant BatchRenamePreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const BatchRenamePreviewItem& row = m_rows.at(index.row());
    switch (index.column()) {
    case sourceColumn:
        return role == Qt::DisplayRole ? QVariant(m_sourceNames.at(index.row())) : QVariant();
    case proposedColumn:
        return role == Qt::DisplayRole ? QVariant(row.proposedName) : QVariant();
    case stateColumn:
        if (role == Qt::DisplayRole)
            return row.errorMessage ? *row.errorMessage : u"変更可能"_s;
        if (role == Qt::ForegroundRole) {
            if (row.errorMessage)
                return PanelStyle::destructiveColor();
            // Without a secondary colour an invalid QVariant is returned, and the view uses its
            // own text colour.
            return m_secondary.isValid() ? QVariant(m_secondary) : QVariant();
        }
        if (role == Qt::DecorationRole) {
            // Static, so the icons are made at the first request and not again for each painted
            // cell.
            static const QIcon warning = SymbolIcons::icon(u"exclamationmark.triangle.fill"_s);
            static const QIcon fine = SymbolIcons::icon(u"checkmark.circle"_s);
            return row.errorMessage ? warning : fine;
        }
        return {};
    default:
        return {};
    }
}

QVariant BatchRenamePreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case sourceColumn:
        return u"変更前"_s;
    case proposedColumn:
        return u"変更後"_s;
    case stateColumn:
        return u"状態"_s;
    default:
        return {};
    }
}

// Derives the two flags by passing over the rows. The sheet itself calls the overload below with
// the flags the model already holds, which spares that pass each time the button is updated.
bool BatchRenameView::canRename(bool isApplying, const QList<BatchRenamePreviewItem>& rows) {
    const auto hasError = [](const BatchRenamePreviewItem& row) { return row.errorMessage.has_value(); };
    const auto changesName = [](const BatchRenamePreviewItem& row) {
        return row.proposedName != PathCodec::fileName(row.sourceURL);
    };
    return canRename(isApplying, rows.size(), std::any_of(rows.begin(), rows.end(), hasError),
                     std::any_of(rows.begin(), rows.end(), changesName));
}

// One failing row blocks the whole batch, and so does a rule that changes no name. Two rows
// without errors, one of them getting a new name, are enough for true.
bool BatchRenameView::canRename(bool isApplying, qsizetype rowCount, bool anyRowHasError,
                                bool changesAnyName) {
    return !isApplying && rowCount > 0 && !anyRowHasError && changesAnyName;
}

BatchRenameView::BatchRenameView(std::function<QStringList()> selectedURLList,
                                 PerformBatchRename performBatchRename, BatchRenameService service,
                                 QWidget* parent)
    : QDialog(parent)
    , m_selectedURLList(std::move(selectedURLList))
    , m_perform(std::move(performBatchRename))
    , m_service(std::move(service)) {
    setObjectName(u"batchRenameView"_s);
    setWindowTitle(u"名前の一括変更"_s);
    QVBoxLayout* column = PanelStyle::sheetColumn(this, 720);
    PanelStyle::addTitle(column, u"名前の一括変更"_s, PanelStyle::title2Font());

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    // Pairs each line edit with the rule member it writes, so that one handler serves all four
    // fields.
    struct FieldRow {
        QString label, placeholder, objectName;
        QString BatchRenameRule::*field;
    };
    const FieldRow fields[] = {
        {u"検索"_s, u"置き換える文字"_s, u"batchRenameSearchField"_s, &BatchRenameRule::searchText},
        {u"置換"_s, u"新しい文字"_s, u"batchRenameReplacementField"_s, &BatchRenameRule::replacementText},
        {u"接頭辞"_s, u"先頭に追加"_s, u"batchRenamePrefixField"_s, &BatchRenameRule::prefix},
        {u"接尾辞"_s, u"末尾に追加"_s, u"batchRenameSuffixField"_s, &BatchRenameRule::suffix},
    };
    int row = 0;
    for (const FieldRow& field : fields) {
        grid->addWidget(new QLabel(field.label, this), row, 0);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(field.objectName);
        edit->setPlaceholderText(field.placeholder);
        // The member pointer is copied into the handler, since the fields array ends with the
        // constructor. The edit is made on a copy of the rule and goes through setRule, which also
        // renews the preview.
        connect(edit, &QLineEdit::textChanged, this, [this, member = field.field](const QString& text) {
            BatchRenameRule rule = m_rule;
            rule.*member = text;
            setRule(std::move(rule));
        });
        grid->addWidget(edit, row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    m_sequenceToggle = new QCheckBox(u"連番を追加"_s, this);
    m_sequenceToggle->setObjectName(u"batchRenameSequenceToggle"_s);
    column->addWidget(m_sequenceToggle);
    m_sequenceRow = new QWidget(this);
    auto* steppers = new QHBoxLayout(m_sequenceRow);
    steppers->setContentsMargins(0, 0, 0, 0);
    m_startStepper = new QSpinBox(m_sequenceRow);
    m_startStepper->setObjectName(u"batchRenameStartStepper"_s);
    m_startStepper->setPrefix(u"開始: "_s);
    // The range comes before the value, which would otherwise be clamped to QSpinBox's default
    // maximum of 99. Both come before the connections below, so the starting values do not trigger
    // a preview.
    m_startStepper->setRange(0, 999999);
    m_startStepper->setValue(int(m_rule.sequenceStart));
    m_digitsStepper = new QSpinBox(m_sequenceRow);
    m_digitsStepper->setObjectName(u"batchRenameDigitsStepper"_s);
    m_digitsStepper->setPrefix(u"桁数: "_s);
    m_digitsStepper->setRange(1, 8);
    m_digitsStepper->setValue(m_rule.sequenceDigits);
    steppers->addWidget(m_startStepper);
    steppers->addWidget(m_digitsStepper);
    steppers->addStretch(1);
    m_sequenceRow->setVisible(false);
    column->addWidget(m_sequenceRow);
    connect(m_sequenceToggle, &QCheckBox::toggled, this, [this](bool on) {
        m_sequenceRow->setVisible(on);
        // Only the flag changes: the start and digit count stay in the rule and in the hidden
        // steppers, and are there again when the box is ticked once more.
        BatchRenameRule rule = m_rule;
        rule.addsSequence = on;
        setRule(std::move(rule));
    });
    connect(m_startStepper, &QSpinBox::valueChanged, this, [this](int value) {
        BatchRenameRule rule = m_rule;
        rule.sequenceStart = value;
        setRule(std::move(rule));
    });
    connect(m_digitsStepper, &QSpinBox::valueChanged, this, [this](int value) {
        BatchRenameRule rule = m_rule;
        rule.sequenceDigits = value;
        setRule(std::move(rule));
    });

    auto* heading = new QLabel(u"変更前のプレビュー"_s, this);
    heading->setFont(PanelStyle::headlineFont());
    column->addWidget(heading);
    m_model = new BatchRenamePreviewModel(this);
    m_model->setSecondaryColor(palette().color(QPalette::PlaceholderText));
    m_table = new QTableView(this);
    m_table->setObjectName(u"batchRenamePreviewTable"_s);
    m_table->setModel(m_model);
    m_table->setFixedSize(680, 260);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // Uniform rows: the view never measures the rows it does not show.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(22);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(sourceColumn, 240);
    m_table->setColumnWidth(proposedColumn, 240);
    m_table->setWordWrap(false);
    column->addWidget(m_table);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(u"キャンセル"_s, this);
    cancel->setObjectName(u"cancelBatchRenameButton"_s);
    cancel->setAutoDefault(false);
    m_renameButton = new QPushButton(u"名前を変更"_s, this);
    m_renameButton->setObjectName(u"applyBatchRenameButton"_s);
    m_renameButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_renameButton);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &BatchRenameView::closeSheet);
    connect(m_renameButton, &QPushButton::clicked, this, &BatchRenameView::requestRename);
    setFixedWidth(720);
    updateRenameButton();
    // Lists the items under the initial rule before anything is typed.
    refreshPreview();
}

void BatchRenameView::setRule(BatchRenameRule rule) {
    m_rule = std::move(rule);
    refreshPreview();
}

// Outdates the preview shown or being computed, and drops a waiting rename, which was asked for
// under the former state. While a run is in progress no second one starts; previewComputed sees
// the raised generation and begins again with the latest rule. Ten edits during one run thus cost
// one further run, not ten.
void BatchRenameView::refreshPreview() {
    ++m_generation;
    m_renameRequested.reset();
    updateRenameButton();
    if (!m_computing)
        startPreview();
}

// Gathers what the worker needs as values, so that it never reads the sheet's members while the
// user goes on editing.
void BatchRenameView::startPreview() {
    m_computing = true;
    const quint64 generation = m_generation;
    // The selection is asked for again at each run, so a preview after a rename or a changed
    // selection uses the current items.
    QStringList urls = m_selectedURLList ? m_selectedURLList() : QStringList{};
    const OwnerGuard owner(this);
    QPointer<BatchRenameView> self(this);
    // The first item picks the pool for the whole batch, and must be read before urls is moved
    // into the worker. value(0) gives an empty string when nothing is selected, where at(0) would
    // be out of range.
    QThreadPool* const pool = ThreadPools::forPath(ThreadPools::userInitiated(), urls.value(0));
    // The rows shown now stay shown until this run reports back: the table is compared with them.
    pool->start([owner, self, generation, urls = std::move(urls), rule = m_rule, service = m_service,
                 shown = m_model->rows(), shownCount = m_model->shownCount()]() mutable {
        BatchRenamePreviewTable table =
            BatchRenamePreviewTable::make(service.preview(urls, rule), shown, shownCount);
        // Gives up the worker's share of the shown rows before posting, so that it does not keep
        // the old list alive once the model has replaced it.
        shown = {};
        owner.post([self, generation, table = std::move(table)]() mutable {
            // The sheet may have been deleted by the time the posted call runs.
            if (self)
                self->previewComputed(generation, std::move(table));
        });
    });
}

// Takes the result of a run and shows it only if nothing was refreshed meanwhile. If a run began
// at generation 4 and an edit raised it to 5, the table is dropped and a new run starts with 5.
void BatchRenameView::previewComputed(quint64 generation, BatchRenamePreviewTable table) {
    // Cleared before anything else, so that a refresh made by a receiver of previewUpdated can
    // start its own run.
    m_computing = false;
    if (generation != m_generation) {
        ThreadPools::releaseOffMainThread(std::move(table));
        startPreview();
        return;
    }
    // show hands back the replaced rows; freeing a long list elsewhere keeps the main thread
    // responsive.
    ThreadPools::releaseOffMainThread(m_model->show(std::move(table)));
    // Must precede updateRenameButton, which reads it.
    m_shownGeneration = generation;
    updateRenameButton();
    Q_EMIT previewUpdated();
    // An empty optional is unequal to any generation, so this holds only if a rename was requested
    // for this very preview. It is cleared before the call, so the request is served once.
    if (m_renameRequested == generation) {
        m_renameRequested.reset();
        requestRename();
    }
}

// Starts the rename if the shown preview allows it. With an outdated preview it only notes the
// generation; previewComputed calls here again once that generation is shown, so errors in the new
// rows still stop the rename. A refresh in between cancels the wait.
void BatchRenameView::requestRename() {
    if (!m_perform || m_applying)
        return;
    if (!isPreviewCurrent()) {
        m_renameRequested = m_generation;
        return;
    }
    if (canRename(m_applying, m_model->rowCount(), m_model->hasError(), m_model->changesAnyName())) {
        // The task is deliberately not awaited: a QCoro coroutine starts at once and carries on by
        // itself after its Task object is gone.
        QCoro::Task<> task = rename();
        Q_UNUSED(task);
    }
}

void BatchRenameView::updateRenameButton() {
    if (!m_renameButton)
        return; // the fields, made first, preview before the button is there
    // While the preview of edited fields is computed the press is taken, and waits for it to decide:
    // Return typed right after a field's first letter renames by that letter. Before the first preview
    // there is nothing to press.
    const bool awaitsPreview = m_shownGeneration && !isPreviewCurrent();
    m_renameButton->setEnabled(bool(m_perform) && !m_applying &&
                               (awaitsPreview || canRename(m_applying, m_model->rowCount(),
                                                           m_model->hasError(), m_model->changesAnyName())));
}

// Holds m_applying while the command runs, which keeps requestRename from starting a second one.
// The QPointer is tested after co_await because the sheet can be deleted during the wait. If the
// command reports false, the sheet stays open with its rule.
QCoro::Task<> BatchRenameView::rename() {
    setApplying(true);
    QPointer<BatchRenameView> self(this);
    // The command from a copy: the sheet may close, and go, while it runs.
    const PerformBatchRename command = m_perform;
    QCoro::Task<bool> running = command(m_rule);
    const bool renamed = co_await std::move(running);
    if (!self)
        co_return;
    if (renamed)
        self->closeSheet();
    self->setApplying(false);
}

// The preview is renewed at both ends of a command, since the items may bear other names
// afterwards. The refresh also discards a rename still waiting for a preview.
void BatchRenameView::setApplying(bool applying) {
    m_applying = applying;
    updateRenameButton();
    refreshPreview();
}

// Escape arrives here and takes the same way out as the cancel button, so closed is emitted for
// both.
void BatchRenameView::reject() {
    closeSheet();
}

// Runs once: the flag is set before the signal, so a receiver that calls back in returns at once.
// A receiver may also delete the sheet, hence the test before done. The result is Rejected even
// after a successful rename, so it says nothing about the outcome.
void BatchRenameView::closeSheet() {
    if (m_closed)
        return;
    m_closed = true;
    const QPointer<BatchRenameView> self(this);
    Q_EMIT closed();
    if (self)
        QDialog::done(QDialog::Rejected);
}

} // namespace sorvandel
