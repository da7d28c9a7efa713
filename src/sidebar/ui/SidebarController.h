#pragma once

#include "browser/BrowserCommandTable.h"
#include "browser/BrowserTab.h"
#include "preferences/BrowserPaneLayout.h"
#include "sidebar/ui/SidebarRows.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QMessageBox;

namespace sorvandel {

class AppPreferences;
class BrowserWorkspaceModel;
class SidebarModel;
class WorkspaceActivityStore;

// What the sidebar hands to the desktop; tests replace any of it. Empty members get the real one.
struct SidebarEnvironment {
    // Whether "オンラインで開く" applies to the folder; a plain query, called from a copy.
    std::function<bool(const QString& folder)> appliesOnline;
    // The window's commands that a location's menu, a share's menu and a saved search run through their
    // rows (open in a new tab or window, reveal, open online, apply a saved search, the shares' requests);
    // without a workspace, the sidebar's own workspace with OneDrive's web pages; without a way to open a
    // folder in a new window, a new instance of the program started there. The shares' requests are
    // always the controller's own.
    BrowserCommandTarget commands;
    // The favourite editor and group rename sheets; by default the program's own, whose saves go to
    // saveFavorite() and the model's group rename. Called from a copy.
    std::function<QDialog*(const SidebarLocation& favorite)> makeFavoriteEditor;
    std::function<QDialog*(const QString& groupName, const QStringList& existingNames)> makeGroupRename;
};

// The behaviour and the transient state of one sidebar: the selection handler with its highlight while
// the clicked folder loads, the Ctrl-click rule, the row commands, the pending tab of a share being
// mounted, the connection-error alert and the sheets. The sidebar beside one pane (or beside the left of
// two panes side by side) watches its hosting pane: the highlight goes when that pane's folder changes,
// its browser reports an error or it shows another tab. The shared sidebar beside two stacked panes has
// no hosting pane.
//
// Every command that concerns a tab acts on the workspace's selected tab (the active pane's). The models
// must outlive the controller. Main thread only.
class SidebarController final : public QObject {
    Q_OBJECT
public:
    SidebarController(BrowserWorkspaceModel& workspace, AppPreferences& preferences, SidebarModel& sidebar,
                      std::optional<BrowserPaneID> hostPane, SidebarEnvironment environment = {},
                      QObject* parent = nullptr);
    ~SidebarController() override;

    BrowserWorkspaceModel& workspace() const { return m_workspace; }
    SidebarModel& sidebar() const { return m_sidebar; }

    // The rows of the list now.
    QList<SidebarRow> rows() const;

    // --- Selection (a click on a selectable row) -----------------------------------------------------

    const std::optional<QString>& pendingSidebarSelection() const { return m_pendingSelection; }
    // A click on a row carrying `url` (a row's location, standardized as the sidebar keeps it);
    // `modifiers` are the keys held at the click (Ctrl stands for the new-tab key). None: the list
    // deselected, nothing happens.
    void select(const std::optional<QString>& url, Qt::KeyboardModifiers modifiers);
    // Whether a Ctrl-click on the row carrying `url` (standardized) opens it in a new tab.
    bool opensInNewTabWithCommandClick(const QString& url) const;

    // --- Row commands --------------------------------------------------------------------------------

    // A location in a new tab, shown in the file manager (where none answers, its folder opens in a new
    // tab) and on the OneDrive web site: each runs its command's row on the location.
    void openInNewTab(const QString& folder);
    void openInNewWindow(const QString& folder);
    bool appliesOnline(const QString& folder) const;
    void openOnline(const QString& folder);
    void revealInFileManager(const QString& folder);
    // Whether the command's row is enabled for the workspace as it is now.
    bool isEnabled(BrowserCommand command) const;

    // Moves visible frequently used places (offsets among the shown places).
    void moveFrequentlyUsedLocations(const QList<int>& fromOffsets, int toOffset);
    void hideFrequentlyUsedLocation(const QString& url);

    // The add button of a group header: the selected tab's folder, read now, at the end of the group.
    void addCurrentFolder(const QString& group);
    void moveFavoriteRows(const QList<int>& fromOffsets, int toOffset);
    // Dropped folders (the standardized paths FileDragDrop::URLs reads) become favourites at the end of
    // the first group, each once it is looked at off the main thread (SidebarModel::addFavorite).
    void addDroppedFavorites(const QList<QString>& urls);

    // Runs the saved-search row: the selected tab takes the search and starts it.
    void applySavedSearch(const SavedSearch& search);
    void removeSavedSearch(const QUuid& id);

    // --- Sheets --------------------------------------------------------------------------------------

    const std::optional<SidebarLocation>& editingFavorite() const { return m_editingFavorite; }
    void editFavorite(const SidebarLocation& favorite);
    void closeFavoriteEditor();
    // The favourite editor's save: renames and regroups the favourite at once, then, when `url` is given,
    // re-points it there once the folder has been found there off the main thread (name and group kept).
    void saveFavorite(const SidebarLocation& favorite, const QString& name, const QString& group,
                      const std::optional<QString>& url);
    const std::optional<QString>& renamingGroup() const { return m_renamingGroup; }
    void renameGroup(const QString& group);
    void closeGroupRename();
    bool showsNetworkConnection() const { return m_showsNetworkConnection; }
    void showNetworkConnection();

    // --- Network shares ------------------------------------------------------------------------------

    // A click on a share that is not connected: with Ctrl it opens in a new tab, else it only connects.
    void activateDisconnectedShare(const NetworkShare& share, Qt::KeyboardModifiers modifiers);
    // Each runs its command's row on the share. Opening a share that is not mounted connects it and opens
    // it once mounted; only the newest such request is kept.
    void connectShare(const NetworkShare& share);
    void disconnectShare(const NetworkShare& share);
    void forgetShare(const NetworkShare& share);
    void openNetworkShareInNewTab(const NetworkShare& share);
    void openNetworkShareInNewWindow(const NetworkShare& share);
    // Every published list of shares: opens the pending request when its share is now mounted.
    void completePendingNetworkShareTab(const QList<NetworkShare>& shares);
    const std::optional<QString>& pendingNetworkShareTabRemoteURL() const { return m_pendingShareURL; }
    const std::optional<BrowserPaneID>& pendingNetworkShareTabPaneID() const { return m_pendingSharePane; }
    bool pendingNetworkShareOpensInNewWindow() const { return m_pendingShareOpensInNewWindow; }

    // The connection-error alert while one is shown.
    QMessageBox* connectionErrorAlert() const;

Q_SIGNALS:
    void pendingSidebarSelectionChanged(const std::optional<QString>& url);
    // The rows may have changed (a model, the settings or the selected tab's folder changed).
    void rowsChanged();
    // A window-modal dialog to show (a sheet or the connection-error alert); the owner shows it through
    // the window's sheet presenter and the controller keeps no ownership. With no receiver connected the
    // dialog opens by itself and is deleted when it closes.
    void sheetRequested(QDialog* dialog);
    // The sidebar took the active pane to a folder: a click on a row (its selected tab navigated, or a new
    // tab opened there with Ctrl) or a location's "新規タブで開く". The window gives that pane's items the
    // keyboard, wherever it was (a text field included), so the keys that follow act on the items.
    void navigated();

private:
    void setPendingSelection(std::optional<QString> url);
    void settleAndClear(std::shared_ptr<BrowserTab> tab, QString target);
    void runShareCommand(BrowserCommand command, const NetworkShare& share);
    void openShare(const NetworkShare& share, bool inNewWindow);
    void recordPendingShare(const NetworkShare& share, bool opensInNewWindow);
    void dropPendingShare();
    void connectionErrorChanged(const std::optional<QString>& message);
    void followHostPane();
    void present(QDialog* dialog);

    BrowserWorkspaceModel& m_workspace;
    AppPreferences& m_preferences;
    SidebarModel& m_sidebar;
    WorkspaceActivityStore& m_activityStore;
    std::optional<BrowserPaneID> m_hostPane;
    SidebarEnvironment m_environment;

    std::optional<QString> m_pendingSelection;
    std::optional<SidebarLocation> m_editingFavorite;
    std::optional<QString> m_renamingGroup;
    bool m_showsNetworkConnection = false;
    std::optional<QString> m_pendingShareURL;
    std::optional<BrowserPaneID> m_pendingSharePane;
    bool m_pendingShareOpensInNewWindow = false;
    std::optional<QString> m_lastConnectionError;
    QPointer<QMessageBox> m_alert;

    std::optional<QUuid> m_hostTabID;
    std::optional<QString> m_hostFolder;
    QPointer<QObject> m_hostObservation;
};

} // namespace sorvandel
