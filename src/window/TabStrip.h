#pragma once

#include "browser/BrowserTabTransferState.h"
#include "preferences/BrowserPaneLayout.h"
#include "views/SorvandelNewWindowLauncher.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QPropertyAnimation;
class QScrollArea;
class QToolButton;

namespace sorvandel {

class BrowserCommandDispatcher;
class BrowserTabs;
class TabButton;
class TabDragSession;

// The widths the strip compares: the row of tabs and the new-tab button with its padding, and the
// visible width of the scrolling area. Plain value.
struct TabStripMetrics {
    double contentWidth = 0;
    double containerWidth = 0;

    // Measured, and wider than the visible width by more than half a pixel (rounding is not overflow).
    bool isOverflowing() const { return containerWidth > 0 && containerWidth + 0.5 < contentWidth; }

    friend bool operator==(const TabStripMetrics&, const TabStripMetrics&) = default;
};

// What the strip uses of the system; tests replace any part.
struct TabStripEnvironment {
    TabDragSession* dragSession = nullptr; // default the process's session
};

// The tab strip of one pane, above its address bar: a horizontally scrolling row of one TabButton per
// tab of the pane, in the pane's order, and the new-tab button ("newTabButton"). It reads everything
// from the workspace's tabs and redraws once per turn after a change of them (their arrangement, or a
// tab's folder, view mode or pin). Its commands (the new-tab button, each tab's menu) run through the
// window's dispatcher, which also answers whether each tab's commands are enabled; a tab's command acts
// on that tab. Both the tabs and the dispatcher outlive the strip.
//
// Overflow: when the row is wider than the visible width (TabStripMetrics), the strip tells the workspace
// on the next turn (setTabStripOverflow); every strip is 59 pixels high while any visible pane
// overflows, else 42, and the scrolling area is 59 high only in an overflowing pane, where it shows a
// horizontal scroll bar in the 17 pixels below the tabs; the mouse wheel scrolls the row too. A hidden or
// destroyed strip takes its pane out of the set (on the next turn: it may go while its window is being
// rebuilt). The selected tab (the last one with "+" beside it) is scrolled into view when the strip
// appears or changes size and after a change of the pane's own tabs or selection (never for a change of
// another pane's), animated when the pane selects another tab.
//
// Drops: a dragged tab's envelope dropped on a tab goes before or after it, dropped on the strip goes to
// the end. From this process the workspace moves the tab (only the pending drag's own envelope); from
// another instance it inserts the tab and the strip acknowledges it over the session bus. Main thread.
class TabStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 42;
    static constexpr int overflowingStripHeight = 59;

    TabStrip(BrowserTabs& tabs, BrowserCommandDispatcher& dispatcher, BrowserPaneID paneID,
             TabStripEnvironment environment = {}, QWidget* parent = nullptr);
    ~TabStrip() override;

    const BrowserPaneID& paneID() const { return m_paneID; }
    // Runs the pending redraw now (tests and callers that need the widgets current).
    void updateNow();

    QScrollArea* scrollArea() const { return m_scrollArea; }
    QToolButton* newTabButton() const { return m_newTabButton; }
    // The tab buttons in strip order.
    QList<TabButton*> buttons() const;
    TabButton* button(const QUuid& tabID) const;
    TabStripMetrics metrics() const;
    // Whether any visible pane's strip overflows.
    bool reservesScrollbarSpace() const;

    // The text shown for a tab at `location`.
    static QString title(const QString& location);

    // A dropped envelope on the tab `relativeTo`: before it, or after it when `placeAfter`.
    void receiveTab(const BrowserTabTransferEnvelope& envelope, const QUuid& relativeTo, bool placeAfter);
    // A dropped envelope placed before `before` (at the end when none); whether the tab was taken (from
    // another instance: whether it is being taken, once its folder is found here, see
    // BrowserTabs::insertTransferredTab).
    bool receiveTab(const BrowserTabTransferEnvelope& envelope, const std::optional<QUuid>& before);
    // The same from the dropped bytes, decoded strictly; undecodable bytes are refused and logged.
    bool receiveTab(const QByteArray& envelope, const std::optional<QUuid>& before);
    // Opens the tab's folder in a new instance (started through `starter`), then lets the tab go once it
    // has started (releaseTab). A pinned or unknown tab stays; a failed start leaves the tab in place.
    // What a tab's "open in a new window" and a tab dragged out of every window come to.
    static void moveTabToNewWindow(
        BrowserTabs& tabs, const QUuid& tab, QWidget* sourceWindow,
        const SorvandelNewWindowLauncher::Starter& starter = SorvandelNewWindowLauncher::standardStarter());
    // The tab lives in another instance now: it leaves the tabs, or, as a window never gives up its last
    // tab, `sourceWindow` closes.
    static void releaseTab(BrowserTabs& tabs, const QUuid& tab, QWidget* sourceWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleUpdate();
    // Redraws after a change inside any of the tabs that the strip shows a part of.
    void observeTabs();
    void refresh();
    void updateButtons();
    void updateHeights();
    void measure();
    void scrollToSelected(bool animated);
    void leaveOverflowingPanes();
    // Makes the strip act on what a new tab button reports, for as long as both live.
    void connectButton(TabButton* tabButton, const QUuid& tabID);
    void startDrag(const QUuid& tabID);

    QPointer<BrowserTabs> m_tabs;
    BrowserCommandDispatcher& m_dispatcher;
    BrowserPaneID m_paneID;
    TabStripEnvironment m_environment;
    QScrollArea* m_scrollArea;
    QWidget* m_row;
    QHBoxLayout* m_rowLayout;
    QToolButton* m_newTabButton;
    QHash<QUuid, TabButton*> m_buttons;
    QPointer<QPropertyAnimation> m_scrollAnimation;
    // The pane's tabs and its selected tab at the last redraw.
    QList<QUuid> m_shownTabs;
    std::optional<QUuid> m_shownSelection;
    std::optional<TabStripMetrics> m_metrics;
    // Holds the connections to the tabs' own signals; replaced when the tab list changes.
    QPointer<QObject> m_tabObservation;
    bool m_updateScheduled = false;
};

} // namespace sorvandel
