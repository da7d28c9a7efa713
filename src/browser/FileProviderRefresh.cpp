/*
 * Reloads tabs several times after a request, because one reload may come too early. A request
 * picks its tabs, gives each a new generation number and starts one coroutine, which sleeps,
 * reloads and waits for the loads, once per delay. Before touching a tab the coroutine compares
 * generations, so a later request silently takes over from an earlier one. The list of running
 * controls ties the coroutines to this object's lifetime.
 */
#include "FileProviderRefresh.h"

#include <QDir>
#include <QSet>

#include "browser/BrowserTab.h"
#include "files/FileProviderLocationPolicy.h"
#include "files/UbiquitousLocationCache.h"
#include "platform/PathCodec.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace std::chrono_literals;

const std::vector<std::chrono::milliseconds>& FileProviderRefresh::passDelays() {
    static const std::vector<std::chrono::milliseconds> delays{200ms, 500ms, 1000ms, 2000ms};
    return delays;
}

FileProviderRefresh::FileProviderRefresh(std::function<TabList()> tabs,
                                         std::function<bool()> showsHiddenFiles, Environment environment,
                                         QObject* parent)
    : QObject(parent)
    , m_tabs(std::move(tabs))
    , m_showsHiddenFiles(std::move(showsHiddenFiles))
    , m_environment(std::move(environment)) {
    // Calling an empty std::function throws, so missing entries are filled once here and the
    // callers need no check.
    if (!m_environment.homeDirectory)
        m_environment.homeDirectory = [] { return PathCodec::standardize(QDir::homePath()); };
    if (!m_environment.isUbiquitous)
        m_environment.isUbiquitous = [](const QString& path) {
            return UbiquitousLocationCache::shared().isUbiquitous(path);
        };
}

FileProviderRefresh::~FileProviderRefresh() {
    for (const TaskHandle& task : m_running)
        task->cancel();
}

Scheduler& FileProviderRefresh::scheduler() const {
    return m_environment.scheduler ? *m_environment.scheduler : Scheduler::mainThread();
}

void FileProviderRefresh::reloadTab(const QUuid& id) {
    const TabList tabs = m_tabs();
    const auto found = std::find_if(tabs.begin(), tabs.end(),
                                    [&](const std::shared_ptr<BrowserTab>& tab) { return tab->id() == id; });
    if (found == tabs.end())
        return;
    const std::shared_ptr<BrowserTab> tab = *found;
    BrowserModel& browser = tab->browser();
    browser.performNavigation(browser.currentURL(), NavigationTransition::reload);
    if (tab->countsAsSearching() && tab->searchScope() == BrowserSearchScope::subfolders)
        tab->updateRecursiveSearch(std::nullopt, std::nullopt, m_showsHiddenFiles(), false);
    scheduleFileProviderRefresh({tab}, manualReloadReason);
}

void FileProviderRefresh::scheduleFileProviderRefresh(const TabList& tabs, const QString& reason) {
    // Unique by id, the last occurrence winning.
    TabList unique;
    QSet<QUuid> seen;
    // Walking backwards and prepending keeps the order of the last occurrences: A, B, A becomes B,
    // A.
    for (auto it = tabs.rbegin(); it != tabs.rend(); ++it) {
        if (seen.contains((*it)->id()))
            continue;
        seen.insert((*it)->id());
        unique.prepend(*it);
    }
    const QString home = m_environment.homeDirectory();
    std::vector<Pair> pairs;
    for (const std::shared_ptr<BrowserTab>& tab : unique) {
        const QString& location = tab->browser().currentURL();
        // After a cloud transfer the location is not examined at all. Otherwise it must be an
        // absolute path, and the ubiquitous lookup runs only when the mount test fails.
        const bool selected =
            reason == cloudTransferReason ||
            (location.startsWith(u'/') && (FileProviderLocationPolicy::isCloudProviderMount(location, home) ||
                                           m_environment.isUbiquitous(location)));
        if (!selected)
            continue;
        // The first request gives a tab generation 1, the next gives 2, and passes still holding 1
        // then skip it. Tabs that were not selected keep their number, so their pending passes go
        // on.
        const int generation = m_generations.value(tab->id()) + 1;
        m_generations.insert(tab->id(), generation);
        pairs.push_back({tab, generation});
    }
    if (pairs.empty())
        return;
    qCDebug(AppDiagnostics::fileOperations()).noquote()
        << QStringLiteral(u"File Provider再読込を予約しました reason=%1 tabs=%2")
               .arg(reason)
               .arg(pairs.size());
    auto control = std::make_shared<TaskControl>(scheduler());
    // Registered before run() is called, because a QCoro task starts at once and runs to its first
    // suspension. Dropping the returned task does not stop the coroutine; the control is the
    // handle for cancelling it.
    m_running.push_back(control);
    QCoro::Task<> task = run(QPointer<FileProviderRefresh>(this), control, std::move(pairs));
    Q_UNUSED(task);
}

bool FileProviderRefresh::isCurrent(const Pair& pair) const {
    if (m_generations.value(pair.tab->id()) != pair.generation)
        return false;
    // The pair's strong pointer keeps a closed tab alive, so only the workspace's current list
    // tells whether it is still open.
    const TabList tabs = m_tabs();
    return std::any_of(tabs.begin(), tabs.end(),
                       [&](const std::shared_ptr<BrowserTab>& tab) { return tab->id() == pair.tab->id(); });
}

// Static, with its state in parameters, so the frame stays valid after the object is gone. `self`
// has to be tested again after every co_await before it is used.
QCoro::Task<> FileProviderRefresh::run(QPointer<FileProviderRefresh> self, TaskHandle control,
                                       std::vector<Pair> pairs) {
    TaskFinisher finisher{control};
    for (const std::chrono::milliseconds delay : passDelays()) {
        // The delays add up: with instant loads the passes start 0.2, 0.7, 1.7 and 3.7 s after the
        // request. Slow loads push the later ones back.
        TaskControl::SleepAwaiter sleeping = control->sleep(delay);
        const bool slept = co_await sleeping;
        if (!slept || !self)
            break;
        // Starts the reloads of all current tabs before waiting for one, so that a slow folder
        // does not delay the start of the others.
        for (const Pair& pair : pairs) {
            if (!self->isCurrent(pair))
                continue;
            BrowserModel& browser = pair.tab->browser();
            browser.performNavigation(browser.currentURL(), NavigationTransition::reload,
                                      BrowserModel::Banner::keptForOperations);
        }
        for (const Pair& pair : pairs) {
            // Checked again per tab, since waiting for an earlier tab leaves time for a newer
            // request, a closed tab or the end of this object.
            if (!self || !self->isCurrent(pair))
                continue;
            QCoro::Task<> loaded = pair.tab->browser().waitUntilLoaded();
            co_await std::move(loaded);
            // Leaves only the inner loop; the test after the next sleep ends the passes.
            if (!self)
                break;
            if (pair.tab->countsAsSearching() && pair.tab->searchScope() == BrowserSearchScope::subfolders) {
                pair.tab->updateRecursiveSearch(std::nullopt, std::nullopt, self->m_showsHiddenFiles(),
                                                false);
                QCoro::Task<> idle = pair.tab->waitUntilSearchIdle();
                co_await std::move(idle);
            }
        }
    }
    // A superseded run also sleeps through its remaining delays before it gets here, so
    // hasPendingPasses() stays true until then.
    if (self)
        std::erase(self->m_running, control);
}

} // namespace sorvandel
