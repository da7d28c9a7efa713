/*
 * Shows the running file operation, or an idle page when there is none, plus a line for waiting
 * operations. Both pages are built once and stay in the same layout; each `changed` signal from
 * the manager leads to `refresh`, which shows one of them and fills it from a snapshot of the
 * active record. The record shown last is kept, so icons and fonts are replaced only when they
 * differ. The pause and cancel buttons ask the manager for the active record at the moment of the
 * click, and whether the details are open is kept in the defaults store.
 */
#include "operations/ui/FileTransferProgressView.h"

#include "operations/FileOperationManager.h"
#include "operations/FileTransferProgressFormatter.h"
#include "operations/ui/FileTransferRateChart.h"
#include "operations/ui/OperationWindowWidgets.h"
#include "platform/DefaultsStore.h"
#include "platform/PathCodec.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace sorvandel {

using namespace OperationWindowWidgets;

namespace {

// The kind's symbol.
QIcon kindIcon(ManagedFileOperationKind kind, const QWidget* widget) {
    // Every listed kind returns its own icon and there is no default label, so a compiler that
    // checks switches over enums can point out a kind that was added but not handled.
    switch (kind) {
    case ManagedFileOperationKind::copy:
        return symbol(u"doc.on.doc"_s, QStyle::SP_FileIcon, widget);
    case ManagedFileOperationKind::move:
        return symbol(u"arrow.right"_s, QStyle::SP_ArrowForward, widget);
    case ManagedFileOperationKind::trash:
        return symbol(u"trash"_s, QStyle::SP_TrashIcon, widget);
    case ManagedFileOperationKind::compress:
        return symbol(u"archivebox"_s, QStyle::SP_DirClosedIcon, widget);
    case ManagedFileOperationKind::extract:
        return symbol(u"tray.and.arrow.up"_s, QStyle::SP_DirOpenIcon, widget);
    }
    // Reached only by a value outside the cases above; the caller then gets a null icon.
    return {};
}

// The font comes in by value, so the caller's font is left unchanged. `bold` is always set, which
// means leaving it out also removes bold from a font that had it.
QFont scaled(QFont font, double pointSize, bool bold = false) {
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

// Shortens the text in the middle to `width` pixels, measured with the label's current font, so
// the font has to be set before this is called. The tooltip carries the full text, and an empty
// text clears both.
void setElided(QLabel* label, const QString& text, int width) {
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, width));
    label->setToolTip(text);
}

} // namespace

FileTransferProgressView::FileTransferProgressView(FileOperationManager* manager, DefaultsStore& defaults,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_defaults(defaults) {
    setObjectName(u"fileTransferProgressWindow"_s);
    setMinimumWidth(460);
    setMaximumWidth(640);
    // The order matters: `refresh` writes to the widgets without checking them, so `build` must
    // have created them all before the signal is connected or the first refresh runs.
    build();
    connect(manager, &FileOperationManager::changed, this, &FileTransferProgressView::refresh);
    refresh();
}

QString FileTransferProgressView::title(const ManagedFileOperationRecord& record) {
    // The items the user chose, as the operation list counts them: a ZIP job's progress counts the files
    // inside them, which the remaining items of the details show.
    const QString count = QString::number(record.sourceCount);
    // The paused wording treats the operation's word as a noun that is being paused, hence a
    // different particle after the count than in the running form below.
    if (record.isPaused)
        return count + u"個の項目の"_s + displayWord(record.kind) + u"を一時停止中"_s;
    return count + u"個の項目を"_s + displayWord(record.kind) + u"中"_s;
}

// Describes where the items come from and go to, using whatever the record has. With the source
// "Photos" and the destination "/data/Backup" the text is "Photos から Backup へ"; with the source
// alone it is "Photos から". Without a source the full destination path is returned, and nothing at
// all when that is missing too, in which case the caller hides the line.
std::optional<QString> FileTransferProgressView::route(const ManagedFileOperationRecord& record) {
    if (!record.sourceDirectoryName)
        return record.destinationPath;
    if (record.destinationPath)
        return *record.sourceDirectoryName + u" から "_s + PathCodec::fileName(*record.destinationPath) +
               u" へ"_s;
    return *record.sourceDirectoryName + u" から"_s;
}

bool FileTransferProgressView::showsDetails() const {
    // Nothing stored yet counts as open, so the details show the first time.
    const std::optional<bool> stored = m_defaults.optionalBool(showsDetailsKey);
    return stored.value_or(true);
}

// Serves both the toggle button's signal and the initial setup. When `setChecked` changes the
// button, `toggled` calls this method once more with the same value; that inner call finds the
// button already set, so the recursion ends there. After a click the button has its new state
// already and no second call happens.
void FileTransferProgressView::setShowsDetails(bool shows) {
    m_defaults.set(showsDetailsKey, shows);
    m_detailsToggle->setChecked(shows);
    m_detailsToggle->setArrowType(shows ? Qt::DownArrow : Qt::RightArrow);
    m_details->setVisible(shows);
}

void FileTransferProgressView::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    // Both pages are added to the layout and neither is hidden here; the `refresh` that follows in
    // the constructor picks the one to show.
    m_active = buildActive();
    m_idle = buildIdle();
    layout->addWidget(m_active);
    layout->addWidget(m_idle);
    m_queued = secondaryLabel(this);
    layout->addWidget(m_queued);
    layout->addStretch(1);
}

QWidget* FileTransferProgressView::buildActive() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_icon = new QLabel(page);
    m_icon->setObjectName(u"fileTransferKindIcon"_s);
    m_icon->setFixedWidth(28);
    header->addWidget(m_icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel(page);
    m_title->setFont(scaled(font(), font().pointSizeF() + 1, true));
    m_route = secondaryLabel(page);
    titles->addWidget(m_title);
    titles->addWidget(m_route);
    header->addLayout(titles, 1);
    header->addSpacing(8);
    m_pause = new QToolButton(page);
    m_pause->setObjectName(u"pauseFileTransferButton"_s);
    m_pause->setIconSize(QSize(14, 14));
    m_cancel = cancelButton(page, u"cancelFileTransferButton"_s);
    header->addWidget(m_pause, 0, Qt::AlignTop);
    header->addWidget(m_cancel, 0, Qt::AlignTop);
    // The clicks go to methods of this class and not directly to the manager, because both need to
    // look up the active record first.
    connect(m_pause, &QToolButton::clicked, this, &FileTransferProgressView::togglePause);
    connect(m_cancel, &QToolButton::clicked, this, &FileTransferProgressView::cancelCurrent);
    layout->addLayout(header);

    auto* summary = new QVBoxLayout;
    summary->setSpacing(8);
    auto* figures = new QHBoxLayout;
    m_summary = new QLabel(page);
    m_summary->setObjectName(u"fileTransferProgressSummary"_s);
    m_completed = secondaryLabel(page, u"完了"_s);
    m_completed->setFont(scaled(font(), font().pointSizeF() + 3));
    figures->addWidget(m_summary, 0, Qt::AlignBaseline);
    figures->addWidget(m_completed, 0, Qt::AlignBaseline);
    figures->addStretch(1);
    auto* rateColumn = new QVBoxLayout;
    rateColumn->setSpacing(2);
    m_rate = new QLabel(page);
    m_rate->setFont(scaled(font(), font().pointSizeF() + 3));
    m_rate->setAlignment(Qt::AlignRight);
    QLabel* caption = secondaryLabel(page, u"転送速度"_s);
    caption->setAlignment(Qt::AlignRight);
    rateColumn->addWidget(m_rate);
    rateColumn->addWidget(caption);
    figures->addLayout(rateColumn);
    summary->addLayout(figures);
    m_bar = new QProgressBar(page);
    m_bar->setObjectName(u"fileTransferProgressBar"_s);
    m_bar->setTextVisible(false);
    summary->addWidget(m_bar);
    layout->addLayout(summary);

    m_chart = new FileTransferRateChart(page);
    layout->addWidget(m_chart);

    m_detailsToggle = new QToolButton(page);
    m_detailsToggle->setObjectName(u"fileTransferProgressDetails"_s);
    m_detailsToggle->setText(u"詳細情報"_s);
    m_detailsToggle->setCheckable(true);
    m_detailsToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_detailsToggle->setAutoRaise(true);
    layout->addWidget(m_detailsToggle, 0, Qt::AlignLeft);
    m_details = new QWidget(page);
    auto* grid = new QGridLayout(m_details);
    grid->setContentsMargins(0, 6, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    m_name = addDetailRow(grid, u"名前"_s, m_details);
    m_remainingTime = addDetailRow(grid, u"残り時間"_s, m_details);
    m_remainingTime->setObjectName(u"fileTransferRemainingTime"_s);
    m_remainingItems = addDetailRow(grid, u"残りの項目"_s, m_details);
    // The row's caption is kept as well as its value, since `refreshActive` hides the two together
    // when an operation has no destination.
    m_destination = addDetailRow(grid, u"転送先"_s, m_details, &m_destinationLabel);
    layout->addWidget(m_details);
    connect(m_detailsToggle, &QToolButton::toggled, this, &FileTransferProgressView::setShowsDetails);
    // Called directly because the connection alone isn't enough: for a stored "closed" the button
    // is unchecked already, no signal would come, and the arrow and the panel would not be set. It
    // must follow the creation of `m_details`, which it shows or hides.
    setShowsDetails(showsDetails());
    return page;
}

QWidget* FileTransferProgressView::buildIdle() {
    auto* page = new QWidget(this);
    page->setMinimumHeight(120);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(page);
    icon->setPixmap(symbol(u"checkmark.circle.fill"_s, QStyle::SP_DialogApplyButton, this).pixmap(16, 16));
    row->addWidget(icon);
    QLabel* text = secondaryLabel(page, u"実行中のファイル操作はありません"_s);
    text->setFont(scaled(font(), font().pointSizeF() + 1, true));
    row->addWidget(text, 1);
    layout->addLayout(row);
    m_recent = secondaryLabel(page);
    m_recent->setWordWrap(true);
    layout->addWidget(m_recent);
    layout->addStretch(1);
    return page;
}

void FileTransferProgressView::refresh() {
    if (!m_manager)
        return;
    // One snapshot serves the whole pass, so the choice of page and its contents agree.
    const std::optional<ManagedFileOperationRecord> active = m_manager->activeRecord();
    m_active->setVisible(active.has_value());
    m_idle->setVisible(!active.has_value());
    if (active) {
        refreshActive(*active);
    } else {
        // Forgetting the last record makes the next operation count as new, so its icon, pause
        // button and summary font are all set again.
        m_shownRecord.reset();
        refreshIdle();
    }
    const int queued = m_manager->queuedCount();
    m_queued->setVisible(queued >= 1);
    m_queued->setText(u"他に"_s + QString::number(queued) + u"件の操作が待機中です"_s);
}

void FileTransferProgressView::refreshActive(const ManagedFileOperationRecord& record) {
    // Every report of the running operation comes here: only what it changed is set again (a label given
    // its own text does nothing; icons and fonts are set only when they are to change).
    const std::optional<ManagedFileOperationRecord> shown = std::exchange(m_shownRecord, record);
    // True only when `shown` holds a value. The tests below put `!sameOperation ||` first, so
    // `shown->` is never reached on the first report or after an idle spell.
    const bool sameOperation = shown && shown->id == record.id;
    if (!sameOperation || shown->kind != record.kind)
        m_icon->setPixmap(kindIcon(record.kind, this).pixmap(24, 24));
    m_title->setText(title(record));
    const std::optional<QString> routeText = route(record);
    m_route->setVisible(routeText.has_value());
    setElided(m_route, routeText.value_or(QString()), 300);
    const bool paused = record.isPaused;
    // The button shows what a click will do, not the present state: a play symbol while paused, a
    // pause symbol while running.
    if (!sameOperation || shown->isPaused != paused) {
        m_pause->setIcon(paused ? symbol(u"play.fill"_s, QStyle::SP_MediaPlay, this)
                                : symbol(u"pause.fill"_s, QStyle::SP_MediaPause, this));
        m_pause->setToolTip(paused ? u"再開"_s : u"一時停止"_s);
        // The button has only an icon, so screen readers get the tooltip's text as its name.
        m_pause->setAccessibleName(m_pause->toolTip());
    }

    const std::optional<double> fraction = record.progress.fractionCompleted();
    // Compares whether a fraction exists, not its value. Going from 0.40 to 0.41 leaves the font
    // alone; going from no fraction to 0.01 switches from the smaller font of the word to the
    // larger one of the percentage.
    const bool fractionChanged =
        !sameOperation || shown->progress.fractionCompleted().has_value() != fraction.has_value();
    if (fraction) {
        if (fractionChanged)
            m_summary->setFont(scaled(font(), 32, true));
        m_summary->setText(FileTransferProgressFormatter::percentText(*fraction));
        // Steps of a tenth of a percent: 0.4567 becomes 456. The range has to be set before the
        // value, because the bar may still be in its busy state with the range 0 to 0, and
        // QProgressBar ignores a value outside its range.
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(*fraction * 1000));
    } else {
        if (fractionChanged)
            m_summary->setFont(scaled(font(), 26, true));
        m_summary->setText(displayWord(record.kind) + u"中"_s);
        // No fraction is known, so the bar turns to its busy state until one is.
        m_bar->setRange(0, 0);
    }
    m_completed->setVisible(fraction.has_value());
    // Paused is tested first, so a rate still present in the statistics isn't shown as if data
    // were moving.
    if (paused)
        m_rate->setText(u"一時停止中"_s);
    else if (record.statistics.bytesPerSecond)
        m_rate->setText(FileTransferProgressFormatter::decimalByteText(*record.statistics.bytesPerSecond) +
                        u"/秒"_s);
    else
        m_rate->setText(u"計測中…"_s);
    m_chart->setHistory(record.statistics.rateHistory, paused);

    setElided(m_name, record.progress.currentItemName.value_or(u"—"_s), 320);
    // The order of the cases decides: paused hides any estimate, an estimate wins over the
    // finished fraction, and "計算中" remains for a run that has neither.
    if (paused)
        m_remainingTime->setText(u"一時停止中"_s);
    else if (record.statistics.estimatedRemainingSeconds)
        m_remainingTime->setText(
            FileTransferProgressFormatter::remainingTimeText(*record.statistics.estimatedRemainingSeconds));
    else if (fraction && *fraction >= 1)
        // Every byte is through (what is left is placing the items): there is nothing left to estimate.
        m_remainingTime->setText(u"—"_s);
    else
        m_remainingTime->setText(u"計算中"_s);
    // What is left is worked out here from the totals: 10 items with 4 completed gives 6, and the
    // bytes likewise.
    m_remainingItems->setText(FileTransferProgressFormatter::remainingItemsText(
        record.progress.totalItems - record.progress.completedItems,
        record.progress.totalBytes - record.progress.completedBytes));
    m_destinationLabel->setVisible(record.destinationPath.has_value());
    m_destination->setVisible(record.destinationPath.has_value());
    setElided(m_destination, record.destinationPath.value_or(QString()), 320);
}

void FileTransferProgressView::refreshIdle() {
    // Cleared first, so that when no finished record with a summary is found the label stays empty
    // and is hidden at the end.
    m_recent->clear();
    for (const ManagedFileOperationRecord& record : m_manager->records()) {
        if (!isFinished(record.state))
            continue;
        if (record.summary)
            m_recent->setText(u"直近: "_s + displayWord(record.kind) + u" — "_s + *record.summary);
        // The search stops at the first finished record in the manager's order, even one without a
        // summary; in that case no other record is shown in its place.
        break;
    }
    m_recent->setVisible(!m_recent->text().isEmpty());
}

void FileTransferProgressView::togglePause() {
    if (!m_manager)
        return;
    // The state is read from the manager and not from `m_shownRecord`, so the click acts on the
    // operation as it is now. Nothing is redrawn here; the button changes with the next `refresh`.
    const std::optional<ManagedFileOperationRecord> active = m_manager->activeRecord();
    if (!active)
        return;
    if (active->isPaused)
        m_manager->resumeCurrentOperation();
    else
        m_manager->pauseCurrentOperation();
}

void FileTransferProgressView::cancelCurrent() {
    if (!m_manager)
        return;
    // Cancelling is by id, unlike pausing, which addresses the current operation. A click when
    // nothing is active any more does nothing.
    if (const std::optional<ManagedFileOperationRecord> active = m_manager->activeRecord())
        m_manager->cancelOperation(active->id);
}

} // namespace sorvandel
