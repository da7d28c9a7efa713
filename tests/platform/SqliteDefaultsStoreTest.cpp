#include "platform/SqliteDefaultsStore.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "support/DefaultsStoreKinds.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSize>
#include <atomic>
#include <barrier>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sqlite3.h>
#include <thread>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class SqliteDefaultsStoreTest : public TempHomeTest {
protected:
    QString databasePath() const { return SqliteDefaultsStore::defaultDatabasePath(); }

    std::unique_ptr<SqliteDefaultsStore> open(const QString& suite = u"suite.a"_s) {
        auto store = SqliteDefaultsStore::open(databasePath(), suite);
        EXPECT_TRUE(store) << (store ? "" : store.error().failureReason.value_or(QString()).toStdString());
        return store ? std::move(*store) : nullptr;
    }
};

template <class Store>
class DefaultsStoreContract : public DefaultsStoreTest<Store> {};

TYPED_TEST_SUITE(DefaultsStoreContract, DefaultsStoreKinds);

} // namespace

TYPED_TEST(DefaultsStoreContract, TypedGettersConvertOrRefuse) {
    DefaultsStore& s = *this->store;
    s.setMany({{u"bool"_s, true},
               {u"int"_s, qint64(42)},
               {u"real"_s, 2.5},
               {u"yes"_s, u"YES"_s},
               {u"numeric"_s, u" 17 "_s},
               {u"word"_s, u"hello"_s},
               {u"data"_s, QByteArray("\x00\x01", 2)},
               {u"list"_s, QVariantList{u"a"_s, qint64(1)}},
               {u"strings"_s, QVariantList{u"a"_s, u"b"_s}},
               {u"map"_s, QVariantMap{{u"k"_s, u"v"_s}}}});

    EXPECT_EQ(s.optionalBool(u"bool"_s), true);
    EXPECT_EQ(s.optionalBool(u"int"_s), true);
    EXPECT_EQ(s.optionalBool(u"yes"_s), true);
    EXPECT_EQ(s.optionalBool(u"word"_s), std::nullopt);
    EXPECT_EQ(s.optionalBool(u"list"_s), std::nullopt);
    EXPECT_FALSE(s.boolValue(u"missing"_s));

    EXPECT_EQ(s.optionalInteger(u"int"_s), 42);
    EXPECT_EQ(s.optionalInteger(u"real"_s), 2);
    EXPECT_EQ(s.optionalInteger(u"numeric"_s), 17);
    EXPECT_EQ(s.optionalInteger(u"word"_s), std::nullopt);
    EXPECT_EQ(s.optionalInteger(u"data"_s), std::nullopt);
    EXPECT_EQ(s.integer(u"map"_s), 0);

    EXPECT_EQ(s.optionalDouble(u"real"_s), 2.5);
    EXPECT_EQ(s.string(u"int"_s), u"42"_s);
    EXPECT_EQ(s.string(u"list"_s), std::nullopt);
    EXPECT_EQ(s.data(u"word"_s), std::nullopt);
    EXPECT_EQ(s.data(u"data"_s), QByteArray("\x00\x01", 2));

    EXPECT_EQ(s.array(u"map"_s), std::nullopt);
    EXPECT_EQ(s.stringArray(u"list"_s), std::nullopt);
    EXPECT_EQ(s.stringArray(u"strings"_s), QStringList({u"a"_s, u"b"_s}));
    EXPECT_EQ(s.dictionary(u"list"_s), std::nullopt);
    EXPECT_EQ(s.dictionary(u"map"_s), (QVariantMap{{u"k"_s, u"v"_s}}));
    EXPECT_FALSE(s.object(u"missing"_s).has_value());
}

TYPED_TEST(DefaultsStoreContract, RemoveAndClearAnnounceTheirKeys) {
    DefaultsStore& s = *this->store;
    s.set(u"a"_s, true);
    s.set(u"b"_s, u"x"_s);
    QSignalSpy spy(&s, &DefaultsStore::valueChanged);
    s.remove(u"a"_s);
    s.remove(u"never"_s);
    EXPECT_EQ(s.keys(), QStringList({u"b"_s}));
    s.clear();
    EXPECT_TRUE(s.keys().isEmpty());
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), u"a"_s);
    EXPECT_EQ(spy.at(1).at(0).toString(), u"b"_s);
}

TEST_F(SqliteDefaultsStoreTest, EveryTypeSurvivesAReopen) {
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    const QVariantMap nested{{u"list"_s, QVariantList{true, qint64(-5), 1.25, u"日本語"_s}},
                             {u"when"_s, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC)},
                             {u"bytes"_s, QByteArray("xyz")}};
    {
        auto store = open();
        store->setMany({{u"bool"_s, false},
                        {u"int"_s, -1234567890123LL},
                        {u"real"_s, 0.1},
                        {u"string"_s, u"フォルダ"_s},
                        {u"empty"_s, QString()},
                        {u"data"_s, QByteArray("\x00\xff", 2)},
                        {u"date"_s, date},
                        {u"strings"_s, QStringList{u"name"_s, u"kind"_s}},
                        {u"map"_s, nested}});
    }
    auto store = open();
    EXPECT_EQ(store->object(u"bool"_s), QVariant(false));
    EXPECT_EQ(store->object(u"int"_s), QVariant(qint64(-1234567890123LL)));
    EXPECT_EQ(store->object(u"real"_s), QVariant(0.1));
    EXPECT_EQ(store->object(u"string"_s), QVariant(u"フォルダ"_s));
    EXPECT_EQ(store->string(u"empty"_s), QString());
    EXPECT_EQ(store->data(u"data"_s), QByteArray("\x00\xff", 2));
    EXPECT_EQ(store->date(u"date"_s), date);
    EXPECT_EQ(store->stringArray(u"strings"_s), QStringList({u"name"_s, u"kind"_s}));
    EXPECT_EQ(store->dictionary(u"map"_s), nested);
}

TEST_F(SqliteDefaultsStoreTest, MemoryHoldsWhatARereadGives) {
    auto store = open();
    store->set(u"n"_s, 7);
    store->set(u"strings"_s, QStringList{u"a"_s});
    EXPECT_EQ(store->object(u"n"_s)->typeId(), QMetaType::LongLong);
    EXPECT_EQ(store->object(u"strings"_s)->typeId(), QMetaType::QVariantList);

    store->set(u"bad"_s, QVariant::fromValue(QSize(1, 2)));
    EXPECT_FALSE(store->contains(u"bad"_s));
    EXPECT_FALSE(open()->contains(u"bad"_s));
}

TEST_F(SqliteDefaultsStoreTest, TwoConnectionsLoseNoKeyAndTheLastWriterWins) {
    auto first = open();
    auto second = open();
    QSignalSpy secondSpy(second.get(), &DefaultsStore::valueChanged);

    first->set(u"left"_s, qint64(1));
    second->set(u"right"_s, qint64(2));
    first->setMany({{u"pair.a"_s, u"a"_s}, {u"pair.b"_s, u"b"_s}});
    EXPECT_EQ(first->integer(u"right"_s), 2);
    EXPECT_EQ(second->integer(u"left"_s), 1);
    EXPECT_EQ(second->string(u"pair.b"_s), u"b"_s);

    first->set(u"shared"_s, u"first"_s);
    second->set(u"shared"_s, u"second"_s);
    EXPECT_EQ(first->string(u"shared"_s), u"second"_s);
    EXPECT_EQ(second->string(u"shared"_s), u"second"_s);

    auto third = open();
    EXPECT_EQ(third->keys().size(), 5);
    EXPECT_EQ(third->string(u"shared"_s), u"second"_s);
    EXPECT_EQ(third->integer(u"left"_s), 1);
    EXPECT_EQ(third->integer(u"right"_s), 2);

    // Only the second connection's own writes are announced on it.
    ASSERT_EQ(secondSpy.count(), 2);
    EXPECT_EQ(secondSpy.at(1).at(0).toString(), u"shared"_s);
}

TEST_F(SqliteDefaultsStoreTest, ARemoveByAnotherConnectionIsSeen) {
    auto first = open();
    auto second = open();
    first->set(u"k"_s, true);
    EXPECT_TRUE(second->contains(u"k"_s));
    second->remove(u"k"_s);
    EXPECT_FALSE(first->contains(u"k"_s));
}

TEST_F(SqliteDefaultsStoreTest, SuitesAreIsolated) {
    auto a = open(u"suite.a"_s);
    auto b = open(u"suite.b"_s);
    a->set(u"key"_s, u"from a"_s);
    b->set(u"key"_s, u"from b"_s);
    b->set(u"only b"_s, true);
    EXPECT_EQ(a->string(u"key"_s), u"from a"_s);
    EXPECT_EQ(a->keys(), QStringList({u"key"_s}));
    a->clear();
    EXPECT_EQ(b->keys().size(), 2);
    EXPECT_EQ(b->string(u"key"_s), u"from b"_s);
}

TEST_F(SqliteDefaultsStoreTest, AFailedWriteIsTriedOnceMore) {
    auto store = open();
    int attempts = 0;
    store->beforeWriteAttempt = [&]() -> Result<void> {
        if (++attempts == 1)
            return fail(AppError::service(u"test"_s, 5, u"busy"_s));
        return {};
    };
    store->set(u"k"_s, u"v"_s);
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(open()->string(u"k"_s), u"v"_s);

    attempts = 0;
    store->beforeWriteAttempt = [&]() -> Result<void> {
        ++attempts;
        return fail(AppError::service(u"test"_s, 5, u"busy"_s));
    };
    store->set(u"k"_s, u"lost"_s);
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(store->string(u"k"_s), u"lost"_s);
    EXPECT_EQ(open()->string(u"k"_s), u"v"_s);
}

TEST_F(SqliteDefaultsStoreTest, AWriteWaitingForAnotherWriterIsNotLost) {
    auto store = open();
    auto blocker = SqliteDatabase::openReadWrite(databasePath(), false);
    ASSERT_TRUE(blocker);
    ASSERT_TRUE(blocker->exec("BEGIN IMMEDIATE"));
    int attempts = 0;
    store->beforeWriteAttempt = [&]() -> Result<void> {
        // The other writer finishes while the first attempt is failing.
        if (++attempts == 2) {
            EXPECT_TRUE(blocker->exec("COMMIT"));
        }
        return {};
    };
    store->set(u"k"_s, qint64(3));
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(open()->integer(u"k"_s), 3);
}

TEST_F(SqliteDefaultsStoreTest, AnUpdateReadsWhatAnotherConnectionCommittedAndWritesAtomically) {
    auto first = open();
    auto second = open();
    const auto append = [](const QString& item) {
        return [item](const DefaultsStore& current) -> QList<DefaultsStore::Entry> {
            QVariantList list = current.array(u"list"_s).value_or(QVariantList());
            list.append(item);
            return {{u"list"_s, list}, {u"gone"_s, QVariant()}};
        };
    };
    first->set(u"gone"_s, u"x"_s);
    EXPECT_FALSE(second->contains(u"list"_s)); // both have read the database now
    first->update(append(u"a"_s));
    second->update(append(u"b"_s));
    EXPECT_EQ(first->stringArray(u"list"_s), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_FALSE(open()->contains(u"gone"_s));

    // A retried attempt computes again from the database, not from the failed attempt's entries.
    int attempts = 0;
    first->beforeWriteAttempt = [&]() -> Result<void> {
        if (++attempts == 1)
            return fail(AppError::service(u"test"_s, 5, u"busy"_s));
        return {};
    };
    first->update(append(u"c"_s));
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(open()->stringArray(u"list"_s), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
}

TEST_F(SqliteDefaultsStoreTest, InstancesCreatingTheDatabaseTogetherAllOpenIt) {
    // Several instances start at once on a database that does not exist yet, each a thread with its own
    // connection and key, again and again: whether two of them meet on a lock is a matter of timing.
    constexpr int rounds = 50;
    constexpr int instances = 6;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const QString path = home.path(u"round-%1/defaults.sqlite3"_s.arg(round));
        std::barrier start(instances);
        std::atomic<int> failures = 0;
        std::vector<std::thread> threads;
        for (int i = 0; i < instances; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                auto store = SqliteDefaultsStore::open(path, u"suite"_s);
                if (!store) {
                    ++failures;
                    return;
                }
                (*store)->set(u"k%1"_s.arg(i), qint64(i));
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(failures, 0);
        auto reader = SqliteDefaultsStore::open(path, u"suite"_s);
        ASSERT_TRUE(reader);
        EXPECT_EQ((*reader)->keys().size(), instances);
    }
}

TEST_F(SqliteDefaultsStoreTest, OpeningWaitsWhileTheDatabaseIsLockedAndThenFails) {
    ManualScheduler clock;
    SqliteDefaultsStore::Opening opening;
    opening.clock = &clock;
    opening.waitLimit = 2s;
    opening.pause = [&clock](std::chrono::milliseconds duration) { clock.advance(duration); };
    AppError locked;
    locked.domain = ErrorDomain::Sqlite;
    locked.code = SQLITE_BUSY;
    int attempts = 0;
    int lockedAttempts = 3;
    opening.beforeAttempt = [&]() -> Result<void> {
        if (++attempts <= lockedAttempts)
            return fail(locked);
        return {};
    };
    auto store = SqliteDefaultsStore::open(databasePath(), u"suite.a"_s, opening);
    ASSERT_TRUE(store);
    EXPECT_EQ(attempts, 4);
    (*store)->set(u"k"_s, u"saved"_s);
    EXPECT_EQ(open()->string(u"k"_s), u"saved"_s);

    // Still locked when the wait is over: an error, never a store that saves nothing.
    const auto started = clock.steadyNow();
    attempts = 0;
    lockedAttempts = std::numeric_limits<int>::max();
    const auto stillLocked = SqliteDefaultsStore::open(databasePath(), u"suite.a"_s, opening);
    ASSERT_FALSE(stillLocked);
    EXPECT_EQ(stillLocked.error().code, SQLITE_BUSY);
    EXPECT_GE(clock.steadyNow() - started, 2s);
    EXPECT_GT(attempts, 2);

    // Any other error is not waited for.
    attempts = 0;
    locked.code = SQLITE_CANTOPEN;
    EXPECT_FALSE(SqliteDefaultsStore::open(databasePath(), u"suite.a"_s, opening));
    EXPECT_EQ(attempts, 1);
}

TEST_F(SqliteDefaultsStoreTest, OpeningWaitsForAnotherInstanceReadingTheNewDatabase) {
    // Another instance has just created the database and holds it in a read: switching it to write-ahead
    // logging cannot happen before that read ends.
    ASSERT_TRUE(FileSystemCalls::makePath(PathCodec::parent(databasePath())));
    auto other = SqliteDatabase::openReadWrite(databasePath(), true);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->exec("BEGIN"));
    ASSERT_TRUE(other->exec("SELECT count(*) FROM sqlite_master"));
    SqliteDefaultsStore::Opening opening;
    int pauses = 0;
    opening.pause = [&](std::chrono::milliseconds) {
        // The other instance's read ends while this one waits.
        if (++pauses == 1) {
            EXPECT_TRUE(other->exec("COMMIT"));
        }
    };
    auto store = SqliteDefaultsStore::open(databasePath(), u"suite.a"_s, opening);
    ASSERT_TRUE(store);
    EXPECT_EQ(pauses, 1);
    (*store)->set(u"k"_s, u"saved"_s);
    EXPECT_EQ(open()->string(u"k"_s), u"saved"_s);
}

TEST_F(SqliteDefaultsStoreTest, AStoreThatCannotBeOpenedServesFromMemoryAndSaysSo) {
    SqliteDefaultsStore::closeProcessStoresForTesting();
    const auto closeAfterwards = qScopeGuard([] { SqliteDefaultsStore::closeProcessStoresForTesting(); });
    // A file where the database's folder belongs.
    home.write(u".config/sorvandel"_s, "not a folder");
    EXPECT_FALSE(DefaultsStore::unsavedStoreError());
    DefaultsStore::standard().set(u"k"_s, u"kept for this run"_s);
    EXPECT_EQ(DefaultsStore::standard().string(u"k"_s), u"kept for this run"_s);
    const std::optional<AppError> unsaved = DefaultsStore::unsavedStoreError();
    ASSERT_TRUE(unsaved);
    EXPECT_EQ(unsaved->path, databasePath());
}

TYPED_TEST(DefaultsStoreContract, AsideKeysNeverReplaceAnEarlierCopy) {
    DefaultsStore& s = *this->store;
    EXPECT_EQ(s.unusedUnreadableKey(u"k"_s), u"k.unreadable"_s);
    s.set(u"k.unreadable"_s, u"first"_s);
    EXPECT_EQ(s.unusedUnreadableKey(u"k"_s), u"k.unreadable.2"_s);
    s.set(u"k.unreadable.2"_s, u"second"_s);
    EXPECT_EQ(s.unusedUnreadableKey(u"k"_s), u"k.unreadable.3"_s);
}

TEST_F(SqliteDefaultsStoreTest, StandardAndNamedSuites) {
    // The process's stores open where this test's home is, whatever opened them before, and close
    // again for the tests after it.
    SqliteDefaultsStore::closeProcessStoresForTesting();
    const auto closeAfterwards = qScopeGuard([] { SqliteDefaultsStore::closeProcessStoresForTesting(); });
    EXPECT_EQ(DefaultsStore::suite(QString()), nullptr);
    EXPECT_EQ(DefaultsStore::suite(DefaultsStore::standardDomain()), nullptr);
    DefaultsStore* named = DefaultsStore::suite(u"com.zefin.Sorvandel.tests"_s);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(DefaultsStore::suite(u"com.zefin.Sorvandel.tests"_s), named);
    EXPECT_NE(named, &DefaultsStore::standard());
    EXPECT_TRUE(QFileInfo::exists(home.path(u".config/sorvandel/defaults.sqlite3"_s)));
    EXPECT_FALSE(DefaultsStore::unsavedStoreError());

    DefaultsStore::standard().set(u"k"_s, u"standard"_s);
    named->set(u"k"_s, u"named"_s);
    // A suite whose name reads like a path is only a name.
    DefaultsStore* pathLike = DefaultsStore::suite(u"../../etc/passwd"_s);
    pathLike->set(u"k"_s, u"odd"_s);
    EXPECT_EQ(DefaultsStore::standard().string(u"k"_s), u"standard"_s);

    DefaultsStore::removeSuite(u"com.zefin.Sorvandel.tests"_s);
    EXPECT_FALSE(named->contains(u"k"_s));
    EXPECT_EQ(open(u"com.zefin.Sorvandel.tests"_s)->keys(), QStringList());
    EXPECT_EQ(open(DefaultsStore::standardDomain())->string(u"k"_s), u"standard"_s);

    // Removing a suite that this process never opened deletes its rows through another connection.
    open(u"other"_s)->set(u"x"_s, true);
    DefaultsStore::removeSuite(u"other"_s);
    EXPECT_TRUE(open(u"other"_s)->keys().isEmpty());

    InMemoryDefaultsStore replacement;
    DefaultsStore::setStandardForTesting(&replacement);
    EXPECT_EQ(&DefaultsStore::standard(), &replacement);
    DefaultsStore::setStandardForTesting(nullptr);
    EXPECT_EQ(DefaultsStore::standard().string(u"k"_s), u"standard"_s);
}
