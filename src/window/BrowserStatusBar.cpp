#include "window/BrowserStatusBar.h"

#include "browser/BrowserCommandTable.h"
#include "operations/FileTableValueFormatter.h"
#include "operations/FileTransferProgressFormatter.h"
#include "views/SymbolButton.h"
#include "views/SymbolIcons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionToolButton>
#include <QTextLayout>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace StatusBarText {

QString OperationStatusParts::joined() const {
    return name ? head + u" "_s + *name + tail : head + tail;
}

OperationStatusParts activeOperationStatusParts(const ManagedFileOperationRecord& record) {
    const FileOperationExecutionProgress& progress = record.progress;
    OperationStatusParts parts;
    parts.head = displayWord(record.kind) + (record.isPaused ? u"を一時停止中"_s : u"中"_s);
    parts.name = progress.currentItemName;
    QStringList rest;
    if (const std::optional<double> fraction = progress.fractionCompleted())
        rest.append(FileTransferProgressFormatter::percentText(*fraction));
    if (!record.isPaused) {
        if (record.statistics.bytesPerSecond)
            rest.append(FileTransferProgressFormatter::decimalByteText(*record.statistics.bytesPerSecond) +
                        u"/秒"_s);
        if (record.statistics.estimatedRemainingSeconds)
            rest.append(u"残り"_s + FileTransferProgressFormatter::remainingTimeText(
                                        *record.statistics.estimatedRemainingSeconds));
    }
    const int items = std::max(0, progress.totalItems - progress.completedItems);
    const std::int64_t bytes = std::max<std::int64_t>(0, progress.totalBytes - progress.completedBytes);
    rest.append(u"残り"_s + FileTransferProgressFormatter::remainingItemsText(items, bytes));
    parts.tail = u"・"_s + rest.join(u"・"_s);
    return parts;
}

QString searchStatusText(const SearchStatusInputs& inputs) {
    if (inputs.selectionCount > 0) {
        QString text = QString::number(inputs.selectionCount) + u"項目を選択"_s;
        if (inputs.selectedItemsTotalSize)
            text += u"("_s + FileTableValueFormatter::fileSize(*inputs.selectedItemsTotalSize) + u")"_s;
        if (inputs.filtersByDetailedCriteria)
            text += u"・"_s + detailedFilterNote;
        return text;
    }
    // Detailed criteria narrow the view as a search text does: the count is what the view shows, and
    // the text says that a filter is on.
    if (inputs.searchText.trimmed().isEmpty() && !inputs.filtersByDetailedCriteria)
        return inputs.browserStatusText;
    const QString count = QString::number(inputs.itemCount);
    QStringList parts;
    if (inputs.scope == BrowserSearchScope::subfolders) {
        if (inputs.isSearching) {
            parts.append(u"検索中… "_s + count + u"件"_s);
        } else {
            parts.append(count + u"件"_s);
            if (inputs.isTruncated)
                parts.append(u"上限に到達"_s);
            if (inputs.errorCount > 0)
                parts.append(u"検索できない場所 "_s + QString::number(inputs.errorCount));
        }
    } else {
        parts.append(count + u" / "_s + QString::number(inputs.listingCount) + u"項目"_s);
    }
    if (inputs.filtersByDetailedCriteria)
        parts.append(detailedFilterNote);
    return parts.join(u"・"_s);
}

std::optional<qint64> selectedItemsTotalSize(const SelectionTotals& totals) {
    if (totals.files == 0)
        return std::nullopt;
    return totals.fileBytes;
}

} // namespace StatusBarText

namespace {

// The height of one line of `text` as laid out in `font`: with the fallback fonts its characters take
// (a Japanese text's font reaches further below the baseline than the Latin one), so that nothing below
// the baseline, an underscore say, is clipped.
int statusLineHeight(const QFont& font, const QString& text) {
    QTextLayout layout(text.isEmpty() ? u" "_s : text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const int height = line.isValid() ? int(std::ceil(line.height())) : 0;
    return std::max(height, QFontMetrics(font).height());
}

} // namespace

// The running operation's text: whole where the bar has room, else with the item's name shortened in the
// middle, and in the narrowest bar its figures alone (what is done, with the name, goes); the figures are
// never cut. Its hints come from the parts, not from what it shows, so that shortening the name never asks
// the layout for another size. It is as high as its line.
class OperationStatusLabel final : public QLabel {
public:
    explicit OperationStatusLabel(QWidget* parent)
        : QLabel(parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    void setParts(const StatusBarText::OperationStatusParts& parts) {
        if (parts.head == m_parts.head && parts.name == m_parts.name && parts.tail == m_parts.tail)
            return;
        m_parts = parts;
        m_height = statusLineHeight(font(), m_parts.joined());
        updateGeometry();
        showFitting();
    }

    // Whether what is done shows before the figures.
    void setShowsHead(bool shows) {
        if (std::exchange(m_showsHead, shows) == shows)
            return;
        updateGeometry();
        showFitting();
    }

    QSize sizeHint() const override { return {widthOf(m_parts.joined()), m_height}; }
    QSize minimumSizeHint() const override {
        return {m_showsHead ? shortenedWidth() : figuresWidth(), m_height};
    }
    // The width of the text with the name shortened to "…".
    int shortenedWidth() const {
        StatusBarText::OperationStatusParts shortest = m_parts;
        if (shortest.name)
            shortest.name = u"…"_s;
        return widthOf(shortest.joined());
    }
    // The width of the figures alone.
    int figuresWidth() const { return widthOf(figures()); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        showFitting();
    }
    // Another font or style measures the line again: its height and the widths the hints give.
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() != QEvent::FontChange && event->type() != QEvent::StyleChange)
            return;
        m_height = statusLineHeight(font(), m_parts.joined());
        updateGeometry();
        showFitting();
    }

private:
    int widthOf(const QString& text) const {
        const QMargins margins = contentsMargins();
        return fontMetrics().horizontalAdvance(text) + margins.left() + margins.right() + 2 * margin() + 1;
    }

    // The tail without the separator it starts with.
    QString figures() const { return m_parts.tail.startsWith(u"・"_s) ? m_parts.tail.mid(1) : m_parts.tail; }

    void showFitting() {
        if (!m_showsHead) {
            setText(figures());
            return;
        }
        StatusBarText::OperationStatusParts shown = m_parts;
        if (shown.name && width() < sizeHint().width()) {
            const int room = contentsRect().width() - 2 * margin() - 1 -
                             fontMetrics().horizontalAdvance(shown.head + u" "_s + shown.tail);
            shown.name = fontMetrics().elidedText(*shown.name, Qt::ElideMiddle, std::max(0, room));
            if (shown.name->isEmpty())
                shown.name = u"…"_s;
        }
        setText(shown.joined());
    }

    StatusBarText::OperationStatusParts m_parts;
    int m_height = 0;
    bool m_showsHead = true;
};

// The status part (the shown page of `status`) and the path chip beside it, laid out here rather than
// by a box layout, so that a narrow bar gives way in a set order. While an operation runs its figures
// stay whole: its item's name shortens first, then its progress bar, then the path chip; then "キャンセル"
// becomes an icon, and last what is done goes. Only the shown page asks for room, so the chip takes its
// room back when the operation ends. Main thread only.
class StatusTextGroup final : public QWidget {
public:
    // The parts of the operation's page that give way.
    struct OperationPage {
        QWidget* page = nullptr;
        QBoxLayout* row = nullptr;    // the page's row: the button, then the cancel buttons
        QBoxLayout* inside = nullptr; // the button's row: the progress bar, then the text
        QWidget* progress = nullptr;
        OperationStatusLabel* text = nullptr;
        QWidget* cancel = nullptr;     // "キャンセル"
        QWidget* cancelIcon = nullptr; // the same as an icon
    };

    explicit StatusTextGroup(QWidget* parent)
        : QWidget(parent) {}

    void setParts(QStackedWidget* status, const OperationPage& operation, QWidget* path) {
        m_status = status;
        m_operation = operation;
        m_path = path;
    }

    // Everything whole (not what a narrow bar shows now).
    QSize sizeHint() const override {
        if (!m_status)
            return {};
        const QSize status = m_status->currentWidget() == m_operation.page
                                 ? QSize(wholeOperationWidth(), m_operation.page->sizeHint().height())
                                 : m_status->currentWidget()->sizeHint();
        return {status.width() + gap + m_path->sizeHint().width(),
                std::max(status.height(), m_path->sizeHint().height())};
    }
    // The pane decides the bar's width; whatever it is, the group fits into it.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

    // Lays the parts out for the group's width; nothing while the group is hidden (its width is none yet).
    void layOut() {
        if (!m_status || !isVisible())
            return;
        const int available = width();
        int statusWidth = 0;
        bool showsPath = true;
        if (m_status->currentWidget() == m_operation.page) {
            std::tie(statusWidth, showsPath) = layOutOperation(available);
        } else {
            // A chip of 40 points at least stays beside the counts.
            const int least = std::min(m_path->sizeHint().width(), 40);
            statusWidth =
                std::min(m_status->currentWidget()->sizeHint().width(), std::max(0, available - gap - least));
        }
        m_status->setGeometry(0, 0, statusWidth, height());
        const int pathLeft = std::min(available, statusWidth + gap);
        m_path->setGeometry(pathLeft, 0, showsPath ? available - pathLeft : 0, height());
    }

protected:
    void resizeEvent(QResizeEvent*) override { layOut(); }
    void showEvent(QShowEvent*) override { layOut(); }
    // The parts are laid out again whenever what they ask for changes: a part's hint (its text, or its
    // font or style; a part asks its parent, this group, to lay out again) or the group's own font or
    // style.
    bool event(QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::LayoutRequest || type == QEvent::FontChange || type == QEvent::StyleChange) {
            updateGeometry();
            layOut();
        }
        return QWidget::event(event);
    }

private:
    static constexpr int gap = 8;
    static constexpr int preferredBar = 90;
    // A bar narrower than this shows nothing: it goes.
    static constexpr int leastBar = 16;

    // The operation's page with its text, bar and cancel button whole.
    int wholeOperationWidth() const {
        const QMargins margins = m_operation.inside->contentsMargins();
        return margins.left() + margins.right() + m_operation.text->sizeHint().width() +
               m_operation.inside->spacing() + preferredBar + m_operation.row->spacing() +
               m_operation.cancel->sizeHint().width();
    }

    // Decides what of the operation's page shows in `available` points; answers the page's width and
    // whether the path chip keeps a place.
    std::pair<int, bool> layOutOperation(int available) {
        OperationStatusLabel* text = m_operation.text;
        const QMargins margins = m_operation.inside->contentsMargins();
        const int rowSpacing = m_operation.row->spacing();
        const int barSpacing = m_operation.inside->spacing();
        const int cancel = m_operation.cancel->sizeHint().width();
        const int cancelIcon = m_operation.cancelIcon->sizeHint().width();
        const int path = m_path->sizeHint().width();
        int deficit = wholeOperationWidth() + gap + path - available;
        const auto giveUp = [&deficit](int most) {
            const int given = std::clamp(deficit, 0, std::max(0, most));
            deficit -= given;
            return given;
        };
        giveUp(text->sizeHint().width() - text->shortenedWidth());
        int bar = preferredBar - giveUp(preferredBar);
        if (bar < leastBar) {
            deficit -= bar + barSpacing;
            bar = 0;
        }
        const int pathWidth = path - giveUp(path);
        const bool compactCancel = giveUp(cancel - cancelIcon) > 0;
        const bool showsHead = giveUp(text->shortenedWidth() - text->figuresWidth()) == 0;

        m_operation.progress->setVisible(bar > 0);
        if (bar > 0)
            m_operation.progress->setFixedWidth(bar);
        m_operation.cancel->setVisible(!compactCancel);
        m_operation.cancelIcon->setVisible(compactCancel);
        text->setShowsHead(showsHead);
        const int others = margins.left() + margins.right() + (bar > 0 ? bar + barSpacing : 0) + rowSpacing +
                           (compactCancel ? cancelIcon : cancel);
        // While the bar is whole the text takes all that the rest leaves it, up to its whole width; once
        // the bar gives way the name is "…" (or gone with what is done), and what is left goes to the chip.
        int textWidth = showsHead ? text->shortenedWidth() : text->figuresWidth();
        if (bar == preferredBar)
            textWidth =
                std::max(textWidth, std::min(text->sizeHint().width(), available - others - gap - path));
        textWidth = std::min(textWidth, std::max(0, available - others));
        return {others + textWidth, pathWidth > 0};
    }

    QStackedWidget* m_status = nullptr;
    OperationPage m_operation;
    QWidget* m_path = nullptr;
};

namespace {

// A flat button as wide as what its layout holds (a push button sizes itself by its own text and icon
// alone, and would squeeze the progress and the text laid inside it).
class LayoutButton final : public QAbstractButton {
public:
    explicit LayoutButton(QWidget* parent)
        : QAbstractButton(parent) {
        setAttribute(Qt::WA_Hover);
        // It may give up width: the text inside shortens its name.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!underMouse() && !isDown())
            return;
        QStyleOptionToolButton option;
        option.initFrom(this);
        option.state |= QStyle::State_AutoRaise | QStyle::State_Raised;
        if (isDown())
            option.state |= QStyle::State_Sunken;
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
    }
};

// A flat button showing the path in the secondary colour, shortened in the middle to its width.
class PathButton final : public QAbstractButton {
public:
    explicit PathButton(QWidget* parent)
        : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 4, fontMetrics().height()};
    }
    QSize minimumSizeHint() const override { return {40, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, width());
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignRight, shown);
    }
};

QToolButton* statusIconButton(const QString& symbol, const QString& tooltip, const QString& name,
                              QWidget* parent) {
    QToolButton* button = makeSymbolButton(name, symbol, QSize(12, 12), tooltip, parent);
    button->setFixedSize(20, 18);
    return button;
}

const QString progressWindowTip = u"進行状況ウィンドウを表示"_s;

QProgressBar* smallProgress(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(u"fileOperationProgress"_s);
    bar->setTextVisible(false);
    bar->setFixedSize(90, 8);
    return bar;
}

} // namespace

BrowserStatusBar::BrowserStatusBar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"browserStatusBar"_s);
    QFont caption = font();
    caption.setPixelSize(11);
    setFont(caption);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto* group = new StatusTextGroup(this);
    m_group = group;
    group->setObjectName(u"browserStatusText"_s);
    m_status = new QStackedWidget(group);

    // The running operation: a button that opens the progress window, and "キャンセル".
    auto* operation = new QWidget(m_status);
    auto* operationRow = new QHBoxLayout(operation);
    operationRow->setContentsMargins(0, 0, 0, 0);
    operationRow->setSpacing(6);
    m_operationButton = new LayoutButton(operation);
    m_operationButton->setObjectName(u"showFileTransferProgressWindowButton"_s);
    m_operationButton->setToolTip(progressWindowTip);
    m_operationButton->setAccessibleName(progressWindowTip);
    m_operationButton->setFocusPolicy(Qt::NoFocus);
    auto* inside = new QHBoxLayout(m_operationButton);
    inside->setContentsMargins(2, 0, 2, 0);
    inside->setSpacing(6);
    m_operationProgress = smallProgress(m_operationButton);
    m_operationProgress->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_operationText = new OperationStatusLabel(m_operationButton);
    m_operationText->setObjectName(u"fileOperationStatusText"_s);
    m_operationText->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(m_operationProgress);
    inside->addWidget(m_operationText);
    operationRow->addWidget(m_operationButton);
    auto* cancel = new QPushButton(u"キャンセル"_s, operation);
    cancel->setObjectName(u"cancelFileOperationButton"_s);
    cancel->setFlat(true);
    cancel->setFocusPolicy(Qt::NoFocus);
    operationRow->addWidget(cancel);
    // In a narrow bar the cancel button is an icon.
    QToolButton* cancelIcon =
        statusIconButton(u"xmark"_s, u"キャンセル"_s, u"cancelFileOperationIconButton"_s, operation);
    cancelIcon->hide();
    operationRow->addWidget(cancelIcon);
    operationRow->addStretch(1);
    m_status->addWidget(operation);

    // A direct command at work.
    auto* command = new QWidget(m_status);
    auto* commandRow = new QHBoxLayout(command);
    commandRow->setContentsMargins(0, 0, 0, 0);
    commandRow->setSpacing(6);
    m_commandProgress = smallProgress(command);
    m_commandProgress->setRange(0, 0);
    m_commandProgress->setFixedWidth(40);
    m_commandText = new QLabel(command);
    commandRow->addWidget(m_commandProgress);
    commandRow->addWidget(m_commandText);
    commandRow->addStretch(1);
    m_status->addWidget(command);

    m_countText = new QLabel(m_status);
    m_countText->setObjectName(u"statusCountText"_s);
    m_status->addWidget(m_countText);

    auto* path = new PathButton(group);
    m_path = path;
    path->setObjectName(u"copyCurrentPathButton"_s);
    path->setToolTip(u"クリックしてフルパスをコピー"_s);
    path->setAccessibleName(u"現在のフォルダのフルパスをコピー"_s);
    group->setParts(
        m_status, {operation, operationRow, inside, m_operationProgress, m_operationText, cancel, cancelIcon},
        path);
    row->addWidget(group, 1);

    auto* zoom = new QWidget(this);
    zoom->setObjectName(u"zoomControl"_s);
    zoom->setAccessibleName(u"フォルダビューの表示倍率"_s);
    zoom->setAutoFillBackground(true);
    zoom->setBackgroundRole(QPalette::Base);
    auto* zoomRow = new QHBoxLayout(zoom);
    zoomRow->setContentsMargins(4, 0, 4, 0);
    zoomRow->setSpacing(0);
    QToolButton* zoomOut = statusIconButton(u"minus"_s, u"縮小"_s, u"zoomOutButton"_s, zoom);
    QToolButton* zoomIn = statusIconButton(u"plus"_s, u"拡大"_s, u"zoomInButton"_s, zoom);
    m_zoom = new QLabel(zoom);
    m_zoom->setObjectName(u"zoomPercentText"_s);
    m_zoom->setAlignment(Qt::AlignCenter);
    m_zoom->setFixedWidth(38);
    QFont digits = m_zoom->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamilies({u"monospace"_s});
    m_zoom->setFont(digits);
    zoomRow->addWidget(zoomOut);
    zoomRow->addWidget(m_zoom);
    zoomRow->addWidget(zoomIn);
    row->addWidget(zoom);

    const auto run = [this](BrowserCommand command) {
        return [this, command] { Q_EMIT commandRequested(command); };
    };
    connect(m_operationButton, &QAbstractButton::clicked, this, &BrowserStatusBar::progressWindowRequested);
    connect(cancel, &QPushButton::clicked, this, &BrowserStatusBar::cancelOperationRequested);
    connect(cancelIcon, &QToolButton::clicked, this, &BrowserStatusBar::cancelOperationRequested);
    connect(path, &QAbstractButton::clicked, this, run(BrowserCommand::copyPath));
    connect(zoomOut, &QToolButton::clicked, this, run(BrowserCommand::zoomOut));
    connect(zoomIn, &QToolButton::clicked, this, run(BrowserCommand::zoomIn));
    // The buttons that run rows of the window's command table carry their rows.
    path->setProperty("browserCommand", int(BrowserCommand::copyPath));
    zoomOut->setProperty("browserCommand", int(BrowserCommand::zoomOut));
    zoomIn->setProperty("browserCommand", int(BrowserCommand::zoomIn));
    setState(m_state);
}

void BrowserStatusBar::setState(const StatusBarState& state) {
    m_state = state;
    if (state.activeRecord) {
        const std::optional<double> fraction = state.activeRecord->progress.fractionCompleted();
        if (fraction) {
            m_operationProgress->setRange(0, 1000);
            m_operationProgress->setValue(int(std::lround(*fraction * 1000)));
        } else {
            m_operationProgress->setRange(0, 0);
        }
        const StatusBarText::OperationStatusParts parts =
            StatusBarText::activeOperationStatusParts(*state.activeRecord);
        m_operationText->setParts(parts);
        // The whole text, also where the bar shows it shortened.
        m_operationButton->setToolTip(parts.joined() + u"\n"_s + progressWindowTip);
        m_status->setCurrentIndex(0);
    } else if (state.fileOperationStatusText) {
        m_commandText->setText(*state.fileOperationStatusText);
        m_status->setCurrentIndex(1);
    } else {
        m_countText->setText(state.statusText);
        m_status->setCurrentIndex(2);
    }
    m_path->setText(state.currentPath);
    m_path->setAccessibleDescription(state.currentPath);
    m_path->updateGeometry();
    m_path->update();
    m_zoom->setText(QString::number(state.zoomPercent) + u"%"_s);
    m_group->updateGeometry();
    m_group->layOut();
}

} // namespace sorvandel
