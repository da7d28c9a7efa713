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
#include <QToolButton>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace StatusBarText {

QString activeOperationStatus(const ManagedFileOperationRecord& record) {
    const FileOperationExecutionProgress& progress = record.progress;
    QStringList parts;
    QString head = displayWord(record.kind) + (record.isPaused ? u"を一時停止中"_s : u"中"_s);
    if (progress.currentItemName)
        head += u" "_s + *progress.currentItemName;
    parts.append(head);
    if (const std::optional<double> fraction = progress.fractionCompleted())
        parts.append(FileTransferProgressFormatter::percentText(*fraction));
    if (!record.isPaused) {
        if (record.statistics.bytesPerSecond)
            parts.append(FileTransferProgressFormatter::decimalByteText(*record.statistics.bytesPerSecond) +
                         u"/秒"_s);
        if (record.statistics.estimatedRemainingSeconds)
            parts.append(u"残り"_s + FileTransferProgressFormatter::remainingTimeText(
                                         *record.statistics.estimatedRemainingSeconds));
    }
    const int items = std::max(0, progress.totalItems - progress.completedItems);
    const std::int64_t bytes = std::max<std::int64_t>(0, progress.totalBytes - progress.completedBytes);
    parts.append(u"残り"_s + FileTransferProgressFormatter::remainingItemsText(items, bytes));
    return parts.join(u"・"_s);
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

std::optional<qint64> selectedItemsTotalSize(const QList<FileItem>& presented,
                                             const QSet<QString>& selected) {
    bool anySelected = false;
    bool anyFile = false;
    qint64 total = 0;
    for (const FileItem& item : presented) {
        if (!selected.contains(item.url))
            continue;
        anySelected = true;
        if (item.isDirectory)
            continue;
        anyFile = true;
        total += item.fileSize.value_or(0);
    }
    if (!anySelected || !anyFile)
        return std::nullopt;
    return total;
}

} // namespace StatusBarText

namespace {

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
    m_operationButton = new QPushButton(operation);
    m_operationButton->setObjectName(u"showFileTransferProgressWindowButton"_s);
    m_operationButton->setFlat(true);
    m_operationButton->setToolTip(u"進行状況ウィンドウを表示"_s);
    m_operationButton->setFocusPolicy(Qt::NoFocus);
    auto* inside = new QHBoxLayout(m_operationButton);
    inside->setContentsMargins(2, 0, 2, 0);
    inside->setSpacing(6);
    m_operationProgress = smallProgress(m_operationButton);
    m_operationProgress->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_operationText = new QLabel(m_operationButton);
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
    connect(m_operationButton, &QPushButton::clicked, this, &BrowserStatusBar::progressWindowRequested);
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
        m_operationText->setText(StatusBarText::activeOperationStatus(*state.activeRecord));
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
