#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "browser/BrowserModel.h"
#include "browser/RecursiveSearchState.h"
#include "browser/SelectionTally.h"
#include "browser/TaskControl.h"
#include "files/BrowserSearchScope.h"
#include "files/DetailedSearchCriteria.h"
#include "files/DirectoryTreeMonitor.h"
#include "files/RecursiveFileSearchService.h"
#include "files/SessionFileReference.h"
#include "files/SessionFileReferenceResolver.h"
#include "operations/FileOperationTransfer.h"
#include "platform/MainThreadRelay.h"
#include "preferences/BrowserViewMode.h"
#include "preferences/FileSortOption.h"
#include "preferences/ListViewColumnConfiguration.h"

namespace sorvandel {

// What the tab uses of the system; tests replace any part.
struct BrowserTabEnvironment {
    Scheduler* scheduler = nullptr;         // debounce and rerun waits; default Scheduler::mainThread()
    std::function<QString()> homeDirectory; // default $HOME
    // Starts the folder-tree watch, delivering on the main thread through `relay` (made there); called on
    // a thread of the folder's pool (ThreadPools::forPath), since it looks the folder up. Default
    // DirectoryTreeMonitor::startThrough on the shared inotify reader.
    std::function<Result<std::unique_ptr<DirectoryTreeMonitor>>(const QString& root, double latencySeconds,
                                                                const MainThreadRelay& relay,
                                                                std::function<void()> onChange)>
        startTreeMonitor;
};

// What a tab is made with besides its identifier and folder: a restored, reopened or new tab's view,
// sort, pin, search criteria and the session reference it goes on saving. Plain value.
struct BrowserTabSettings {
    BrowserViewMode viewMode = BrowserViewMode::list;
    FileSortOption sortOption = FileSortOption::name;
    bool sortsAscending = true;
    bool isPinned = false;
    DetailedSearchCriteria detailedSearchCriteria;
    std::optional<SessionFileReference> preservedSessionReference;
    // Made shown as loading, without listing yet: its folder is still being checked.
    bool defersLoading = false;
};

// One tab of the workspace: it owns one BrowserModel and adds what belongs to the tab rather than to the
// folder: view mode, icon zoom, sort, list columns, pin flag; the search (text, scope, detailed
// criteria) with its recursive results; the selection; a selection memory per folder; and the location
// saved for the tab.
//
// Thread and ownership: main thread only. The workspace holds tabs as std::shared_ptr and destroys them
// on the main thread; the tab owns its browser for its whole life. The tab subscribes to nothing: the
// workspace observes it. Its search and rerun coroutines hold it weakly; destroying the tab cancels
// them and stops the folder-tree watch.
//
// Signals: each published property has a NOTIFY signal carrying the new value, emitted after it is
// stored on every assignment, followed by changed().
class BrowserTab : public QObject {
    Q_OBJECT
public:
    using Environment = BrowserTabEnvironment;

    static constexpr std::chrono::milliseconds searchDebounce{200};
    static constexpr std::chrono::milliseconds treeChangeRerunDelay{250};
    static constexpr double treeMonitorLatency = 0.2;
    static constexpr int maximumSearchResults = 2000;
    static constexpr qsizetype focusMemoryCapacity = 32;

    // Stores the arguments; starts no search, no watch and no loading.
    BrowserTab(QUuid id, std::unique_ptr<BrowserModel> browser, BrowserViewMode viewMode,
               FileSortOption sortOption, bool sortsAscending, bool isPinned,
               DetailedSearchCriteria detailedSearchCriteria,
               std::optional<SessionFileReference> preservedSessionReference,
               ListViewColumnConfiguration listColumnConfiguration,
               std::shared_ptr<RecursiveFileSearching> recursiveSearchService, Environment environment = {},
               QObject* parent = nullptr);
    ~BrowserTab() override;

    const QUuid& id() const { return m_id; }
    BrowserModel& browser() const { return *m_browser; }

    // Published properties.
    BrowserViewMode viewMode() const { return m_viewMode; }
    void setViewMode(BrowserViewMode value);
    double iconZoomScale() const { return m_iconZoomScale; }
    void setIconZoomScale(double value);
    FileSortOption sortOption() const { return m_sortOption; }
    void setSortOption(FileSortOption value);
    bool sortsAscending() const { return m_sortsAscending; }
    void setSortsAscending(bool value);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& value);
    BrowserSearchScope searchScope() const { return m_searchScope; }
    void setSearchScope(BrowserSearchScope value);
    const DetailedSearchCriteria& detailedSearchCriteria() const { return m_detailedSearchCriteria; }
    void setDetailedSearchCriteria(const DetailedSearchCriteria& value);
    bool isPinned() const { return m_isPinned; }
    void setIsPinned(bool value);
    const QSet<QString>& selectedURLs() const { return m_selectedURLs; }
    void setSelectedURLs(const QSet<QString>& value);
    const ListViewColumnConfiguration& listColumnConfiguration() const { return m_listColumnConfiguration; }
    void setListColumnConfiguration(const ListViewColumnConfiguration& value);
    const RecursiveSearchState& recursiveSearchState() const { return m_recursiveSearchState; }
    // Increases whenever the published search items change.
    int recursiveSearchRevision() const { return m_recursiveSearchRevision; }

    // The items the item view shows: the search's source list (the folder's matches, the recursive
    // results, or the whole listing) filtered by the detailed criteria. Cached until the listing, the
    // search text, scope, criteria or recursive results change, so repeated reads cost a comparison.
    // Const, so that walking the result in a range-for does not copy every item of the listing it shares.
    const QList<FileItem> itemsForSearch() const;
    // Keeps of the selection only what itemsForSearch() shows, compared as standardized paths.
    void deselectItemsNotShown();
    // The detailed-criteria test of one item (kind by the Japanese kind texts, size, dates, tag).
    static bool matchesDetailedCriteria(const FileItem& item, const DetailedSearchCriteria& criteria);
    // Whether the tab searches: a non-blank text or active detailed criteria.
    bool countsAsSearching() const;
    // What the selected items among itemsForSearch() come to. Kept between reads: the same selection
    // and items cost a comparison, a patch of the listing costs the patch (SelectionTally).
    const SelectionTotals& selectionTotals() const { return m_selectionTally.of(*this); }
    // How many times the selection totals were counted over every item (for tests).
    int selectionTotalsRecounts() const { return m_selectionTally.recounts(); }

    // The latest folders the program moved or renamed (standardized, deepest source first), announced
    // by the workspace to every tab; the revision increases with each announcement. A view that keeps
    // its own paths (the column view) carries them over when the revision changes.
    const QList<FileOperationTransfer>& latestRelocations() const { return m_latestRelocations; }
    int relocationRevision() const { return m_relocationRevision; }
    void announceRelocations(QList<FileOperationTransfer> relocations);

    // Remembers the selection of a folder (at most 32 folders, the oldest forgotten first); an empty
    // selection forgets the folder.
    void rememberFocus(const QSet<QString>& urls, const QString& in);
    QSet<QString> rememberedFocus(const QString& in) const;

    // The location saved for the tab (session, saved workspaces, closed-tab stack).
    QString sessionURL();
    // Called by the workspace when the browser's location changed; returns the standardized location.
    QString sessionURL(const QString& afterCommittedNavigationTo);
    // The durable reference saved for the tab as known now, without touching its folder: the preserved
    // one, else the one captured for its location, else one made from the mount table alone (no
    // bookmark) until a capture arrives.
    SessionFileReference knownSessionReference(const SessionFileReferenceResolving& resolver);
    // Whether the reference of the tab's location is still to be captured (neither preserved nor
    // captured): the capture, which looks at the folder, runs off the main thread.
    bool needsSessionReferenceCapture() const;
    // Keeps `reference`, captured off the main thread for `location`, while the tab's session location
    // is still that one and no reference is preserved; true when kept.
    bool takeCapturedSessionReference(const QString& location, SessionFileReference reference);
    // The restored location was checked: the tab saves `preserved` from now on (none: the reference of
    // its own location, captured anew).
    void settleRestoredSessionReference(std::optional<SessionFileReference> preserved);
    const std::optional<SessionFileReference>& preservedSessionReference() const {
        return m_preservedSessionReference;
    }
    const std::optional<SessionFileReference>& disconnectedLocationReference() const {
        return m_disconnectedLocationReference;
    }
    void setDisconnectedLocationReference(std::optional<SessionFileReference> reference) {
        m_disconnectedLocationReference = std::move(reference);
    }

    // Starts, restarts or stops the recursive search: `query` and `scope` replace the tab's own for this
    // decision when given. Returns at once; the run is a task of its own, debounced by 0.2 s on request.
    void updateRecursiveSearch(std::optional<QString> query, std::optional<BrowserSearchScope> scope,
                               bool includingHiddenItems, bool debounces);
    // Stops the running search and the tree watch, keeping the results found so far.
    void cancelRecursiveSearch();
    // Returns once the latest search run has ended and no newer one was started meanwhile (after one
    // turn of the main loop when no search runs).
    QCoro::Task<> waitUntilSearchIdle();

    // State of the search machinery, for the workspace and tests.
    int searchGeneration() const { return m_searchGeneration; }
    // Whether the tree watch is in place (it starts on a pool thread, some time after it is asked for).
    bool isWatchingSearchTree() const { return m_directoryTreeMonitor != nullptr; }
    const std::optional<QString>& monitoredSearchRoot() const { return m_monitoredSearchRoot; }

Q_SIGNALS:
    void viewModeChanged(BrowserViewMode viewMode);
    void iconZoomScaleChanged(double iconZoomScale);
    void sortOptionChanged(FileSortOption sortOption);
    void sortsAscendingChanged(bool sortsAscending);
    void searchTextChanged(const QString& searchText);
    void searchScopeChanged(BrowserSearchScope searchScope);
    void detailedSearchCriteriaChanged(const DetailedSearchCriteria& criteria);
    void isPinnedChanged(bool isPinned);
    void selectedURLsChanged(const QSet<QString>& selectedURLs);
    void listColumnConfigurationChanged(const ListViewColumnConfiguration& configuration);
    void recursiveSearchStateChanged(const RecursiveSearchState& state);
    void changed();

private:
    struct SearchCacheKey {
        int itemsRevision = -1;
        QString searchText;
        BrowserSearchScope scope = BrowserSearchScope::currentFolder;
        DetailedSearchCriteria criteria;
        int recursiveSearchRevision = -1;
        const void* browser = nullptr;
        friend bool operator==(const SearchCacheKey&, const SearchCacheKey&) = default;
    };

    static QCoro::Task<> runSearch(QPointer<BrowserTab> self, TaskHandle control, QString root, QString query,
                                   bool includingHiddenItems, bool debounces, int generation);
    static QCoro::Task<> runRefresh(QPointer<BrowserTab> self, TaskHandle control, int monitorGeneration);

    void setRecursiveSearchState(RecursiveSearchState state);
    void startRecursiveSearchMonitoring(const QString& root);
    void stopRecursiveSearchMonitoring();
    // Takes the tree watch started for `monitorGeneration` (none when it could not start).
    void adoptSearchTreeMonitor(int monitorGeneration, Result<std::unique_ptr<DirectoryTreeMonitor>> monitor);
    void scheduleRecursiveSearchRefresh(int monitorGeneration);
    void runPendingRerunCheck();
    Scheduler& scheduler() const;

    QUuid m_id;
    std::unique_ptr<BrowserModel> m_browser;
    BrowserViewMode m_viewMode;
    double m_iconZoomScale = 1.0;
    FileSortOption m_sortOption;
    bool m_sortsAscending;
    QString m_searchText;
    BrowserSearchScope m_searchScope = BrowserSearchScope::currentFolder;
    DetailedSearchCriteria m_detailedSearchCriteria;
    bool m_isPinned;
    QSet<QString> m_selectedURLs;
    ListViewColumnConfiguration m_listColumnConfiguration;
    RecursiveSearchState m_recursiveSearchState;
    int m_recursiveSearchRevision = 0;
    std::shared_ptr<RecursiveFileSearching> m_recursiveSearchService;
    Environment m_environment;
    TaskHandle m_recursiveSearchTask;
    TaskHandle m_recursiveSearchRefreshTask;
    // The tree watch, once started; m_monitoredSearchRoot is set from the moment it is asked for (its
    // changes count from then on) and cleared when it cannot start.
    std::unique_ptr<DirectoryTreeMonitor> m_directoryTreeMonitor;
    std::optional<QString> m_monitoredSearchRoot;
    bool m_includesHiddenSearchItems = false;
    bool m_recursiveSearchNeedsRefresh = false;
    int m_searchGeneration = 0;
    int m_searchMonitorGeneration = 0;
    std::optional<SessionFileReference> m_preservedSessionReference;
    std::optional<SessionFileReference> m_sessionReferenceSnapshot;
    QHash<QString, QSet<QString>> m_focusMemoryByDirectory;
    QStringList m_focusMemoryOrder;
    std::optional<SessionFileReference> m_disconnectedLocationReference;
    std::optional<QString> m_committedSessionURL;

    QList<FileOperationTransfer> m_latestRelocations;
    int m_relocationRevision = 0;

    // Forgets the filtered items kept for the last search.
    void releaseSearchCache() const;

    mutable std::optional<SearchCacheKey> m_searchCacheKey;
    mutable QList<FileItem> m_searchCache;
    mutable SelectionTally m_selectionTally;
};

} // namespace sorvandel
