#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <optional>

#include "cloud/OneDriveFolderColorService.h"
#include "platform/Clock.h"
#include "platform/SqliteDatabase.h"
#include "support/TempTree.h"
#include <gtest/gtest.h>

namespace sorvandel::test {

// Builds a sync database of the OneDrive client with the tables and columns the readers use. The
// folder table's optional columns can be left out, as older clients do.
class SyncDatabaseBuilder {
public:
    struct Options {
        bool shortcutsColumn = true;
        bool sharedColumn = true;
        bool createTables = true; // false: add rows to an existing database
    };
    struct FolderRow {
        QString id;
        QString parent;
        QString name;
        std::optional<qint64> color;
        qint64 shortcut = 0;
        qint64 shared = 0;
        std::optional<qint64> locallyDeleted = 0;
        std::optional<qint64> serverDeleted = 0;
    };

    explicit SyncDatabaseBuilder(const QString& path, Options options);
    explicit SyncDatabaseBuilder(const QString& path)
        : SyncDatabaseBuilder(path, Options{}) {}

    // NULL where an argument is nothing.
    SyncDatabaseBuilder& scope(const QString& id, const std::optional<QString>& folderPath,
                               const std::optional<QString>& webURL,
                               const std::optional<QString>& remotePath);
    SyncDatabaseBuilder& folder(const FolderRow& row);
    SyncDatabaseBuilder& file(const QString& id, const QString& parent, const QString& name);
    // Runs fixed SQL (tests only).
    void exec(const char* sql);
    // Starts and ends a transaction around many inserts.
    void begin() { exec("BEGIN"); }
    void commit() { exec("COMMIT"); }

    SqliteDatabase& database() { return m_db; }

private:
    SqliteDatabase m_db;
    Options m_options;
};

// The database path of a slot under a home folder.
QString syncDatabasePath(const QString& home, const QString& slot);

// Sets the file-provider domain attribute on a folder; false where the file system refuses user
// attributes.
bool setDomainAttribute(const QString& folder, const QByteArray& value);

inline const QString consumerSite = QStringLiteral("https://my.microsoftpersonalcontent.com/personal/abc");
inline const QByteArray domainValue = "com.microsoft.OneDrive.FileProvider/D";

// A home folder with the sync client's files. The domain attribute of cloud-storage folders comes from
// a table in memory (so the tests run on file systems without user attributes); listings are sorted so
// that the order of databases is fixed; every file-system call is counted.
class ClientHome : public ::testing::Test {
protected:
    TempHome home;
    ManualScheduler clock;
    std::map<QString, QByteArray> attributes;
    std::atomic<int> calls{0};

    // The folder "Library/CloudStorage/<name>", created.
    QString cloudFolder(const QString& name = QStringLiteral("OneDrive-Personal"));
    // The client's storage folder of a domain inside its group container.
    QString storage(const QString& domain = QStringLiteral("D")) const;
    OneDriveFileSystemCalls fakeCalls();
    std::unique_ptr<OneDriveFolderColorService> makeService();

    void writePersonalAccount(const QString& slot = QStringLiteral("Personal"),
                              const QString& cid = QStringLiteral("abc"));
    // A personal account's database: the own drive at the storage folder, one folder "Docs" of `color`.
    void writeDatabase(const QString& slot, qint64 color, const QString& name = QStringLiteral("Docs"));
    void setColor(const QString& slot, qint64 color);
    // A personal account "abc" with the folder "Docs" (green) in "OneDrive-Personal".
    void standardClient();
    QString docs() { return home.path(QStringLiteral("Library/CloudStorage/OneDrive-Personal/Docs")); }
};

} // namespace sorvandel::test
