#pragma once

#include "files/BrowserSearchScope.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

namespace sorvandel {

class AppPreferences;
class BrowserListColumns;
class BrowserModel;
class BrowserSession;
class BrowserTab;
class BrowserTabs;
class DirectoryViewPreferencesStore;
class WorkspaceActivityStore;

// What the observation reaches of the workspace around it. Main thread; it outlives the observation.
class BrowserTabObservationHost {
public:
    virtual ~BrowserTabObservationHost() = default;

    // A tab or its browser changed: the workspace relays it to the window once per turn of the main loop.
    virtual void relayChange() = 0;
    // Lets the preview panel follow the selected tab's selection.
    virtual void updateQuickLook() = 0;
    // A tab asked to open a ZIP archive.
    virtual void openZipArchive(const QString& archive) = 0;
};

// What the workspace does when an open tab, its browser or a setting changes: the relay to the window,
// the per-folder view settings (remembered when the user changes them, brought back when a tab comes to
// the folder), the activity history, the searches, the preview panel and the list columns a folder
// brings; a pinned tab's navigation opens a tab instead. The hidden-item settings reload every tab.
//
// Ownership: the workspace owns it; the tabs, the session, the list columns and the stores are borrowed
// and outlive it. A tab is observed from observe() until stopObserving() or the observation's end.
//
// Thread: main thread only.
class BrowserTabObservation : public QObject {
    Q_OBJECT
public:
    using TabPointer = std::shared_ptr<BrowserTab>;

    BrowserTabObservation(BrowserTabObservationHost& host, BrowserTabs& tabs, BrowserSession& session,
                          BrowserListColumns& listColumns, DirectoryViewPreferencesStore& viewPreferences,
                          WorkspaceActivityStore& activity, AppPreferences& preferences,
                          QObject* parent = nullptr);
    ~BrowserTabObservation() override;

    // Observes the tab (again: its earlier observation ends). With `applyingStoredDirectorySettings`
    // the tab first takes its folder's remembered view mode, zoom and sort; the list columns always.
    void observe(const TabPointer& tab, bool applyingStoredDirectorySettings);
    void stopObserving(const QUuid& id);
    void stopObservingAll();
    // Follows the hidden-item settings from now on.
    void observePreferences();
    // Runs the tab's subfolder search again with the hidden-item setting of now; none keeps the tab's
    // query or scope.
    void rerunSearch(BrowserTab& tab, std::optional<QString> query, std::optional<BrowserSearchScope> scope,
                     bool debounces);

private:
    void handleFolderChange(BrowserTab& tab, const QString& url, bool& applying);
    void relistWithSwitch(bool value, bool (BrowserModel::*shows)() const,
                          void (BrowserModel::*setShows)(bool));

    BrowserTabObservationHost& m_host;
    BrowserTabs& m_tabs;
    BrowserSession& m_session;
    BrowserListColumns& m_listColumns;
    DirectoryViewPreferencesStore& m_viewPreferences;
    WorkspaceActivityStore& m_activity;
    AppPreferences& m_preferences;
    // Per tab, the connections that relay its changes; removing the entry disconnects them.
    QHash<QUuid, QList<QMetaObject::Connection>> m_tabSubscriptions;
};

} // namespace sorvandel
