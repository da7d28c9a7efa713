/*
 * Holds the state of one browser tab, filters its listing, tracks the folder reference saved with
 * the session and runs the subfolder search. updateRecursiveSearch cancels the earlier run, raises
 * m_searchGeneration and starts runSearch, whose results land in m_recursiveSearchState, where
 * itemsForSearch picks them up. A tree watch on the searched folder leads through
 * scheduleRecursiveSearchRefresh and runRefresh back to updateRecursiveSearch. Work that finishes
 * late compares the generation it started with against the current one and drops out when they
 * differ; the watch has its own counter, m_searchMonitorGeneration.
 */
#include "BrowserTab.h"

#include <QCoroFuture>
#include <QDir>
#include <QUrl>

#include "files/FileProviderLocationPolicy.h"
#include "platform/Location.h"
#include "platform/MainThread.h"
#include "platform/PathCodec.h"
#include "platform/PublishedProperty.h"
#include "platform/ThreadPools.h"
#include "sidebar/WorkspacePaths.h"

#include <utility>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// A listing this long is freed off the main thread when the search cache lets it go.
constexpr qsizetype largeListing = 4096;

// Plain substring test with case respected; one hit is enough.
bool containsAny(const QString& text, std::initializer_list<QStringView> words) {
    for (const QStringView word : words) {
        if (text.contains(word))
            return true;
    }
    return false;
}

// Apart from folders and the zip extension, the kind is read from the displayed description, so
// these words must match the texts that fill kindDescription. Only the folder and document cases
// look at isDirectory.
bool matchesKind(const FileItem& item, DetailedSearchKind kind) {
    const QString& description = item.kindDescription;
    switch (kind) {
    case DetailedSearchKind::any:
        return true;
    case DetailedSearchKind::folder:
        return item.isDirectory;
    case DetailedSearchKind::document:
        // The desktop's Japanese kind texts call videos "…動画"; they are no documents either.
        return !item.isDirectory &&
               !containsAny(description, {u"画像", u"オーディオ", u"ムービー", u"アーカイブ", u"動画"});
    case DetailedSearchKind::image:
        return containsAny(description, {u"画像", u"イメージ"});
    case DetailedSearchKind::audio:
        return containsAny(description, {u"オーディオ", u"音声"});
    case DetailedSearchKind::video:
        return containsAny(description, {u"ムービー", u"ビデオ", u"動画"});
    case DetailedSearchKind::archive: {
        const QString name = PathCodec::fileName(item.url);
        // Takes what follows the last dot: "a.tar.ZIP" counts as zip, while a file named just
        // "zip" has no dot and needs the description to match.
        const qsizetype dot = name.lastIndexOf(u'.');
        const bool zip = dot >= 0 && name.mid(dot + 1).toLower() == u"zip"_s;
        return zip || description.contains(u"アーカイブ");
    }
    }
    // Reached only by a kind without a case above, which then matches no item.
    return false;
}

} // namespace

// The preserved reference and the snapshot start out equal. The argument is copied into the first
// and moved into the second, so the preserved member must be declared before the snapshot.
BrowserTab::BrowserTab(QUuid id, std::unique_ptr<BrowserModel> browser, BrowserViewMode viewMode,
                       FileSortOption sortOption, bool sortsAscending, bool isPinned,
                       DetailedSearchCriteria detailedSearchCriteria,
                       std::optional<SessionFileReference> preservedSessionReference,
                       ListViewColumnConfiguration listColumnConfiguration,
                       std::shared_ptr<RecursiveFileSearching> recursiveSearchService,
                       Environment environment, QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_browser(std::move(browser))
    , m_viewMode(viewMode)
    , m_sortOption(sortOption)
    , m_sortsAscending(sortsAscending)
    , m_detailedSearchCriteria(std::move(detailedSearchCriteria))
    , m_isPinned(isPinned)
    , m_listColumnConfiguration(std::move(listColumnConfiguration))
    , m_recursiveSearchService(std::move(recursiveSearchService))
    , m_environment(std::move(environment))
    , m_preservedSessionReference(preservedSessionReference)
    , m_sessionReferenceSnapshot(std::move(preservedSessionReference)) {
    // An empty hook is filled in here, so the later calls to homeDirectory and startTreeMonitor
    // need no check of their own.
    if (!m_environment.homeDirectory)
        m_environment.homeDirectory = [] { return PathCodec::standardize(QDir::homePath()); };
    if (!m_environment.startTreeMonitor)
        m_environment.startTreeMonitor = [](const QString& root, double latency, const MainThreadRelay& relay,
                                            std::function<void()> onChange) {
            return DirectoryTreeMonitor::startThrough(root, latency, relay, std::move(onChange));
        };
}

BrowserTab::~BrowserTab() {
    // The tasks are cancelled but not waited for. Their coroutines hold their own handle and a
    // QPointer to the tab, and test these after resuming.
    for (const TaskHandle& task : {m_recursiveSearchTask, m_recursiveSearchRefreshTask}) {
        if (task)
            task->cancel();
    }
    // The tab counts as alive for queued answers until its QObject part goes, after its members, whose
    // ends may run the main loop (a caller's listing service does): a tree watch still on its way is
    // refused now.
    stopRecursiveSearchMonitoring();
}

Scheduler& BrowserTab::scheduler() const {
    return m_environment.scheduler ? *m_environment.scheduler : Scheduler::mainThread();
}

// Generates setters that hand the member and its change signal to publish. They do not start a
// subfolder search themselves; that takes a call to updateRecursiveSearch.
#define SORVANDEL_TAB_SETTER(Name, Type, member, signal)                                                     \
    void BrowserTab::Name(Type value) {                                                                      \
        publish(this, member, value, &BrowserTab::signal);                                                   \
    }

SORVANDEL_TAB_SETTER(setViewMode, BrowserViewMode, m_viewMode, viewModeChanged)
SORVANDEL_TAB_SETTER(setIconZoomScale, double, m_iconZoomScale, iconZoomScaleChanged)
SORVANDEL_TAB_SETTER(setSortOption, FileSortOption, m_sortOption, sortOptionChanged)
SORVANDEL_TAB_SETTER(setSortsAscending, bool, m_sortsAscending, sortsAscendingChanged)
SORVANDEL_TAB_SETTER(setSearchText, const QString&, m_searchText, searchTextChanged)
SORVANDEL_TAB_SETTER(setSearchScope, BrowserSearchScope, m_searchScope, searchScopeChanged)
SORVANDEL_TAB_SETTER(setDetailedSearchCriteria, const DetailedSearchCriteria&, m_detailedSearchCriteria,
                     detailedSearchCriteriaChanged)
SORVANDEL_TAB_SETTER(setIsPinned, bool, m_isPinned, isPinnedChanged)
SORVANDEL_TAB_SETTER(setSelectedURLs, const QSet<QString>&, m_selectedURLs, selectedURLsChanged)
SORVANDEL_TAB_SETTER(setListColumnConfiguration, const ListViewColumnConfiguration&,
                     m_listColumnConfiguration, listColumnConfigurationChanged)

#undef SORVANDEL_TAB_SETTER

bool BrowserTab::countsAsSearching() const {
    // Text made only of spaces does not count as a search, but active criteria do, whatever the
    // scope.
    return !m_searchText.trimmed().isEmpty() || m_detailedSearchCriteria.isActive();
}

const QList<FileItem> BrowserTab::itemsForSearch() const {
    const QString text = m_searchText.trimmed();
    // A folder search needs text, whereas a subfolder search also runs on criteria alone.
    const bool searchesFolder = !text.isEmpty() && m_searchScope == BrowserSearchScope::currentFolder;
    const bool searchesSubfolders = m_searchScope == BrowserSearchScope::subfolders &&
                                    (!text.isEmpty() || m_detailedSearchCriteria.isActive());
    if (!searchesFolder && !searchesSubfolders && !m_detailedSearchCriteria.isActive()) {
        // The listing as it stands, which the browser keeps: holding it here as well would make the
        // browser's next in-place patch of a changed folder copy every item.
        releaseSearchCache();
        return m_browser->items();
    }
    // The key holds every input of the result, so a new input to the filter must be added here or
    // stale items come back. The text is stored untrimmed: "a" and "a " give the same items but
    // count as different keys.
    SearchCacheKey key{m_browser->itemsRevision(), m_searchText,   m_searchScope, m_detailedSearchCriteria,
                       m_recursiveSearchRevision,  m_browser.get()};
    if (m_searchCacheKey && *m_searchCacheKey == key)
        return m_searchCache;
    // With the text "re" the current folder scope asks the browser for its matches and the
    // subfolder scope takes the recursive results. Without text in the current folder scope,
    // active criteria filter the full listing.
    QList<FileItem> source = searchesFolder       ? m_browser->items(text)
                             : searchesSubfolders ? m_recursiveSearchState.items
                                                  : m_browser->items();
    // The search service is given only the query, so the criteria have to be applied to its
    // results here as well.
    if (m_detailedSearchCriteria.isActive()) {
        const DetailedSearchCriteria& criteria = m_detailedSearchCriteria;
        // QList is implicitly shared, so removing items detaches this copy and leaves the list of
        // the browser or the search state as it was.
        source.removeIf([&](const FileItem& item) { return !matchesDetailedCriteria(item, criteria); });
    }
    releaseSearchCache();
    m_searchCacheKey = std::move(key);
    m_searchCache = source;
    return source;
}

void BrowserTab::releaseSearchCache() const {
    // Key and list are cleared together; a key left behind would make itemsForSearch return the
    // emptied list as a hit.
    m_searchCacheKey.reset();
    // The previous listing may end here, the last to hold it: a large one is freed off the main thread.
    QList<FileItem> previous = std::exchange(m_searchCache, {});
    if (previous.size() >= largeListing)
        ThreadPools::releaseOffMainThread(std::move(previous));
}

// The criteria are combined with "and": the first one that fails rejects the item, and one that is
// not set rejects nothing.
bool BrowserTab::matchesDetailedCriteria(const FileItem& item, const DetailedSearchCriteria& criteria) {
    if (!matchesKind(item, criteria.kind))
        return false;
    // An item of unknown size is treated as 0 bytes: a minimum of 0 keeps it and a minimum of 1
    // rejects it. The limit is inclusive, so 100 bytes pass a minimum of 100.
    if (criteria.minimumSize) {
        if (item.fileSize ? *item.fileSize < *criteria.minimumSize : *criteria.minimumSize > 0)
            return false;
    }
    // Unknown size counts as 0 here too, so only a negative maximum rejects such an item.
    if (criteria.maximumSize) {
        if (item.fileSize ? *item.fileSize > *criteria.maximumSize : *criteria.maximumSize < 0)
            return false;
    }
    // Once either date bound is set, an item without a modification date is rejected.
    if ((criteria.modifiedAfter || criteria.modifiedBefore) &&
        (!item.modificationDate || !criteria.admitsModificationDate(*item.modificationDate)))
        return false;
    // A blank tag asks for nothing. Otherwise the whole name must be equal apart from case: "work"
    // finds "Work" but not "Workshop".
    const QString tag = criteria.requiredTag.trimmed();
    if (tag.isEmpty())
        return true;
    return std::any_of(item.tags.begin(), item.tags.end(), [&](const FinderTag& itemTag) {
        return QString::compare(itemTag.name, tag, Qt::CaseInsensitive) == 0;
    });
}

void BrowserTab::rememberFocus(const QSet<QString>& urls, const QString& in) {
    const QString key = Location::standardized(in);
    // Taking the folder out of the order and appending it again below makes it the newest entry.
    // The order list and the map must hold the same folders, or the trimming would forget the
    // wrong ones.
    m_focusMemoryOrder.removeAll(key);
    QSet<QString> standardized;
    for (const QString& url : urls)
        standardized.insert(Location::standardized(url));
    // An empty focus erases the folder's memory and does not take up one of the limited places.
    if (standardized.isEmpty()) {
        m_focusMemoryByDirectory.remove(key);
        return;
    }
    m_focusMemoryByDirectory.insert(key, standardized);
    m_focusMemoryOrder.append(key);
    // Drops the folders remembered longest ago until the capacity is met.
    while (m_focusMemoryOrder.size() > focusMemoryCapacity)
        m_focusMemoryByDirectory.remove(m_focusMemoryOrder.takeFirst());
}

// Gives an empty set for an unknown folder. Reading does not renew the folder's place in the
// order.
QSet<QString> BrowserTab::rememberedFocus(const QString& in) const {
    return m_focusMemoryByDirectory.value(Location::standardized(in));
}

// A preserved reference comes first, then a committed navigation, then the folder the browser
// shows.
QString BrowserTab::sessionURL() {
    if (m_preservedSessionReference)
        return Location::standardized(m_preservedSessionReference->path);
    if (m_committedSessionURL) {
        // The committed folder stands in until the browser catches up. After a commit to /B while
        // the browser still shows /A this returns /B; once the browser shows /B the value is
        // cleared, so a later move to /C is followed.
        const QString current = m_browser->currentURL();
        if (*m_committedSessionURL != current)
            return *m_committedSessionURL;
        m_committedSessionURL.reset();
        return current;
    }
    return m_browser->currentURL();
}

QString BrowserTab::sessionURL(const QString& afterCommittedNavigationTo) {
    const QString url = Location::standardized(afterCommittedNavigationTo);
    // Both references describe the folder being left, so they are dropped, and
    // needsSessionReferenceCapture becomes true for the new one.
    m_preservedSessionReference.reset();
    m_sessionReferenceSnapshot.reset();
    m_committedSessionURL = url;
    return url;
}

SessionFileReference BrowserTab::knownSessionReference(const SessionFileReferenceResolving& resolver) {
    if (m_preservedSessionReference)
        return *m_preservedSessionReference;
    if (m_sessionReferenceSnapshot)
        return *m_sessionReferenceSnapshot;
    // The fallback is not stored, so the tab still asks for a capture afterwards.
    return resolver.referenceWithoutBookmark(sessionURL());
}

bool BrowserTab::needsSessionReferenceCapture() const {
    return !m_preservedSessionReference && !m_sessionReferenceSnapshot;
}

bool BrowserTab::takeCapturedSessionReference(const QString& location, SessionFileReference reference) {
    // The capture may arrive after the tab has moved on, or after another reference was set; it is
    // then refused. The location is compared as text and must have the form sessionURL returned.
    if (!needsSessionReferenceCapture() || sessionURL() != location)
        return false;
    m_sessionReferenceSnapshot = std::move(reference);
    return true;
}

// Sets both references alike. Passing none clears them, which makes the tab ask for a new capture.
void BrowserTab::settleRestoredSessionReference(std::optional<SessionFileReference> preserved) {
    m_preservedSessionReference = preserved;
    m_sessionReferenceSnapshot = std::move(preserved);
}

void BrowserTab::setRecursiveSearchState(RecursiveSearchState state) {
    if (state == m_recursiveSearchState)
        return;
    // The revision is part of the search cache key, so it rises only when the items differ; a
    // change of the searching flag or the error count keeps the cache. It rises before publishing
    // so that a slot reading itemsForSearch does not hit the old entry.
    if (state.items != m_recursiveSearchState.items)
        ++m_recursiveSearchRevision;
    publish(this, m_recursiveSearchState, std::move(state), &BrowserTab::recursiveSearchStateChanged);
}

void BrowserTab::announceRelocations(QList<FileOperationTransfer> relocations) {
    m_latestRelocations = std::move(relocations);
    // Rises on every call, so two equal lists in a row can still be told apart.
    ++m_relocationRevision;
    Q_EMIT changed();
}

void BrowserTab::updateRecursiveSearch(std::optional<QString> query, std::optional<BrowserSearchScope> scope,
                                       bool includingHiddenItems, bool debounces) {
    // A full update replaces any rerun that is waiting or noted, so both are cleared before the
    // new search is decided on.
    if (m_recursiveSearchRefreshTask)
        std::exchange(m_recursiveSearchRefreshTask, nullptr)->cancel();
    m_recursiveSearchNeedsRefresh = false;
    if (m_recursiveSearchTask)
        m_recursiveSearchTask->cancel();
    // Raised even when no search follows, so that answers of the previous run are dropped after
    // the state is cleared.
    const int generation = ++m_searchGeneration;
    // A given query or scope overrides the tab's own for this run, even an empty query; the
    // criteria come from the tab in either case.
    const QString text = (query ? *query : m_searchText).trimmed();
    const BrowserSearchScope effectiveScope = scope ? *scope : m_searchScope;
    const bool wanted = effectiveScope == BrowserSearchScope::subfolders &&
                        (!text.isEmpty() || m_detailedSearchCriteria.isActive());
    if (!wanted) {
        stopRecursiveSearchMonitoring();
        setRecursiveSearchState({});
        return;
    }
    const QString root = m_browser->currentURL();
    m_includesHiddenSearchItems = includingHiddenItems;
    startRecursiveSearchMonitoring(root);
    // Matches from the current folder are shown at once, marked as searching, until the service
    // reports its first results.
    setRecursiveSearchState({m_browser->items(text), true, false, 0});
    auto control = std::make_shared<TaskControl>(scheduler());
    // The handle is stored before the coroutine is called because a QCoro task starts running
    // immediately. It also runs on after the Task object is gone, so this handle is the means to
    // cancel it.
    m_recursiveSearchTask = control;
    QCoro::Task<> task = runSearch(QPointer<BrowserTab>(this), control, root, text, includingHiddenItems,
                                   debounces, generation);
    Q_UNUSED(task);
}

// All arguments are taken by value: the coroutine can outlive both the caller's variables and the
// tab, and references would dangle after the first wait.
QCoro::Task<> BrowserTab::runSearch(QPointer<BrowserTab> self, TaskHandle control, QString root,
                                    QString query, bool includingHiddenItems, bool debounces,
                                    int generation) {
    // Lives in the coroutine frame, so its destructor runs on each way out. waitUntilSearchIdle
    // waits for this control to finish.
    TaskFinisher finisher{control};
    if (debounces) {
        // A newer update cancels this sleep, so with quick typing only the last query gets as far
        // as the service.
        TaskControl::SleepAwaiter sleeping = control->sleep(searchDebounce);
        const bool slept = co_await sleeping;
        if (!slept)
            co_return;
    }
    if (!self || control->isCancelled())
        co_return;
    // The local pointer keeps the service alive across the wait even if the tab is destroyed
    // meanwhile.
    const std::shared_ptr<RecursiveFileSearching> service = self->m_recursiveSearchService;
    const OwnerGuard guard(self.data());
    RecursiveFileSearching::Progress progress = [guard, self,
                                                 generation](const RecursiveFileSearchResult& found) {
        guard.post([self, generation, found] {
            // Progress still queued when the final result arrives is dropped by the isSearching
            // test; it would otherwise switch the tab back to searching with fewer items.
            if (!self || self->m_searchGeneration != generation || !self->m_recursiveSearchState.isSearching)
                return;
            self->setRecursiveSearchState({found.items, true, false, found.errorCount});
        });
    };
    // A root that starts with a slash is turned into a file URL; any other root is already a URL
    // string and is passed as it is.
    QFuture<Result<RecursiveFileSearchResult>> searching =
        service->search(QUrl(root.startsWith(u'/') ? PathCodec::fileUrlString(root) : root), query,
                        includingHiddenItems, maximumSearchResults, std::move(progress), control->token());
    const Result<RecursiveFileSearchResult> result = co_await searching;
    // The tab may have been destroyed or may have started another search during the wait, so
    // everything is tested again before self is used.
    if (control->isCancelled() || !self || self->m_searchGeneration != generation)
        co_return;
    if (result) {
        self->setRecursiveSearchState({result->items, false, result->isTruncated, result->errorCount});
        self->runPendingRerunCheck();
        co_return;
    }
    if (result.error().isCancelled())
        co_return;
    // After a failure the items found so far stay visible; only the searching flag is cleared,
    // before the error is reported.
    RecursiveSearchState kept = self->m_recursiveSearchState;
    kept.isSearching = false;
    self->setRecursiveSearchState(std::move(kept));
    self->m_browser->reportError(result.error());
    self->runPendingRerunCheck();
}

void BrowserTab::runPendingRerunCheck() {
    if (!m_recursiveSearchNeedsRefresh)
        return;
    // Cleared before the restart, so one noted change leads to one rerun. The rerun skips the
    // debounce because runRefresh has already waited.
    m_recursiveSearchNeedsRefresh = false;
    updateRecursiveSearch(std::nullopt, std::nullopt, m_includesHiddenSearchItems, false);
}

// Ends the search but keeps the items found, unlike an update that finds no search wanted, which
// empties them. The watch is stopped too, or the next folder change would start the search again.
void BrowserTab::cancelRecursiveSearch() {
    if (m_recursiveSearchTask)
        std::exchange(m_recursiveSearchTask, nullptr)->cancel();
    stopRecursiveSearchMonitoring();
    ++m_searchGeneration;
    RecursiveSearchState kept = m_recursiveSearchState;
    kept.isSearching = false;
    setRecursiveSearchState(std::move(kept));
}

// Waits until the latest search has ended, not just the one running at the time of the call.
QCoro::Task<> BrowserTab::waitUntilSearchIdle() {
    QPointer<BrowserTab> self(this);
    NextTurn turn;
    co_await turn;
    while (self) {
        // Read before the wait: if the number has changed afterwards, another search was started
        // or the old one cancelled, and the loop looks again.
        const int generation = self->m_searchGeneration;
        const TaskHandle task = self->m_recursiveSearchTask;
        if (!task)
            co_return;
        TaskControl::FinishedAwaiter ended = task->finished();
        co_await ended;
        if (!self || self->m_searchGeneration == generation)
            co_return;
    }
}

void BrowserTab::startRecursiveSearchMonitoring(const QString& root) {
    const QString path = Location::standardized(root);
    // Only absolute paths outside cloud provider mounts are watched. For other roots the search
    // still runs, but changes in the folder do not repeat it.
    if (!path.startsWith(u'/') ||
        FileProviderLocationPolicy::isCloudProviderMount(path, m_environment.homeDirectory())) {
        stopRecursiveSearchMonitoring();
        return;
    }
    // The root is recorded before the watch has started, so a repeated update for the same folder
    // keeps a watch that is still on its way.
    if (m_monitoredSearchRoot == path)
        return;
    stopRecursiveSearchMonitoring();
    // Must be read after the stop above, which raises the counter; an earlier value would make
    // adoptSearchTreeMonitor refuse the new watch.
    const int monitorGeneration = m_searchMonitorGeneration;
    m_monitoredSearchRoot = path;
    QPointer<BrowserTab> self(this);
    std::function<void()> onChange = [self, monitorGeneration] {
        if (self)
            self->scheduleRecursiveSearchRefresh(monitorGeneration);
    };
    // Starting the watch looks the folder up: on the folder's pool, where a volume that stopped answering
    // holds a thread of its own and not the window.
    ThreadPools::forPath(ThreadPools::userInitiated(), path)
        ->start([start = m_environment.startTreeMonitor, relay = MainThreadRelay(this),
                 guard = OwnerGuard(this), onChange = std::move(onChange), self, path, monitorGeneration] {
            // The result owns its monitor and can only be moved; the shared pointer makes the
            // lambda that carries it copyable.
            auto monitor = std::make_shared<Result<std::unique_ptr<DirectoryTreeMonitor>>>(
                start(path, treeMonitorLatency, relay, onChange));
            // Adoption changes members of the tab, so it is posted through the guard and not done
            // on the pool thread.
            guard.post([self, monitorGeneration, monitor] {
                if (self)
                    self->adoptSearchTreeMonitor(monitorGeneration, std::move(*monitor));
            });
        });
}

void BrowserTab::adoptSearchTreeMonitor(int monitorGeneration,
                                        Result<std::unique_ptr<DirectoryTreeMonitor>> monitor) {
    if (monitorGeneration != m_searchMonitorGeneration)
        return; // stopped or asked again since: the watch goes with `monitor`
    // A failed start goes unreported. Forgetting the root lets the next update for this folder try
    // again.
    if (!monitor) {
        m_monitoredSearchRoot.reset();
        return;
    }
    m_directoryTreeMonitor = std::move(*monitor);
}

void BrowserTab::stopRecursiveSearchMonitoring() {
    // Disowns a watch that is still starting as well as change calls from the old one, since both
    // carry the earlier number.
    ++m_searchMonitorGeneration;
    if (m_recursiveSearchRefreshTask)
        std::exchange(m_recursiveSearchRefreshTask, nullptr)->cancel();
    m_recursiveSearchNeedsRefresh = false;
    if (m_directoryTreeMonitor)
        std::exchange(m_directoryTreeMonitor, nullptr)->cancel();
    m_monitoredSearchRoot.reset();
}

void BrowserTab::scheduleRecursiveSearchRefresh(int monitorGeneration) {
    if (monitorGeneration != m_searchMonitorGeneration || !m_monitoredSearchRoot)
        return;
    // Each change restarts the delay, so a burst of changes leads to one rerun after the last of
    // them.
    if (m_recursiveSearchRefreshTask)
        m_recursiveSearchRefreshTask->cancel();
    auto control = std::make_shared<TaskControl>(scheduler());
    m_recursiveSearchRefreshTask = control;
    QCoro::Task<> task = runRefresh(QPointer<BrowserTab>(this), control, monitorGeneration);
    Q_UNUSED(task);
}

QCoro::Task<> BrowserTab::runRefresh(QPointer<BrowserTab> self, TaskHandle control, int monitorGeneration) {
    TaskFinisher finisher{control};
    TaskControl::SleepAwaiter sleeping = control->sleep(treeChangeRerunDelay);
    const bool slept = co_await sleeping;
    if (!slept || !self || self->m_searchMonitorGeneration != monitorGeneration ||
        !self->m_monitoredSearchRoot)
        co_return;
    // A running search is not cut short by a change. The change is noted, and runPendingRerunCheck
    // repeats the search when this one ends, so a busy folder still gets finished results.
    if (self->m_recursiveSearchState.isSearching) {
        self->m_recursiveSearchNeedsRefresh = true;
        co_return;
    }
    // This cancels the control of this very coroutine, which no longer matters because no wait
    // follows.
    self->updateRecursiveSearch(std::nullopt, std::nullopt, self->m_includesHiddenSearchItems, false);
}

// Narrows the selection to what the present search and criteria show. Selected URLs are
// standardized only for the comparison and kept in their own spelling.
void BrowserTab::deselectItemsNotShown() {
    QSet<QString> shown;
    for (const FileItem& item : itemsForSearch())
        shown.insert(item.url);
    QSet<QString> kept;
    for (const QString& url : std::as_const(m_selectedURLs)) {
        if (shown.contains(Location::standardized(url)))
            kept.insert(url);
    }
    setSelectedURLs(kept);
}

} // namespace sorvandel
