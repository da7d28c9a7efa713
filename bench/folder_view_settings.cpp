// The main-thread time of one change to the per-folder view settings with 10,000 remembered folders,
// including the write of the whole map to the SQLite defaults database.
#include "platform/Locale.h"
#include "platform/SqliteDefaultsStore.h"
#include "preferences/DirectoryViewPreferencesStore.h"
#include "support/CoreBench.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

constexpr int rememberedFolders = 10'000;

QString folder(int i) {
    return u"/home/user/Projects/area-%1/folder-%2"_s.arg(i % 97).arg(i);
}

// Fills the store the way years of use would: every folder has a view mode and a sort key, every third a
// zoom, every fifth its own list columns.
void remember(DefaultsStore& defaults) {
    QJsonObject map;
    for (int i = 0; i < rememberedFolders; ++i) {
        DirectoryViewPreferencesStore::Settings settings;
        settings.viewMode = allCases<BrowserViewMode>()[i % 3];
        settings.sortOption = allCases<FileSortOption>()[i % 4];
        settings.sortsAscending = i % 2 == 0;
        if (i % 3 == 0)
            settings.iconZoomScale = 1.25;
        if (i % 5 == 0)
            settings.listColumnConfiguration =
                ListViewColumnConfiguration{defaultFileListColumns(), {{u"name"_s, 240}, {u"kind"_s, 120}}};
        map.insert(folder(i), settings.toJson());
    }
    defaults.set(DirectoryViewPreferencesStore::defaultsKey(),
                 QJsonDocument(map).toJson(QJsonDocument::Compact));
}

void BM_OneChangeWith10000Folders(benchmark::State& state) {
    auto defaults = SqliteDefaultsStore::open(SqliteDefaultsStore::defaultDatabasePath(), u"bench"_s);
    if (!defaults) {
        state.SkipWithError("cannot open the defaults database");
        return;
    }
    remember(**defaults);
    DirectoryViewPreferencesStore store(**defaults);
    if (store.count() != rememberedFolders) {
        state.SkipWithError("the remembered folders did not load");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        store.setViewMode(allCases<BrowserViewMode>()[i % 3], folder((i * 7919) % rememberedFolders));
        ++i;
    }
    state.counters["storedBytes"] =
        double((*defaults)->data(DirectoryViewPreferencesStore::defaultsKey()).value_or(QByteArray()).size());
}
BENCHMARK(BM_OneChangeWith10000Folders)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadWith10000Folders(benchmark::State& state) {
    auto defaults = SqliteDefaultsStore::open(SqliteDefaultsStore::defaultDatabasePath(), u"bench-load"_s);
    if (!defaults) {
        state.SkipWithError("cannot open the defaults database");
        return;
    }
    remember(**defaults);
    for (auto _ : state) {
        DirectoryViewPreferencesStore store(**defaults);
        benchmark::DoNotOptimize(store.count());
    }
}
BENCHMARK(BM_LoadWith10000Folders)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    pinJapaneseLocale();
    return sorvandel::bench::runCoreBenchmarks(argc, argv);
}
