// Folder-metadata refresh over a sync database of 100,000 folders: a full read, and a refresh that
// finds nothing changed (only the change signature is computed).
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "cloud/OneDriveFolderColorService.h"
#include "platform/SqliteDatabase.h"

using namespace sorvandel;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int topFolders = 1000;
constexpr int childrenPerFolder = 99; // 1000 + 1000 * 99 = 100,000 folders

// Each reading moves two seconds on, so no refresh is stopped by the once-a-second throttle.
class SteppingClock final : public Clock {
public:
    // The reading advances m_now inside a const method, hence the mutable field; the first call
    // returns 2 s, the next 4 s, whatever the real time.
    std::chrono::steady_clock::time_point steadyNow() const override { return m_now += 2s; }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

private:
    mutable std::chrono::steady_clock::time_point m_now{};
};

struct Fixture {
    // Members are initialised in declaration order, so dir must come before home, and home before
    // cloud. The directory is removed with the fixture, at program exit.
    QTemporaryDir dir;
    QString home = dir.path();
    QString cloud = home + u"/Library/CloudStorage/OneDrive-Personal"_s;
    SteppingClock clock;

    Fixture() {
        QDir().mkpath(cloud);
        const QString settings = home + u"/Library/Application Support/OneDrive/settings/Personal"_s;
        QDir().mkpath(settings);
        auto db = *SqliteDatabase::openReadWrite(settings + u"/SyncEngineDatabase.db"_s, true);
        (void)db.exec(
            "CREATE TABLE od_ScopeInfo_Records(scopeID TEXT, lastKnownFolderPath TEXT, webURL TEXT, "
            "remotePath TEXT, listID TEXT);"
            "CREATE TABLE od_ClientFolder_Records(resourceID TEXT, parentResourceID TEXT, folderName TEXT, "
            "folderColor INTEGER, locallyDeleted INTEGER, serverDeleted INTEGER, shortcutsFolder INTEGER, "
            "sharedItem INTEGER); BEGIN");
        // The scope ID 'own' is the parent ID of every top folder below, which ties the folder
        // tree to the local path bound here.
        auto scope = *db.prepare("INSERT INTO od_ScopeInfo_Records VALUES ('own', ?, "
                                 "'https://my.microsoftpersonalcontent.com/personal/abc', '', 'l')");
        (void)scope.bind(1, cloud);
        (void)scope.step();
        // The four fixed zeros fill locallyDeleted, serverDeleted, shortcutsFolder and sharedItem,
        // so no row is flagged as any of these.
        auto folder = *db.prepare("INSERT INTO od_ClientFolder_Records VALUES (?, ?, ?, ?, 0, 0, 0, 0)");
        // One prepared statement serves all 100,000 rows; the reset after each step lets it be
        // bound and run again.
        const auto insert = [&](const QString& id, const QString& parent, const QString& name, qint64 color) {
            (void)folder.bind(1, id);
            (void)folder.bind(2, parent);
            (void)folder.bind(3, name);
            (void)folder.bind(4, color);
            (void)folder.step();
            (void)folder.reset();
        };
        // The inserts run inside the transaction opened by the BEGIN above, so SQLite commits once
        // at the end and not per row.
        for (int top = 0; top < topFolders; ++top) {
            const QString topId = u"T"_s + QString::number(top);
            // Colors cycle through 0 to 15: folder T17 gets 17 % 16 = 1, and its child T17-20 gets
            // 20 % 16 = 4.
            insert(topId, u"own"_s, u"フォルダ "_s + QString::number(top), top % 16);
            for (int child = 0; child < childrenPerFolder; ++child)
                insert(topId + u"-"_s + QString::number(child), topId,
                       u"Sub folder "_s + QString::number(child), child % 16);
        }
        (void)db.exec("COMMIT");
    }

    OneDriveFileSystemCalls calls() const {
        OneDriveFileSystemCalls calls = OneDriveFileSystemCalls::real();
        // The domain attribute is given here so that the benchmark runs where user attributes are refused.
        calls.readAttribute = [cloud = cloud](const QString& path, const QByteArray&, qsizetype) {
            // Only the cloud root has the attribute, whichever name is asked for; the other calls
            // stay real.
            return path == cloud ? std::optional<QByteArray>("com.microsoft.OneDrive.FileProvider/D")
                                 : std::nullopt;
        };
        return calls;
    }
};

Fixture& fixture() {
    // Built on the first call, which both benchmarks make before their timed loop, so filling the
    // database is never measured.
    static Fixture f;
    return f;
}

void BM_FullRefresh100kFolders(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // A new service each time keeps results of an earlier iteration from being reused; its
        // construction is part of the measured time.
        OneDriveFolderColorService service(f.home, f.clock, f.calls());
        if (!service.refresh(true))
            state.SkipWithError("the refresh found no folders");
        benchmark::DoNotOptimize(service.revision());
    }
}
BENCHMARK(BM_FullRefresh100kFolders)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_UnchangedRefresh100kFolders(benchmark::State& state) {
    Fixture& f = fixture();
    OneDriveFolderColorService service(f.home, f.clock, f.calls());
    // Loads the folders once outside the timed loop, giving the refreshes below a state to compare
    // with.
    service.refresh(true);
    for (auto _ : state) {
        if (service.refresh(false))
            state.SkipWithError("an unchanged refresh reported a change");
    }
}
BENCHMARK(BM_UnchangedRefresh100kFolders)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
