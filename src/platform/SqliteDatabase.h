#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

#include "platform/AppError.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sorvandel {

// One prepared statement; finalized when the object goes away. Values reach the SQL text only as bound
// parameters, never by formatting. Used on one thread at a time, like its connection.
class SqliteStatement {
public:
    enum class Step { Row, Done };

    SqliteStatement() = default;
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Parameter indexes start at 1, as in SQLite.
    Result<void> bindNull(int index);
    Result<void> bind(int index, qint64 value);
    Result<void> bind(int index, double value);
    Result<void> bind(int index, const QString& text);
    Result<void> bindBlob(int index, const QByteArray& bytes);

    // A row, or done. Any other outcome (busy past the timeout, an error) is an error.
    Result<Step> step();
    // Back to before the first row; bindings stay.
    Result<void> reset();

    // Column indexes start at 0. Reading a NULL gives 0, an empty text or empty bytes.
    int columnCount() const;
    bool isNull(int column) const;
    int columnType(int column) const; // SQLITE_INTEGER, SQLITE_TEXT, SQLITE_NULL, ...
    int columnInt(int column) const;
    qint64 columnInt64(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const; // UTF-8 decoded
    QByteArray columnBytes(int column) const;

    sqlite3_stmt* handle() const { return m_statement; }

private:
    friend class SqliteDatabase;
    SqliteStatement(sqlite3_stmt* statement, sqlite3* database);
    Result<void> checkBind(int rc);

    sqlite3_stmt* m_statement = nullptr;
    sqlite3* m_database = nullptr;
};

// One SQLite connection, closed when the object goes away. Opening never creates a database unless the
// read-write open is asked to. Errors carry ErrorDomain::Sqlite with SQLite's result code.
// A connection is used on one thread at a time.
class SqliteDatabase {
public:
    SqliteDatabase() = default;
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    // The file at `path`, read-only (SQLITE_OPEN_READONLY alone). A missing file is an error.
    static Result<SqliteDatabase> openReadOnly(const QString& path);
    // The file at `path` as an immutable read-only URI (SQLITE_OPEN_READONLY | SQLITE_OPEN_URI): SQLite
    // takes no locks and ignores the write-ahead log. Safe for any path (see immutableUri()).
    static Result<SqliteDatabase> openImmutable(const QString& path);
    // Read-write, created when missing if `create` is set.
    static Result<SqliteDatabase> openReadWrite(const QString& path, bool create);

    // "file:" + the path's bytes percent-encoded by SQLite's URI rules + "?immutable=1". Every byte but
    // "/" and the unreserved characters is escaped, so "?", "#" and "%" in a name stay part of the path.
    static QByteArray immutableUri(const QString& path);

    void setBusyTimeout(std::chrono::milliseconds timeout);
    // Runs fixed SQL text (no outside values), e.g. "BEGIN" or "ROLLBACK".
    Result<void> exec(const char* sql);
    // Prepares the whole text as one statement.
    Result<SqliteStatement> prepare(const char* sql);
    Result<SqliteStatement> prepare(const QString& sql);

    bool isOpen() const { return m_database != nullptr; }
    sqlite3* handle() const { return m_database; }
    const QString& path() const { return m_path; }

private:
    static Result<SqliteDatabase> open(const QByteArray& name, int flags, const QString& path);
    AppError error(int rc) const;

    sqlite3* m_database = nullptr;
    QString m_path;
};

// A read transaction that is never committed: "BEGIN" when made, "ROLLBACK" when it goes away, so every
// way out of a read leaves the database as it was.
class SqliteReadTransaction {
public:
    static Result<SqliteReadTransaction> begin(SqliteDatabase& database);
    SqliteReadTransaction(SqliteReadTransaction&& other) noexcept;
    SqliteReadTransaction(const SqliteReadTransaction&) = delete;
    SqliteReadTransaction& operator=(const SqliteReadTransaction&) = delete;
    SqliteReadTransaction& operator=(SqliteReadTransaction&&) = delete;
    ~SqliteReadTransaction();

private:
    explicit SqliteReadTransaction(SqliteDatabase* database)
        : m_database(database) {}
    SqliteDatabase* m_database = nullptr;
};

} // namespace sorvandel
