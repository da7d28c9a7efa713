/*
 * Stores values of mixed types in an in-memory store and reads them back through typed getters, to
 * pin down which conversions succeed.
 */
#include "platform/DefaultsStore.h"
#include "support/QtPrinters.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

TEST(DefaultsStore, TypedGettersFollowOneConversionTable) {
    InMemoryDefaultsStore store;
    QSignalSpy changed(&store, &DefaultsStore::valueChanged);
    store.set(u"b.yes"_s, u"YES"_s);
    store.set(u"b.num"_s, 2);
    store.set(u"b.list"_s, QVariantList{1});
    store.set(u"n.str"_s, u" 42 "_s);
    store.set(u"n.bad"_s, u"forty"_s);
    store.set(u"s.num"_s, 1.5);
    store.set(u"a.mixed"_s, QVariantList{u"x"_s, 1});
    // One signal for each of the seven sets above, all on new keys.
    EXPECT_EQ(changed.count(), 7);
    EXPECT_TRUE(store.boolValue(u"b.yes"_s));
    EXPECT_TRUE(store.boolValue(u"b.num"_s));
    // A value that cannot be converted reads as absent, not as false or 0; "forty" below behaves
    // alike, while " 42 " loses its blanks and gives 42.
    EXPECT_EQ(store.optionalBool(u"b.list"_s), std::nullopt);
    EXPECT_EQ(store.integer(u"n.str"_s), 42);
    EXPECT_EQ(store.optionalInteger(u"n.bad"_s), std::nullopt);
    EXPECT_EQ(store.string(u"s.num"_s), u"1.5"_s);
    EXPECT_EQ(store.stringArray(u"a.mixed"_s), std::nullopt);
    EXPECT_EQ(store.string(u"missing"_s), std::nullopt);
}
