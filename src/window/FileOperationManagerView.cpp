/*
 * Turns a list of operation records into a column of cards, built anew whenever the list differs.
 * Records enter through setRecords(), called directly or by the manager's signal once bind() has
 * run, and rebuild() then replaces the cards and decides what else is visible. Clicks leave as
 * signals, which bind() routes to the manager; its changed records come back along the first path.
 * The one-line and the wrapped progress text are joined from the same parts, so they differ only
 * in where a line may break.
 */
#include "window/FileOperationManagerView.h"

#include "operations/FileOperationManager.h"
#include "operations/FileTransferProgressFormatter.h"
#include "views/SymbolIcons.h"
#include "window/BrowserStatusBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Past this the list scrolls.
constexpr int maximumListHeight = 360;

// How a state is drawn on its card. With NoRole the fixed colour counts; with another role the
// colour stays invalid and card() takes it from the palette. The pointers refer to string
// literals, so nothing here owns text.
struct StateLook {
    const char16_t* symbol;
    QPalette::ColorRole role; // Highlight (the accent) or PlaceholderText (secondary) when no colour
    QColor colour;
    const char16_t* word;
};

StateLook lookOf(ManagedFileOperationState state) {
    switch (state) {
    case ManagedFileOperationState::queued:
        return {u"clock", QPalette::Highlight, {}, u"待機中"};
    case ManagedFileOperationState::running:
        return {u"arrow.trianglehead.2.clockwise.rotate.90", QPalette::Highlight, {}, u"実行中"};
    case ManagedFileOperationState::completed:
        return {u"checkmark.circle.fill", QPalette::NoRole, QColor(0x28, 0xA7, 0x45), u"完了"};
    case ManagedFileOperationState::completedWithIssues:
        return {u"exclamationmark.circle.fill", QPalette::NoRole, QColor(0xFF, 0x95, 0x00), u"一部未完了"};
    case ManagedFileOperationState::cancelled:
        return {u"xmark.circle.fill", QPalette::PlaceholderText, {}, u"キャンセル"};
    case ManagedFileOperationState::failed:
        return {u"exclamationmark.triangle.fill", QPalette::NoRole, QColor(0xD7, 0x00, 0x15), u"失敗"};
    }
    // Reached only by a value that none of the cases names; it gets the clock and no word.
    return {u"clock", QPalette::Highlight, {}, u""};
}

// Small text for a card. The parent owns the label, so the caller just adds it to a layout.
QLabel* caption(const QString& text, bool secondary, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A caption that shortens its text in the middle to the width it gets.
class MiddleElidedLabel final : public QLabel {
public:
    MiddleElidedLabel(const QString& text, QWidget* parent)
        : QLabel(parent)
        , m_full(text) {
        QFont font = this->font();
        font.setPixelSize(11);
        setFont(font);
        setToolTip(text);
        setMinimumWidth(40);
        // Ignored makes the layout disregard the text's own width, so a long path cannot widen the
        // card; the minimum of 40 keeps a little of it visible. The tooltip carries the whole
        // text.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Shortened from m_full and not from the label's present text, so that a wider label gets
        // back the characters a narrower one had dropped.
        setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, width()));
    }

private:
    QString m_full;
};

// A scroll area as high as its content, up to `maximumHeight`, past which it scrolls. Its hint is taken
// from the content's layout each time that layout changes, so that a card added, grown or taken away
// while the area is shown resizes it (and the sheet holding it) at once.
class ContentHighScrollArea final : public QScrollArea {
public:
    ContentHighScrollArea(int maximumHeight, QWidget* parent)
        : QScrollArea(parent)
        , m_maximumHeight(maximumHeight) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Takes `content` (as setWidget does) and follows its layout.
    void setContent(QWidget* content) {
        setWidget(content);
        content->installEventFilter(this);
        updateGeometry();
    }

    // The content's height plus the frame, capped at the maximum, which therefore includes the
    // frame. With no frame and a maximum of 360, cards 200 high give 200 and cards 500 high give
    // 360. Without content only the frame remains.
    QSize sizeHint() const override {
        const int frame = 2 * frameWidth();
        const QWidget* content = widget();
        if (!content)
            return {QScrollArea::sizeHint().width(), frame};
        // Wrapped captions need more height in a narrower card, so the content is asked for its
        // height at the width it really gets.
        const int width = this->width() - frame;
        const int height =
            content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        return {QScrollArea::sizeHint().width(), std::min(m_maximumHeight, std::max(0, height) + frame)};
    }
    // The same as the hint, so that a layout short of room cannot squeeze the list below the
    // height of its cards.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // A layout request on the content means its size may have changed; updateGeometry() makes the
    // surrounding layout ask for sizeHint() again. The event still goes to the base class, which
    // does its own work with it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    int m_maximumHeight;
};

} // namespace

// Builds the fixed parts once; the cards inside m_cards are the only widgets that come and go
// later. The closing rebuild() puts the view into its empty state before any records arrive.
FileOperationManagerView::FileOperationManagerView(QWidget* parent)
    : QDialog(parent) {
    setObjectName(u"fileOperationManagerPopover"_s);
    setWindowTitle(u"ファイル操作"_s);
    setFixedWidth(440);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // Ties the dialog's size to the layout's hint, so that it grows and shrinks with the list.
    // With another constraint the dialog would keep its height when cards go.
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* header = new QHBoxLayout;
    auto* heading = new QLabel(u"ファイル操作"_s, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    header->addWidget(heading);
    header->addStretch(1);
    m_clear = new QPushButton(u"完了履歴を消去"_s, this);
    m_clear->setObjectName(u"clearFileOperationHistoryButton"_s);
    m_clear->setFlat(true);
    // Push buttons in a dialog are auto-default unless told otherwise, and Return could then clear
    // the history. The buttons on the cards are set the same way.
    m_clear->setAutoDefault(false);
    header->addWidget(m_clear);
    column->addLayout(header);

    m_empty = new QLabel(u"操作履歴はありません"_s, this);
    m_empty->setObjectName(u"fileOperationHistoryEmpty"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    // 408 is the dialog's width of 440 less the two side margins of 16; the list below uses the
    // same width.
    m_empty->setMinimumSize(408, 80);
    column->addWidget(m_empty);

    auto* scroll = new ContentHighScrollArea(maximumListHeight, this);
    m_scroll = scroll;
    m_scroll->setObjectName(u"fileOperationList"_s);
    // Lets the scroll area stretch the cards to its own width, which the height calculation in
    // sizeHint() counts on.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedWidth(408);
    m_cards = new QWidget(m_scroll);
    m_cardLayout = new QVBoxLayout(m_cards);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(8);
    scroll->setContent(m_cards);
    column->addWidget(m_scroll);

    connect(m_clear, &QPushButton::clicked, this, &FileOperationManagerView::clearFinishedHistoryRequested);
    rebuild();
}

// Each connection has this view and the manager as its two ends, so it ends with whichever goes
// first. Connections add up: call this once for a view, since a second call with the same manager
// would run the pause handler twice for one click.
void FileOperationManagerView::bind(FileOperationManager* manager) {
    if (!manager)
        return;
    connect(this, &FileOperationManagerView::clearFinishedHistoryRequested, manager,
            &FileOperationManager::clearFinishedHistory);
    connect(this, &FileOperationManagerView::pauseOrResumeRequested, manager, [manager] {
        // Looked up at the time of the click, not when the card was built: the operation may have
        // ended since, and then nothing happens, or its paused state may have changed.
        const std::optional<ManagedFileOperationRecord> running = manager->activeRecord();
        if (!running)
            return;
        if (running->isPaused)
            manager->resumeCurrentOperation();
        else
            manager->pauseCurrentOperation();
    });
    connect(this, &FileOperationManagerView::cancelRequested, manager,
            [manager](const QUuid& id) { manager->cancelOperation(id); });
    connect(manager, &FileOperationManager::recordsChanged, this,
            [this](const QList<ManagedFileOperationRecord>& records) { setRecords(records); });
    // The signal tells of later changes only, so the records already there are taken over now.
    setRecords(manager->records());
}

void FileOperationManagerView::setRecords(const QList<ManagedFileOperationRecord>& records) {
    // An equal list keeps its widgets, and with them a button press in progress. The count is
    // above 0 after the first rebuild(), even without records, because of the stretch added at the
    // end.
    if (records == m_records && m_cardLayout->count() > 0)
        return;
    m_records = records;
    rebuild();
}

// Defined by exclusion, so cancelled and failed operations count as finished and make the clear
// button appear.
bool FileOperationManagerView::isFinished(ManagedFileOperationState state) {
    return state != ManagedFileOperationState::queued && state != ManagedFileOperationState::running;
}

QString FileOperationManagerView::title(const ManagedFileOperationRecord& record) {
    return displayWord(record.kind) + u"・"_s + QString::number(record.sourceCount) + u"項目"_s;
}

QString FileOperationManagerView::progressText(const ManagedFileOperationRecord& record) {
    return progressParts(record).join(u"・"_s);
}

QString FileOperationManagerView::wrappedProgressText(const ManagedFileOperationRecord& record) {
    QStringList parts = progressParts(record);
    // A word joiner between each two characters, since Japanese text may otherwise break between any two,
    // and a space that does not break ("4.5 MB/秒").
    for (qsizetype i = record.progress.currentItemName ? 1 : 0; i < parts.size(); ++i) {
        QString joined;
        // "残り3項目" has five characters and comes out with four joiners between them, nine in all.
        for (qsizetype at = 0; at < parts[i].size(); ++at) {
            const QChar character = parts[i].at(at);
            // Never inside a surrogate pair.
            if (at > 0 && !character.isLowSurrogate())
                joined.append(QChar(0x2060));
            joined.append(character == u' ' ? QChar(QChar::Nbsp) : character);
        }
        parts[i] = joined;
    }
    return parts.join(u"・"_s);
}

// The order is fixed: name, percentage, then the paused word or rate and remaining time, then
// remaining items and bytes. A value that is not known leaves its part out instead of showing a
// blank, so the number of parts varies; the remaining items are there in every case.
QStringList FileOperationManagerView::progressParts(const ManagedFileOperationRecord& record) {
    const FileOperationExecutionProgress& progress = record.progress;
    QStringList parts;
    if (progress.currentItemName)
        parts.append(*progress.currentItemName);
    if (const std::optional<double> fraction = progress.fractionCompleted())
        parts.append(FileTransferProgressFormatter::percentText(*fraction));
    // While paused, rate and remaining time are left out even if the record still carries them.
    if (record.isPaused) {
        parts.append(u"一時停止中"_s);
    } else {
        if (record.statistics.bytesPerSecond)
            parts.append(FileTransferProgressFormatter::decimalByteText(*record.statistics.bytesPerSecond) +
                         u"/秒"_s);
        if (record.statistics.estimatedRemainingSeconds)
            parts.append(u"残り"_s + FileTransferProgressFormatter::remainingTimeText(
                                         *record.statistics.estimatedRemainingSeconds));
    }
    // 10 items with 4 completed give "残り6項目". Should the completed count pass the total, the text
    // stays at 0 rather than going negative.
    parts.append(u"残り"_s + QString::number(std::max(0, progress.totalItems - progress.completedItems)) +
                 u"項目"_s);
    // A total of 0 bytes adds no part. Otherwise 5,000,000 bytes with 3,500,000 completed leave
    // 1,500,000, shown in decimal units with one decimal place as 1.5 MB, with the locale's
    // decimal sign.
    if (progress.totalBytes > 0) {
        const std::int64_t bytes = std::max<std::int64_t>(0, progress.totalBytes - progress.completedBytes);
        parts.append(u"残り"_s + QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat));
    }
    return parts;
}

// Builds the card for one record as a child of m_cards; rebuild() adds it to the layout. A card is
// not updated afterwards: a changed record gets a new one. The title row appears for each state,
// while the buttons and the progress lines depend on it.
QWidget* FileOperationManagerView::card(const ManagedFileOperationRecord& record) {
    auto* card = new QFrame(m_cards);
    card->setObjectName(u"fileOperationCard"_s);
    card->setAutoFillBackground(true);
    card->setBackgroundRole(QPalette::Base);
    card->setFrameShape(QFrame::StyledPanel);
    auto* lines = new QVBoxLayout(card);
    lines->setContentsMargins(10, 10, 10, 10);
    lines->setSpacing(7);

    const StateLook look = lookOf(record.state);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(card);
    // The icon is a finished image, so a palette role has to be turned into an actual colour here.
    const QColor colour = look.role == QPalette::NoRole ? look.colour : palette().color(look.role);
    icon->setPixmap(QPixmap::fromImage(
        SymbolIcons::tintedImage(QString::fromUtf16(look.symbol), 16, colour, devicePixelRatioF())));
    top->addWidget(icon);
    auto* heading = new QLabel(title(record), card);
    heading->setObjectName(u"fileOperationTitle"_s);
    QFont medium = heading->font();
    medium.setWeight(QFont::Medium);
    heading->setFont(medium);
    top->addWidget(heading);
    top->addStretch(1);
    auto* word = new QLabel(QString::fromUtf16(look.word), card);
    word->setObjectName(u"fileOperationState"_s);
    word->setForegroundRole(QPalette::PlaceholderText);
    top->addWidget(word);
    const bool running = record.state == ManagedFileOperationState::running;
    if (running) {
        auto* pause = new QPushButton(record.isPaused ? u"再開"_s : u"一時停止"_s, card);
        pause->setObjectName(u"pauseQueuedFileOperationButton"_s);
        pause->setFlat(true);
        pause->setAutoDefault(false);
        connect(pause, &QPushButton::clicked, this, &FileOperationManagerView::pauseOrResumeRequested);
        top->addWidget(pause);
    }
    // A queued operation can be cancelled but not paused; a finished one has neither button.
    if (running || record.state == ManagedFileOperationState::queued) {
        auto* cancel = new QPushButton(u"キャンセル"_s, card);
        cancel->setObjectName(u"cancelQueuedFileOperationButton"_s);
        cancel->setFlat(true);
        cancel->setAutoDefault(false);
        // The identifier is copied into the handler, because `record` refers into m_records, which
        // setRecords() may replace before the button is clicked.
        connect(cancel, &QPushButton::clicked, this, [this, id = record.id] { Q_EMIT cancelRequested(id); });
        top->addWidget(cancel);
    }
    lines->addLayout(top);
    if (running) {
        auto* bar = new QProgressBar(card);
        bar->setObjectName(u"fileOperationCardProgress"_s);
        bar->setTextVisible(false);
        bar->setFixedHeight(8);
        if (const std::optional<double> fraction = record.progress.fractionCompleted()) {
            bar->setRange(0, 1000);
            // Thousandths make the bar move more finely than whole percents: a fraction of 0.425
            // sets 425 of 1000.
            bar->setValue(int(std::lround(*fraction * 1000)));
        } else {
            // An empty range turns the bar into a busy indicator, for an operation whose completed
            // share is unknown.
            bar->setRange(0, 0);
        }
        lines->addWidget(bar);
        QLabel* text = caption(wrappedProgressText(record), true, card);
        text->setObjectName(u"fileOperationProgressText"_s);
        // A long item name wraps rather than widening the card past the list.
        text->setWordWrap(true);
        lines->addWidget(text);
    }
    if (record.destinationPath) {
        auto* destination = new MiddleElidedLabel(u"対象: "_s + *record.destinationPath, card);
        destination->setObjectName(u"fileOperationDestination"_s);
        lines->addWidget(destination);
    }
    if (record.summary) {
        QLabel* summary = caption(*record.summary, true, card);
        summary->setObjectName(u"fileOperationSummary"_s);
        summary->setWordWrap(true);
        lines->addWidget(summary);
    }
    return card;
}

// Throws away all cards and builds new ones from m_records, then sets which of the list, the empty
// notice and the clear button are visible.
void FileOperationManagerView::rebuild() {
    while (QLayoutItem* item = m_cardLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Later: a card's button may be running the handler that led here.
            widget->hide();
            // Until the deletion takes place the old card is still a child of m_cards, so hiding
            // it first keeps it from being seen among the new ones.
            widget->deleteLater();
        }
        // takeAt() hands the item over to the caller. Deleting it leaves its widget alive, which
        // is why the two are dealt with separately; the stretch has no widget.
        delete item;
    }
    for (const ManagedFileOperationRecord& record : std::as_const(m_records)) {
        QWidget* made = card(record);
        m_cardLayout->addWidget(made);
        // At once: a layout shows a widget added to a shown parent only on a later turn, and while an
        // operation runs its next update is already waiting before that turn, so the card would be
        // replaced before it ever showed.
        made->show();
    }
    // Takes up spare height below the last card, so that the cards keep their own height at the
    // top.
    m_cardLayout->addStretch(1);
    const bool anyFinished =
        std::any_of(m_records.begin(), m_records.end(),
                    [](const ManagedFileOperationRecord& r) { return isFinished(r.state); });
    m_clear->setVisible(anyFinished);
    m_empty->setVisible(m_records.isEmpty());
    m_scroll->setVisible(!m_records.isEmpty());
    // Has the dialog's layout ask for the list's height again, now that its content has been
    // replaced.
    m_scroll->updateGeometry();
}

} // namespace sorvandel
