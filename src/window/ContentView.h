#pragma once

#include "preferences/BrowserPaneLayout.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QBoxLayout;

namespace sorvandel {

class BrowserPaneView;
class PaneSplitter;

// The root of the browser window's content: one pane, or two panes side by side (the per-window sidebar
// inside the left pane) or one above the other (one shared sidebar column beside both), from the
// workspace's pane layout. A layout that does not hold exactly two panes shows the primary pane alone.
// Pane views are made when the arrangement changes shape (pane count or axis) and kept otherwise; each
// new pane view is handed to the view's factory, which fills its slots. What the user does (a press in a
// pane, a committed split fraction) is reported through signals. Main thread only.
class ContentView final : public QWidget {
    Q_OBJECT
public:
    // What fills the arrangement: given once, it outlives the view, which calls it only while it
    // rebuilds its arrangement (the first time from its constructor).
    class Factory {
    public:
        virtual ~Factory() = default;
        // Fills a new pane view's slots (called before it is shown).
        virtual void setUpPane(BrowserPaneView* pane) = 0;
        // The shared sidebar of a stacked split, or nullptr for an empty column.
        virtual QWidget* makeSharedSidebar() = 0;
    };

    explicit ContentView(Factory& factory, QWidget* parent = nullptr);

    // Rearranges the panes when needed and updates the split fraction and the active-pane outline.
    void setPaneLayout(const BrowserPaneLayout& layout);
    const BrowserPaneLayout& paneLayout() const { return m_layout; }

    // The pane view of a visible pane, else nullptr.
    BrowserPaneView* pane(const BrowserPaneID& paneID) const;
    QList<BrowserPaneView*> panes() const;
    PaneSplitter* splitter() const;

    // Proposals at or below 0.2 become 0.2, above 0.8 become 0.8.
    static double clampedFraction(double proposal);
    // The window title for the active pane's folder: "アプリケーション" for the virtual Applications
    // folder, else its last component, "/" for the root.
    static QString windowTitle(const QString& folder);

Q_SIGNALS:
    // A committed split fraction, already clamped to 0.2…0.8; the owner stores it and saves the session.
    void splitFractionCommitted(double fraction);
    // A press anywhere in the pane.
    void paneActivated(const sorvandel::BrowserPaneID& paneID);

private:
    enum class Shape { single, sideBySide, stacked };
    static Shape shapeOf(const BrowserPaneLayout& layout);
    void rebuild(Shape shape);
    BrowserPaneView* makePane(const BrowserPaneID& paneID, bool showsSidebar);
    void commitFraction(double proposal);

    Factory& m_factory;
    BrowserPaneLayout m_layout;
    std::optional<Shape> m_shape;
    QBoxLayout* m_rootLayout;
    QPointer<QWidget> m_arrangement;
    QPointer<PaneSplitter> m_splitter;
    QPointer<BrowserPaneView> m_primary;
    QPointer<BrowserPaneView> m_secondary;
};

} // namespace sorvandel
