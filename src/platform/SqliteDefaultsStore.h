#pragma once

#include "platform/AppError.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/SqliteDatabase.h"

#include <QHash>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace sorvandel {

// The defaults store over the one SQLite database that every running instance shares
// ($XDG_CONFIG_HOME/sorvandel/defaults.sqlite3): one row per (suite, key) holding a typed value; arrays
// and dictionaries are binary property lists.
//
// Every set writes its row at once (setMany: one transaction), so two instances keep per-key "last
// writer wins" and never overwrite each other's other keys. A failed write is logged and tried once more;
// the value stays in this object's memory either way. Reads come from an in-memory copy of the suite that
// is reloaded when PRAGMA data_version says another connection committed. Values are kept in the form a
// later read gives back: integers as qint64, floats as double, string lists as QVariantList, dates in UTC
// with millisecond precision.
//
// Thread: main thread (one connection per object). valueChanged() is emitted for this object's writes
// only; changes made by other connections are read but not announced.
class SqliteDefaultsStore final : public DefaultsStore {
    Q_OBJECT
public:
    // How opening waits for other instances. Several instances started together create the database and
    // its table at once; one that gave up at the first "database is locked" would run the whole session
    // unsaved, so opening waits for the lock as a write does, only longer.
    struct Opening {
        // The longest wait, measured on `clock`, before a database that stays locked is an error.
        std::chrono::milliseconds waitLimit = std::chrono::seconds(10);
        const Clock* clock = &Clock::system();
        // The pause between two attempts that found the database locked.
        std::function<void(std::chrono::milliseconds)> pause = [](std::chrono::milliseconds duration) {
            std::this_thread::sleep_for(duration);
        };
        // Runs before each attempt; an error fails that attempt. Tests make opening fail with it.
        std::function<Result<void>()> beforeAttempt = [] { return Result<void>{}; };
    };

    // Opens the database at `databasePath` (created with its folder when missing) and loads the rows of
    // `suite`. Each object has its own connection. An attempt that finds the database locked (SQLITE_BUSY,
    // SQLITE_LOCKED) is made again until `opening.waitLimit` has passed; any other error fails at once.
    static Result<std::unique_ptr<SqliteDefaultsStore>> open(const QString& databasePath,
                                                             const QString& suite, const Opening& opening);
    static Result<std::unique_ptr<SqliteDefaultsStore>> open(const QString& databasePath,
                                                             const QString& suite);
    // $XDG_CONFIG_HOME/sorvandel/defaults.sqlite3 (~/.config when the variable is unset).
    static QString defaultDatabasePath();
    // Deletes every row of `suite` in the database at `databasePath` through a connection of its own.
    static Result<void> deleteSuite(const QString& databasePath, const QString& suite);
    // Tests of the process's own stores: closes the standard store and the suites that
    // DefaultsStore::standard() and suite() opened, so that the next call opens them where the
    // environment points now. No reference to a closed store may remain.
    static void closeProcessStoresForTesting();

    ~SqliteDefaultsStore() override;

    std::optional<QVariant> object(const QString& key) const override;
    void set(const QString& key, const QVariant& value) override;
    void setMany(const QList<Entry>& entries) override;
    void remove(const QString& key) override;
    // Runs `change` after "BEGIN IMMEDIATE" (which waits out any other writer) and a reload of what other
    // connections committed, then writes its entries before committing. When the database cannot be
    // written, the entries are kept in this object's memory, as set() keeps them.
    QList<Entry> update(const Change& change) override;
    QStringList keys() const override;
    void clear() override;

    const QString& suiteName() const { return m_suite; }

    // Runs before each attempt of a write; an error fails that attempt. Tests use it to make writes fail.
    std::function<Result<void>()> beforeWriteAttempt = [] { return Result<void>{}; };

private:
    // One row to write: type 0 deletes the key. `column` is the value as SQLite stores it (qint64, double,
    // QString or QByteArray).
    struct RowChange {
        QString key;
        int type = 0;
        QVariant column;
    };
    // The rows one attempt writes; called inside the attempt's transaction.
    using RowChanges = std::function<QList<RowChange>()>;
    struct Statements;

    SqliteDefaultsStore(SqliteDatabase database, QString suite);

    Result<void> prepare();
    Result<qint64> dataVersion() const;
    Result<void> reload() const;
    void refreshIfChanged() const;

    // Writes the changes (after deleting the suite's rows when `clearFirst`) in one transaction; a failed
    // attempt is logged and made once more.
    void write(const QList<RowChange>& changes, bool clearFirst);
    // The same for rows worked out inside the transaction; true when they were committed.
    bool writeRows(const RowChanges& changes, bool clearFirst);
    Result<void> writeOnce(const RowChanges& changes, bool clearFirst);
    // The rows of `entries` (removals for invalid values), put into memory as a later read gives them back.
    QList<RowChange> applyInMemory(const QList<Entry>& entries);

    mutable SqliteDatabase m_database;
    QString m_suite;
    std::unique_ptr<Statements> m_statements; // finalized before the connection closes
    mutable QHash<QString, QVariant> m_values;
    mutable qint64 m_dataVersion = -1;
};

} // namespace sorvandel
