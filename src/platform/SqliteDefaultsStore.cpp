/*
 * Keeps settings as typed rows in SQLite and serves reads from a copy in memory. A value set by a
 * caller is turned into a row, turned back into the form a later read would give, put into memory
 * and then written in an immediate transaction. Before a read, SQLite's data version is compared
 * with the one remembered at the last load, and a difference reloads the whole suite. Opening
 * repeats while another connection holds the lock. The registry at the end makes one store per
 * suite on first use and falls back to a store in memory when the database cannot be opened.
 */
#include "SqliteDefaultsStore.h"

#include "platform/PathCodec.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QLoggingCategory>
#include <map>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace sorvandel {

// The platform layer knows nothing of the program's diagnostics, so the store logs under the same
// category name as the application's persistence logger. Keys are logged; values and paths are not.
Q_LOGGING_CATEGORY(defaultsLog, "com.zefin.Sorvandel.persistence")

namespace {

// Short: a writer holds the lock for one small transaction. A longer wait would stall the main thread.
constexpr auto busyTimeout = 250ms;

// The type column. Values are stable: they are stored.
enum ValueType : int {
    // Numbering starts at 1 because 0 in RowChange::type marks a deletion.
    boolType = 1,
    integerType = 2,
    realType = 3,
    stringType = 4,
    dataType = 5,
    dateType = 6,
    arrayType = 7,
    dictionaryType = 8,
};

// A value ready for storage. toRow fills `column` with a qint64, double, QString or QByteArray,
// the four forms that bindColumn tells apart.
struct Row {
    int type = 0;
    QVariant column;
};

// Gives the stored form of a value, or nothing when its type is not listed or the property list
// cannot be encoded. Numbers are widened: an Int 3 becomes integerType with a qint64 3, a Float
// becomes a double. A QStringList is stored as arrayType, so it comes back as a QVariantList.
std::optional<Row> toRow(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Row{boolType, qint64(value.toBool() ? 1 : 0)};
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return Row{integerType, value.toLongLong()};
    case QMetaType::Float:
    case QMetaType::Double:
        return Row{realType, value.toDouble()};
    case QMetaType::QString:
        return Row{stringType, value.toString()};
    case QMetaType::QByteArray:
        return Row{dataType, value.toByteArray()};
    case QMetaType::QDateTime:
        return Row{dateType, value.toDateTime().toMSecsSinceEpoch()};
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const auto encoded = PropertyList::encodeBinary(value);
        if (!encoded)
            return std::nullopt;
        const bool isArray =
            value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
        return Row{isArray ? arrayType : dictionaryType, *encoded};
    }
    default:
        return std::nullopt;
    }
}

// The inverse of toRow. The type code is needed because several types share one SQLite storage
// class: the integer 1 is true as boolType, the number 1 as integerType and one millisecond after
// the epoch as dateType. An unknown code gives nothing instead of a guess.
std::optional<QVariant> fromRow(int type, const QVariant& column) {
    switch (type) {
    case boolType:
        return QVariant(column.toLongLong() != 0);
    case integerType:
        return QVariant(column.toLongLong());
    case realType:
        return QVariant(column.toDouble());
    case stringType:
        return QVariant(column.toString());
    case dataType:
        return QVariant(column.toByteArray());
    case dateType:
        return QVariant(QDateTime::fromMSecsSinceEpoch(column.toLongLong(), Qt::UTC));
    case arrayType:
    case dictionaryType: {
        auto decoded = PropertyList::decode(column.toByteArray());
        // The decoded root must agree with the type code. Bytes stored as arrayType that decode to
        // a map are rejected, so a caller never gets a container of the other kind.
        const auto expected = type == arrayType ? QMetaType::QVariantList : QMetaType::QVariantMap;
        if (!decoded || decoded->typeId() != expected)
            return std::nullopt;
        return *decoded;
    }
    default:
        return std::nullopt;
    }
}

// Picks the bind call by the variant's exact type. Integers must arrive as qint64: a plain int
// would reach the default branch and be stored as a blob.
Result<void> bindColumn(SqliteStatement& statement, int index, const QVariant& column) {
    switch (column.typeId()) {
    case QMetaType::LongLong:
        return statement.bind(index, column.toLongLong());
    case QMetaType::Double:
        return statement.bind(index, column.toDouble());
    case QMetaType::QString:
        return statement.bind(index, column.toString());
    default:
        return statement.bindBlob(index, column.toByteArray());
    }
}

// Reads by the storage class SQLite reports for this row, since the `value` column is declared
// without a type and can hold a different class in each row. Blobs and NULL take the default
// branch.
QVariant readColumn(const SqliteStatement& statement, int column) {
    switch (statement.columnType(column)) {
    case SQLITE_INTEGER:
        return statement.columnInt64(column);
    case SQLITE_FLOAT:
        return statement.columnDouble(column);
    case SQLITE_TEXT:
        return statement.columnText(column);
    default:
        return statement.columnBytes(column);
    }
}

// Binds the parameters in order (1, 2, ...), steps once and resets the statement for its next use.
Result<void> runStatement(SqliteStatement& statement, const QVariantList& parameters) {
    Result<void> outcome;
    for (int i = 0; i < parameters.size() && outcome; ++i)
        outcome = bindColumn(statement, i + 1, parameters[i]);
    // A failed bind skips the step, but the reset below still runs, so a statement kept for reuse
    // is ready for the next call whatever happened here.
    if (outcome) {
        if (auto step = statement.step(); !step)
            outcome = fail(step.error());
    }
    (void)statement.reset();
    return outcome;
}

Result<void> runAll(SqliteDatabase& database, const char* const* statements, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (auto done = database.exec(statements[i]); !done)
            return done;
    }
    return {};
}

// Opens the database, creating it and its table when missing.
Result<SqliteDatabase> openDatabase(const QString& path) {
    // SQLite creates a missing file but not a missing folder. The result is not checked here; if
    // the folder could not be made, opening the file fails next and reports it.
    QDir().mkpath(PathCodec::parent(path));
    auto database = SqliteDatabase::openReadWrite(path, true);
    if (!database)
        return database;
    // Set before the setup statements, so that they too wait for a lock.
    database->setBusyTimeout(busyTimeout);
    // The table is made in a transaction that takes the write lock first: a plain statement reads the
    // schema, and when another instance creates the table meanwhile it fails at once instead of waiting.
    static const char* const setup[] = {
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=NORMAL",
        "BEGIN IMMEDIATE",
        "CREATE TABLE IF NOT EXISTS defaults (suite TEXT NOT NULL, key TEXT NOT NULL, type INTEGER NOT NULL,"
        " value, PRIMARY KEY (suite, key)) WITHOUT ROWID",
        "COMMIT",
    };
    if (auto done = runAll(*database, setup, std::size(setup)); !done) {
        (void)database->exec("ROLLBACK");
        return fail(done.error());
    }
    return database;
}

// Whether an attempt failed only because another connection held the lock.
bool isLocked(const AppError& error) {
    // Extended SQLite codes carry the primary code in their low byte. SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff is 5, SQLITE_BUSY. The domain is compared as well, because a 5 from another
    // domain means something else.
    const int primary = error.code & 0xff;
    return error.domain == ErrorDomain::Sqlite && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
}

// Between two attempts that found the database locked. Each attempt has already waited up to busyTimeout
// for the lock, except where SQLite gives up at once because waiting could deadlock (two connections
// that both read the new database and both want to switch it to write-ahead logging).
constexpr auto lockedRetryPause = 20ms;

// Runs `attempt` until it succeeds, fails otherwise than by a lock, or `opening.waitLimit` has passed.
template <class Attempt>
auto whileLocked(const SqliteDefaultsStore::Opening& opening, const Attempt& attempt) {
    // The deadline is checked between attempts, so at least one attempt is made and the last may
    // end after the limit. If each attempt waits its full 250 ms, a round takes 270 ms with the
    // pause, and a limit of 10 s is reached at the end of attempt 38, after about 10.2 s.
    const auto deadline = opening.clock->steadyNow() + opening.waitLimit;
    for (int attempts = 1;; ++attempts) {
        // An error from beforeAttempt becomes the attempt's outcome and goes through the same test
        // below, so a lock error returned by the hook is retried like a real one.
        auto outcome = [&]() -> decltype(attempt()) {
            if (auto allowed = opening.beforeAttempt(); !allowed)
                return fail(allowed.error());
            return attempt();
        }();
        if (outcome || !isLocked(outcome.error()))
            return outcome;
        if (opening.clock->steadyNow() >= deadline) {
            qCCritical(defaultsLog) << "The defaults database stayed locked through" << attempts
                                    << "attempts to open it, SQLite code" << outcome.error().code;
            return outcome;
        }
        // Logged for the first locked attempt alone, so a long wait does not fill the log.
        if (attempts == 1)
            qCInfo(defaultsLog) << "The defaults database is locked by another connection; waiting";
        opening.pause(lockedRetryPause);
    }
}

} // namespace

struct SqliteDefaultsStore::Statements {
    SqliteStatement dataVersion;
    SqliteStatement selectSuite;
    SqliteStatement upsert;
    SqliteStatement deleteKey;
    SqliteStatement deleteSuite;
};

QString SqliteDefaultsStore::defaultDatabasePath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path counts as unset, as the XDG base directory rules ask; otherwise the database
    // would depend on the working directory. "/srv/conf" is used, "conf" falls back to ~/.config.
    if (config.isEmpty() || !config.startsWith(u'/'))
        config = QDir::homePath() + u"/.config"_s;
    return PathCodec::join(PathCodec::standardize(config), u"sorvandel/defaults.sqlite3"_s);
}

Result<std::unique_ptr<SqliteDefaultsStore>>
SqliteDefaultsStore::open(const QString& databasePath, const QString& suite, const Opening& opening) {
    // Connecting, preparing and loading form one attempt, since each of them can meet the lock. A
    // failed attempt destroys its store and connection, and the next starts afresh.
    return whileLocked(opening, [&]() -> Result<std::unique_ptr<SqliteDefaultsStore>> {
        auto database = openDatabase(databasePath);
        if (!database)
            return fail(database.error());
        // The constructor is private, which std::make_unique could not call.
        std::unique_ptr<SqliteDefaultsStore> store(new SqliteDefaultsStore(std::move(*database), suite));
        if (auto prepared = store->prepare(); !prepared)
            return fail(prepared.error());
        if (auto loaded = store->reload(); !loaded)
            return fail(loaded.error());
        return store;
    });
}

Result<std::unique_ptr<SqliteDefaultsStore>> SqliteDefaultsStore::open(const QString& databasePath,
                                                                       const QString& suite) {
    return open(databasePath, suite, Opening{});
}

Result<void> SqliteDefaultsStore::deleteSuite(const QString& databasePath, const QString& suite) {
    return whileLocked(Opening{}, [&]() -> Result<void> {
        auto database = openDatabase(databasePath);
        if (!database)
            return fail(database.error());
        auto statement = database->prepare("DELETE FROM defaults WHERE suite = ?1");
        if (!statement)
            return fail(statement.error());
        // Without an explicit BEGIN the DELETE is a transaction of its own. Stores that other
        // connections have open on this suite notice it through their next version check.
        return runStatement(*statement, {suite});
    });
}

SqliteDefaultsStore::SqliteDefaultsStore(SqliteDatabase database, QString suite)
    : m_database(std::move(database))
    , m_suite(std::move(suite))
    , m_statements(std::make_unique<Statements>()) {}

// Defined here, where Statements is complete, as the unique_ptr needs to delete it. Members are
// destroyed in reverse order of declaration, so m_statements goes before m_database.
SqliteDefaultsStore::~SqliteDefaultsStore() = default;

// Needs the table that openDatabase creates, because SQLite resolves table names when it compiles
// a statement. Must succeed before any other method uses m_statements.
Result<void> SqliteDefaultsStore::prepare() {
    struct Wanted {
        SqliteStatement* statement;
        const char* sql;
    };
    // The upsert replaces type and value together, so a row never pairs an old type code with a
    // new value.
    const Wanted wanted[] = {
        {&m_statements->dataVersion, "PRAGMA data_version"},
        {&m_statements->selectSuite, "SELECT key, type, value FROM defaults WHERE suite = ?1"},
        {&m_statements->upsert, "INSERT INTO defaults (suite, key, type, value) VALUES (?1, ?2, ?3, ?4)"
                                " ON CONFLICT (suite, key) DO UPDATE SET type = excluded.type,"
                                " value = excluded.value"},
        {&m_statements->deleteKey, "DELETE FROM defaults WHERE suite = ?1 AND key = ?2"},
        {&m_statements->deleteSuite, "DELETE FROM defaults WHERE suite = ?1"},
    };
    for (const Wanted& w : wanted) {
        auto statement = m_database.prepare(w.sql);
        if (!statement)
            return fail(statement.error());
        *w.statement = std::move(*statement);
    }
    return {};
}

// The number is good only for comparing with an earlier one from the same connection. It changes
// when another connection commits and stays the same for this connection's own commits, which is
// why each writing method updates m_values itself.
Result<qint64> SqliteDefaultsStore::dataVersion() const {
    SqliteStatement& statement = m_statements->dataVersion;
    auto step = statement.step();
    const qint64 version = step && *step == SqliteStatement::Step::Row ? statement.columnInt64(0) : -1;
    (void)statement.reset();
    if (!step)
        return fail(step.error());
    return version;
}

Result<void> SqliteDefaultsStore::reload() const {
    // The version is read first: a commit that lands during the load is seen again at the next check.
    auto version = dataVersion();
    if (!version)
        return fail(version.error());
    SqliteStatement& select = m_statements->selectSuite;
    if (auto bound = select.bind(1, m_suite); !bound)
        return bound;
    // Rows are gathered here and moved into m_values after the last one was read. If a step fails,
    // the old values and the old version both stay, and the next check tries to load again.
    QHash<QString, QVariant> values;
    Result<void> outcome;
    for (;;) {
        auto step = select.step();
        if (!step) {
            outcome = fail(step.error());
            break;
        }
        if (*step == SqliteStatement::Step::Done)
            break;
        const QString key = select.columnText(0);
        // One unreadable row does not fail the load. Its key is missing from memory, while the row
        // itself is left in the table.
        if (auto value = fromRow(select.columnInt(1), readColumn(select, 2)))
            values.insert(key, *value);
        else
            qCWarning(defaultsLog) << "Skipping an unreadable stored value for key" << key;
    }
    (void)select.reset();
    if (!outcome)
        return outcome;
    m_values = std::move(values);
    m_dataVersion = *version;
    return {};
}

// Called before reads and before changes that depend on the current contents. Failures are logged
// and not returned: callers then go on with the values loaded last. It is const, like the reads
// that use it, hence the mutable members.
void SqliteDefaultsStore::refreshIfChanged() const {
    const auto version = dataVersion();
    if (!version) {
        qCWarning(defaultsLog) << "Could not check the defaults database for changes, SQLite code"
                               << version.error().code;
        return;
    }
    if (*version == m_dataVersion)
        return;
    if (auto loaded = reload(); !loaded)
        qCWarning(defaultsLog) << "Could not reload the defaults, SQLite code" << loaded.error().code;
}

std::optional<QVariant> SqliteDefaultsStore::object(const QString& key) const {
    refreshIfChanged();
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    // Returned as a copy, because a later call may reload and replace m_values.
    return *it;
}

QStringList SqliteDefaultsStore::keys() const {
    refreshIfChanged();
    return m_values.keys();
}

void SqliteDefaultsStore::set(const QString& key, const QVariant& value) {
    // An invalid QVariant passed as the value removes the key, as applyInMemory treats it.
    setMany({{key, value}});
}

// Changes memory and returns the matching rows without touching the database. Entries are taken in
// order and duplicates are kept: for a=1, a=2 both rows are returned, and 2 wins in memory and in
// the table.
QList<SqliteDefaultsStore::RowChange> SqliteDefaultsStore::applyInMemory(const QList<Entry>& entries) {
    QList<RowChange> changes;
    for (const auto& [key, value] : entries) {
        // The deletion is recorded even when the key is not in memory, because another connection
        // may have added its row since the last load.
        if (!value.isValid()) {
            m_values.remove(key);
            changes.append({key, 0, QVariant()});
            continue;
        }
        const auto row = toRow(value);
        // The value goes through its stored form at once, so a caller reads the same thing now as
        // after a restart. An unsupported value changes nothing: the key keeps its earlier value
        // and gets no row.
        const auto stored = row ? fromRow(row->type, row->column) : std::nullopt;
        if (!stored) {
            qCWarning(defaultsLog) << "Not storing a value of unsupported type" << value.metaType().name()
                                   << "for key" << key;
            continue;
        }
        m_values.insert(key, *stored);
        changes.append({key, row->type, row->column});
    }
    return changes;
}

void SqliteDefaultsStore::setMany(const QList<Entry>& entries) {
    const QList<RowChange> changes = applyInMemory(entries);
    if (changes.isEmpty())
        return;
    // Signals wait until the write is over. A slot may then call set() itself, whose BEGIN SQLite
    // would refuse inside an open transaction. They are sent after a failed write too, since
    // memory has changed.
    write(changes, false);
    for (const RowChange& change : changes)
        Q_EMIT valueChanged(change.key);
}

// Makes read-modify-write safe between instances: if two of them add 1 to a stored 5, the second
// waits for the first commit, reloads 6 and writes 7. `change` can run up to three times, once per
// attempt and once more after both failed, so it should do no more than read the store and return
// entries. Calling set() from it would start a transaction within a transaction.
QList<DefaultsStore::Entry> SqliteDefaultsStore::update(const Change& change) {
    // Both lists are assigned anew on every run, so they end up describing the last run and not a
    // sum of all of them.
    QList<Entry> entries;
    QList<RowChange> changes;
    bool retrying = false;
    const bool committed = writeRows(
        [&] {
            // A rolled-back attempt left its entries in memory: read everything again.
            if (retrying)
                m_dataVersion = -1;
            // Set when the callback runs, not when an attempt starts. If BEGIN itself failed,
            // nothing was applied to memory and the next attempt needs no forced reload.
            retrying = true;
            refreshIfChanged();
            entries = change(*this);
            changes = applyInMemory(entries);
            return changes;
        },
        false);
    if (!committed) {
        // What could not be written stays in memory, worked out from what this object last read.
        entries = change(*this);
        changes = applyInMemory(entries);
    }
    for (const RowChange& row : changes)
        Q_EMIT valueChanged(row.key);
    return entries;
}

void SqliteDefaultsStore::remove(const QString& key) {
    // Refreshed first so that a key another instance has just added is found. A key that is still
    // absent causes neither a write nor a signal.
    refreshIfChanged();
    if (m_values.remove(key) == 0)
        return;
    write({{key, 0, QVariant()}}, false);
    Q_EMIT valueChanged(key);
}

void SqliteDefaultsStore::clear() {
    refreshIfChanged();
    // The names are taken before the hash is emptied, for the signals below. The DELETE covers the
    // whole suite, so it also removes rows that reload skipped as unreadable; those are not
    // announced.
    const QStringList removed = m_values.keys();
    m_values.clear();
    write({}, true);
    for (const QString& key : removed)
        Q_EMIT valueChanged(key);
}

// Hands over a fixed list, so both attempts write the same rows.
void SqliteDefaultsStore::write(const QList<RowChange>& changes, bool clearFirst) {
    (void)writeRows([&changes] { return changes; }, clearFirst);
}

// Calls `rows` anew in each attempt that gets its transaction, which lets update() work from fresh
// data. There is no pause between attempts because BEGIN IMMEDIATE already waits up to
// busyTimeout; with a lock that stays held, the caller is blocked for about 2 x 250 ms.
bool SqliteDefaultsStore::writeRows(const RowChanges& rows, bool clearFirst) {
    QList<RowChange> changes;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const auto done = writeOnce(
            [&] {
                // Kept outside the attempt for the log below. It is still empty if the first
                // attempt failed before the rows were asked for.
                changes = rows();
                return changes;
            },
            clearFirst);
        if (done)
            return true;
        const QString firstKey = changes.isEmpty() ? QString() : changes.first().key;
        if (attempt == 1)
            qCWarning(defaultsLog) << "Writing the defaults failed, trying again; key" << firstKey << "code"
                                   << done.error().code;
        else
            qCCritical(defaultsLog) << "Writing the defaults failed twice; key" << firstKey << "code"
                                    << done.error().code << "is kept in memory only";
    }
    return false;
}

// One attempt, all or nothing. Errors before or at BEGIN return directly, as there is no
// transaction to undo; later ones roll back first and return the original error.
Result<void> SqliteDefaultsStore::writeOnce(const RowChanges& rows, bool clearFirst) {
    if (auto allowed = beforeWriteAttempt(); !allowed)
        return allowed;
    if (auto begun = m_database.exec("BEGIN IMMEDIATE"); !begun)
        return begun;
    auto body = [&]() -> Result<void> {
        // Must come after BEGIN IMMEDIATE: with the write lock held, no other connection can
        // commit between what `rows` reads and what is written here.
        const QList<RowChange> changes = rows();
        if (clearFirst) {
            if (auto done = runStatement(m_statements->deleteSuite, {m_suite}); !done)
                return done;
        }
        for (const RowChange& change : changes) {
            // The type is cast to qint64 because bindColumn would bind an int variant as a blob.
            auto done = change.type == 0
                            ? runStatement(m_statements->deleteKey, {m_suite, change.key})
                            : runStatement(m_statements->upsert,
                                           {m_suite, change.key, qint64(change.type), change.column});
            if (!done)
                return done;
        }
        return {};
    };
    if (auto written = body(); !written) {
        (void)m_database.exec("ROLLBACK");
        return written;
    }
    // A failed COMMIT can leave the transaction open, for example when the database is busy.
    // Without the rollback, the next BEGIN on this connection would fail.
    if (auto committed = m_database.exec("COMMIT"); !committed) {
        (void)m_database.exec("ROLLBACK");
        return committed;
    }
    return {};
}

namespace {

// The process's store objects: one per suite, made on first use and kept for the life of the process.
struct StoreRegistry {
    // Borrowed, not owned. While set, it takes precedence over `standard`.
    DefaultsStore* testingStandard = nullptr;
    std::unique_ptr<DefaultsStore> standard;
    std::map<QString, std::unique_ptr<DefaultsStore>> suites;
    std::optional<AppError> unsavedStoreError; // the first store that serves from memory
};

// Built on the first call, so it is ready even for code that asks for a store during static
// initialisation.
StoreRegistry& registry() {
    static StoreRegistry stores;
    return stores;
}

// A database that cannot be opened even after waiting for other instances (an unwritable folder, a
// corrupt file) must not stop the program: the settings then live in memory for this run, and the error
// is kept for the application to tell the user that nothing is being saved.
std::unique_ptr<DefaultsStore> openStore(const QString& suite) {
    auto store = SqliteDefaultsStore::open(SqliteDefaultsStore::defaultDatabasePath(), suite);
    if (store)
        return std::move(*store);
    qCCritical(defaultsLog) << "Could not open the defaults database, SQLite code" << store.error().code
                            << "; settings are kept in memory for this run";
    std::optional<AppError>& unsaved = registry().unsavedStoreError;
    if (!unsaved) {
        unsaved = store.error();
        unsaved->path = SqliteDefaultsStore::defaultDatabasePath();
    }
    // The caller keeps this store in the registry like any other, so opening the database is not
    // tried again for this suite on each access.
    return std::make_unique<InMemoryDefaultsStore>();
}

} // namespace

DefaultsStore& DefaultsStore::standard() {
    StoreRegistry& stores = registry();
    if (stores.testingStandard)
        return *stores.testingStandard;
    if (!stores.standard)
        stores.standard = openStore(standardDomain());
    return *stores.standard;
}

// The caller keeps ownership and must pass null before destroying the store; null brings back the
// process's own one.
void DefaultsStore::setStandardForTesting(DefaultsStore* store) {
    registry().testingStandard = store;
}

// A store set with setStandardForTesting stays in place. The kept error is dropped too, so the
// next failed opening is recorded as the first.
void SqliteDefaultsStore::closeProcessStoresForTesting() {
    StoreRegistry& stores = registry();
    stores.standard.reset();
    stores.suites.clear();
    stores.unsavedStoreError.reset();
}

std::optional<AppError> DefaultsStore::unsavedStoreError() {
    return registry().unsavedStoreError;
}

// Gives null for an empty name and for the standard domain, which is reached through standard(); a
// second object for it would hold its own copy and send its own signals. The pointer belongs to
// the registry.
DefaultsStore* DefaultsStore::suite(const QString& name) {
    if (name.isEmpty() || name == standardDomain())
        return nullptr;
    // Inserts an empty slot for a new name. References into a std::map survive later insertions,
    // so the slot stays valid while openStore runs.
    auto& slot = registry().suites[name];
    if (!slot)
        slot = openStore(name);
    return slot.get();
}

void DefaultsStore::removeSuite(const QString& name) {
    if (name.isEmpty())
        return;
    StoreRegistry& stores = registry();
    const auto open = stores.suites.find(name);
    if (open != stores.suites.end()) {
        // An open store clears itself, so its memory is emptied and its listeners are told. The
        // object stays registered, which keeps pointers from suite() valid.
        open->second->clear();
        return;
    }
    // The standard domain is never among the suites, because suite() refuses that name, so it is
    // looked up separately. If its store is not open yet, its rows are deleted directly below.
    if (name == standardDomain() && stores.standard) {
        stores.standard->clear();
        return;
    }
    if (auto done = SqliteDefaultsStore::deleteSuite(SqliteDefaultsStore::defaultDatabasePath(), name); !done)
        qCWarning(defaultsLog) << "Could not remove a defaults suite, SQLite code" << done.error().code;
}

} // namespace sorvandel
