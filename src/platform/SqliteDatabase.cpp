/*
 * Wraps SQLite connections, prepared statements and read transactions in move-only owners and
 * turns SQLite's result codes into AppError. The public open functions choose a name and flags and
 * meet in open(); prepare() then yields statements that are bound, stepped, read by column and
 * reset for another run. A statement keeps the raw connection pointer for its error texts and must
 * be gone before the connection closes. Moving a SqliteDatabase leaves that pointer valid, because
 * the sqlite3 handle itself stays the same.
 */
#include "SqliteDatabase.h"

#include <sqlite3.h>
#include <utility>

#include "platform/PathCodec.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// sqlite3_errmsg() describes the latest call on the connection, so this must run before another
// call replaces the text. Without a connection, only the general text for the code is available.
AppError sqliteError(int rc, sqlite3* database, const QString& path) {
    AppError error;
    error.domain = ErrorDomain::Sqlite;
    error.code = rc;
    error.path = path;
    error.description = u"データベースを読み込めませんでした。"_s;
    const char* message = database ? sqlite3_errmsg(database) : sqlite3_errstr(rc);
    error.failureReason = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
    return error;
}

} // namespace

SqliteStatement::SqliteStatement(sqlite3_stmt* statement, sqlite3* database)
    : m_statement(statement)
    , m_database(database) {}

// The source is left with null pointers, and finalizing a null statement does nothing, so its
// destructor is harmless.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
    , m_database(std::exchange(other.m_database, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    // Without this check, a self-move would finalize the statement and then keep the dangling
    // pointer.
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
        m_database = std::exchange(other.m_database, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_statement);
}

// A statement doesn't know its database's path, so its errors leave the path empty, unlike those
// from SqliteDatabase::error().
Result<void> SqliteStatement::checkBind(int rc) {
    if (rc != SQLITE_OK)
        return fail(sqliteError(rc, m_database, {}));
    return {};
}

Result<void> SqliteStatement::bindNull(int index) {
    return checkBind(sqlite3_bind_null(m_statement, index));
}

Result<void> SqliteStatement::bind(int index, qint64 value) {
    return checkBind(sqlite3_bind_int64(m_statement, index, value));
}

Result<void> SqliteStatement::bind(int index, double value) {
    return checkBind(sqlite3_bind_double(m_statement, index, value));
}

Result<void> SqliteStatement::bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; utf8 is gone when this
    // function returns.
    return checkBind(
        sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
}

Result<void> SqliteStatement::bindBlob(int index, const QByteArray& bytes) {
    // An empty QByteArray still has a non-null data pointer, so it binds as a zero-length blob and
    // not as NULL.
    return checkBind(
        sqlite3_bind_blob(m_statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT));
}

Result<SqliteStatement::Step> SqliteStatement::step() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return Step::Row;
    if (rc == SQLITE_DONE)
        return Step::Done;
    return fail(sqliteError(rc, m_database, {}));
}

Result<void> SqliteStatement::reset() {
    // sqlite3_reset() repeats the error of a failed last step, so a failure here may be that
    // earlier one; the statement is reset all the same. Resetting is needed before new values can
    // be bound to a statement that has returned a row.
    const int rc = sqlite3_reset(m_statement);
    if (rc != SQLITE_OK)
        return fail(sqliteError(rc, m_database, {}));
    return {};
}

int SqliteStatement::columnCount() const {
    return sqlite3_column_count(m_statement);
}

// Ask for the type before reading the value: the column readers may convert it, after which SQLite
// leaves the reported type undefined.
bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

int SqliteStatement::columnType(int column) const {
    return sqlite3_column_type(m_statement, column);
}

int SqliteStatement::columnInt(int column) const {
    return sqlite3_column_int(m_statement, column);
}

qint64 SqliteStatement::columnInt64(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

double SqliteStatement::columnDouble(int column) const {
    return sqlite3_column_double(m_statement, column);
}

QString SqliteStatement::columnText(int column) const {
    // The text must be fetched before its length, since fetching may convert the value: an integer
    // 42 becomes "42" with 2 bytes. The explicit length also keeps embedded NUL characters.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (!text)
        return {};
    return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
}

QByteArray SqliteStatement::columnBytes(int column) const {
    const void* blob = sqlite3_column_blob(m_statement, column);
    // SQLite returns a null pointer for a zero-length blob as well as for NULL; isNull() tells
    // them apart.
    if (!blob)
        return {};
    return QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(m_statement, column));
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : m_database(std::exchange(other.m_database, nullptr))
    , m_path(std::move(other.m_path)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    if (this != &other) {
        // Statements of the old connection must be finalized by now, or sqlite3_close() refuses
        // and the connection stays open.
        sqlite3_close(m_database);
        m_database = std::exchange(other.m_database, nullptr);
        m_path = std::move(other.m_path);
    }
    return *this;
}

SqliteDatabase::~SqliteDatabase() {
    // Statements are owned by callers and finalized before the connection goes; close_v2 would defer
    // the close past a forgotten statement, which is a bug we want ASan to see as a leak instead.
    sqlite3_close(m_database);
}

// The name is what SQLite opens, either encoded path bytes or a URI, while path is the readable
// form kept for errors.
Result<SqliteDatabase> SqliteDatabase::open(const QByteArray& name, int flags, const QString& path) {
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK || !handle) {
        // SQLite usually hands out a connection even when opening fails. Its message is read
        // first, then the handle is closed. A null handle with SQLITE_OK is reported as
        // SQLITE_CANTOPEN.
        AppError error = sqliteError(rc != SQLITE_OK ? rc : SQLITE_CANTOPEN, handle, path);
        sqlite3_close(handle);
        return fail(error);
    }
    SqliteDatabase database;
    database.m_database = handle;
    database.m_path = path;
    return database;
}

Result<SqliteDatabase> SqliteDatabase::openReadOnly(const QString& path) {
    return open(PathCodec::encode(path), SQLITE_OPEN_READONLY, path);
}

Result<SqliteDatabase> SqliteDatabase::openImmutable(const QString& path) {
    return open(immutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, path);
}

Result<SqliteDatabase> SqliteDatabase::openReadWrite(const QString& path, bool create) {
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    return open(PathCodec::encode(path), flags, path);
}

QByteArray SqliteDatabase::immutableUri(const QString& path) {
    // Folding repeated "/" keeps a leading "//" from reading as a URI authority.
    const QString name = path.startsWith(u'/') ? PathCodec::standardize(path) : path;
    // A name such as a?b turns into a%3Fb, so the only bare "?" is the one that starts the
    // immutable parameter.
    return "file:" + PathCodec::percentEncodePath(PathCodec::encode(name)) + "?immutable=1";
}

void SqliteDatabase::setBusyTimeout(std::chrono::milliseconds timeout) {
    // SQLite takes whole milliseconds as an int, so 2 s becomes 2000; zero or less turns waiting
    // off.
    sqlite3_busy_timeout(m_database, int(timeout.count()));
}

AppError SqliteDatabase::error(int rc) const {
    return sqliteError(rc, m_database, m_path);
}

Result<void> SqliteDatabase::exec(const char* sql) {
    const int rc = sqlite3_exec(m_database, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return fail(error(rc));
    return {};
}

Result<SqliteStatement> SqliteDatabase::prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(m_database, sql, -1, &statement, nullptr);
    // Empty or comment-only SQL succeeds but gives no statement. It is reported as SQLITE_MISUSE,
    // so a successful result always holds a statement.
    if (rc != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        return fail(error(rc != SQLITE_OK ? rc : SQLITE_MISUSE));
    }
    return SqliteStatement(statement, m_database);
}

Result<SqliteStatement> SqliteDatabase::prepare(const QString& sql) {
    return prepare(sql.toUtf8().constData());
}

// The transaction keeps the address of the SqliteDatabase object, which must not be moved or
// destroyed before it ends. SQLite doesn't nest BEGIN, so a second one on the same connection
// fails. A plain BEGIN takes no lock until the first read.
Result<SqliteReadTransaction> SqliteReadTransaction::begin(SqliteDatabase& database) {
    if (auto started = database.exec("BEGIN"); !started)
        return fail(started.error());
    return SqliteReadTransaction(&database);
}

SqliteReadTransaction::SqliteReadTransaction(SqliteReadTransaction&& other) noexcept
    : m_database(std::exchange(other.m_database, nullptr)) {}

SqliteReadTransaction::~SqliteReadTransaction() {
    // A moved-from transaction holds null and skips the rollback, so it runs once, from the final
    // owner. Its result is dropped, as a destructor has no way to return it.
    if (m_database)
        sqlite3_exec(m_database->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace sorvandel
