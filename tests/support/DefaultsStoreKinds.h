#pragma once

#include "platform/DefaultsStore.h"
#include "platform/SqliteDefaultsStore.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>
#include <memory>

namespace sorvandel::test {

// Makes a fresh store of either kind, so one test runs against both the in-memory and the SQLite store.
// The SQLite store lives in the test's temporary home; reopen() gives a second connection to it.
template <class Store>
struct DefaultsStoreKind;

template <>
struct DefaultsStoreKind<InMemoryDefaultsStore> {
    static std::unique_ptr<DefaultsStore> make() { return std::make_unique<InMemoryDefaultsStore>(); }
};

template <>
struct DefaultsStoreKind<SqliteDefaultsStore> {
    static std::unique_ptr<DefaultsStore> make() {
        auto store =
            SqliteDefaultsStore::open(SqliteDefaultsStore::defaultDatabasePath(), QStringLiteral("tests"));
        if (!store) {
            ADD_FAILURE() << "cannot open the defaults database";
            return std::make_unique<InMemoryDefaultsStore>();
        }
        return std::move(*store);
    }
};

using DefaultsStoreKinds = ::testing::Types<InMemoryDefaultsStore, SqliteDefaultsStore>;

// A fixture with a temporary home and one store of the parameter kind.
template <class Store>
class DefaultsStoreTest : public TempHomeTest {
protected:
    std::unique_ptr<DefaultsStore> store = DefaultsStoreKind<Store>::make();
    DefaultsStore& defaults() { return *store; }
};

} // namespace sorvandel::test
