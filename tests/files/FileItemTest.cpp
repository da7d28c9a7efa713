/*
 * Checks how a path becomes a FileItem: its name, kind, size, dates, tags, link and package
 * handling, and OneDrive state. Most tests create real entries in a temporary tree and read them
 * through FileItem::make or a FileItemReader. The reader's callbacks and system calls can be
 * swapped, which lets tests supply OneDrive records or force an errno without a real account or a
 * broken disk. A failed stat fails the item, whereas unreadable tags only leave it without tags.
 * Kind texts and path rules are also checked directly on strings, without files.
 */
#include "files/FileItem.h"
#include "cloud/OneDrivePathKeys.h"
#include "files/FileItemReader.h"
#include "files/FileKindDescriber.h"
#include "files/FileTagService.h"
#include "platform/PathCodec.h"
#include "support/TempTree.h"

#include <QFile>
#include <QMimeDatabase>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// Both paths go through PathCodec so that the link gets the same bytes the reader will look up.
// The target need not exist, which is how the broken link is made. A failed assertion leaves only
// this helper, not the calling test.
void symlinkTo(const QString& target, const QString& link) {
    ASSERT_EQ(::symlink(PathCodec::encode(target).constData(), PathCodec::encode(link).constData()), 0);
}

// Uses EXPECT because the ASSERT macros cannot return from a function that has a result. On
// failure the caller gets a default item, so its later checks fail instead of reading a missing
// value.
FileItem itemAt(const QString& path) {
    Result<FileItem> item = FileItem::make(path);
    EXPECT_TRUE(item) << path.toStdString();
    return item.value_or(FileItem{});
}

// Takes over root and frees it together with its children, so the caller must not use the node
// afterwards. The file is closed when the function returns, so the bytes are written before a test
// reads them.
void writePlist(const QString& path, plist_t root) {
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &data, &length);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data, length);
    // The buffer was allocated by libplist and has to be released by its own function.
    plist_to_bin_free(data);
    plist_free(root);
}

} // namespace

TEST(FileItemTest, FileAndFolderFields) {
    test::TempTree tree{{u"docs/"_s, u".hidden"_s}};
    tree.write(u"a.txt"_s, QByteArray(120, 'x'));

    const FileItem file = itemAt(tree.path(u"a.txt"_s));
    EXPECT_EQ(file.url, tree.path(u"a.txt"_s));
    EXPECT_EQ(file.name, u"a.txt"_s);
    EXPECT_FALSE(file.isDirectory);
    EXPECT_FALSE(file.canNavigate());
    EXPECT_EQ(file.fileSize, 120);
    EXPECT_TRUE(file.modificationDate.has_value());
    EXPECT_TRUE(file.lastOpenedDate.has_value());
    EXPECT_FALSE(file.addedDate.has_value());
    EXPECT_NE(file.kindDescription, u"ファイル"_s); // a known extension gets the MIME text
    EXPECT_FALSE(file.isHidden);
    EXPECT_EQ(file.cloudState, CloudItemState::local());

    const FileItem folder = itemAt(tree.path(u"docs"_s));
    EXPECT_TRUE(folder.isDirectory);
    EXPECT_FALSE(folder.isPackage);
    EXPECT_EQ(folder.navigationURL, tree.path(u"docs"_s));
    EXPECT_FALSE(folder.fileSize.has_value());
    EXPECT_EQ(folder.kindDescription, u"フォルダ"_s);

    EXPECT_TRUE(itemAt(tree.path(u".hidden"_s)).isHidden);
    EXPECT_FALSE(FileItem::make(tree.path(u"missing"_s)));
}

TEST(FileItemTest, KindTextsAreJapaneseAndUnknownNamesAreFiles) {
    test::TempTree tree{{u"photo0001.png"_s, u"noextension"_s, u"data.zzunknown"_s}};
    EXPECT_EQ(itemAt(tree.path(u"photo0001.png"_s)).kindDescription, u"PNG 画像"_s);
    EXPECT_EQ(itemAt(tree.path(u"noextension"_s)).kindDescription, u"ファイル"_s);
    EXPECT_EQ(itemAt(tree.path(u"data.zzunknown"_s)).kindDescription, u"ファイル"_s);
}

// Kinds are shared between names of one extension, but never where the MIME database looks at more of
// the name: each name gets the kind a look-up of its own gives, whichever name was described first.
TEST(FileItemTest, KindsSharedByExtensionMatchALookUpOfEachName) {
    // One describer serves the whole list, so a kind cached for an early name could leak into a
    // later one. The names therefore come in groups that share an ending but may not share a kind:
    // a.tar.gz beside b.gz, x.C beside x.c, 001.vdr beside abc.vdr, CMakeLists.txt beside
    // notes.txt. The order matters, as a wrong shared key shows up only on the second name of a
    // group.
    const QStringList names{u"notes.txt"_s,
                            u"CMakeLists.txt"_s,
                            u"README.txt"_s,
                            u"README"_s,
                            u"Makefile"_s,
                            u"makefile.am"_s,
                            u"a.tar.gz"_s,
                            u"b.gz"_s,
                            u"libx.so.1"_s,
                            u"x.so"_s,
                            u"file~"_s,
                            u"file"_s,
                            u"001.vdr"_s,
                            u"abc.vdr"_s,
                            u"page.1"_s,
                            u"page.x"_s,
                            u"photo.JPG"_s,
                            u"photo.jpg"_s,
                            u".bashrc"_s,
                            u"core"_s,
                            u"x.C"_s,
                            u"x.c"_s,
                            u"photo0001.png"_s,
                            u"MAKEFILE"_s,
                            u"Readme.md"_s,
                            u"ChangeLog"_s,
                            u"x.ANIM5"_s,
                            u"x.animJ"_s,
                            u"page.9"_s,
                            u"libY.SO.2"_s,
                            u"note%"_s,
                            u"file.c,v"_s,
                            u"123.VDR"_s,
                            u"1x.vdr"_s,
                            u"file-000001.txt"_s,
                            u".hidden000123"_s,
                            u"app.log.3"_s,
                            u"backup.20240501"_s,
                            u".config.json"_s,
                            u"x.tar.gz"_s,
                            u".hidden000123.txt"_s,
                            u"v1.2.tar.gz"_s,
                            u"photo.2024.JPG"_s,
                            u"a.b.C"_s};
    const QMimeDatabase database;
    FileKindDescriber describer;
    for (const QString& name : names) {
        // MatchExtension looks at the name alone, so none of these files has to exist.
        const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        // An invalid type, the database's default type and a type without a text all fall back to
        // the generic file kind.
        const QString expected = !type.isValid() || type.isDefault() || type.comment().isEmpty()
                                     ? FileKindDescriber::fileKind()
                                     : type.comment();
        EXPECT_EQ(describer.describe(name, false), expected) << name.toStdString();
    }
}

// Names whose part after a dot no pattern knows share one look-up: a folder of 100,000 such names costs
// what one of 100,000 names of one kind costs.
TEST(FileItemTest, NamesWithUnknownExtensionsShareOneKindLookUp) {
    FileKindDescriber describer;
    // Describes a name without an extension first, so that its key is already counted in the
    // baseline.
    EXPECT_EQ(describer.describe(u"notes"_s, false), FileKindDescriber::fileKind());
    const qsizetype keys = describer.cachedKeyCount();
    // Gives 1000 different endings, from .hidden100000 to backup.100499. If the part after the dot
    // were used as a key, the cache would grow by one entry for each of these numbers and
    // prefixes.
    for (int i = 0; i < 500; ++i) {
        const QString number = QString::number(100000 + i);
        EXPECT_EQ(describer.describe(u".hidden"_s + number, false), FileKindDescriber::fileKind());
        EXPECT_EQ(describer.describe(u"backup."_s + number, false), FileKindDescriber::fileKind());
    }
    EXPECT_EQ(describer.cachedKeyCount(), keys);
    // Names that end in one known extension share its look-up, whatever comes before.
    const QString text = describer.describe(u"notes.txt"_s, false);
    // Taken after notes.txt, whose key the next 1000 names must reuse even though they have a
    // second dot before .txt.
    const qsizetype withText = describer.cachedKeyCount();
    for (int i = 0; i < 500; ++i) {
        const QString number = QString::number(100000 + i);
        EXPECT_EQ(describer.describe(u".hidden"_s + number + u".txt"_s, false), text);
        EXPECT_EQ(describer.describe(u"report."_s + number + u".txt"_s, false), text);
    }
    EXPECT_EQ(describer.cachedKeyCount(), withText);
}

TEST(FileItemTest, SymbolicLinksAndPackages) {
    test::TempTree tree{{u"target/"_s, u"file"_s, u"Tool.app/Contents/"_s}};
    symlinkTo(tree.path(u"target"_s), tree.path(u"link"_s));
    symlinkTo(tree.path(u"file"_s), tree.path(u"filelink"_s));
    // Nothing named nowhere is created, so this link dangles.
    symlinkTo(tree.path(u"nowhere"_s), tree.path(u"broken"_s));

    const FileItem link = itemAt(tree.path(u"link"_s));
    EXPECT_TRUE(link.isDirectory);
    EXPECT_EQ(link.navigationURL, tree.path(u"link"_s)); // browses through the link, not its target
    EXPECT_EQ(link.kindDescription, u"フォルダ"_s);
    // A link takes its folder or file nature from its target, so the link to a plain file is no
    // directory.
    EXPECT_FALSE(itemAt(tree.path(u"filelink"_s)).isDirectory);
    // A dangling link still yields an item instead of an error, but one that is neither a
    // directory nor open to browsing.
    const FileItem broken = itemAt(tree.path(u"broken"_s));
    EXPECT_FALSE(broken.isDirectory);
    EXPECT_FALSE(broken.canNavigate());

    const FileItem app = itemAt(tree.path(u"Tool.app"_s));
    // A package is a directory on disk and stays marked as one; being a package is what stops
    // canNavigate.
    EXPECT_TRUE(app.isPackage);
    EXPECT_TRUE(app.isDirectory);
    EXPECT_FALSE(app.canNavigate());
    EXPECT_EQ(app.name, u"Tool.app"_s);
}

TEST(FileItemTest, PackageTakesLocalizedNameForLanguageCode) {
    test::TempTree tree{{u"Mail.app/Contents/Resources/"_s}};
    // The table maps a language code to a dictionary of names. The Japanese entry has only
    // CFBundleName and the English one only CFBundleDisplayName, so the expected result shows that
    // the language is chosen first and that CFBundleName is enough when no display name is given.
    plist_t table = plist_new_dict();
    plist_t ja = plist_new_dict();
    plist_dict_set_item(ja, "CFBundleName", plist_new_string("メール"));
    // The dictionary owns ja from here on, so freeing the table later frees it as well.
    plist_dict_set_item(table, "ja", ja);
    plist_t en = plist_new_dict();
    plist_dict_set_item(en, "CFBundleDisplayName", plist_new_string("Mail"));
    plist_dict_set_item(table, "en", en);
    writePlist(tree.path(u"Mail.app/Contents/Resources/InfoPlist.loctable"_s), table);
    // The localized text has no extension of its own; the one from the path is added, giving
    // メール.app.
    EXPECT_EQ(itemAt(tree.path(u"Mail.app"_s)).name, u"メール.app"_s);

    // The extension is compared without regard to case, so .APP is not followed by a second .app.
    // A path without an extension adds nothing.
    EXPECT_EQ(FileItemReader::appendingExtensionIfNeeded(u"Notes.APP"_s, u"/a/Notes.app"_s), u"Notes.APP"_s);
    EXPECT_EQ(FileItemReader::appendingExtensionIfNeeded(u"Notes"_s, u"/a/Notes"_s), u"Notes"_s);
}

TEST(FileItemTest, NameThatIsNotUtf8RoundTripsToTheSameFile) {
    test::TempTree tree;
    // The byte FF cannot occur in valid UTF-8. The space right after it also matters in the
    // literal, since a hex escape takes in every hex digit that follows.
    const QByteArray native = PathCodec::encode(tree.root()) + "/bad\xff name";
    // Created with the raw bytes through the system call, so that no text conversion can alter the
    // name before the reader sees it.
    const int fd = ::open(native.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "12345", 5), 5);
    ::close(fd);

    const FileItem item = itemAt(PathCodec::decode(native));
    EXPECT_EQ(item.fileSize, 5);
    // The undecodable byte becomes a lone surrogate, DC00 + FF = DCFF, which no valid UTF-8
    // decodes to. That keeps the mapping reversible, and encoding the URL gives back the native
    // bytes.
    EXPECT_EQ(item.name, u"bad"_s + QChar(char16_t(0xDCFF)) + u" name"_s);
    EXPECT_EQ(PathCodec::encode(item.url), native);
}

TEST(FileItemTest, ArchivesAreRecognisedByLowerCasedExtension) {
    test::TempTree tree{{u"a.ZIP"_s, u"b.tar.gz"_s, u"c.txt"_s, u"d.zip/"_s}};
    EXPECT_TRUE(itemAt(tree.path(u"a.ZIP"_s)).isCompressedArchive());
    EXPECT_TRUE(itemAt(tree.path(u"b.tar.gz"_s)).isCompressedArchive());
    EXPECT_FALSE(itemAt(tree.path(u"c.txt"_s)).isCompressedArchive());
    // The name alone is not enough: a folder called d.zip is not an archive.
    EXPECT_FALSE(itemAt(tree.path(u"d.zip"_s)).isCompressedArchive());
    EXPECT_EQ(FileItem::compressedArchiveExtensions().size(), 14);

    // The extension is the name's last one; a name that only starts with a dot has none.
    const std::pair<QString, bool> names[] = {
        {u"/x/.zip"_s, false},     {u"/x.zip/readme"_s, false}, {u"/x/a.TbZ2"_s, true},
        {u"/x/a.tbz22"_s, false},  {u"/x/a.zip.txt"_s, false},  {u"/x/ア.7Z"_s, true},
        {u"/x/a.ＺＩＰ"_s, false}, {u"a.gz"_s, true},
    };
    // These items have only a URL, so the answer rests on the path text. In /x.zip/readme the dot
    // belongs to the folder and must not count, and full-width letters stay full-width when
    // lower-cased, so they do not match zip.
    for (const auto& [path, archive] : names) {
        FileItem item;
        item.url = path;
        EXPECT_EQ(item.isCompressedArchive(), archive) << path.toStdString();
    }
}

TEST(FileItemTest, OneDriveContainerNames) {
    // The container must be called OneDrive exactly or continue with a hyphen, in this letter
    // case, which rules out OneDriveBackup and onedrive-Personal. A Library nested below another
    // Library does not count, CloudStorage itself names no container, and a step such as x/.. is
    // resolved before the path is matched.
    const struct {
        QString path;
        std::optional<QString> expected;
    } cases[] = {
        {u"/home/u/Library/CloudStorage/OneDrive-Personal/Documents/a.txt"_s, u"OneDrive-Personal"_s},
        {u"/home/u/Library/CloudStorage/OneDrive/x"_s, u"OneDrive"_s},
        {u"/home/u/Library/CloudStorage/OneDrive-Personal"_s, u"OneDrive-Personal"_s},
        {u"/home/u/Library/CloudStorage/OneDriveBackup/x"_s, std::nullopt},
        {u"/home/u/Library/CloudStorage/onedrive-Personal/x"_s, std::nullopt},
        {u"/home/u/Library/Other/Library/CloudStorage/OneDrive/x"_s, std::nullopt},
        {u"/home/u/Library/CloudStorage"_s, std::nullopt},
        {u"/home/u/x/../Library/CloudStorage/OneDrive/y"_s, u"OneDrive"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OneDrivePathKeys::containerName(c.path), c.expected) << c.path.toStdString();
}

TEST(FileItemTest, OneDriveItemsCarryNoTagsAndSharedPathsMatchOnBoundaries) {
    test::TempTree tree{{u"Library/CloudStorage/OneDrive-A/Team/Plans/2024/"_s,
                         u"Library/CloudStorage/OneDrive-A/TEAM/PLANS/a.txt"_s,
                         u"Library/CloudStorage/OneDrive-A/team/plans2/"_s}};
    const QString container = tree.path(u"Library/CloudStorage/OneDrive-A"_s);
    FileItemReader reader;
    // Where the file system keeps user attributes, the tag is there but must not be read.
    (void)reader.tagService.setTags({{u"Work"_s, FinderTagColor::red}}, container + u"/TEAM/PLANS/a.txt"_s);
    // Stands in for the look-up of a path relative to its container. The extra 1 skips the slash,
    // so the container followed by /Team/Plans gives Team/Plans.
    reader.oneDriveRelativePath = [&](const QString& path, const QString& name) -> std::optional<QString> {
        EXPECT_EQ(name, u"OneDrive-A"_s);
        return path.mid(container.size() + 1);
    };
    // The shared path is given in lower case, while the folders on disk are spelled Team/Plans and
    // TEAM/PLANS; both must match it.
    reader.oneDriveSharedRelativePaths = [] { return QSet<QString>{u"team/plans"_s}; };

    const auto shared = [&](const QString& rel) {
        return reader.read(container + u'/' + rel)->isInSharedOneDrive;
    };
    EXPECT_TRUE(shared(u"Team/Plans"_s));
    EXPECT_TRUE(shared(u"Team/Plans/2024"_s));
    EXPECT_TRUE(shared(u"TEAM/PLANS/a.txt"_s));
    // The text team/plans is a prefix of team/plans2, but a match has to end at a slash or at the
    // end of the path.
    EXPECT_FALSE(shared(u"team/plans2"_s));

    const FileItem tagged = *reader.read(container + u"/TEAM/PLANS/a.txt"_s);
    EXPECT_TRUE(tagged.isInOneDrive);
    EXPECT_TRUE(tagged.tags.isEmpty());
    // Lying under a shared path and being a shared folder are separate flags; this file has only
    // the first.
    EXPECT_FALSE(tagged.isOneDriveSharedFolder);
}

TEST(FileItemTest, TagsAreReadOutsideOneDriveAndUnreadableTagsMeanNone) {
    test::TempTree tree{{u"a"_s}};
    FileItemReader reader;
    // Not every file system accepts user attributes, and without them the test has nothing to read
    // back.
    if (!reader.tagService.setTags({{u"Work"_s, FinderTagColor::red}}, tree.path(u"a"_s)))
        GTEST_SKIP() << "the file system refuses user extended attributes";
    EXPECT_EQ(reader.read(tree.path(u"a"_s))->tags, (QList<FinderTag>{{u"Work"_s, FinderTagColor::red}}));

    // Makes each attribute read fail with EIO while the tag written above is still on disk. An
    // empty list therefore shows that the error was turned into no tags and did not fail the item.
    reader.tagService.xattr.getCall = [](const char*, const char*, void*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    const Result<FileItem> item = reader.read(tree.path(u"a"_s));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->tags.isEmpty());
}

TEST(FileItemTest, StatFailureFailsTheBuild) {
    test::TempTree tree{{u"a"_s}};
    FileItemReader reader;
    // Unlike a failed tag read, a failed stat leaves nothing to build an item from, so the error
    // reaches the caller, with EACCES reported as a missing read permission.
    reader.fileStat.call = [](int, const char*, int, unsigned, struct statx*) {
        errno = EACCES;
        return -1;
    };
    const Result<FileItem> item = reader.read(tree.path(u"a"_s));
    ASSERT_FALSE(item);
    EXPECT_TRUE(item.error().isFoundation(FoundationCode::fileReadNoPermission));
}

TEST(FileItemTest, ItemsDifferingOnlyInLastOpenedDateAreNotEqual) {
    test::TempTree tree{{u"a"_s}};
    FileItem a = itemAt(tree.path(u"a"_s));
    FileItem b = a;
    EXPECT_EQ(a, b);
    // The copy differs in this one field, so the inequality can come from nowhere else. The date
    // must be set in the original, as it is dereferenced here.
    b.lastOpenedDate = a.lastOpenedDate->addSecs(5);
    EXPECT_NE(a, b);
}

TEST(FileItemTest, OneDriveFolderRecordsApplyToFoldersOnly) {
    test::TempTree tree{
        {u"Library/CloudStorage/OneDrive-A/Colored/"_s, u"Library/CloudStorage/OneDrive-A/file.txt"_s}};
    FileItemReader reader;
    OneDriveFolderMetadata recorded;
    recorded.color = OneDriveFolderColor::red;
    recorded.isShortcutsFolder = true;
    recorded.isSharedRoot = true;
    // Returns the same record for whatever path is asked, so the difference between the two items
    // below must come from the reader checking for a folder.
    reader.oneDriveMetadata = [&](const QString&) { return std::optional<OneDriveFolderMetadata>(recorded); };

    const FileItem folder = *reader.read(tree.path(u"Library/CloudStorage/OneDrive-A/Colored"_s));
    EXPECT_EQ(folder.oneDriveFolderColor, OneDriveFolderColor::red);
    EXPECT_TRUE(folder.isOneDriveShortcutsFolder);
    EXPECT_TRUE(folder.isOneDriveSharedFolder);

    // The file gets the same record as the folder, yet colour, shortcuts flag and shared flag all
    // stay unset.
    const FileItem file = *reader.read(tree.path(u"Library/CloudStorage/OneDrive-A/file.txt"_s));
    EXPECT_FALSE(file.oneDriveFolderColor.has_value());
    EXPECT_FALSE(file.isOneDriveShortcutsFolder || file.isOneDriveSharedFolder);
}
