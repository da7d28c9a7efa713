#include "window/BrowserPaneView.h"

#include "views/MiddleTruncatedLabel.h"
#include "views/SymbolButton.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace sorvandel {

// The accent outline over the active pane of two; never takes a click.
class ActivePaneOutline final : public QWidget {
public:
    explicit ActivePaneOutline(QWidget* parent)
        : QWidget(parent) {
        setObjectName(u"activePaneOutline"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::Highlight), 2);
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
};

namespace {

QFrame* dividerLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    return line;
}

QWidget* slotWidget(const QString& name, QWidget* parent) {
    auto* slot = new QWidget(parent);
    slot->setObjectName(name);
    auto* layout = new QHBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return slot;
}

// A symbol that is looked up the first time it is shown. Looking up a theme icon and its fallback costs
// more than building the rest of the pane, and most panes never show their placeholders or banner.
class SymbolLabel final : public QLabel {
public:
    SymbolLabel(QString themeName, QStyle::StandardPixmap fallback, int size, QWidget* parent)
        : QLabel(parent)
        , m_themeName(std::move(themeName))
        , m_fallback(fallback)
        , m_size(size) {
        setMinimumSize(size, size);
    }

protected:
    void showEvent(QShowEvent* event) override {
        if (pixmap().isNull()) {
            const QIcon icon = QIcon::fromTheme(m_themeName, QApplication::style()->standardIcon(m_fallback));
            setPixmap(icon.pixmap(m_size, m_size));
        }
        QLabel::showEvent(event);
    }

private:
    QString m_themeName;
    QStyle::StandardPixmap m_fallback;
    int m_size;
};

// A centred stack of a large symbol and one or two secondary texts.
QWidget* placeholder(const QString& name, const QString& symbol, QStyle::StandardPixmap fallback,
                     const QStringList& texts, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(widget);
    layout->setSpacing(8);
    layout->addStretch();
    auto* image = new SymbolLabel(symbol, fallback, 28, widget);
    image->setAlignment(Qt::AlignCenter);
    layout->addWidget(image);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto* label = new QLabel(texts.at(i), widget);
        label->setAlignment(Qt::AlignCenter);
        label->setForegroundRole(QPalette::PlaceholderText);
        if (i > 0) {
            QFont font = label->font();
            font.setPixelSize(12);
            label->setFont(font);
        }
        layout->addWidget(label);
    }
    layout->addStretch();
    widget->hide();
    return widget;
}

} // namespace

BrowserPaneView::BrowserPaneView(BrowserPaneID paneID, bool showsSidebar, QWidget* parent)
    : QWidget(parent)
    , m_paneID(std::move(paneID))
    , m_showsSidebar(showsSidebar) {
    setObjectName(u"pane-"_s + m_paneID.rawValue);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebarSlot = slotWidget(u"sidebarSlot"_s, this);
    m_sidebarSlot->setMinimumWidth(0);
    m_sidebarSlot->setMaximumWidth(maximumSidebarWidth);
    m_sidebarSlot->hide();
    row->addWidget(m_sidebarSlot);

    auto* content = new QWidget(this);
    m_content = content;
    content->setObjectName(u"paneContent"_s);
    row->addWidget(content, 1);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_tabStripSlot = slotWidget(u"tabStripSlot"_s, content);
    column->addWidget(m_tabStripSlot);
    column->addWidget(dividerLine(content));

    m_addressBarSlot = slotWidget(u"addressBarSlot"_s, content);
    m_addressBarSlot->setFixedHeight(38);
    m_addressBarSlot->layout()->setContentsMargins(10, 0, 10, 0);
    column->addWidget(m_addressBarSlot);
    column->addWidget(dividerLine(content));

    m_banner = new QWidget(content);
    m_banner->setObjectName(u"errorBanner"_s);
    m_banner->setMinimumHeight(36);
    m_banner->setAutoFillBackground(true);
    m_banner->setBackgroundRole(QPalette::Base);
    auto* bannerLayout = new QHBoxLayout(m_banner);
    bannerLayout->setContentsMargins(12, 0, 12, 0);
    bannerLayout->setSpacing(8);
    m_errorSymbol = new SymbolLabel(u"dialog-warning"_s, QStyle::SP_MessageBoxWarning, 16, m_banner);
    m_errorSymbol->setObjectName(u"errorBannerSymbol"_s);
    bannerLayout->addWidget(m_errorSymbol);
    m_noteSymbol = new SymbolLabel(u"dialog-information"_s, QStyle::SP_MessageBoxInformation, 16, m_banner);
    m_noteSymbol->setObjectName(u"noteBannerSymbol"_s);
    m_noteSymbol->hide();
    bannerLayout->addWidget(m_noteSymbol);
    // The message wraps onto as many lines as it takes, for the user to read it whole in a narrow pane;
    // only one longer than a sensible banner (a long list of names, say) is shortened with "…" and shown
    // whole as the tooltip.
    m_bannerText = new MiddleTruncatedLabel({}, bannerLineLimit, m_banner);
    m_bannerText->setObjectName(u"errorBannerText"_s);
    bannerLayout->addWidget(m_bannerText, 1);
    m_offerButton = new QPushButton(u"Sorvandelで情報を見る"_s, m_banner);
    m_offerButton->setObjectName(u"showOwnFileInfoButton"_s);
    m_offerButton->setFocusPolicy(Qt::NoFocus);
    m_offerButton->hide();
    connect(m_offerButton, &QPushButton::clicked, this, &BrowserPaneView::fileInfoOfferTaken);
    bannerLayout->addWidget(m_offerButton);
    m_dismissButton =
        makeSymbolButton(u"dismissErrorButton"_s, u"xmark"_s, QSize(12, 12), u"閉じる"_s, m_banner);
    m_dismissButton->setAccessibleName(u"エラーを閉じる"_s);
    connect(m_dismissButton, &QToolButton::clicked, this, &BrowserPaneView::errorDismissed);
    bannerLayout->addWidget(m_dismissButton);
    m_banner->hide();
    column->addWidget(m_banner);

    m_itemArea = new QWidget(content);
    m_itemArea->setObjectName(u"itemArea"_s);
    // Its width comes from the room left, never from the item view's own wish: short of room the preview
    // pane beside it narrows first, down to its minimum.
    m_itemArea->setMinimumWidth(minimumItemAreaWidth);
    m_itemArea->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_itemAreaLayout = new QGridLayout(m_itemArea);
    m_itemAreaLayout->setContentsMargins(0, 0, 0, 0);
    m_loadingIndicator = new QProgressBar(m_itemArea);
    m_loadingIndicator->setObjectName(u"loadingIndicator"_s);
    m_loadingIndicator->setRange(0, 0);
    m_loadingIndicator->setTextVisible(false);
    m_loadingIndicator->setFixedWidth(120);
    m_loadingIndicator->hide();
    m_disconnectedPlaceholder = placeholder(
        u"disconnectedVolumePlaceholder"_s, u"drive-harddisk"_s, QStyle::SP_DriveHDIcon,
        {u"ボリュームが切断されています"_s, u"再接続されると、このフォルダを再び表示します"_s}, m_itemArea);
    m_noMatchPlaceholder =
        placeholder(u"noMatchPlaceholder"_s, u"edit-find"_s, QStyle::SP_FileDialogContentsView,
                    {u"一致する項目はありません"_s}, m_itemArea);
    m_itemAreaLayout->addWidget(m_loadingIndicator, 0, 0, Qt::AlignCenter);
    m_itemAreaLayout->addWidget(m_disconnectedPlaceholder, 0, 0);
    m_itemAreaLayout->addWidget(m_noMatchPlaceholder, 0, 0);
    // The item area and, while it is shown, the preview pane at its right.
    auto* itemRegion = new QWidget(content);
    itemRegion->setObjectName(u"itemRegion"_s);
    auto* itemRow = new QHBoxLayout(itemRegion);
    itemRow->setContentsMargins(0, 0, 0, 0);
    itemRow->setSpacing(0);
    itemRow->addWidget(m_itemArea, 1);
    auto* previewDivider = new QFrame(itemRegion);
    previewDivider->setFrameShape(QFrame::VLine);
    previewDivider->setFrameShadow(QFrame::Plain);
    previewDivider->setForegroundRole(QPalette::Mid);
    previewDivider->setFixedWidth(1);
    previewDivider->hide();
    m_previewDivider = previewDivider;
    itemRow->addWidget(m_previewDivider);
    m_previewSlot = slotWidget(u"previewPaneSlot"_s, itemRegion);
    m_previewSlot->hide();
    itemRow->addWidget(m_previewSlot);
    column->addWidget(itemRegion, 1);
    column->addWidget(dividerLine(content));

    m_statusBarSlot = slotWidget(u"statusBarSlot"_s, content);
    m_statusBarSlot->setFixedHeight(28);
    m_statusBarSlot->layout()->setContentsMargins(10, 0, 10, 0);
    column->addWidget(m_statusBarSlot);

    m_outline = new ActivePaneOutline(this);
    qApp->installEventFilter(this);
}

BrowserPaneView::~BrowserPaneView() {
    qApp->removeEventFilter(this);
}

void BrowserPaneView::replaceSlot(QWidget* slot, QPointer<QWidget>& current, QWidget* replacement) {
    if (current == replacement)
        return;
    delete current.data();
    current = replacement;
    if (replacement)
        slot->layout()->addWidget(replacement);
}

void BrowserPaneView::setPreviewPane(QWidget* previewPane) {
    replaceSlot(m_previewSlot, m_previewPane, previewPane);
    // The slot is never wider than the pane it holds: the room beyond goes to the item area.
    m_previewSlot->setMaximumWidth(previewPane ? previewPane->maximumWidth() : QWIDGETSIZE_MAX);
    setShowsPreviewPane(m_showsPreviewPane);
}

void BrowserPaneView::setShowsPreviewPane(bool shows) {
    m_showsPreviewPane = shows;
    const bool visible = shows && m_previewPane;
    m_previewSlot->setVisible(visible);
    m_previewDivider->setVisible(visible);
    updateGeometry();
}

void BrowserPaneView::setSidebar(QWidget* sidebar) {
    replaceSlot(m_sidebarSlot, m_sidebar, sidebar);
    m_sidebarSlot->setVisible(m_showsSidebar && m_sidebar);
    // A width of its own, not a share of the pane's: the split beside this pane leaves it out, so that
    // both panes' contents get what the split gives them.
    if (m_sidebar)
        m_sidebarSlot->setFixedWidth(
            std::clamp(m_sidebar->sizeHint().width(), minimumSidebarWidth, maximumSidebarWidth));
    updateGeometry();
}

int BrowserPaneView::sidebarWidth() const {
    return m_sidebarSlot->isVisibleTo(this) ? m_sidebarSlot->width() : 0;
}

void BrowserPaneView::setTabStrip(QWidget* tabStrip) {
    replaceSlot(m_tabStripSlot, m_tabStrip, tabStrip);
}

void BrowserPaneView::setAddressBar(QWidget* addressBar) {
    replaceSlot(m_addressBarSlot, m_addressBar, addressBar);
}

void BrowserPaneView::setStatusBar(QWidget* statusBar) {
    replaceSlot(m_statusBarSlot, m_statusBar, statusBar);
}

void BrowserPaneView::setItemView(QWidget* itemView) {
    if (m_itemView == itemView)
        return;
    QPointer<QWidget> previous = m_itemView;
    // The window's focus (kept also while the window is inactive) inside the view being replaced moves
    // to its successor before the old view goes. Left alone, it would fall to the next field of the
    // focus chain (the address bar, where the new view must not take it away from a text field) or
    // nowhere, and the keys meant for the items would not reach them.
    QWidget* focused = window()->focusWidget();
    const bool hadFocus = previous && focused && (focused == previous || previous->isAncestorOf(focused));
    m_itemView = itemView;
    if (itemView) {
        itemView->setParent(m_itemArea);
        m_itemAreaLayout->addWidget(itemView, 0, 0);
        itemView->lower();
        itemView->show();
        if (hadFocus)
            itemView->setFocus(Qt::OtherFocusReason);
    }
    delete previous.data();
}

void BrowserPaneView::setErrorMessage(const std::optional<QString>& message) {
    setBanner(message ? std::optional<PaneBanner>(PaneBanner{*message}) : std::nullopt);
}

void BrowserPaneView::setBanner(const std::optional<PaneBanner>& banner) {
    const bool isNote = banner && banner->kind == PaneBanner::Kind::note;
    m_errorSymbol->setVisible(!isNote);
    m_noteSymbol->setVisible(isNote);
    m_bannerText->setFullText(banner ? banner->message : QString());
    m_offerButton->setVisible(banner && banner->offersFileInfo);
    m_dismissButton->setObjectName(isNote ? u"dismissNoteButton"_s : u"dismissErrorButton"_s);
    m_dismissButton->setAccessibleName(isNote ? u"お知らせを閉じる"_s : u"エラーを閉じる"_s);
    m_banner->setVisible(banner.has_value());
}

void BrowserPaneView::setPlaceholders(const ItemAreaPlaceholders& placeholders) {
    m_loadingIndicator->setVisible(placeholders.showsLoadingIndicator);
    m_disconnectedPlaceholder->setVisible(placeholders.showsDisconnectedVolume);
    m_noMatchPlaceholder->setVisible(placeholders.showsNoMatch);
    for (QWidget* layer :
         {static_cast<QWidget*>(m_loadingIndicator), m_disconnectedPlaceholder, m_noMatchPlaceholder})
        layer->raise();
}

void BrowserPaneView::setShowsActiveOutline(bool shows) {
    m_outline->setVisible(shows);
    if (shows) {
        m_outline->setGeometry(m_content->geometry());
        m_outline->raise();
    }
}

bool BrowserPaneView::showsActiveOutline() const {
    return m_outline->isVisibleTo(this);
}

QSize BrowserPaneView::minimumSizeHint() const {
    int content = minimumItemAreaWidth;
    if (showsPreviewPane())
        content += 1 + (m_previewPane->minimumWidth() > 0 ? m_previewPane->minimumWidth()
                                                          : m_previewPane->minimumSizeHint().width());
    content = std::max(content, minimumContentWidth);
    if (m_showsSidebar)
        content += m_sidebar ? m_sidebarSlot->maximumWidth() : minimumSidebarWidth;
    return {content, 300};
}

bool BrowserPaneView::eventFilter(QObject* watched, QEvent* event) {
    // The content moves when the sidebar beside it comes or goes, without the pane being resized.
    if (watched == m_content && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        m_outline->setGeometry(m_content->geometry());
    if (event->type() == QEvent::MouseButtonRelease)
        m_lastPress = nullptr;
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // A press that a child ignores travels on to its parents as the same event: report it once.
        // The sidebar beside the content is shared by both panes' work, so a press there activates
        // nothing: its click acts on the active pane.
        if ((widget == m_content || m_content->isAncestorOf(widget)) && event != m_lastPress) {
            m_lastPress = event;
            Q_EMIT activated();
        }
    }
    return false;
}

} // namespace sorvandel
