// The main-thread time of one session save with 50 open tabs and 50 saved workspaces of 20 tabs each:
// encoding the session record and writing it, then encoding the saved-workspace list (which every save
// refreshes with the active workspace's snapshot) and writing it, into the SQLite defaults database.
// The saved tabs are built directly; turning live tabs into them is not part of the figure.
#include "browser/BrowserSessionStore.h"
#include "browser/SavedWorkspaceStore.h"
#include "platform/Locale.h"
#include "platform/SqliteDefaultsStore.h"
#include "support/CoreBench.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

constexpr int openTabs = 50;
constexpr int savedWorkspaces = 50;
constexpr int tabsPerWorkspace = 20;
const QString sessionKey = u"BrowserSession.v1"_s;

QString folder(int i) {
    return u"/home/user/Projects/area-%1/フォルダ-%2"_s.arg(i % 13).arg(i);
}

// Open tabs as a long-used window has them: durable references with bookmarks and volume identities,
// every fourth tab with a detailed search, two panes.
BrowserSessionState session() {
    BrowserSessionState state;
    BrowserPaneTabIDs panes;
    for (int i = 0; i < openTabs; ++i) {
        SavedBrowserTab tab;
        tab.id = QUuid::createUuid();
        tab.reference = {folder(i), QByteArray(180, char(i)), u"5f1c2a9e-0b7d-4e55-9a43-0c1d2e3f4a5b"_s,
                         QStringList{u"Projects"_s, u"area"_s, QString::number(i)}, std::nullopt};
        tab.viewMode = allCases<BrowserViewMode>()[i % 3];
        tab.sortOption = allCases<FileSortOption>()[i % 4];
        tab.sortsAscending = i % 2 == 0;
        tab.isPinned = i < 3;
        tab.detailedSearchCriteria = DetailedSearchCriteria{};
        if (i % 4 == 0) {
            tab.detailedSearchCriteria->kind = DetailedSearchKind::document;
            tab.detailedSearchCriteria->minimumSize = 4096;
            tab.detailedSearchCriteria->modifiedAfter = QDateTime::currentDateTimeUtc();
        }
        panes[i % 2 == 0 ? BrowserPaneID::primary() : BrowserPaneID::secondary()].append(tab.id);
        state.tabs.append(tab);
    }
    state.selectedTabID = state.tabs.first().id;
    state.paneLayout = BrowserPaneLayout{{BrowserPaneID::primary(), BrowserPaneID::secondary()},
                                         BrowserPaneID::primary(),
                                         BrowserSplitAxis::horizontal,
                                         0.5};
    state.paneTabIDs = panes;
    state.paneSelectedTabIDs =
        BrowserPaneSelectedTabIDs{{BrowserPaneID::primary(), panes[BrowserPaneID::primary()][0]},
                                  {BrowserPaneID::secondary(), panes[BrowserPaneID::secondary()][0]}};
    return state;
}

QList<SavedWorkspace> workspaces() {
    QList<SavedWorkspace> list;
    for (int w = 0; w < savedWorkspaces; ++w) {
        SavedWorkspace workspace;
        workspace.id = QUuid::createUuid();
        workspace.name = u"作業 %1"_s.arg(w);
        workspace.createdAt = QDateTime::currentDateTimeUtc();
        for (int t = 0; t < tabsPerWorkspace; ++t) {
            workspace.tabs.append({QUuid::createUuid(), folder(w * tabsPerWorkspace + t),
                                   allCases<BrowserViewMode>()[t % 3], allCases<FileSortOption>()[t % 4],
                                   t % 2 == 0, t == 0});
            workspace.paneTabIDs[BrowserPaneID::primary()].append(workspace.tabs.last().id);
        }
        workspace.selectedTabID = workspace.tabs.first().id;
        workspace.paneSelectedTabIDs = {{BrowserPaneID::primary(), workspace.selectedTabID}};
        list.append(workspace);
    }
    return list;
}

void BM_SessionSave50Tabs50Workspaces(benchmark::State& state) {
    auto defaults = SqliteDefaultsStore::open(SqliteDefaultsStore::defaultDatabasePath(), u"bench"_s);
    if (!defaults) {
        state.SkipWithError("cannot open the defaults database");
        return;
    }
    BrowserSessionStore sessionStore(**defaults, sessionKey);
    SavedWorkspaceStore workspaceStore(**defaults, sessionKey);
    const BrowserSessionState current = session();
    QList<SavedWorkspace> list = workspaces();
    int i = 0;
    for (auto _ : state) {
        // As at every save, the active workspace takes the live tabs: here one changed view mode.
        list[0].tabs[i % tabsPerWorkspace].viewMode = allCases<BrowserViewMode>()[i % 3];
        ++i;
        if (!sessionStore.write(current) || !workspaceStore.writeSavedWorkspaces(list)) {
            state.SkipWithError("a record could not be encoded");
            return;
        }
    }
    state.counters["sessionBytes"] = double((*defaults)->data(sessionKey).value_or(QByteArray()).size());
    state.counters["workspaceBytes"] = double(
        (*defaults)->data(SavedWorkspaceStore::workspacesKey(sessionKey)).value_or(QByteArray()).size());
}
BENCHMARK(BM_SessionSave50Tabs50Workspaces)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The encoding alone, to tell it from the database writes.
void BM_EncodeOnly50Tabs50Workspaces(benchmark::State& state) {
    const BrowserSessionState current = session();
    const QList<SavedWorkspace> list = workspaces();
    for (auto _ : state) {
        benchmark::DoNotOptimize(current.encode());
        benchmark::DoNotOptimize(SavedWorkspaceListCoding::encode(list));
    }
}
BENCHMARK(BM_EncodeOnly50Tabs50Workspaces)->Unit(benchmark::kMillisecond);

// The two database writes alone, of records encoded once.
void BM_WriteOnly50Tabs50Workspaces(benchmark::State& state) {
    auto defaults = SqliteDefaultsStore::open(SqliteDefaultsStore::defaultDatabasePath(), u"bench-write"_s);
    if (!defaults) {
        state.SkipWithError("cannot open the defaults database");
        return;
    }
    const QByteArray sessionData = session().encode().value();
    const QByteArray listData = SavedWorkspaceListCoding::encode(workspaces()).value();
    for (auto _ : state) {
        (*defaults)->set(sessionKey, sessionData);
        (*defaults)->set(SavedWorkspaceStore::workspacesKey(sessionKey), listData);
    }
}
BENCHMARK(BM_WriteOnly50Tabs50Workspaces)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    pinJapaneseLocale();
    return sorvandel::bench::runCoreBenchmarks(argc, argv);
}
