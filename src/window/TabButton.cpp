/*
 * Draws one tab and turns mouse, menu and drop events into signals. setInputs() stores what to
 * show and fixes the widget's size from it; painting and title cutting then work from that size. A
 * left press arms the drag session (unless the tab is pinned), after which either enough movement
 * asks for a drag or a release inside the tab asks for selection, never both for one press.
 * m_pressed and the session's armed widget carry that state from one event to the next.
 */
#include "window/TabButton.h"

#include "browser/BrowserCommandTable.h"
#include "views/SymbolIcons.h"
#include "window/TabDragSession.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontMetricsF>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Horizontal measures in logical pixels. The size hint, the title cut and the painting each add
// them up on their own, so a new element has to be entered in all three.
constexpr int leadingPadding = 11;
constexpr int trailingPadding = 5;
constexpr int gap = 7;
constexpr int folderSide = 16;
constexpr int pinSide = 11;
constexpr int closeWidth = 28;

QColor withAlpha(QColor colour, float alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

bool carriesTab(const QMimeData* mime) {
    return mime && mime->hasFormat(TabDragSession::mimeType);
}

} // namespace

TabButton::TabButton(QWidget* parent)
    : QWidget(parent)
    , m_closeButton(new QToolButton(this)) {
    setObjectName(u"tabButton"_s);
    setAcceptDrops(true);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_closeButton->setObjectName(u"closeTabButton"_s);
    m_closeButton->setAutoRaise(true);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setToolTip(u"タブを閉じる"_s);
    m_closeButton->setIconSize(QSize(10, 10));
    m_closeButton->setFixedSize(closeWidth, tabHeight);
    m_closeButton->hide();
    connect(m_closeButton, &QToolButton::clicked, this,
            [this] { Q_EMIT commandRequested(BrowserCommand::closeTab); });
}

void TabButton::setInputs(const TabButtonInputs& inputs) {
    // The icon test lets the first call through even when its inputs equal the defaults, because
    // the close button gets its icon only below.
    if (inputs == m_inputs && !m_closeButton->icon().isNull())
        return;
    m_inputs = inputs;
    setAccessibleName(u"タブ: "_s + m_inputs.title);
    setAccessibleDescription(accessibleValue());
    m_closeButton->setAccessibleName(m_inputs.title + u"タブを閉じる"_s);
    m_closeButton->setIcon(QIcon(QPixmap::fromImage(SymbolIcons::tintedImage(
        u"xmark"_s, 10, palette().color(QPalette::WindowText), devicePixelRatioF()))));
    m_closeButton->setVisible(m_inputs.canClose);
    updateGeometry();
    // The close button is placed from the tab's own width, so the resize has to come first. At a
    // width of 128 it starts at 128 − 28 = 100.
    resize(sizeHint());
    m_closeButton->move(width() - closeWidth, 0);
    update();
}

QString TabButton::accessibleValue() const {
    QStringList parts;
    if (m_inputs.isSelected)
        parts.append(u"選択中"_s);
    if (m_inputs.isPinned)
        parts.append(u"ピン留め"_s);
    return parts.join(u"、"_s);
}

void TabButton::setDragSession(TabDragSession* session) {
    m_session = session;
}

// Falls back to the process's session when none was set, or when the one set has been destroyed
// and the QPointer has cleared itself.
TabDragSession& TabButton::session() {
    if (!m_session)
        m_session = &TabDragSession::shared();
    return *m_session;
}

// Rounds the title up to a whole pixel, so that shownTitle() finds room for all of it. An unpinned
// title 60.4 wide gives 34 + 61 + 5 = 100.
int TabButton::labelWidth() const {
    return titleStart() + int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_inputs.title))) +
           trailingPadding;
}

QString TabButton::shownTitle() const {
    // Takes the same parts off the real width again. At the maximum of 260, an unpinned tab with a
    // close button leaves 260 − 28 − 5 − 34 = 193 for its title, and anything wider is cut.
    const int labelEnd = width() - (m_inputs.canClose ? closeWidth : 0) - trailingPadding;
    const int available = std::max(0, labelEnd - titleStart());
    // Measured in fractions of a pixel, as the width was: whole-pixel widths round a title's width down
    // and would cut a title that fits ("Doc…nts").
    if (QFontMetricsF(font()).horizontalAdvance(m_inputs.title) <= available)
        return m_inputs.title;
    return fontMetrics().elidedText(m_inputs.title, Qt::ElideMiddle, available);
}

// 11 + 16 + 7 = 34 without a pin, and 52 with one. paintEvent() steps through the same sum, so the
// two must agree or the title would be cut for a different space than it is drawn in.
int TabButton::titleStart() const {
    return leadingPadding + folderSide + gap + (m_inputs.isPinned ? pinSide + gap : 0);
}

// A label of 100 with a close button asks for 128. A title 20 wide with a close button needs only
// 87 and is raised to 90.
QSize TabButton::sizeHint() const {
    const int natural = labelWidth() + (m_inputs.canClose ? closeWidth : 0);
    return QSize(std::clamp(natural, minimumWidth, maximumWidth), tabHeight);
}

void TabButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QColor text = colours.color(QPalette::WindowText);
    QPainterPath outline;
    // Moved in by half a pixel because the pen is centred on the path: the 1-wide line then covers
    // exactly the outermost pixels instead of being clipped at the edge.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    if (m_inputs.isSelected)
        painter.fillPath(outline, colours.color(QPalette::Base));
    painter.setPen(QPen(withAlpha(text, m_inputs.isSelected ? 0.26f : 0.12f), 1));
    painter.drawPath(outline);
    if (m_inputs.isSelected) {
        QPainterPath mark;
        // The bar covers y 26 to 29, which leaves 3 below it, and stays 8 away from either side.
        mark.addRoundedRect(QRectF(8, tabHeight - 3 - 3, width() - 16, 3), 1.5, 1.5);
        painter.fillPath(mark, colours.color(QPalette::Highlight));
    }

    const qreal ratio = devicePixelRatioF();
    int x = leadingPadding;
    painter.drawImage(QPoint(x, (tabHeight - folderSide) / 2),
                      SymbolIcons::tintedImage(u"folder.fill"_s, folderSide,
                                               colours.color(QPalette::PlaceholderText), ratio));
    x += folderSide + gap;
    if (m_inputs.isPinned) {
        painter.drawImage(QPoint(x, (tabHeight - pinSide) / 2),
                          SymbolIcons::tintedImage(u"pin.fill"_s, pinSide, QColor(255, 149, 0), ratio));
        x += pinSide + gap;
    }
    const int labelEnd = width() - (m_inputs.canClose ? closeWidth : 0) - trailingPadding;
    const QRect titleRect(x, 0, std::max(0, labelEnd - x), tabHeight);
    painter.setPen(text);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownTitle());
}

void TabButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_pressPosition = event->position().toPoint();
    // A pinned tab has no drag source.
    if (!m_inputs.isPinned)
        session().arm(this);
}

void TabButton::mouseMoveEvent(QMouseEvent* event) {
    TabDragSession& session = this->session();
    // The distance is the sum of both axes: with a start distance of 10, moving 6 right and 4 down
    // is enough. The armed test keeps pinned tabs from dragging, and also stops a drag after
    // Escape has disarmed the session.
    if (!m_pressed || session.armed() != this ||
        (event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    // All state is cleared before the signal, because this button may be deleted by the time it
    // returns; no member may be touched after it. With m_pressed false, a release that still
    // arrives does not count as a click.
    session.disarm();
    m_pressed = false;
    Q_EMIT dragRequested();
}

void TabButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    TabDragSession& session = this->session();
    if (session.armed() == this)
        session.disarm();
    // A release outside the tab drops the click. The flag is already false after a drag request or
    // a double click, so neither of them selects here.
    const bool click = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        Q_EMIT selectRequested();
}

void TabButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The first click has selected the tab; the release of this one does nothing more.
    m_pressed = false;
    if (m_inputs.canClose)
        Q_EMIT commandRequested(BrowserCommand::closeTab);
}

QMenu* TabButton::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(u"tabContextMenu"_s);
    // Each entry runs a command table row, which it carries in its "browserCommand" property.
    const auto add = [&](const QString& name, BrowserCommand command, bool enabled,
                         const QString& title = {}) {
        // An empty title means the command table's own; only the pin entry of an already pinned
        // tab passes a different one.
        QAction* action = menu->addAction(
            title.isEmpty() ? QString::fromUtf16(BrowserCommandTable::row(command).title) : title);
        action->setObjectName(name);
        action->setEnabled(enabled);
        action->setProperty("browserCommand", int(command));
        // Bound to this button rather than to the menu, so destroying the button ends the
        // connection even if the menu has another parent and lives on.
        connect(action, &QAction::triggered, this, [this, command] { Q_EMIT commandRequested(command); });
    };
    using C = BrowserCommand;
    add(u"togglePinTabAction"_s, C::togglePinTab, true, m_inputs.isPinned ? u"ピン留めを外す"_s : QString());
    add(u"duplicateTabAction"_s, C::duplicateTab, true);
    add(u"openTabInNewWindowAction"_s, C::openTabInNewWindow, m_inputs.canOpenInNewWindow);
    // Entries that make no sense for the window or view are left out, while those that are merely
    // unavailable now stay listed but disabled.
    if (m_inputs.showsMoveToOtherPane)
        add(u"moveTabToOtherPaneAction"_s, C::moveTabToOtherPane, m_inputs.canMoveToOtherPane);
    add(u"reopenClosedTabAction"_s, C::reopenClosedTab, m_inputs.canReopenClosedTab);
    if (m_inputs.showsListColumnCommands) {
        menu->addSeparator();
        add(u"setDefaultListColumnsAction"_s, C::setDefaultListColumns, true);
        add(u"saveListColumnsForDirectoryAction"_s, C::saveListColumnsForDirectory, true);
        add(u"resetListColumnsAction"_s, C::resetListColumns, true);
    }
    menu->addSeparator();
    add(u"closeTabFromStripAction"_s, C::closeTab, m_inputs.canClose);
    add(u"closeOtherTabsAction"_s, C::closeOtherTabs, m_inputs.canClose);
    return menu;
}

void TabButton::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu(this);
    // popup() returns while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Qt delivers a drop only where the drag was accepted, so both this handler and dragMoveEvent()
// have to accept a tab.
void TabButton::dragEnterEvent(QDragEnterEvent* event) {
    if (carriesTab(event->mimeData()))
        event->acceptProposedAction();
}

void TabButton::dragMoveEvent(QDragMoveEvent* event) {
    if (carriesTab(event->mimeData()))
        event->acceptProposedAction();
}

void TabButton::dropEvent(QDropEvent* event) {
    if (!carriesTab(event->mimeData())) {
        event->ignore();
        return;
    }
    // The bytes and the side are taken from the event first, and the event is answered as a move
    // before the owner is told. An x of 44 places the tab before this one, 45 after it.
    const QByteArray envelope = event->mimeData()->data(TabDragSession::mimeType);
    const bool placeAfter = placesAfter(event->position().toPoint().x());
    event->setDropAction(Qt::MoveAction);
    event->accept();
    Q_EMIT tabDropped(envelope, placeAfter);
}

} // namespace sorvandel
