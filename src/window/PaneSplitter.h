#pragma once

#include "preferences/BrowserPaneLayout.h"

#include <QPointer>
#include <QWidget>

namespace sorvandel {

class BrowserPaneView;
class PaneSplitterDivider;

// Two pane views beside (horizontal) or above each other (vertical) with a 6-point divider between them.
// The primary view gets its inset plus max((length − inset) × fraction − 3, 1) along the axis, the
// secondary the rest; where the
// length holds both views' minimums, that length is moved just enough for neither to go below its own. The
// splitter never changes its fraction itself: a drag, or an arrow key on the focused divider (±0.05),
// proposes a new one through fractionProposed(), and the owner hands the committed fraction back through
// setFraction(). The divider's accessible value is the truncated percentage followed by "パーセント".
// Main thread only.
class PaneSplitter final : public QWidget {
    Q_OBJECT
public:
    PaneSplitter(BrowserSplitAxis axis, QWidget* primary, QWidget* secondary, QWidget* parent = nullptr);

    BrowserSplitAxis axis() const { return m_axis; }
    double fraction() const { return m_fraction; }
    void setFraction(double fraction);

    // The pane whose sidebar (the one a side-by-side primary shows beside its content) stands at the
    // primary view's leading edge: that length belongs to no pane, and the fraction splits what is left,
    // so that equal fractions give the panes' contents equal lengths. It is read at every layout; none by
    // default (no inset).
    void setInsetPane(BrowserPaneView* pane);

    QWidget* primary() const { return m_primary; }
    QWidget* secondary() const { return m_secondary; }
    QWidget* divider() const;

    // "50パーセント" for 0.5; the integer part of fraction × 100.
    static QString accessibleValue(double fraction);
    static constexpr int dividerThickness = 6;

    // Called by the divider.
    void propose(double fraction);
    void beginDrag();
    void dragTo(int translation);

    // Both panes' minimums along the axis with the divider between them; the larger across it.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Every proposed fraction, unclamped.
    void fractionProposed(double fraction);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();
    int primaryInset(int total) const;

    BrowserSplitAxis m_axis;
    double m_fraction = 0.5;
    double m_dragStartFraction = 0.5;
    QPointer<QWidget> m_primary;
    QPointer<QWidget> m_secondary;
    PaneSplitterDivider* m_divider;
    QPointer<BrowserPaneView> m_insetPane;
};

} // namespace sorvandel
