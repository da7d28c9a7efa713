#include "platform/PathCodec.h"
#include "support/TempTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

TEST(PathCodec, InvalidUtf8BytesRoundTripToTheSameFile) {
    test::TempTree tree;
    const QByteArray name("caf\xC3\xA9-\xFF\xFE-\xED\xA0\x80-\xC0\xAF", 16);
    const QByteArray full = PathCodec::encode(tree.root()) + '/' + name;
    const int fd = ::open(full.constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);

    const QString decoded = PathCodec::decode(full);
    EXPECT_TRUE(decoded.contains(u"café-"));
    EXPECT_EQ(PathCodec::encode(decoded), full);
    struct stat st {};
    EXPECT_EQ(::stat(PathCodec::encode(decoded).constData(), &st), 0);
}

TEST(PathCodec, ValidUtf8IncludingAstralCharactersIsPlainText) {
    const QByteArray bytes = QStringLiteral(u"写真😀.jpg").toUtf8();
    EXPECT_EQ(PathCodec::decode(bytes), QStringLiteral(u"写真😀.jpg"));
    EXPECT_EQ(PathCodec::encode(PathCodec::decode(bytes)), bytes);
}

TEST(PathCodec, Standardize) {
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"},
        {"//", "/"},
        {"/a/b/", "/a/b"},
        {"/a/./b", "/a/b"},
        {"/a/../b", "/b"},
        {"/../a", "/a"},
        {"/a//b///", "/a/b"},
        {"a/../../b", "../b"},
        {"/a/b/..", "/a"},
        {"/a/b/../..", "/"},
        // Paths that are standard already, and near misses: names that only start or end with dots.
        {"/a", "/a"},
        {"/a/b", "/a/b"},
        {"/.a/..b/b./...", "/.a/..b/b./..."},
        {"/a/.", "/a"},
        {"/a/..", "/"},
        {"/./a", "/a"},
        {"/a/", "/a"},
        {"/a//", "/a"},
        {"/a/b/.", "/a/b"},
        {"a/b", "a/b"},
        {"./a", "a"},
        // A location written as a URL is no path: its "//", "." and ".." are left as they stand.
        {"sorvandel-virtual://applications", "sorvandel-virtual://applications"},
        {"file:///a/../b/", "file:///a/../b/"},
        {"sftp://me@host//a/./b", "sftp://me@host//a/./b"},
        {"a+b.c-d://x//y", "a+b.c-d://x//y"},
        // Not a scheme: a relative path with a ":" in it.
        {"./a://b", "a:/b"},
        {"1a://b", "1a:/b"},
        {"a b://c", "a b:/c"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(PathCodec::standardize(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(PathCodec, TellsALocationWrittenAsAURLFromAPath) {
    const std::pair<const char*, bool> cases[] = {
        {"sorvandel-virtual://applications", true},
        {"file:///a", true},
        {"file:a", true},
        {"FILE:///a", true},
        {"a+b.c-d:", true},
        {"/a:b", false},
        {"/sorvandel-virtual://applications", false},
        {"1a:b", false},
        {"a b:c", false},
        {"a/b:c", false},
        {"abc", false},
        {":abc", false},
        {"", false},
    };
    for (const auto& [text, scheme] : cases)
        EXPECT_EQ(PathCodec::startsWithScheme(QString::fromUtf8(text)), scheme) << text;
}

TEST(PathCodec, FileUrlsUseRawBytes) {
    const QString path = PathCodec::decode(QByteArray("/tmp/a b/#?%\xFF", 13));
    const QString url = PathCodec::fileUrlString(path);
    EXPECT_EQ(url, QStringLiteral("file:///tmp/a%20b/%23%3F%25%FF"));
    EXPECT_EQ(PathCodec::fileUrlBytes(path), QByteArray("file:///tmp/a%20b/%23%3F%25%FF"));
    EXPECT_EQ(PathCodec::fileUrlBytes(QStringLiteral("/tmp//x/")), QByteArray("file:///tmp/x"));
    EXPECT_EQ(PathCodec::pathFromFileUrl(url), path);
    EXPECT_EQ(PathCodec::fileUrlString(QStringLiteral("/")), QStringLiteral("file:///"));
    EXPECT_EQ(PathCodec::pathFromFileUrl(u"file://localhost/tmp/x/"), QStringLiteral("/tmp/x"));
    EXPECT_EQ(PathCodec::pathFromFileUrl(u"https://example.com/x"), std::nullopt);
}

TEST(PathCodec, ParentAndName) {
    EXPECT_EQ(PathCodec::parent(QStringLiteral("/a/b")), QStringLiteral("/a"));
    EXPECT_EQ(PathCodec::parent(QStringLiteral("/a")), QStringLiteral("/"));
    EXPECT_EQ(PathCodec::fileName(QStringLiteral("/a/b")), QStringLiteral("b"));
    EXPECT_EQ(PathCodec::fileName(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(PathCodec::join(QStringLiteral("/"), QStringLiteral("x")), QStringLiteral("/x"));
}

// Work names borrow a user's name: whatever its length, the result is a legal name, cut at a character
// (a Japanese character or an escaped raw byte stays whole), and two long names sharing a beginning
// still give different results.
TEST(PathCodec, BoundedNamesStayLegalWholeAndDistinct) {
    const QString prefix = u".sorvandel-partial-123-"_s;
    const QString suffix = u".json"_s;
    QByteArray raw(255, 'r');
    raw[200] = char(0xFF);
    for (const QString& borrowed : {QString(255, u'a'), QString(85, QChar(u'長')), PathCodec::decode(raw)}) {
        const QString name = PathCodec::boundedName(prefix, borrowed, suffix);
        const QByteArray bytes = PathCodec::encode(name);
        EXPECT_LE(bytes.size(), PathCodec::maximumNameBytes);
        EXPECT_GE(bytes.size(), PathCodec::maximumNameBytes - 3);
        EXPECT_TRUE(name.startsWith(prefix) && name.endsWith(suffix));
        EXPECT_EQ(PathCodec::decode(bytes), name); // no character was split
        EXPECT_EQ(PathCodec::boundedName(prefix, borrowed, suffix), name);
        EXPECT_NE(PathCodec::boundedName(prefix, borrowed.chopped(1) + u'z', suffix), name);
    }
    EXPECT_EQ(PathCodec::boundedName(prefix, u"short"_s, suffix), prefix + u"short"_s + suffix);
}
