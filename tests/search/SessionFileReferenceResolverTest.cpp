#include "files/SessionFileReferenceResolver.h"
#include "platform/PathCodec.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QDir>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// A mount table with the root file system and the given extra lines (mountinfo form).
MountTable mounts(const QStringList& lines, const DiskUuids& uuids) {
    QString text = u"20 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"_s;
    for (const QString& line : lines)
        text += line + u'\n';
    return MountTable::parse(text.toUtf8(), uuids);
}

QString diskLine(int id, int minor, const QString& mountPoint, const QString& root = u"/"_s) {
    return u"%1 20 8:%2 %3 %4 rw - ext4 /dev/sdb%2 rw"_s.arg(id).arg(minor).arg(root, mountPoint);
}

QString shareLine(int id, const QString& mountPoint, const QString& source) {
    return u"%1 20 0:%1 / %2 rw - cifs %3 rw"_s.arg(id).arg(mountPoint, source);
}

DiskUuids uuidsFor(std::initializer_list<std::pair<int, QString>> minors) {
    DiskUuids uuids;
    uuids.byDevice[{8, 1}] = u"ROOT-UUID"_s;
    for (const auto& [minor, uuid] : minors)
        uuids.byDevice[{8, quint32(minor)}] = uuid;
    return uuids;
}

struct Fixture {
    TempTree tree{{u"disk1/projects/2024/"_s, u"disk2/"_s, u"share1/"_s, u"share2/"_s}};
    MountTable table;
    SessionFileReferenceResolver resolver;

    Fixture() {
        resolver.mountTable = [this] { return Result<MountTable>(table); };
    }
};

} // namespace

TEST(SessionFileReferenceResolver, ReferenceHoldsBookmarkVolumeAndComponents) {
    Fixture f;
    f.table = mounts({diskLine(30, 17, f.tree.path(u"disk1"_s))}, uuidsFor({{17, u"DISK-UUID"_s}}));
    const SessionFileReference ref = f.resolver.reference(f.tree.path(u"disk1/projects/./2024/"_s));
    EXPECT_EQ(ref.path, f.tree.path(u"disk1/projects/2024"_s));
    EXPECT_TRUE(ref.bookmarkData.has_value());
    EXPECT_EQ(ref.volumeIdentifier, u"DISK-UUID"_s);
    EXPECT_EQ(ref.volumeRelativePathComponents, (QStringList{u"projects"_s, u"2024"_s}));
    EXPECT_FALSE(ref.volumeRemountURL.has_value());
    EXPECT_TRUE(ref.hasPersistentIdentity());
    EXPECT_EQ(f.resolver.currentURL(ref), ref.path);

    const SessionFileReference root = f.resolver.reference(f.tree.path(u"disk1"_s));
    EXPECT_EQ(root.volumeRelativePathComponents, QStringList());
}

// The reference without a bookmark touches no folder: it is the full reference less its bookmark, also
// for a folder that is not there.
TEST(SessionFileReferenceResolver, ReferenceWithoutBookmarkComesFromTheMountTableAlone) {
    Fixture f;
    f.table = mounts({diskLine(30, 17, f.tree.path(u"disk1"_s))}, uuidsFor({{17, u"DISK-UUID"_s}}));
    SessionFileReference full = f.resolver.reference(f.tree.path(u"disk1/projects"_s));
    full.bookmarkData.reset();
    EXPECT_EQ(f.resolver.referenceWithoutBookmark(f.tree.path(u"disk1/projects"_s)), full);
    const SessionFileReference missing = f.resolver.referenceWithoutBookmark(f.tree.path(u"disk1/gone"_s));
    EXPECT_FALSE(missing.bookmarkData.has_value());
    EXPECT_EQ(missing.volumeRelativePathComponents, QStringList{u"gone"_s});
}

TEST(SessionFileReferenceResolver, RenamedFolderIsFoundInItsOldParent) {
    Fixture f;
    const SessionFileReference ref = f.resolver.reference(f.tree.path(u"disk1/projects"_s));
    ASSERT_TRUE(QDir().rename(f.tree.path(u"disk1/projects"_s), f.tree.path(u"disk1/案件"_s)));
    EXPECT_EQ(f.resolver.currentURL(ref), f.tree.path(u"disk1/案件"_s));
}

// A folder renamed while the program was closed, and a new folder made under its old name: the path
// no longer holds the folder, its identity does. Once the folder is gone for good, the path is taken.
TEST(SessionFileReferenceResolver, ARenamedFolderWinsOverANewFolderUnderItsOldName) {
    Fixture f;
    const SessionFileReference ref = f.resolver.reference(f.tree.path(u"disk1/projects"_s));
    ASSERT_TRUE(QDir().rename(f.tree.path(u"disk1/projects"_s), f.tree.path(u"disk1/projects2"_s)));
    ASSERT_TRUE(QDir().mkdir(f.tree.path(u"disk1/projects"_s)));
    EXPECT_EQ(f.resolver.currentURL(ref), f.tree.path(u"disk1/projects2"_s));

    ASSERT_TRUE(QDir(f.tree.path(u"disk1/projects2"_s)).removeRecursively());
    EXPECT_EQ(f.resolver.currentURL(ref), f.tree.path(u"disk1/projects"_s));
}

// The disk comes back at another mount point while another folder stands at the stored path: the
// folder that holds the identity on the disk's volume is taken, not the stranger at the path.
TEST(SessionFileReferenceResolver, TheIdentityOnTheVolumeComesBeforeAStrangerAtThePath) {
    Fixture f;
    const DiskUuids uuids = uuidsFor({{17, u"DISK-UUID"_s}});
    f.table = mounts({diskLine(30, 17, f.tree.path(u"disk1"_s))}, uuids);
    const SessionFileReference ref = f.resolver.reference(f.tree.path(u"disk1/projects/2024"_s));
    ASSERT_TRUE(QDir().rename(f.tree.path(u"disk1/projects"_s), f.tree.path(u"disk2/projects"_s)));
    f.tree.create({u"disk1/projects/2024/"_s});
    f.table = mounts({diskLine(31, 17, f.tree.path(u"disk2"_s))}, uuids);
    EXPECT_EQ(f.resolver.currentURL(ref), f.tree.path(u"disk2/projects/2024"_s));
}

// A disk mounted again may get another device number: the inode on the recorded volume (by UUID) still
// identifies the folder, so the renamed folder wins over the new one under its old name all the same.
TEST(SessionFileReferenceResolver, AfterARemountTheInodeOnTheRecordedVolumeIsTheIdentity) {
    Fixture f;
    struct stat disk {};
    ASSERT_EQ(::stat(PathCodec::encode(f.tree.path(u"disk1"_s)).constData(), &disk), 0);
    DiskUuids uuids;
    uuids.byDevice[{quint32(major(disk.st_dev)), quint32(minor(disk.st_dev))}] = u"DISK-UUID"_s;
    f.table = mounts({u"30 20 %1:%2 / %3 rw - ext4 /dev/sdz1 rw"_s.arg(major(disk.st_dev))
                          .arg(minor(disk.st_dev))
                          .arg(f.tree.path(u"disk1"_s))},
                     uuids);
    SessionFileReference ref = f.resolver.reference(f.tree.path(u"disk1/projects"_s));
    ASSERT_TRUE(ref.bookmarkData.has_value());
    // The bookmark's device number (after its magic and version) is no longer the disk's.
    ref.bookmarkData->replace(5, 8, QByteArray(8, '\x7f'));
    ASSERT_TRUE(QDir().rename(f.tree.path(u"disk1/projects"_s), f.tree.path(u"disk1/projects2"_s)));
    ASSERT_TRUE(QDir().mkdir(f.tree.path(u"disk1/projects"_s)));
    EXPECT_EQ(f.resolver.currentURL(ref), f.tree.path(u"disk1/projects2"_s));
}

TEST(SessionFileReferenceResolver, RemountedDiskIsFoundByItsUuid) {
    Fixture f;
    const DiskUuids uuids = uuidsFor({{17, u"DISK-UUID"_s}});
    f.table = mounts({diskLine(30, 17, f.tree.path(u"disk1"_s))}, uuids);
    const SessionFileReference ref = f.resolver.reference(f.tree.path(u"disk1/projects/2024"_s));

    // The disk comes back under another name; its old mount point is gone.
    ASSERT_TRUE(QDir(f.tree.path(u"disk1"_s)).removeRecursively());
    f.table = mounts({diskLine(31, 17, f.tree.path(u"disk2"_s))}, uuids);
    EXPECT_EQ(f.resolver.currentURL(ref), f.tree.path(u"disk2/projects/2024"_s));

    // Two mounts of one file system with the same root are ambiguous: nothing is guessed.
    f.table = mounts({diskLine(31, 17, f.tree.path(u"disk2"_s)), diskLine(32, 17, f.tree.path(u"share1"_s))},
                     uuids);
    EXPECT_EQ(f.resolver.currentURL(ref), std::nullopt);
    // A bind mount of another folder of the same file system is another volume.
    f.table = mounts(
        {diskLine(31, 17, f.tree.path(u"disk2"_s)), diskLine(32, 17, f.tree.path(u"share1"_s), u"/sub"_s)},
        uuids);
    EXPECT_EQ(f.resolver.currentURL(ref), f.tree.path(u"disk2/projects/2024"_s));
}

TEST(SessionFileReferenceResolver, RemountedShareIsFoundByItsAddress) {
    Fixture f;
    f.table = mounts({shareLine(40, f.tree.path(u"share1"_s), u"//FileServer/Team/"_s)}, uuidsFor({}));
    f.tree.create({u"share1/docs/"_s});
    SessionFileReference ref = f.resolver.reference(f.tree.path(u"share1/docs"_s));
    ASSERT_TRUE(ref.volumeRemountURL.has_value());
    EXPECT_EQ(*ref.volumeRemountURL, u"smb://fileserver/Team"_s);
    EXPECT_FALSE(ref.volumeIdentifier.has_value());

    ref.bookmarkData.reset();
    ref.volumeRemountURL = u"SMB://FILESERVER/Team/"_s;
    f.table = mounts({shareLine(41, f.tree.path(u"share2"_s), u"//fileserver/Team"_s)}, uuidsFor({}));
    EXPECT_EQ(f.resolver.currentURL(ref), f.tree.path(u"share2/docs"_s));
}

TEST(SessionFileReferenceResolver, UuidShadowedByTwinsFallsBackToTheAddress) {
    Fixture f;
    SessionFileReference ref{u"/gone/x"_s, {}, u"TWIN"_s, QStringList{u"x"_s}, u"nfs://nas/export"_s};
    DiskUuids uuids = uuidsFor({{17, u"TWIN"_s}, {18, u"TWIN"_s}});
    f.table = mounts({diskLine(30, 17, f.tree.path(u"disk1"_s)), diskLine(31, 18, f.tree.path(u"disk2"_s)),
                      u"50 20 0:50 / %1 rw - nfs4 nas:/export rw"_s.arg(f.tree.path(u"share1"_s))},
                     uuids);
    EXPECT_EQ(f.resolver.currentURL(ref), f.tree.path(u"share1/x"_s));
}

TEST(SessionFileReferenceResolver, UnsafeComponentsResolveToNothing) {
    Fixture f;
    f.table = mounts({diskLine(30, 17, f.tree.path(u"disk1"_s))}, uuidsFor({{17, u"DISK-UUID"_s}}));
    for (const QStringList& components : {QStringList{u".."_s, u"etc"_s}, QStringList{u"."_s},
                                          QStringList{QString()}, QStringList{u"a/b"_s}}) {
        const SessionFileReference ref{u"/gone"_s, {}, u"DISK-UUID"_s, components, {}};
        EXPECT_EQ(f.resolver.currentURL(ref), std::nullopt) << components.join(u'|').toStdString();
    }
    const SessionFileReference root{u"/gone"_s, {}, u"DISK-UUID"_s, QStringList(), {}};
    EXPECT_EQ(f.resolver.currentURL(root), f.tree.path(u"disk1"_s));
}

TEST(SessionFileReferenceResolver, BadBookmarksAreIgnored) {
    Fixture f;
    SessionFileReference ref = f.resolver.reference(f.tree.path(u"disk1"_s));
    ASSERT_TRUE(ref.bookmarkData.has_value());
    ref.bookmarkData->truncate(ref.bookmarkData->size() - 1);
    EXPECT_EQ(f.resolver.currentURL(ref), std::nullopt);
    ref.bookmarkData = QByteArray("SVBM\x02garbage");
    EXPECT_EQ(f.resolver.currentURL(ref), std::nullopt);
}

TEST(SessionFileReferenceResolver, VirtualFolderAndPathOnlyReferences) {
    Fixture f;
    const QString apps = u"sorvandel-virtual://applications"_s;
    const SessionFileReference virtualRef = f.resolver.reference(apps);
    EXPECT_EQ(virtualRef, (SessionFileReference{apps, {}, {}, {}, {}}));
    EXPECT_EQ(f.resolver.currentURL(SessionFileReference{apps, QByteArray("x"), u"U"_s, QStringList(), {}}),
              apps);

    f.resolver.mountTable = [] { return Result<MountTable>(fail(AppError::posix(EACCES, u"/proc"_s))); };
    const SessionFileReference plain = f.resolver.reference(f.tree.path(u"missing"_s));
    EXPECT_EQ(plain, (SessionFileReference{f.tree.path(u"missing"_s), {}, {}, {}, {}}));
    EXPECT_FALSE(plain.hasPersistentIdentity());
    EXPECT_EQ(f.resolver.currentURL(plain), std::nullopt);
}

TEST(SessionFileReference, JsonWritesOnlyPresentKeys) {
    const SessionFileReference plain{u"/a"_s, {}, {}, {}, {}};
    EXPECT_EQ(QJsonDocument(plain.toJson()).toJson(QJsonDocument::Compact), QByteArray(R"({"path":"/a"})"));
    const SessionFileReference full{u"/a"_s, QByteArray("\x01\x02"), u"U"_s, QStringList{u"a"_s},
                                    u"smb://host/share"_s};
    EXPECT_EQ(SessionFileReference::fromJson(full.toJson()), full);

    const auto decode = [](const char* json) {
        return SessionFileReference::fromJson(QJsonDocument::fromJson(json).object());
    };
    EXPECT_FALSE(decode(R"({"bookmarkData":"AQI="})").has_value());
    EXPECT_FALSE(decode(R"({"path":"/a","volumeRelativePathComponents":"a"})").has_value());
    EXPECT_FALSE(decode(R"({"path":"/a","volumeIdentifier":3})").has_value());
    const auto nulls = decode(R"({"path":"/a","volumeIdentifier":null,"other":1})");
    ASSERT_TRUE(nulls.has_value());
    EXPECT_EQ(*nulls, plain);
}

// A local link into a network share leads to the share as surely as its own path: a stat through the link
// would wait on a server that stopped answering, so the folder behind it gets no bookmark either.
TEST(SessionFileReferenceResolver, ALocalLinkIntoAShareIsLeftUntouchedLikeTheShare) {
    Fixture f;
    f.table = mounts({shareLine(40, f.tree.path(u"share1"_s), u"//nas/team"_s)}, uuidsFor({}));
    ASSERT_EQ(::symlink("share1", PathCodec::encode(f.tree.path(u"link"_s)).constData()), 0);
    EXPECT_FALSE(f.resolver.reference(f.tree.path(u"share1"_s)).bookmarkData.has_value());
    EXPECT_FALSE(f.resolver.reference(f.tree.path(u"link"_s)).bookmarkData.has_value());
    // The local tree around it still gets them.
    EXPECT_TRUE(f.resolver.reference(f.tree.path(u"disk2"_s)).bookmarkData.has_value());
}
