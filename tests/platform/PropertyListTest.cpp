#include "platform/PropertyList.h"
#include "support/TempTree.h"

#include <QDateTime>
#include <QSize>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

const QByteArray xmlAccount = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>AccountInfo_Personal</key>
  <dict>
    <key>UserEmail</key><string>Ａさん@example.com</string>
    <key>cid</key><string>ABC123</string>
    <key>Count</key><integer>-7</integer>
    <key>Ratio</key><real>0.5</real>
    <key>On</key><true/>
    <key>Blob</key><data>AAEC</data>
    <key>When</key><date>2001-01-02T00:00:00Z</date>
    <key>List</key><array><string>a</string><integer>42</integer></array>
  </dict>
</dict>
</plist>
)";

QByteArray binaryUid() {
    PlistNode node(plist_new_uid(3));
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(node.get(), &data, &length);
    QByteArray bytes(data, length);
    plist_to_bin_free(data);
    return bytes;
}

} // namespace

TEST(PropertyList, DecodesXmlIntoVariants) {
    const auto decoded = PropertyList::decode(xmlAccount);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().failureReason.value_or(QString()).toStdString();
    const QVariantMap account = decoded->toMap().value(u"AccountInfo_Personal"_s).toMap();
    EXPECT_EQ(account.value(u"UserEmail"_s).toString(), u"Ａさん@example.com"_s);
    EXPECT_EQ(account.value(u"Count"_s).typeId(), QMetaType::LongLong);
    EXPECT_EQ(account.value(u"Count"_s).toLongLong(), -7);
    EXPECT_EQ(account.value(u"Ratio"_s).toDouble(), 0.5);
    EXPECT_EQ(account.value(u"On"_s).typeId(), QMetaType::Bool);
    EXPECT_TRUE(account.value(u"On"_s).toBool());
    EXPECT_EQ(account.value(u"Blob"_s).toByteArray(), QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(account.value(u"When"_s).toDateTime(), QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(account.value(u"List"_s).toList(), (QVariantList{u"a"_s, qint64(42)}));
}

TEST(PropertyList, BinaryRoundTripKeepsEveryType) {
    const QVariantMap value{
        {u"tags"_s, QStringList{u"赤\n6"_s, u"Work"_s}},
        {u"negative"_s, -123456789012LL},
        {u"big"_s, 4000000000LL},
        {u"flag"_s, false},
        {u"real"_s, 2.25},
        {u"data"_s, QByteArray("\xff\x00z", 3)},
        {u"date"_s, QDateTime(QDate(2026, 12, 14), QTime(8, 30, 15), Qt::UTC)},
        {u"nested"_s, QVariantMap{{u"empty"_s, QVariantList{}}}},
    };
    const auto bytes = PropertyList::encodeBinary(value);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(bytes->startsWith("bplist00"));
    const auto decoded = PropertyList::decode(*bytes);
    ASSERT_TRUE(decoded.has_value());
    QVariantMap expected = value;
    expected[u"tags"_s] = QVariantList{u"赤\n6"_s, u"Work"_s};
    EXPECT_EQ(decoded->toMap(), expected);
}

TEST(PropertyList, RefusesMalformedOversizedAndUnsupportedInput) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not a plist", QByteArray("hello")},
        {"truncated xml", xmlAccount.left(xmlAccount.size() / 2)},
        {"truncated binary", PropertyList::encodeBinary(QVariantMap{{u"k"_s, u"v"_s}})->left(20)},
        {"bad utf-8 string", QByteArray("<plist><string>\xff\xfe</string></plist>")},
        {"uid", binaryUid()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(PropertyList::decode(c.bytes).has_value()) << c.name;
    }
    const QByteArray big = "<plist><string>" + QByteArray(100, 'x') + "</string></plist>";
    const auto tooBig = PropertyList::decode(big, 50);
    ASSERT_FALSE(tooBig.has_value());
    EXPECT_TRUE(tooBig.error().isFoundation(FoundationCode::fileReadTooLarge));

    EXPECT_FALSE(PropertyList::encodeBinary(QVariant::fromValue(QSize(1, 2))).has_value());
    EXPECT_FALSE(PropertyList::encodeBinary(QVariant()).has_value());
}

TEST(PropertyList, RefusesExcessiveNesting) {
    QByteArray deep = "<plist>";
    for (int i = 0; i <= PropertyList::maximumDepth + 1; ++i)
        deep += "<array>";
    for (int i = 0; i <= PropertyList::maximumDepth + 1; ++i)
        deep += "</array>";
    deep += "</plist>";
    EXPECT_FALSE(PropertyList::decode(deep).has_value());
}

TEST(PropertyList, ReadsFilesWithCapAndReportsMissingOnes) {
    test::TempTree tree;
    tree.write(u"a.plist"_s, xmlAccount);
    EXPECT_TRUE(PropertyList::readFile(tree.path(u"a.plist"_s)).has_value());
    const auto capped = PropertyList::readFile(tree.path(u"a.plist"_s), 100);
    ASSERT_FALSE(capped.has_value());
    EXPECT_TRUE(capped.error().isFoundation(FoundationCode::fileReadTooLarge));
    const auto missing = PropertyList::readFile(tree.path(u"missing.plist"_s));
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().isFoundation(FoundationCode::fileReadNoSuchFile));
}

// Sync-client folders are outside our control: a FIFO or a link planted under a property list's name is
// refused at once instead of blocking the reader or reading some other file.
TEST(PropertyList, RefusesFifosAndLinksWithoutBlocking) {
    test::TempTree tree;
    tree.write(u"real.plist"_s, xmlAccount);
    ASSERT_EQ(::mkfifo(tree.path(u"fifo.plist"_s).toUtf8().constData(), 0600), 0);
    ASSERT_EQ(::symlink("real.plist", tree.path(u"link.plist"_s).toUtf8().constData()), 0);
    for (const QString& name : {u"fifo.plist"_s, u"link.plist"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(PropertyList::readFile(tree.path(name)).has_value());
    }
}
