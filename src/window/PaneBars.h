#pragma once

#include "browser/BrowserTab.h"
#include "window/AddressBar.h"
#include "window/BrowserStatusBar.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <memory>
#include <optional>

namespace sorvandel {

class BrowserWindowBars;
class BrowserPaneController;

// The address bar and status bar of one pane, bound to the pane's selected tab: they show its browser's
// location, loading and error, its search and counts, the running operation and the zoom, and act on
// that tab. Updates are coalesced to one per turn of the main loop. A new tab identifier ends path
// editing and gives the search focus up. Main thread only; a child of the pane's view.
class PaneBars final : public QObject {
    Q_OBJECT
public:
    PaneBars(BrowserWindowBars& bars, BrowserPaneController* view);

    AddressBar* addressBar() const { return m_addressBar; }
    BrowserStatusBar* statusBar() const { return m_statusBar; }
    BrowserPaneController* view() const;

    // Follows the view's tab now (called on every workspace relay).
    void sync();
    // Runs the pending update now (tests).
    void updateNow();

    AddressBarState addressBarState() const;
    StatusBarState statusBarState() const;

private:
    void scheduleUpdate();
    void update();
    void observe(const std::shared_ptr<BrowserTab>& tab);
    // Makes the pane's tab, the workspace and the operation queue follow what the bars report.
    void connectBars();

    BrowserWindowBars& m_bars;
    QPointer<BrowserPaneController> m_view;
    QPointer<AddressBar> m_addressBar;
    QPointer<BrowserStatusBar> m_statusBar;
    std::weak_ptr<BrowserTab> m_tab;
    std::optional<QUuid> m_tabID;
    QPointer<QObject> m_observation;
    bool m_updateScheduled = false;
};

} // namespace sorvandel
