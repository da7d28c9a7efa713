#include "platform/Location.h"
#include "platform/PathCodec.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

TEST(Location, OneRuleForEveryKindOfLocation) {
    // A name holding a byte that is not UTF-8, as the codec decodes it.
    const QString rawName = PathCodec::decode(QByteArray("caf\xFF", 4));
    struct Case {
        QString location;
        std::optional<QString> localPath;
        QString standardized;
    };
    const Case cases[] = {
        {u"/a/b"_s, u"/a/b"_s, u"/a/b"_s},
        {u"/"_s, u"/"_s, u"/"_s},
        {u"//"_s, u"/"_s, u"/"_s},
        {u"/a/./b/../c"_s, u"/a/c"_s, u"/a/c"_s},
        {u"/../a"_s, u"/a"_s, u"/a"_s},
        {u"/a//b///c"_s, u"/a/b/c"_s, u"/a/b/c"_s},
        {u"/a/b/"_s, u"/a/b"_s, u"/a/b"_s},
        {u"/a/"_s + rawName + u"/.."_s, u"/a"_s, u"/a"_s},
        {u"/a/"_s + rawName, u"/a/"_s + rawName, u"/a/"_s + rawName},
        // A relative path names no place by itself: it is left as it stands.
        {u"a/../b"_s, std::nullopt, u"a/../b"_s},
        {u"."_s, std::nullopt, u"."_s},
        {u".."_s, std::nullopt, u".."_s},
        {u"file:///a/b/../c/"_s, u"/a/c"_s, u"/a/c"_s},
        {u"file:///"_s, u"/"_s, u"/"_s},
        {u"FILE:///a"_s, u"/a"_s, u"/a"_s},
        {u"file://localhost/a//b"_s, u"/a/b"_s, u"/a/b"_s},
        {u"file:///a%20b/%23%3F%25"_s, u"/a b/#?%"_s, u"/a b/#?%"_s},
        {u"file:///a/caf%FF"_s, u"/a/"_s + rawName, u"/a/"_s + rawName},
        {u"file:///a/%2E%2E/b"_s, u"/b"_s, u"/b"_s},
        // A file on another machine, or a URL without a path, is no local item.
        {u"file://server/a"_s, std::nullopt, u"file://server/a"_s},
        {u"file:a"_s, std::nullopt, u"file:a"_s},
        {u"sftp://me@host/a/../b"_s, std::nullopt, u"sftp://me@host/a/../b"_s},
        {u"sorvandel-virtual://applications"_s, std::nullopt, u"sorvandel-virtual://applications"_s},
        {QString(), std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Location::localPath(c.location), c.localPath) << qPrintable(c.location);
        EXPECT_EQ(Location::standardized(c.location), c.standardized) << qPrintable(c.location);
        EXPECT_EQ(Location::standardized(c.standardized), c.standardized) << qPrintable(c.location);
    }
}

// The path rule and the location rule never disagree on a path, and the path rule never folds a URL:
// a value that reaches the path rule by mistake keeps its place.
TEST(Location, ThePathRuleAgreesOnPathsAndLeavesEveryOtherLocationAsItStands) {
    const QString paths[] = {u"/a/b"_s, u"/"_s, u"//a//b/"_s, u"/a/./b/../c"_s, u"/../a"_s};
    for (const QString& path : paths)
        EXPECT_EQ(PathCodec::standardize(path), Location::standardized(path)) << qPrintable(path);
    const QString urls[] = {u"sorvandel-virtual://applications"_s, u"file://server/a//b"_s,
                            u"sftp://me@host/a/../b"_s, u"file:///a/../b/"_s};
    for (const QString& url : urls)
        EXPECT_EQ(PathCodec::standardize(url), url) << qPrintable(url);
    // Only the location rule reads a local file URL back to its path.
    EXPECT_EQ(Location::standardized(u"file:///a/../b/"_s), u"/b"_s);
}
