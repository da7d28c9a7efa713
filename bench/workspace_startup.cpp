// The main-thread time of creating the workspace model from a stored 30-tab session until it is ready:
// the version gate, reading the session and the saved workspaces, resolving each tab's durable folder
// reference, building 30 tabs with their browsers, repairing the panes, observing the tabs and the
// settings, and the session save that ends the start-up, on the SQLite defaults database. The listings
// the browsers start run off the main thread and are not part of the figure; the benchmark lets them
// finish, untimed, before the next round.
#include "browser/BrowserWorkspaceModel.h"
#include "platform/Locale.h"
#include "platform/SqliteDefaultsStore.h"
#include "preferences/AppPreferences.h"
#include "preferences/DirectoryViewPreferencesStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

constexpr int restoredTabs = 30;
const QString sessionKey = u"BrowserSession.v1"_s;

// Lets the listings started by the browsers commit, so that no work of one round runs into the next.
void settle(const BrowserWorkspaceModel& workspace) {
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const QList<BrowserWorkspaceModel::TabPointer>& tabs = workspace.browserTabs().tabs();
        const bool loading =
            std::any_of(tabs.begin(), tabs.end(), [](const auto& tab) { return tab->browser().isLoading(); });
        if (!loading)
            return;
    }
}

void BM_StartupRestoring30Tabs(benchmark::State& state) {
    QTemporaryDir root;
    auto defaults = SqliteDefaultsStore::open(SqliteDefaultsStore::defaultDatabasePath(), u"bench-startup"_s);
    if (!root.isValid() || !defaults) {
        state.SkipWithError("cannot make the folders or open the defaults database");
        return;
    }
    AppPreferences preferences(**defaults);
    DirectoryViewPreferencesStore folderSettings(**defaults);
    BrowserWorkspaceConfiguration configuration;
    configuration.initialURL = root.path();
    configuration.defaults = defaults->get();
    configuration.preferences = &preferences;
    configuration.directoryViewPreferences = &folderSettings;

    // A session as a window with 30 tabs in two panes leaves it, written by the workspace itself.
    qsizetype written = 0;
    {
        BrowserWorkspaceConfiguration fresh = configuration; // the benchmark runs more than once
        fresh.sessionRestorationEnabled = false;
        BrowserWorkspaceModel writer(fresh);
        BrowserTabs& tabs = writer.browserTabs();
        for (int i = 0; i < restoredTabs; ++i) {
            const QString folder = root.path() + u"/area-%1/フォルダ-%2"_s.arg(i % 5).arg(i);
            QDir().mkpath(folder);
            for (int f = 0; f < 20; ++f)
                QDir().mkpath(folder + u"/item-%1"_s.arg(f));
            tabs.addTab(folder, BrowserViewMode::list, false);
            if (i % 3 == 0)
                folderSettings.setViewMode(BrowserViewMode::icons, folder);
        }
        tabs.setTabPinned(tabs.tabs().at(1)->id(), true);
        tabs.showTwoPanes(BrowserSplitAxis::horizontal); // opens a copy in the second pane
        tabs.closeTab(tabs.tabs().first()->id());
        tabs.closeTab(tabs.tabs().at(2)->id());
        for (int i = 2; i < restoredTabs; i += 2)
            tabs.moveTabToOtherPane(tabs.tabs().at(i)->id());
        settle(writer);
        written = tabs.tabs().size();
    }

    for (auto _ : state) {
        auto workspace = std::make_unique<BrowserWorkspaceModel>(configuration);
        state.PauseTiming();
        if (written != restoredTabs || workspace->browserTabs().tabs().size() != written) {
            state.SkipWithError("the session was not restored");
            return;
        }
        settle(*workspace);
        workspace.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupRestoring30Tabs)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    pinJapaneseLocale();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
