#include "platform/SqliteDatabase.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "platform/PathCodec.h"

using namespace sorvandel;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

void makeDatabase(const QString& path, const char* sql) {
    auto db = SqliteDatabase::openReadWrite(path, true);
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE(db->exec(sql).has_value());
}

} // namespace

TEST(SqliteDatabase, ReadOnlyOpenReadsRowsAndRefusesWrites) {
    test::TempTree tree;
    const QString path = tree.path(u"a.db"_s);
    makeDatabase(path, "CREATE TABLE t(id INTEGER, name TEXT); INSERT INTO t VALUES (1, 'ä'), (NULL, NULL);");
    auto db = SqliteDatabase::openReadOnly(path);
    ASSERT_TRUE(db.has_value());
    auto statement = db->prepare("SELECT id, name FROM t WHERE id IS ? OR id = ? ORDER BY id");
    ASSERT_TRUE(statement.has_value());
    ASSERT_TRUE(statement->bindNull(1).has_value());
    ASSERT_TRUE(statement->bind(2, qint64(1)).has_value());
    ASSERT_EQ(*statement->step(), SqliteStatement::Step::Row);
    EXPECT_TRUE(statement->isNull(0));
    EXPECT_EQ(statement->columnText(1), QString());
    ASSERT_EQ(*statement->step(), SqliteStatement::Step::Row);
    EXPECT_EQ(statement->columnInt(0), 1);
    EXPECT_EQ(statement->columnText(1), u"ä"_s);
    EXPECT_EQ(*statement->step(), SqliteStatement::Step::Done);

    const auto write = db->exec("INSERT INTO t VALUES (2, 'x')");
    ASSERT_FALSE(write.has_value());
    EXPECT_EQ(write.error().domain, ErrorDomain::Sqlite);
    EXPECT_EQ(write.error().code & 0xff, SQLITE_READONLY);
}

TEST(SqliteDatabase, ReadOnlyOpenOfMissingFileFailsWithoutCreatingIt) {
    test::TempTree tree;
    const auto db = SqliteDatabase::openReadOnly(tree.path(u"missing.db"_s));
    ASSERT_FALSE(db.has_value());
    EXPECT_EQ(db.error().domain, ErrorDomain::Sqlite);
    EXPECT_FALSE(tree.exists(u"missing.db"_s));
}

TEST(SqliteDatabase, BoundTextNeverChangesTheStatement) {
    test::TempTree tree;
    const QString path = tree.path(u"a.db"_s);
    makeDatabase(path, "CREATE TABLE t(name TEXT); INSERT INTO t VALUES ('a');");
    auto db = SqliteDatabase::openReadOnly(path);
    auto statement = db->prepare(u"SELECT count(*) FROM t WHERE name = ?"_s);
    ASSERT_TRUE(statement.has_value());
    ASSERT_TRUE(statement->bind(1, u"a' OR '1'='1"_s).has_value());
    ASSERT_EQ(*statement->step(), SqliteStatement::Step::Row);
    EXPECT_EQ(statement->columnInt(0), 0);
}

TEST(SqliteDatabase, ImmutableUriEscapesEveryUriCharacterOfThePath) {
    EXPECT_EQ(SqliteDatabase::immutableUri(u"/a b/c?d#e%f/x.db"_s),
              QByteArray("file:/a%20b/c%3Fd%23e%25f/x.db?immutable=1"));
    EXPECT_EQ(SqliteDatabase::immutableUri(u"//x//y.db"_s), QByteArray("file:/x/y.db?immutable=1"));
}

TEST(SqliteDatabase, ImmutableOpenFindsFilesWhoseNamesLookLikeUriSyntax) {
    // The last name holds a byte that is not UTF-8.
    const QString names[] = {u"q?mode=rwc"_s, u"hash#frag"_s, u"pct%41"_s, u"日本 語"_s,
                             u"bad"_s + QChar(char16_t(0xDCFF))};
    test::TempTree tree;
    for (const QString& name : names) {
        const QString folder = tree.path(name);
        ASSERT_EQ(::mkdir(PathCodec::encode(folder).constData(), 0700), 0);
        const QString path = folder + u"/SyncEngineDatabase.db"_s;
        makeDatabase(path, "CREATE TABLE t(v); INSERT INTO t VALUES (7);");
        auto db = SqliteDatabase::openImmutable(path);
        ASSERT_TRUE(db.has_value()) << name.toStdString();
        auto statement = db->prepare("SELECT v FROM t");
        ASSERT_TRUE(statement.has_value()) << name.toStdString();
        ASSERT_EQ(*statement->step(), SqliteStatement::Step::Row);
        EXPECT_EQ(statement->columnInt(0), 7);
    }
}

TEST(SqliteDatabase, ReadTransactionRollsBackAndBusyTimeoutGivesUp) {
    test::TempTree tree;
    const QString path = tree.path(u"a.db"_s);
    makeDatabase(path, "CREATE TABLE t(v);");
    auto writer = SqliteDatabase::openReadWrite(path, false);
    ASSERT_TRUE(writer->exec("BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);").has_value());

    auto reader = SqliteDatabase::openReadOnly(path);
    ASSERT_TRUE(reader.has_value());
    reader->setBusyTimeout(75ms);
    {
        auto transaction = SqliteReadTransaction::begin(*reader);
        ASSERT_TRUE(transaction.has_value());
        // Reading the schema or the table waits 75 ms for the writer's lock, then gives up.
        auto statement = reader->prepare("SELECT count(*) FROM t");
        const auto step = statement ? statement->step() : fail(statement.error());
        ASSERT_FALSE(step.has_value());
        EXPECT_EQ(step.error().code & 0xff, SQLITE_BUSY);
    }
    EXPECT_TRUE(sqlite3_get_autocommit(reader->handle())) << "the transaction was not rolled back";
    ASSERT_TRUE(writer->exec("COMMIT").has_value());
    auto statement = reader->prepare("SELECT count(*) FROM t");
    ASSERT_EQ(*statement->step(), SqliteStatement::Step::Row);
    EXPECT_EQ(statement->columnInt(0), 1);
}
