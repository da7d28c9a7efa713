#include "window/BrowserStatusBar.h"

#include "browser/BrowserCommandTable.h"
#include "operations/FileTableValueFormatter.h"
#include "operations/FileTransferProgressFormatter.h"
#include "views/SymbolIcons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <algorithm>
#include <cmath>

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

// The running operation's text: whole where the bar has room, else with the item's name shortened in the
// middle; the rest of the text is never cut. Its hints come from the parts, not from what it shows, so
// that shortening the name never asks the layout for another size.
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
        updateGeometry();
        showFitting();
    }

    QSize sizeHint() const override { return {widthOf(m_parts.joined()), fontMetrics().height()}; }
    QSize minimumSizeHint() const override {
        StatusBarText::OperationStatusParts shortest = m_parts;
        if (shortest.name)
            shortest.name = u"…"_s;
        return {widthOf(shortest.joined()), fontMetrics().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        showFitting();
    }

private:
    int widthOf(const QString& text) const {
        const QMargins margins = contentsMargins();
        return fontMetrics().horizontalAdvance(text) + margins.left() + margins.right() + 2 * margin() + 1;
    }

    void showFitting() {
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

QToolButton* zoomButton(const QString& symbol, const QString& tooltip, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(SymbolIcons::icon(symbol));
    button->setIconSize(QSize(12, 12));
    button->setFixedSize(20, 18);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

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

    auto* group = new QWidget(this);
    group->setObjectName(u"browserStatusText"_s);
    auto* groupRow = new QHBoxLayout(group);
    groupRow->setContentsMargins(0, 0, 0, 0);
    groupRow->setSpacing(8);
    m_status = new QStackedWidget(group);
    m_status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    // The running operation: a button that opens the progress window, and "キャンセル".
    auto* operation = new QWidget(m_status);
    auto* operationRow = new QHBoxLayout(operation);
    operationRow->setContentsMargins(0, 0, 0, 0);
    operationRow->setSpacing(6);
    m_operationButton = new LayoutButton(operation);
    m_operationButton->setObjectName(u"showFileTransferProgressWindowButton"_s);
    m_operationButton->setToolTip(u"進行状況ウィンドウを表示"_s);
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
    groupRow->addWidget(m_status);
    groupRow->addStretch(1);

    auto* path = new PathButton(group);
    m_path = path;
    path->setObjectName(u"copyCurrentPathButton"_s);
    path->setToolTip(u"クリックしてフルパスをコピー"_s);
    path->setAccessibleName(u"現在のフォルダのフルパスをコピー"_s);
    groupRow->addWidget(path, 1);
    row->addWidget(group, 1);

    auto* zoom = new QWidget(this);
    zoom->setObjectName(u"zoomControl"_s);
    zoom->setAccessibleName(u"フォルダビューの表示倍率"_s);
    zoom->setAutoFillBackground(true);
    zoom->setBackgroundRole(QPalette::Base);
    auto* zoomRow = new QHBoxLayout(zoom);
    zoomRow->setContentsMargins(4, 0, 4, 0);
    zoomRow->setSpacing(0);
    QToolButton* zoomOut = zoomButton(u"minus"_s, u"縮小"_s, u"zoomOutButton"_s, zoom);
    QToolButton* zoomIn = zoomButton(u"plus"_s, u"拡大"_s, u"zoomInButton"_s, zoom);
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
        m_operationText->setParts(StatusBarText::activeOperationStatusParts(*state.activeRecord));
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
}

} // namespace sorvandel
