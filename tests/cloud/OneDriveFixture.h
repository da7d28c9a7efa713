#pragma once

#include <QString>
#include <optional>

#include "platform/SqliteDatabase.h"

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

} // namespace sorvandel::test
