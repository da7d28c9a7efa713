/*
 * Keeps the window toolbar and the panes' bars in step with the workspace model, the preferences
 * and one stored switch. Change signals lead to refresh(), which gathers a new ToolbarState, hands
 * it to the toolbar and then syncs the bars of the live panes. Requests for keyboard focus take a
 * shorter path, straight from the model's signal to the address bars. Panes join through attach()
 * and are held by guarded pointers, so bars destroyed elsewhere drop out of the list by
 * themselves.
 */
#include "window/BrowserWindowBars.h"

#include "browser/BrowserWorkspaceModel.h"
#include "platform/DefaultsStore.h"
#include "preferences/AppPreferences.h"
#include "views/FileContextMenuRules.h"
#include "window/AddressBar.h"
#include "window/BrowserPaneController.h"
#include "window/BrowserWindow.h"
#include "window/PaneBars.h"

#include <QTimer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace sorvandel {

BrowserWindowBars::BrowserWindowBars(BrowserWindow* window, BrowserWorkspaceModel& workspace,
                                     AppPreferences& preferences, Environment environment)
    : QObject(window)
    , m_window(window)
    , m_workspace(workspace)
    , m_preferences(preferences)
    , m_environment(std::move(environment)) {
    // This fallback has to come before the connect below and the first refresh(), which both use
    // the pointer.
    if (!m_environment.standardDefaults)
        m_environment.standardDefaults = &DefaultsStore::standard();
    m_environment.commandTarget.workspace = &m_workspace;
    connect(&m_workspace, &BrowserWorkspaceModel::changed, this, &BrowserWindowBars::refresh);
    connect(&m_preferences, &AppPreferences::changed, this, &BrowserWindowBars::refresh);
    // The organise menu's preview-pane item shows the switch.
    connect(m_environment.standardDefaults, &DefaultsStore::valueChanged, this, [this](const QString& key) {
        // The store reports other keys too; only this one affects the toolbar state.
        if (key == showsPreviewPaneKey())
            refresh();
    });
    connect(&m_workspace, &BrowserWorkspaceModel::pathFocusRequestChanged, this, [this] {
        // Every visible pane edits its path, the active pane last: its field keeps the keyboard focus,
        // and the others end editing as their fields lose it.
        QList<PaneBars*> panes = allPaneBars();
        const BrowserPaneID active = m_workspace.browserTabs().paneLayout().activePaneID;
        // Stable, so the other panes keep their order: with A active, [A, B, C] becomes [B, C, A].
        std::stable_partition(panes.begin(), panes.end(),
                              [&](PaneBars* pane) { return pane->view()->paneID() != active; });
        for (PaneBars* pane : panes)
            pane->addressBar()->beginPathEditing();
    });
    connect(&m_workspace, &BrowserWorkspaceModel::searchFocusRequestChanged, this,
            [this](const BrowserPaneSearchFocusRequest& request) {
                // At most the requested pane gains the search focus; an ID that matches no live
                // pane makes them all release it.
                for (PaneBars* pane : allPaneBars()) {
                    if (pane->view()->paneID() == request.paneID)
                        pane->addressBar()->focusSearchField();
                    else
                        pane->addressBar()->releaseSearchFocus();
                }
            });
    // No pane can be attached yet, so this first run fills only the toolbar.
    refresh();
}

void BrowserWindowBars::attach(BrowserPaneController* view) {
    // A repeated call for the same view finds the bars it already has and adds no second set.
    if (!view || view->findChild<PaneBars*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    m_panes.append(new PaneBars(*this, view));
}

QList<PaneBars*> BrowserWindowBars::allPaneBars() const {
    QList<PaneBars*> result;
    for (const QPointer<PaneBars>& pane : m_panes) {
        // Bars can outlive their view, so both are checked; callers then use view() without a test
        // of their own.
        if (pane && pane->view())
            result.append(pane);
    }
    return result;
}

PaneBars* BrowserWindowBars::paneBars(const BrowserPaneID& paneID) const {
    for (PaneBars* pane : allPaneBars()) {
        if (pane->view()->paneID() == paneID)
            return pane;
    }
    return nullptr;
}

bool BrowserWindowBars::showsPreviewPane(const DefaultsStore& defaults) {
    // With nothing stored the pane counts as shown.
    return defaults.optionalBool(showsPreviewPaneKey()).value_or(true);
}

void BrowserWindowBars::toggleShowsPreviewPane(DefaultsStore& defaults) {
    // Flips the effective value, not the stored one: the first toggle on an empty store reads true
    // and writes false.
    defaults.set(showsPreviewPaneKey(), !showsPreviewPane(defaults));
}

ToolbarState BrowserWindowBars::toolbarState() const {
    const BrowserWorkspaceModel::TabPointer tab = m_workspace.browserTabs().selectedTab();
    ToolbarState state;
    state.commands = BrowserCommandState::of(m_workspace);
    state.items = m_preferences.toolbarItems();
    for (const SavedWorkspace& saved : m_workspace.session().savedWorkspaces())
        state.workspaces.append({saved.id, saved.name});
    state.activeWorkspaceID = m_workspace.session().activeWorkspaceID();
    state.showsTwoPanes = m_workspace.browserTabs().paneLayout().visiblePanes.size() == 2;
    // The items themselves only where the colour rule needs them: with a OneDrive item selected.
    state.selectionInOneDrive = m_workspace.selectionSummary().hasOneDriveItem;
    state.usesOneDriveSignIn = m_preferences.usesOneDriveSignIn();
    state.canEditOneDriveColors =
        state.selectionInOneDrive && FileContextMenuRules::canEditOneDriveColors(m_workspace.selectedItems());
    state.viewMode = tab->viewMode();
    state.sortOption = tab->sortOption();
    state.sortsAscending = tab->sortsAscending();
    state.showsPreviewPane = showsPreviewPane(*m_environment.standardDefaults);
    return state;
}

void BrowserWindowBars::refresh() {
    // Drops only destroyed bars; those that merely lost their view stay listed and are skipped by
    // allPaneBars().
    m_panes.removeIf([](const QPointer<PaneBars>& pane) { return pane.isNull(); });
    if (m_window)
        m_window->toolbar()->setState(toolbarState());
    for (PaneBars* pane : allPaneBars())
        pane->sync();
}

} // namespace sorvandel
