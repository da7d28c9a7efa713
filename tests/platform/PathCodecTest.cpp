#include "platform/PathCodec.h"
#include "support/TempTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvandel;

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
        {"/", "/"},      {"//", "/"},          {"/a/b/", "/a/b"},     {"/a/./b", "/a/b"}, {"/a/../b", "/b"},
        {"/../a", "/a"}, {"/a//b///", "/a/b"}, {"a/../../b", "../b"}, {"/a/b/..", "/a"},  {"/a/b/../..", "/"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(PathCodec::standardize(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(PathCodec, FileUrlsUseRawBytes) {
    const QString path = PathCodec::decode(QByteArray("/tmp/a b/#?%\xFF", 13));
    const QString url = PathCodec::fileUrlString(path);
    EXPECT_EQ(url, QStringLiteral("file:///tmp/a%20b/%23%3F%25%FF"));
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
