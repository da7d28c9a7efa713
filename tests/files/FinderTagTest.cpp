/*
 * Checks how colour tags are stored in a file's extended attributes. Some tests need no file and
 * cover decoding of stored strings, equality, hashing and JSON; the others use a fixture with a
 * fresh temporary tree and service, and are skipped where user attributes are refused. Data goes
 * in through the service, as raw bytes or through setfattr, and is checked by reading back through
 * the service, libplist or getfattr, so that a mistake made alike in writing and reading still
 * shows. Failures are produced by replacing the service's system call hooks.
 */
#include "files/FinderTag.h"
#include "files/FileTagService.h"
#include "support/TempTree.h"

#include <QJsonObject>
#include <QProcess>
#include <cerrno>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/xattr.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// Tries a real write, since support depends on the file system that holds the path. The probe
// attribute is removed again so that the file starts the test without it.
bool userXattrsSupported(const QString& path) {
    const QByteArray native = path.toUtf8();
    if (::setxattr(native.constData(), "user.sorvandel-probe", "1", 1, 0) != 0)
        return false;
    ::removexattr(native.constData(), "user.sorvandel-probe");
    return true;
}

// Writes a raw attribute value, as another program might have left it.
void writeRaw(const QString& path, const QByteArray& bytes) {
    // Goes round the service, so the bytes can be ones it would not write itself. A failed ASSERT
    // leaves only this helper; the calling test runs on.
    ASSERT_EQ(::setxattr(path.toUtf8().constData(), FileTagService::attributeName, bytes.constData(),
                         bytes.size(), 0),
              0);
}

// Takes ownership of root and frees it, so callers must not use the node afterwards.
QByteArray binaryPlist(plist_t root) {
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &data, &length);
    // Copies the bytes, because the buffer belongs to libplist and is released on the next line.
    QByteArray bytes(data, length);
    plist_to_bin_free(data);
    plist_free(root);
    return bytes;
}

QByteArray stringsPlist(const QStringList& strings) {
    plist_t array = plist_new_array();
    // Each appended string node then belongs to the array, so freeing the array in binaryPlist
    // frees them too.
    for (const QString& s : strings)
        plist_array_append_item(array, plist_new_string(s.toUtf8().constData()));
    return binaryPlist(array);
}

class FinderTagFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Probes a file inside the tree itself, as another directory could lie on a different file
        // system. A skip raised here keeps the test body from running.
        if (!userXattrsSupported(tree.path(u"a"_s)))
            GTEST_SKIP() << "the file system refuses user extended attributes";
    }
    test::TempTree tree{{u"a"_s, u"b"_s, u"c"_s}};
    // GoogleTest builds a new fixture for each test, so hooks replaced in one test do not reach
    // the next.
    FileTagService service;
};

} // namespace

TEST(FinderTagTest, DecodesStoredStringsLeniently) {
    struct Case {
        QString stored;
        std::optional<FinderTag> expected;
    };
    // A stored string is a name, a newline and a colour number. A bad colour costs only the
    // colour: 9, -3, "red" and " 6" all give a colourless Work, while "+7" still parses as orange.
    // An empty first piece is passed over, so "\n6" is a tag named 6; with no name left at all
    // there is no tag.
    const Case cases[] = {
        {u"Work"_s, FinderTag{u"Work"_s, FinderTagColor::none}},
        {u"Work\n6"_s, FinderTag{u"Work"_s, FinderTagColor::red}},
        {u"Work\n0"_s, FinderTag{u"Work"_s, FinderTagColor::none}},
        {u"Work\n9"_s, FinderTag{u"Work"_s, FinderTagColor::none}},
        {u"Work\n-3"_s, FinderTag{u"Work"_s, FinderTagColor::none}},
        {u"Work\nred"_s, FinderTag{u"Work"_s, FinderTagColor::none}},
        {u"Work\n 6"_s, FinderTag{u"Work"_s, FinderTagColor::none}},
        {u"Work\n\n6"_s, FinderTag{u"Work"_s, FinderTagColor::none}},
        {u"Work\n"_s, FinderTag{u"Work"_s, FinderTagColor::none}},
        {u"Work\n+7"_s, FinderTag{u"Work"_s, FinderTagColor::orange}},
        {u"\n6"_s, FinderTag{u"6"_s, FinderTagColor::none}},
        {u"\n"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileTagService::decodeTag(c.stored), c.expected) << c.stored.toStdString();
}

TEST(FinderTagTest, IdentityEqualityAndJson) {
    // The id carries the colour number even when it is 0. The extra parentheses keep the macro
    // from splitting its arguments at the comma inside the braces.
    EXPECT_EQ((FinderTag{u"Work"_s, FinderTagColor::none}.id()), u"Work\n0"_s);
    // The same word spelt with one code point and with e plus a combining accent. Equality and
    // hash have to agree on it, or a hashed container could hold the tag twice.
    const FinderTag composed{u"caf\u00e9"_s, FinderTagColor::blue};
    const FinderTag decomposed{u"cafe\u0301"_s, FinderTagColor::blue};
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(qHash(composed), qHash(decomposed));
    EXPECT_NE(composed, (FinderTag{u"caf\u00e9"_s, FinderTagColor::red}));

    const FinderTag tag{u"Work"_s, FinderTagColor::orange};
    EXPECT_EQ(FinderTag::fromJson(tag.toJson()), tag);
    // JSON is read more strictly than stored strings: the eight colours run from 0 to 7, so 8
    // yields no tag instead of a colourless one, and so does a missing colour.
    EXPECT_FALSE(FinderTag::fromJson(QJsonObject{{u"name"_s, u"x"_s}, {u"color"_s, 8}}));
    EXPECT_FALSE(FinderTag::fromJson(QJsonObject{{u"name"_s, u"x"_s}}));
    EXPECT_FALSE(FinderTagColors::fromRawValue(-1));
    EXPECT_EQ(FinderTagColors::allCases().size(), 8);
}

TEST_F(FinderTagFileTest, MissingAttributeReadsEmptyAndEmptyWriteSucceeds) {
    // No attribute counts as a successful read of no tags, not as an error; clearing a file that
    // has none succeeds likewise.
    EXPECT_EQ(service.tags(tree.path(u"a"_s)), QList<FinderTag>());
    EXPECT_TRUE(service.setTags({}, tree.path(u"a"_s)));
}

TEST_F(FinderTagFileTest, WritesBinaryPlistInOrderAndReadsItBack) {
    // The repeated tag is deliberate: the property list keeps order and duplicates, hence the
    // three items expected below.
    const QList<FinderTag> tags{{u"Work"_s, FinderTagColor::red},
                                {u"Home"_s, FinderTagColor::none},
                                {u"Work"_s, FinderTagColor::red}};
    ASSERT_TRUE(service.setTags(tags, tree.path(u"a"_s)));
    EXPECT_EQ(service.tags(tree.path(u"a"_s)), tags);

    const auto raw = service.xattr.get(tree.path(u"a"_s), FileTagService::attributeName, 4096);
    // Two checks: the call succeeded, and the attribute was present.
    ASSERT_TRUE(raw && *raw);
    EXPECT_TRUE((*raw)->startsWith("bplist00"));
    plist_t root = nullptr;
    plist_from_memory((*raw)->constData(), (*raw)->size(), &root);
    ASSERT_EQ(plist_array_get_size(root), 3u);
    char* first = nullptr;
    // Returns a newly allocated string that the caller frees, whereas the item itself still
    // belongs to root.
    plist_get_string_val(plist_array_get_item(root, 0), &first);
    EXPECT_STREQ(first, "Work\n6");
    free(first);
    plist_free(root);

    ASSERT_TRUE(service.setTags({}, tree.path(u"a"_s)));
    EXPECT_EQ(service.tags(tree.path(u"a"_s)), QList<FinderTag>());
}

TEST_F(FinderTagFileTest, ForeignShapesAndGarbage) {
    // One item that is not a string empties the whole result: Work is not kept either. The read
    // still succeeds, unlike the bytes below that do not parse as a property list.
    plist_t mixed = plist_new_array();
    plist_array_append_item(mixed, plist_new_string("Work"));
    plist_array_append_item(mixed, plist_new_uint(3));
    writeRaw(tree.path(u"a"_s), binaryPlist(mixed));
    EXPECT_EQ(service.tags(tree.path(u"a"_s)), QList<FinderTag>());

    writeRaw(tree.path(u"b"_s), QByteArray("this is not a property list"));
    EXPECT_FALSE(service.tags(tree.path(u"b"_s)));

    // Here all items are strings, so only the undecodable "\n" is dropped and Plan stays.
    writeRaw(tree.path(u"c"_s), stringsPlist({u"\n"_s, u"Plan\n4"_s}));
    EXPECT_EQ(service.tags(tree.path(u"c"_s)), (QList<FinderTag>{{u"Plan"_s, FinderTagColor::blue}}));
}

TEST_F(FinderTagFileTest, OversizedAttributeIsRefusedUnread) {
    // Real file systems rarely keep values this large, so the size query is faked; reading must not
    // follow it.
    bool readValue = false;
    service.xattr.getCall = [&](const char*, const char*, void* buffer, size_t) -> ssize_t {
        // getxattr with a null buffer only asks for the size, so any other buffer means the value
        // was being read. The flag stays set once that has happened.
        readValue = readValue || buffer != nullptr;
        // One byte over the limit, the smallest size that must be refused.
        return FileTagService::maxAttributeSize + 1;
    };
    const auto result = service.tags(tree.path(u"a"_s));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().posixCode, E2BIG);
    EXPECT_FALSE(readValue);
}

TEST_F(FinderTagFileTest, SystemCallFailuresBecomePosixErrors) {
    service.xattr.setCall = [](const char*, const char*, const void*, size_t) {
        errno = EACCES;
        return -1;
    };
    // Writing an empty list goes through removal instead of the set call, so both hooks are needed
    // to cover setTags.
    service.xattr.removeCall = [](const char*, const char*) {
        errno = EROFS;
        return -1;
    };
    const auto written = service.setTags({{u"x"_s, FinderTagColor::none}}, tree.path(u"a"_s));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().domain, ErrorDomain::Posix);
    EXPECT_EQ(written.error().code, EACCES);
    EXPECT_FALSE(service.setTags({}, tree.path(u"a"_s)));
    // The read hook is untouched, so this is a real failure: a missing file is an error, while a
    // missing attribute is not.
    EXPECT_FALSE(service.tags(tree.path(u"missing"_s)));
}

TEST_F(FinderTagFileTest, SeveralItemWriteReportsEachFailureAndKeepsGoing) {
    const QString readOnly = tree.path(u"b"_s);
    // Keeps the current call before the hook is replaced; the lambda needs it to pass the other
    // paths through.
    const Xattr::SetCall real = service.xattr.setCall;
    service.xattr.setCall = [&](const char* path, const char* name, const void* value, size_t size) {
        if (QString::fromUtf8(path) == readOnly) {
            errno = EACCES;
            return -1;
        }
        return real(path, name, value, size);
    };
    const QList<FinderTag> tags{{u"Work"_s, FinderTagColor::red}};
    // The refused file stands between two writable ones, so c gets its tags only if the loop goes
    // on after a failure. The missing path fails in the real call.
    const QStringList paths{tree.path(u"a"_s), readOnly, tree.path(u"c"_s), tree.path(u"missing"_s)};
    const QList<FileOperationItemFailure> failures = service.setTags(tags, paths);
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(failures[0].sourceURL, readOnly);
    EXPECT_EQ(failures[1].sourceURL, tree.path(u"missing"_s));
    for (const FileOperationItemFailure& failure : failures)
        EXPECT_FALSE(failure.message.isEmpty());
    EXPECT_EQ(service.tags(tree.path(u"a"_s)), tags);
    EXPECT_EQ(service.tags(tree.path(u"c"_s)), tags);
    EXPECT_EQ(service.tags(readOnly), QList<FinderTag>());
    // The explicit QStringList picks the overload for several paths; no paths means no failures.
    EXPECT_TRUE(service.setTags(tags, QStringList()).isEmpty());
}

namespace {

// Runs one of the attr package's tools and returns its standard output; empty when it fails.
QByteArray runAttrTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // waitForFinished also returns false when the program could not be started, so a missing tool
    // fails the test instead of skipping it. ADD_FAILURE is used because ASSERT macros cannot
    // return from a function with a result.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// The desktop attribute's raw value as getfattr prints it.
QByteArray desktopTagsSeenByGetfattr(const QString& path) {
    // With --only-values the output has no attribute name and no trailing newline, so callers can
    // compare it exactly.
    return runAttrTool(u"getfattr"_s, {u"--only-values"_s, u"--absolute-names"_s, u"-n"_s,
                                       QString::fromLatin1(FileTagService::desktopAttributeName), path});
}

} // namespace

TEST_F(FinderTagFileTest, TagsSetHereAreReadByTheDesktopsToolsWithColoursKeptHere) {
    const QList<FinderTag> tags{{u"仕事"_s, FinderTagColor::red},
                                {u"Home"_s, FinderTagColor::none},
                                {u"仕事"_s, FinderTagColor::red},
                                {u"a,b"_s, FinderTagColor::blue}};
    ASSERT_TRUE(service.setTags(tags, tree.path(u"a"_s)));
    // Each name once; a name with a comma cannot be told apart there and stays in the property list.
    EXPECT_EQ(QString::fromUtf8(desktopTagsSeenByGetfattr(tree.path(u"a"_s))), u"仕事,Home"_s);
    // The second 仕事, the colours and "a,b" are absent from the desktop's attribute, so they can
    // come back only from the property list.
    EXPECT_EQ(service.tags(tree.path(u"a"_s)), tags);

    ASSERT_TRUE(service.setTags({}, tree.path(u"a"_s)));
    // The lookup succeeds but finds nothing: clearing removes the attribute instead of leaving an
    // empty value.
    EXPECT_FALSE(
        service.xattr.get(tree.path(u"a"_s), FileTagService::desktopAttributeName, 4096)->has_value());
}

TEST_F(FinderTagFileTest, TagsSetByTheDesktopsToolsShowHereAfterOurOwn) {
    ASSERT_TRUE(service.setTags({{u"Work"_s, FinderTagColor::green}}, tree.path(u"a"_s)));
    runAttrTool(u"setfattr"_s, {u"-n"_s, QString::fromLatin1(FileTagService::desktopAttributeName), u"-v"_s,
                                u"Work,写真,,Trip,写真"_s, tree.path(u"a"_s)});
    // Work is known already and keeps its green; the empty piece and the second 写真 are dropped,
    // and the new names follow in the desktop's order without colour.
    EXPECT_EQ(service.tags(tree.path(u"a"_s)), (QList<FinderTag>{{u"Work"_s, FinderTagColor::green},
                                                                 {u"写真"_s, FinderTagColor::none},
                                                                 {u"Trip"_s, FinderTagColor::none}}));

    // Only the desktop's attribute: its names, colourless.
    runAttrTool(u"setfattr"_s, {u"-n"_s, QString::fromLatin1(FileTagService::desktopAttributeName), u"-v"_s,
                                u"Trip"_s, tree.path(u"b"_s)});
    EXPECT_EQ(service.tags(tree.path(u"b"_s)), (QList<FinderTag>{{u"Trip"_s, FinderTagColor::none}}));

    // Removing a tag here removes it from both.
    ASSERT_TRUE(service.setTags({{u"Work"_s, FinderTagColor::green}}, tree.path(u"a"_s)));
    // The write replaces the desktop's whole list. Had 写真 and Trip stayed there, the next read
    // would bring them back as tags.
    EXPECT_EQ(desktopTagsSeenByGetfattr(tree.path(u"a"_s)), QByteArray("Work"));
    EXPECT_EQ(service.tags(tree.path(u"a"_s)), (QList<FinderTag>{{u"Work"_s, FinderTagColor::green}}));
}

TEST_F(FinderTagFileTest, AFailedDesktopWriteLeavesBothAttributesAsTheyWere) {
    const QList<FinderTag> old{{u"Old"_s, FinderTagColor::red}};
    ASSERT_TRUE(service.setTags(old, tree.path(u"a"_s)));
    const Xattr::SetCall real = service.xattr.setCall;
    service.xattr.setCall = [&](const char* path, const char* name, const void* value, size_t size) {
        // Fails only the desktop's attribute; the property list can still be written, which is
        // what could leave the two disagreeing.
        if (qstrcmp(name, FileTagService::desktopAttributeName) == 0) {
            errno = ENOSPC;
            return -1;
        }
        return real(path, name, value, size);
    };
    const auto written = service.setTags({{u"New"_s, FinderTagColor::blue}}, tree.path(u"a"_s));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().posixCode, ENOSPC);
    EXPECT_EQ(service.tags(tree.path(u"a"_s)), old);
    // getfattr does not pass through the hooks, so this shows what the file really holds.
    EXPECT_EQ(desktopTagsSeenByGetfattr(tree.path(u"a"_s)), QByteArray("Old"));
}
