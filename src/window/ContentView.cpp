/*
 * Keeps a tree of pane widgets in step with a pane layout. setPaneLayout reduces the layout to one
 * of three shapes and rebuilds the tree only when the shape differs from the last one, while the
 * split fraction and the active outline are applied on every call. A rebuild discards the old
 * panes and has the factory fill the new ones. Changes by the user travel the other way: the
 * splitter proposes a fraction, which is clamped, stored, applied and then announced, and a press
 * in a pane is passed on with the pane's identifier.
 */
#include "window/ContentView.h"

#include "files/VirtualLocation.h"
#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "platform/Trash.h"
#include "window/BrowserPaneView.h"
#include "window/PaneSplitter.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace sorvandel {

// The edge of the shared sidebar column beside two stacked panes: dragging it sets the column's width
// within 170 to 300 points.
class SidebarColumnEdge final : public QWidget {
public:
    // The limits hold for drags. A rebuilt stacked arrangement starts its column at the ideal
    // width again, so a dragged width lasts only as long as the arrangement.
    static constexpr int minimumWidth = 170;
    static constexpr int idealWidth = 210;
    static constexpr int maximumWidth = 300;

    SidebarColumnEdge(QWidget* column, QWidget* parent)
        : QWidget(parent)
        , m_column(column) {
        setObjectName(u"sharedSidebarEdge"_s);
        setFixedWidth(1);
        setCursor(Qt::SplitHCursor);
    }

    // The column's width for a drag `translation` points from where it started.
    static int widthAfterDrag(int startWidth, int translation) {
        // From a start of 210, a drag of 120 gives 330 and is held at 300, and a drag of -60 gives
        // 150 and is held at 170.
        return std::clamp(startWidth + translation, minimumWidth, maximumWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), palette().color(QPalette::Mid));
    }
    void mousePressEvent(QMouseEvent* event) override {
        // In the row's coordinates: the edge itself moves while it is dragged.
        m_startX = mapToParent(event->position()).x();
        m_startWidth = m_column->width();
    }
    // Each move is worked out from the width and position at the press, not from the previous
    // move. A pointer that runs past a limit and comes back therefore meets the edge where it left
    // it, with no drift.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton)
            m_column->setFixedWidth(
                widthAfterDrag(m_startWidth, int(mapToParent(event->position()).x() - m_startX)));
    }

private:
    // Not owned: the column and this edge are both children of the row, and go when it goes.
    QWidget* m_column;
    double m_startX = 0;
    int m_startWidth = idealWidth;
};

ContentView::ContentView(Factory& factory, QWidget* parent)
    : QWidget(parent)
    , m_factory(factory)
    , m_layout(BrowserPaneLayout::single()) {
    setObjectName(u"contentView"_s);
    m_rootLayout = new QHBoxLayout(this);
    m_rootLayout->setContentsMargins(0, 0, 0, 0);
    m_rootLayout->setSpacing(0);
    // m_shape is still empty here, so this first call always builds, even for the single layout.
    // The root layout must exist by now, because the rebuild adds to it.
    setPaneLayout(m_layout);
}

ContentView::Shape ContentView::shapeOf(const BrowserPaneLayout& layout) {
    if (layout.visiblePanes.size() != 2)
        return Shape::single;
    return layout.splitAxis == BrowserSplitAxis::horizontal ? Shape::sideBySide : Shape::stacked;
}

void ContentView::setPaneLayout(const BrowserPaneLayout& layout) {
    // Stored before any rebuild, which reads the split fraction from m_layout for its new
    // splitter.
    m_layout = layout;
    const Shape shape = shapeOf(layout);
    if (m_shape != shape)
        rebuild(shape);
    if (m_splitter)
        m_splitter->setFraction(layout.splitFraction);
    // A lone pane gets no outline even though it is the active one, as there is nothing to tell it
    // apart from.
    const bool two = shape != Shape::single;
    for (BrowserPaneView* pane : panes())
        pane->setShowsActiveOutline(two && pane->paneID() == layout.activePaneID);
}

// With a single pane the secondary pointer is null, so asking for that pane gives nullptr just as
// an unknown identifier does.
BrowserPaneView* ContentView::pane(const BrowserPaneID& paneID) const {
    if (paneID == BrowserPaneID::primary())
        return m_primary;
    if (paneID == BrowserPaneID::secondary())
        return m_secondary;
    return nullptr;
}

QList<BrowserPaneView*> ContentView::panes() const {
    QList<BrowserPaneView*> result;
    if (m_primary)
        result.append(m_primary);
    if (m_secondary)
        result.append(m_secondary);
    return result;
}

PaneSplitter* ContentView::splitter() const {
    return m_splitter;
}

double ContentView::clampedFraction(double proposal) {
    if (proposal <= 0.2)
        return 0.2;
    if (proposal > 0.8)
        return 0.8;
    return proposal;
}

// The virtual folder is compared as given, before the string is treated as a path. The home Trash
// gets its display name instead of its folder's own name, and a path without a last component is
// shown as "/".
QString ContentView::windowTitle(const QString& folder) {
    if (folder == VirtualLocation::applicationsURL())
        return u"アプリケーション"_s;
    const QString path = Location::standardized(folder);
    if (path == Trash::homeTrashFilesPath())
        return Trash::displayName;
    const QString name = PathCodec::fileName(path);
    return name.isEmpty() ? u"/"_s : name;
}

// The pane has no parent while the factory fills it; rebuild places it in the arrangement
// afterwards.
BrowserPaneView* ContentView::makePane(const BrowserPaneID& paneID, bool showsSidebar) {
    auto* pane = new BrowserPaneView(paneID, showsSidebar);
    connect(pane, &BrowserPaneView::activated, this, [this, paneID] { Q_EMIT paneActivated(paneID); });
    m_factory.setUpPane(pane);
    return pane;
}

void ContentView::rebuild(Shape shape) {
    m_shape = shape;
    // The deletion is immediate and takes the child widgets along, so a rebuild must not be
    // started from an event handler of a widget inside the old arrangement. On the first build the
    // pointer is null and nothing is deleted.
    delete m_arrangement.data();
    m_splitter = nullptr;
    switch (shape) {
    case Shape::single:
        m_primary = makePane(BrowserPaneID::primary(), true);
        m_secondary = nullptr;
        // m_arrangement names the outermost widget of each shape (the pane, the splitter or the
        // row), which is what the next rebuild deletes.
        m_arrangement = m_primary.data();
        break;
    case Shape::sideBySide:
        m_primary = makePane(BrowserPaneID::primary(), true);
        m_secondary = makePane(BrowserPaneID::secondary(), false);
        m_splitter = new PaneSplitter(BrowserSplitAxis::horizontal, m_primary, m_secondary);
        // The sidebar at the left pane's edge is no part of either pane's share.
        m_splitter->setInsetPane(m_primary);
        m_arrangement = m_splitter.data();
        break;
    case Shape::stacked: {
        auto* row = new QWidget;
        row->setObjectName(u"stackedPanes"_s);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        auto* sidebarColumn = new QWidget(row);
        sidebarColumn->setObjectName(u"sharedSidebarSlot"_s);
        auto* sidebarLayout = new QHBoxLayout(sidebarColumn);
        sidebarLayout->setContentsMargins(0, 0, 0, 0);
        QWidget* sidebar = m_factory.makeSharedSidebar();
        rowLayout->addWidget(sidebarColumn);
        if (sidebar) {
            sidebarColumn->setFixedWidth(SidebarColumnEdge::idealWidth);
            sidebarLayout->addWidget(sidebar);
            rowLayout->addWidget(new SidebarColumnEdge(sidebarColumn, row));
        } else {
            // Without a sidebar the hidden column takes no room, and no edge is made to drag.
            sidebarColumn->hide();
        }
        m_primary = makePane(BrowserPaneID::primary(), false);
        m_secondary = makePane(BrowserPaneID::secondary(), false);
        m_splitter = new PaneSplitter(BrowserSplitAxis::vertical, m_primary, m_secondary, row);
        // The stretch gives the splitter all the width that the fixed column and its edge leave.
        rowLayout->addWidget(m_splitter, 1);
        m_arrangement = row;
        break;
    }
    }
    if (m_splitter) {
        m_splitter->setFraction(m_layout.splitFraction);
        // The connection ends with the splitter, so rebuilding leaves no old one behind.
        connect(m_splitter, &PaneSplitter::fractionProposed, this, &ContentView::commitFraction);
    }
    m_rootLayout->addWidget(m_arrangement);
    // A rebuild can happen while the window is already on screen, where a newly added child is not
    // visible at once by itself.
    m_arrangement->show();
}

// A proposal of 0.93 is stored as 0.8, the splitter is set back to 0.8 and 0.8 is announced.
// Storing comes before the signal, so a receiver that reads paneLayout() finds the new fraction.
void ContentView::commitFraction(double proposal) {
    const double fraction = clampedFraction(proposal);
    m_layout.splitFraction = fraction;
    if (m_splitter)
        m_splitter->setFraction(fraction);
    Q_EMIT splitFractionCommitted(fraction);
}

} // namespace sorvandel
