#include "platform/FileSystemCalls.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DescriptorLimit.h"
#include "TmpfsMount.h"
#include "support/TempTree.h"

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

TEST(FileSystemCallsRemoval, AMountPointInsideTheTreeIsSkippedAndReportedNeverEmptied) {
    TempTree tree({u"tree/a.txt"_s, u"tree/sub/b.txt"_s, u"tree/sub/volume/"_s, u"tree/z/c.txt"_s});
    TmpfsMount volume(u"1m"_s, tree.path(u"tree/sub/volume"_s));
    if (!volume.isMounted())
        GTEST_SKIP() << "no permission to mount a tmpfs here";
    {
        QFile onVolume(tree.path(u"tree/sub/volume/kept.txt"_s));
        ASSERT_TRUE(onVolume.open(QIODevice::WriteOnly));
        onVolume.write("on the other volume");
    }
    const Result<void> removed = FileSystemCalls::removeItem(tree.path(u"tree"_s));
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().description,
              u"“"_s + tree.path(u"tree/sub/volume"_s) +
                  u"”には別のボリュームがマウントされているため、その中身は削除しませんでした。"_s);
    EXPECT_EQ(tree.read(u"tree/sub/volume/kept.txt"_s), "on the other volume");
    // Everything else of the tree is gone; only the folders holding the mount point stay.
    EXPECT_FALSE(tree.exists(u"tree/a.txt"_s));
    EXPECT_FALSE(tree.exists(u"tree/sub/b.txt"_s));
    EXPECT_FALSE(tree.exists(u"tree/z"_s));

    // The mount point itself, removed directly, is not emptied either.
    const Result<void> direct = FileSystemCalls::removeItem(tree.path(u"tree/sub/volume"_s));
    ASSERT_FALSE(direct.has_value());
    EXPECT_TRUE(tree.exists(u"tree/sub/volume/kept.txt"_s));
}

// A tree deeper than the descriptors the process may hold goes whole: a removal keeps only a bounded
// number of its folders open.
TEST(FileSystemCallsRemoval, RemovesATreeDeeperThanTheDescriptorLimit) {
    constexpr int depth = 600;
    TempTree tree({u"deep/"_s});
    int at = ::open(tree.path(u"deep"_s).toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(::mkdirat(at, "d", 0755), 0);
        const int file = ::openat(at, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        ::close(file);
        const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        ASSERT_GE(next, 0);
        at = next;
    }
    ::close(at);
    Result<void> removed = fail(AppError::cancelled());
    {
        const DescriptorLimit limit(256);
        ASSERT_TRUE(limit.isLowered());
        removed = FileSystemCalls::removeItem(tree.path(u"deep"_s));
    }
    ASSERT_TRUE(removed) << removed.error().description.toStdString();
    EXPECT_FALSE(tree.exists(u"deep"_s));
}

TEST(FileSystemCallsRemoval, AFailedRemovalSaysTheItemCouldNotBeRemoved) {
    TempTree tree;
    const Result<void> removed = FileSystemCalls::removeItem(tree.path(u"missing"_s));
    ASSERT_FALSE(removed.has_value());
    EXPECT_TRUE(removed.error().description.startsWith(u"“missing”を削除できませんでした。"_s))
        << removed.error().description.toStdString();
    EXPECT_FALSE(removed.error().description.contains(u"保存"_s));
}

namespace {

// Stands for a file system without RENAME_NOREPLACE (NFS, many FUSE mounts) for the life of the object.
class NoReplaceUnsupported {
public:
    NoReplaceUnsupported()
        : m_saved(FileSystemCalls::systemCalls()) {
        FileSystemCalls::systemCalls().renameAt2 = [](int, const char*, int, const char*, unsigned) {
            errno = EINVAL;
            return -1;
        };
    }
    ~NoReplaceUnsupported() { FileSystemCalls::systemCalls() = m_saved; }

private:
    FileSystemCalls::SystemCalls m_saved;
};

} // namespace

TEST(FileSystemCallsRename, WithoutNoReplaceFilesAndFoldersAreRenamedButNothingIsReplaced) {
    TempTree tree({u"folder/inner.txt"_s, u"file.txt"_s, u"taken/keep.txt"_s, u"taken.txt"_s});
    NoReplaceUnsupported unsupported;
    ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(u"folder"_s), tree.path(u"renamed"_s)));
    EXPECT_TRUE(tree.exists(u"renamed/inner.txt"_s));
    EXPECT_FALSE(tree.exists(u"folder"_s));
    ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(u"file.txt"_s), tree.path(u"moved.txt"_s)));
    EXPECT_TRUE(tree.exists(u"moved.txt"_s));
    EXPECT_FALSE(tree.exists(u"file.txt"_s));

    // Whatever stands at the target stays: a folder, a file, for a folder and a file alike.
    const std::pair<QString, QString> refused[] = {{u"renamed"_s, u"taken"_s},
                                                   {u"renamed"_s, u"taken.txt"_s},
                                                   {u"moved.txt"_s, u"taken.txt"_s},
                                                   {u"moved.txt"_s, u"taken"_s}};
    for (const auto& [from, to] : refused) {
        const Result<void> renamed = FileSystemCalls::renameNoReplace(tree.path(from), tree.path(to));
        ASSERT_FALSE(renamed.has_value()) << from.toStdString() << " → " << to.toStdString();
        EXPECT_EQ(renamed.error().posixCode, EEXIST);
        EXPECT_TRUE(tree.exists(from));
    }
    EXPECT_TRUE(tree.exists(u"taken/keep.txt"_s));
}
