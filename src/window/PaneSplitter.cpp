/*
 * Lays out two panes with a divider between them along one axis, and turns drags, arrow keys and
 * accessibility actions into proposals for a new split. Input never moves the divider directly: it
 * goes through propose, which emits fractionProposed, and the panes move once setFraction is
 * called with a value. layoutChildren is the one place that turns the stored fraction into pixels;
 * it runs after a new fraction, a resize, a new inset pane or a layout request from a child. The
 * fraction applies to the length left after the inset, so dragging and layout both subtract
 * primaryInset.
 */
#include "window/PaneSplitter.h"

#include "window/BrowserPaneView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace sorvandel {

// The draggable bar between the panes; focusable so that arrow keys adjust the split.
class PaneSplitterDivider final : public QWidget {
public:
    explicit PaneSplitterDivider(PaneSplitter* splitter)
        : QWidget(splitter)
        , m_splitter(splitter) {
        setObjectName(u"paneDivider"_s);
        // A click focuses it too: with two panes Tab switches panes, so it would never be reached.
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(u"ペイン分割位置"_s);
        setAccessibleDescription(u"上下キーで分割位置を調整します"_s);
        // The axis is already set here, since the splitter initialises it before it makes the
        // divider.
        setCursor(splitter->axis() == BrowserSplitAxis::horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
    }

    PaneSplitter* splitter() const { return m_splitter; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor separator = palette().color(QPalette::Mid);
        // The highlight colour is the sign of keyboard focus, which is why both focus handlers
        // below ask for a repaint.
        if (hasFocus())
            separator = palette().color(QPalette::Highlight);
        painter.fillRect(rect(), separator);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        // Global coordinates are needed because the divider moves under the pointer during the
        // drag, which would shift positions measured within it.
        m_pressPosition = event->globalPosition().toPoint();
        m_splitter->beginDrag();
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton))
            return QWidget::mouseMoveEvent(event);
        // The distance is measured from the press, not from the last move, and so pairs with the
        // fraction stored by beginDrag. Adding it to the current fraction would count earlier
        // movement again.
        const QPoint delta = event->globalPosition().toPoint() - m_pressPosition;
        m_splitter->dragTo(m_splitter->axis() == BrowserSplitAxis::horizontal ? delta.x() : delta.y());
        event->accept();
    }

    // Arrows move the divider by 0.05: toward the secondary pane with Right or Down in a stacked split,
    // like a slider (Up or Right increases) side by side.
    void keyPressEvent(QKeyEvent* event) override {
        const bool horizontal = m_splitter->axis() == BrowserSplitAxis::horizontal;
        double step = 0;
        switch (event->key()) {
        case Qt::Key_Right:
            step = 0.05;
            break;
        case Qt::Key_Left:
            step = -0.05;
            break;
        case Qt::Key_Up:
            step = horizontal ? 0.05 : -0.05;
            break;
        case Qt::Key_Down:
            step = horizontal ? -0.05 : 0.05;
            break;
        default:
            // Other keys go to the base class, which leaves them unaccepted so that a parent can
            // handle them.
            return QWidget::keyPressEvent(event);
        }
        // The sum is not clamped here: Right at 0.5 proposes 0.55, and at 0.98 it proposes 1.03.
        m_splitter->propose(m_splitter->fraction() + step);
        event->accept();
    }

    void focusInEvent(QFocusEvent* event) override {
        update();
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        update();
        QWidget::focusOutEvent(event);
    }

private:
    PaneSplitter* m_splitter;
    QPoint m_pressPosition;
};

namespace {

// Exposes the divider to assistive technology as one adjustable element with a percentage value.
class PaneDividerAccessible final : public QAccessibleWidget {
public:
    explicit PaneDividerAccessible(PaneSplitterDivider* divider)
        : QAccessibleWidget(divider, QAccessible::Splitter) {}

    QString text(QAccessible::Text t) const override {
        // The value is computed from the splitter's fraction at each query, so no copy of it can
        // go stale.
        if (t == QAccessible::Value)
            return PaneSplitter::accessibleValue(divider()->splitter()->fraction());
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }

    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    // Uses the same step and the same proposal path as the arrow keys; an unknown action name does
    // nothing.
    void doAction(const QString& name) override {
        PaneSplitter* splitter = divider()->splitter();
        if (name == increaseAction())
            splitter->propose(splitter->fraction() + 0.05);
        else if (name == decreaseAction())
            splitter->propose(splitter->fraction() - 0.05);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The cast holds because the factory below builds this interface for a PaneSplitterDivider and
    // nothing else.
    PaneSplitterDivider* divider() const { return static_cast<PaneSplitterDivider*>(widget()); }
};

// A pane's minimum length along the axis; 0 when it states none.
int minimumLength(const QWidget* pane, bool horizontal) {
    if (!pane)
        return 0;
    // The larger of the hint and the explicit minimum counts: a hint of 200 with a minimum of 240
    // gives 240. A widget without a hint reports -1, which never gets through as a negative
    // length.
    const QSize minimum = pane->minimumSizeHint().expandedTo(pane->minimumSize());
    return std::max(horizontal ? minimum.width() : minimum.height(), 0);
}

// Decides by dynamic_cast rather than by the class name passed in, because the divider has no
// Q_OBJECT and reports the name of its base class. Null for other objects lets Qt try its
// remaining factories.
QAccessibleInterface* dividerAccessibleFactory(const QString&, QObject* object) {
    if (auto* divider = dynamic_cast<PaneSplitterDivider*>(object))
        return new PaneDividerAccessible(divider);
    return nullptr;
}

} // namespace

// Both panes must be non-null here. Their geometry is set later, by the first resize or other
// trigger of layoutChildren.
PaneSplitter::PaneSplitter(BrowserSplitAxis axis, QWidget* primary, QWidget* secondary, QWidget* parent)
    : QWidget(parent)
    , m_axis(axis)
    , m_primary(primary)
    , m_secondary(secondary) {
    // A function-local static installs the factory once per process, however many splitters are
    // made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&dividerAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(u"paneSplitter"_s);
    primary->setParent(this);
    secondary->setParent(this);
    m_divider = new PaneSplitterDivider(this);
    // Giving a widget a new parent hides it, so both panes have to be shown again.
    primary->show();
    secondary->show();
    m_divider->show();
}

QWidget* PaneSplitter::divider() const {
    return m_divider;
}

// A null pane removes the inset, and the primary pane is then measured from the edge.
void PaneSplitter::setInsetPane(BrowserPaneView* pane) {
    m_insetPane = pane;
    layoutChildren();
}

// Stores the value as given, without clamping. The equality test keeps a repeated value from
// causing another layout and another announcement to assistive technology.
void PaneSplitter::setFraction(double fraction) {
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    layoutChildren();
    QAccessibleValueChangeEvent event(m_divider, accessibleValue(fraction));
    QAccessible::updateAccessibility(&event);
    m_divider->update();
}

QString PaneSplitter::accessibleValue(double fraction) {
    // Truncates rather than rounds: 0.559 reads as 55.
    return QString::number(static_cast<long long>(std::trunc(fraction * 100))) + u"パーセント"_s;
}

void PaneSplitter::propose(double fraction) {
    Q_EMIT fractionProposed(fraction);
}

void PaneSplitter::beginDrag() {
    m_dragStartFraction = m_fraction;
}

// With a total of 1000, an inset of 200 and a start of 0.5, a drag of 80 pixels proposes 0.5 + 80
// / 800 = 0.6. The divisor is at least 1, so a splitter with no free length does not divide by
// zero.
void PaneSplitter::dragTo(int translation) {
    const int total = m_axis == BrowserSplitAxis::horizontal ? width() : height();
    propose(m_dragStartFraction + double(translation) / double(std::max(total - primaryInset(total), 1)));
}

// Stays between 0 and the total, so the length left for the fraction is never negative, even when
// the sidebar is wider than the splitter.
int PaneSplitter::primaryInset(int total) const {
    return m_insetPane ? std::clamp(m_insetPane->sidebarWidth(), 0, std::max(total, 0)) : 0;
}

QSize PaneSplitter::minimumSizeHint() const {
    const QSize first = m_primary ? m_primary->minimumSizeHint() : QSize();
    const QSize second = m_secondary ? m_secondary->minimumSizeHint() : QSize();
    if (m_axis == BrowserSplitAxis::horizontal)
        return {first.width() + dividerThickness + second.width(), std::max(first.height(), second.height())};
    return {std::max(first.width(), second.width()), first.height() + dividerThickness + second.height()};
}

bool PaneSplitter::event(QEvent* event) {
    // A pane's minimum changed (a preview pane shown or hidden): lay the two out again.
    if (event->type() == QEvent::LayoutRequest) {
        // Passes the changed minimum on to the layout that holds this splitter, before the panes
        // are placed within the present size.
        updateGeometry();
        layoutChildren();
    }
    return QWidget::event(event);
}

void PaneSplitter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void PaneSplitter::layoutChildren() {
    const bool horizontal = m_axis == BrowserSplitAxis::horizontal;
    const int total = horizontal ? width() : height();
    const int across = horizontal ? height() : width();
    const int inset = primaryInset(total);
    // The fraction divides what lies beyond the inset: a total of 1000, an inset of 200 and 0.6
    // give 200 + (480 - 3) = 677. At least one pixel beyond the inset is kept.
    int first = inset + std::max(int(std::lround((total - inset) * m_fraction - 3)), 1);
    // Where there is room for both panes' minimums, neither is laid out below its own: the fraction is
    // kept as committed, only its length gives way.
    const int firstMinimum = minimumLength(m_primary, horizontal);
    const int secondMinimum = minimumLength(m_secondary, horizontal);
    // This condition also keeps the clamp's lower bound from exceeding its upper one, which
    // std::clamp requires. When the minimums do not fit, the length from the fraction stands.
    if (firstMinimum + dividerThickness + secondMinimum <= total)
        first = std::clamp(first, firstMinimum, total - dividerThickness - secondMinimum);
    // The secondary pane takes the remainder, so rounding leaves no gap; it drops to 0 when the
    // first pane and the divider use up the total.
    const int second = std::max(total - first - dividerThickness, 0);
    if (horizontal) {
        if (m_primary)
            m_primary->setGeometry(0, 0, first, across);
        m_divider->setGeometry(first, 0, dividerThickness, across);
        if (m_secondary)
            m_secondary->setGeometry(first + dividerThickness, 0, second, across);
    } else {
        if (m_primary)
            m_primary->setGeometry(0, 0, across, first);
        m_divider->setGeometry(0, first, across, dividerThickness);
        if (m_secondary)
            m_secondary->setGeometry(0, first + dividerThickness, across, second);
    }
}

} // namespace sorvandel
