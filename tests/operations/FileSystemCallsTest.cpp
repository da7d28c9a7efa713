#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DescriptorLimit.h"
#include "FailingRemoval.h"
#include "TmpfsMount.h"
#include "platform/UniqueFd.h"
#include "support/TempTree.h"
#include "support/TreeRemoval.h"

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
    const Result<void> removed = test::removeTree(tree.path(u"tree"_s));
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
    const Result<void> direct = test::removeTree(tree.path(u"tree/sub/volume"_s));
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
        removed = test::removeTree(tree.path(u"deep"_s));
    }
    ASSERT_TRUE(removed) << removed.error().description.toStdString();
    EXPECT_FALSE(tree.exists(u"deep"_s));
}

TEST(FileSystemCallsRemoval, AFailedRemovalSaysTheItemCouldNotBeRemoved) {
    TempTree tree;
    const Result<void> removed = test::removeTree(tree.path(u"missing"_s));
    ASSERT_FALSE(removed.has_value());
    EXPECT_TRUE(removed.error().description.startsWith(u"“missing”を削除できませんでした。"_s))
        << removed.error().description.toStdString();
    EXPECT_FALSE(removed.error().description.contains(u"保存"_s));
}

namespace {

// Stands for a file system without RENAME_NOREPLACE (NFS, many FUSE mounts) for the life of the object;
// with `linkError`, one without hard links either, whose link(2) answers so (FAT through FUSE: EPERM;
// exFAT and other FUSE file systems: EINVAL).
class NoReplaceUnsupported {
public:
    explicit NoReplaceUnsupported(int linkError = 0)
        : m_saved(FileSystemCalls::systemCalls()) {
        FileSystemCalls::systemCalls().renameAt2 = [](int, const char*, int, const char*, unsigned) {
            errno = EINVAL;
            return -1;
        };
        if (linkError != 0)
            FileSystemCalls::systemCalls().linkAt = [linkError](int, const char*, int, const char*, int) {
                errno = linkError;
                return -1;
            };
    }
    ~NoReplaceUnsupported() { FileSystemCalls::systemCalls() = m_saved; }

private:
    FileSystemCalls::SystemCalls m_saved;
};

} // namespace

TEST(FileSystemCallsRename, WithoutNoReplaceFilesAndFoldersAreRenamedButNothingIsReplaced) {
    const struct {
        const char* label;
        int linkError;
    } volumes[] = {{"hard links", 0}, {"no hard links (EPERM)", EPERM}, {"no hard links (EINVAL)", EINVAL}};
    for (const auto& volume : volumes) {
        SCOPED_TRACE(volume.label);
        TempTree tree({u"folder/inner.txt"_s, u"file.txt"_s, u"taken/keep.txt"_s, u"taken.txt"_s});
        tree.write(u"file.txt"_s, "moved contents");
        NoReplaceUnsupported unsupported(volume.linkError);
        ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(u"folder"_s), tree.path(u"renamed"_s)));
        EXPECT_TRUE(tree.exists(u"renamed/inner.txt"_s));
        EXPECT_FALSE(tree.exists(u"folder"_s));
        const Result<void> moved =
            FileSystemCalls::renameNoReplace(tree.path(u"file.txt"_s), tree.path(u"moved.txt"_s));
        ASSERT_TRUE(moved) << moved.error().description.toStdString();
        EXPECT_EQ(tree.read(u"moved.txt"_s), "moved contents");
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
        EXPECT_EQ(tree.read(u"taken.txt"_s), QByteArray());
    }
}

// Where the rename goes through a hard link, the old name is unlinked only while it is still the file
// linked: an item another user put under it after the link stays, and so does the file, at its new name.
TEST(FileSystemCallsRename, TheLinkFallbackLeavesAnItemSwappedInUnderTheOldName) {
    TempTree tree({u"file.txt"_s, u"other.txt"_s});
    tree.write(u"file.txt"_s, "the user's file");
    tree.write(u"other.txt"_s, "another item");
    NoReplaceUnsupported unsupported;
    const auto link = FileSystemCalls::systemCalls().linkAt;
    FileSystemCalls::systemCalls().linkAt = [&](int fromFolder, const char* from, int toFolder,
                                                const char* to, int flags) {
        const int linked = link(fromFolder, from, toFolder, to, flags);
        // The other user's step, right after the link: another file takes the old name.
        EXPECT_EQ(::rename(tree.path(u"other.txt"_s).toUtf8().constData(), from), 0);
        return linked;
    };
    ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(u"file.txt"_s), tree.path(u"moved.txt"_s)));
    EXPECT_EQ(tree.read(u"moved.txt"_s), "the user's file");
    EXPECT_EQ(tree.read(u"file.txt"_s), "another item");
}

// A permission refusal of link is no sign of a volume without hard links: the rename is not tried.
TEST(FileSystemCallsRename, ALinkRefusedForLackOfAccessFailsTheRename) {
    TempTree tree({u"file.txt"_s});
    NoReplaceUnsupported unsupported(EACCES);
    const Result<void> renamed =
        FileSystemCalls::renameNoReplace(tree.path(u"file.txt"_s), tree.path(u"moved.txt"_s));
    ASSERT_FALSE(renamed.has_value());
    EXPECT_EQ(renamed.error().posixCode, EACCES);
    EXPECT_TRUE(tree.exists(u"file.txt"_s));
    EXPECT_FALSE(tree.exists(u"moved.txt"_s));
}

namespace {

// Whether the item at `path` is the one with this status (device and inode).
bool isItem(const struct stat& status, const struct stat& item) {
    return status.st_dev == item.st_dev && status.st_ino == item.st_ino;
}

struct stat statusOf(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.toUtf8().constData(), &status), 0) << path.toStdString();
    return status;
}

QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

// A work item is removed only while it is the item the check accepts, looked at where no one else can
// swap it: in the removal folder. Whatever the check refuses keeps its name and contents.
TEST(FileSystemCallsRemoval, AWorkItemIsRemovedOnlyWhileItIsTheItemTheCheckAccepts) {
    const struct {
        const char* label;
        bool swapAtTheMove;  // the user's folder is renamed in under the work name after the check
        bool readOnlyInside; // the work item holds a read-only folder
        bool opensUpFolders;
        bool removed;     // the work item is gone
        QStringList left; // the folder's entries afterwards
    } cases[] = {
        {"ours", false, false, true, true, {u"Photos"_s}},
        {"ours, with a read-only folder opened up", false, true, true, true, {u"Photos"_s}},
        {"ours, with a read-only folder kept closed", false, true, false, false, {u".work"_s, u"Photos"_s}},
        {"swapped between the check and the move", true, false, true, false, {u".work"_s, u"stolen"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempTree tree({u"folder/.work/made/copy.txt"_s, u"folder/Photos/a.txt"_s});
        const QString work = tree.path(u"folder/.work"_s);
        const struct stat made = statusOf(work);
        const struct stat photos = statusOf(tree.path(u"folder/Photos"_s));
        tree.write(u"folder/Photos/a.txt"_s, "a photo");
        const QByteArray photo = tree.read(u"folder/Photos/a.txt"_s);
        const mode_t madeMode = c.readOnlyInside ? 0555 : 0755;
        ASSERT_EQ(::chmod(tree.path(u"folder/.work/made"_s).toUtf8().constData(), madeMode), 0);
        const OwnerPermissionsEnforced permissions;
        FileSystemCalls::SystemCalls& calls = FileSystemCalls::systemCalls();
        const auto realRename = calls.renameAt2;
        bool swapped = false;
        if (c.swapAtTheMove) {
            calls.renameAt2 = [&](int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                                  unsigned flags) {
                if (!swapped && newdirfd != AT_FDCWD) {
                    swapped = true;
                    EXPECT_EQ(::rename(work.toUtf8().constData(),
                                       tree.path(u"folder/stolen"_s).toUtf8().constData()),
                              0);
                    EXPECT_EQ(::rename(tree.path(u"folder/Photos"_s).toUtf8().constData(),
                                       work.toUtf8().constData()),
                              0);
                }
                return realRename(olddirfd, oldpath, newdirfd, newpath, flags);
            };
        }
        FileSystemCalls::WorkItemCheck check;
        check.vouchesFor = [&made](int, const QByteArray&, const struct stat& status) {
            return isItem(status, made);
        };
        check.opensUpFolders = c.opensUpFolders;
        const Result<void> removed = FileSystemCalls::removeVerifiedWorkItem(work, check);
        calls.renameAt2 = realRename;

        EXPECT_EQ(removed.has_value(), c.removed);
        EXPECT_EQ(namesIn(tree.path(u"folder"_s)), c.left);
        if (c.swapAtTheMove) {
            ASSERT_FALSE(removed);
            EXPECT_TRUE(FileSystemCalls::isNotOurItem(removed.error()));
            EXPECT_TRUE(isItem(statusOf(work), photos));
            EXPECT_EQ(tree.read(u"folder/.work/a.txt"_s), photo);
        }
        if (!c.removed && !c.swapAtTheMove) {
            EXPECT_TRUE(isItem(statusOf(work), made));
        }
        ::chmod(tree.path(u"folder/.work/made"_s).toUtf8().constData(), 0755);
    }
}

// A removal killed with an item in its removal folder leaves that folder: settling it removes what the
// check accepts and puts everything else back under its own name beside it. The folder is acted on only
// while it is the recorded removal folder, and through the descriptor opened once: a folder of the user's
// swapped in under its name at any moment is never emptied or removed.
TEST(FileSystemCallsRemoval, SettlingARemovalFolderRemovesOnlyWhatTheCheckAccepts) {
    enum class Folder { recorded, unrecorded, writableByOthers, swappedWhileSettled };
    const struct {
        const char* label;
        Folder folder;
    } cases[] = {
        {"the recorded removal folder", Folder::recorded},
        {"a folder no record accepts", Folder::unrecorded},
        {"a folder others may write", Folder::writableByOthers},
        {"the user's folder swapped in while the folder is settled", Folder::swappedWhileSettled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString removal = u"folder/.sorvandel-removal-1-X"_s;
        TempTree tree({removal + u"/.work/copy.txt"_s, removal + u"/Photos/a.txt"_s, u"folder/User/b.txt"_s});
        const QString removalPath = tree.path(removal);
        ASSERT_EQ(
            ::chmod(removalPath.toUtf8().constData(), c.folder == Folder::writableByOthers ? 0777 : 0700), 0);
        const struct stat folder = statusOf(removalPath);
        const struct stat made = statusOf(tree.path(removal + u"/.work"_s));
        const struct stat photos = statusOf(tree.path(removal + u"/Photos"_s));
        const struct stat user = statusOf(tree.path(u"folder/User"_s));
        tree.write(removal + u"/Photos/a.txt"_s, "a photo");
        tree.write(u"folder/User/b.txt"_s, "the user's file");

        // The other user exchanges the removal folder with the user's folder as the first entry goes back.
        FileSystemCalls::SystemCalls& calls = FileSystemCalls::systemCalls();
        const auto realRename = calls.renameAt2;
        bool swapped = false;
        if (c.folder == Folder::swappedWhileSettled) {
            calls.renameAt2 = [&](int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                                  unsigned flags) {
                if (!swapped) {
                    swapped = true;
                    EXPECT_EQ(realRename(AT_FDCWD, removalPath.toUtf8().constData(), AT_FDCWD,
                                         tree.path(u"folder/User"_s).toUtf8().constData(), RENAME_EXCHANGE),
                              0);
                }
                return realRename(olddirfd, oldpath, newdirfd, newpath, flags);
            };
        }
        FileSystemCalls::WorkItemCheck check;
        check.vouchesFor = [&made](int, const QByteArray&, const struct stat& status) {
            return isItem(status, made);
        };
        const UniqueFd parent(
            ::open(tree.path(u"folder"_s).toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const Result<void> settled = FileSystemCalls::settleRemovalFolder(
            parent, tree.path(u"folder"_s), PathCodec::encode(PathCodec::fileName(removalPath)), check,
            [&](int, const QByteArray&, const struct stat& status) {
                return c.folder != Folder::unrecorded && isItem(status, folder);
            });
        calls.renameAt2 = realRename;

        if (c.folder == Folder::recorded) {
            ASSERT_TRUE(settled);
            EXPECT_EQ(namesIn(tree.path(u"folder"_s)), (QStringList{u"Photos"_s, u"User"_s}));
            EXPECT_TRUE(isItem(statusOf(tree.path(u"folder/Photos"_s)), photos));
            EXPECT_EQ(tree.read(u"folder/Photos/a.txt"_s), "a photo");
            continue;
        }
        ASSERT_FALSE(settled);
        if (c.folder == Folder::swappedWhileSettled) {
            // The removal folder was settled below its descriptor; the user's folder, now under the
            // removal folder's name, is untouched and stays.
            ASSERT_TRUE(swapped);
            EXPECT_TRUE(isItem(statusOf(removalPath), user));
            EXPECT_EQ(tree.read(removal + u"/b.txt"_s), "the user's file");
            EXPECT_EQ(namesIn(removalPath), QStringList{u"b.txt"_s});
            EXPECT_TRUE(isItem(statusOf(tree.path(u"folder/Photos"_s)), photos));
            EXPECT_EQ(namesIn(tree.path(u"folder/User"_s)), QStringList());
            continue;
        }
        // Not the recorded removal folder: nothing in it moves.
        EXPECT_TRUE(FileSystemCalls::isNotOurItem(settled.error()));
        EXPECT_EQ(namesIn(removalPath), (QStringList{u".work"_s, u"Photos"_s}));
        EXPECT_TRUE(isItem(statusOf(tree.path(removal + u"/.work"_s)), made));
        EXPECT_EQ(tree.read(u"folder/User/b.txt"_s), "the user's file");
    }
}

// Where the file system has neither RENAME_NOREPLACE nor hard links (FAT, exFAT through FUSE), a work file
// still moves into the removal's fresh removal folder and goes; one the check refuses there comes back out
// under its name.
TEST(FileSystemCallsRemoval, WithoutNoReplaceAndHardLinksAWorkFileIsRemovedOrPutBack) {
    for (const int linkError : {EPERM, EINVAL}) {
        SCOPED_TRACE(linkError);
        TempTree tree({u"folder/.partial"_s, u"folder/.refused-inside"_s});
        tree.write(u"folder/.refused-inside"_s, "kept");
        const struct stat partial = statusOf(tree.path(u"folder/.partial"_s));
        const struct stat refused = statusOf(tree.path(u"folder/.refused-inside"_s));
        NoReplaceUnsupported unsupported(linkError);
        FileSystemCalls::WorkItemCheck check;
        int looks = 0;
        // The refused file passes the first look beside the user's items and fails the one inside.
        check.vouchesFor = [&](int, const QByteArray&, const struct stat& status) {
            return isItem(status, partial) || (isItem(status, refused) && looks++ == 0);
        };
        const Result<void> removed =
            FileSystemCalls::removeVerifiedWorkItem(tree.path(u"folder/.partial"_s), check);
        ASSERT_TRUE(removed) << removed.error().description.toStdString();
        const Result<void> kept =
            FileSystemCalls::removeVerifiedWorkItem(tree.path(u"folder/.refused-inside"_s), check);
        ASSERT_FALSE(kept.has_value());
        EXPECT_TRUE(FileSystemCalls::isNotOurItem(kept.error()));
        EXPECT_EQ(looks, 2);
        EXPECT_EQ(namesIn(tree.path(u"folder"_s)), QStringList{u".refused-inside"_s});
        EXPECT_EQ(tree.read(u"folder/.refused-inside"_s), "kept");
    }
}

// The removal folder a removal makes is the user's: one that another user swapped in under its fresh name
// (shown open to all, owned by someone else) is never used, and neither is one the removal cannot close
// to others where the volume does not fix modes. Only a mount that fixes every mode keeps it open.
TEST(FileSystemCallsRemoval, TheRemovalsPrivateFolderIsTheUsersOrNoneIsUsed) {
    const struct {
        const char* label;
        uid_t owner;       // the folder's owner as shown
        bool closes;       // fchmod succeeds
        bool openToOthers; // the folder shows write access for others, after fchmod too
        bool removed;
    } cases[] = {
        {"the user's folder", ::geteuid(), true, false, true},
        {"on a mount that fixes every mode", ::geteuid(), true, true, true},
        {"another user's folder open to all, on a volume that keeps modes", 65534, true, true, false},
        {"the user's folder that cannot be closed", ::geteuid(), false, true, false},
        {"another user's folder that cannot be closed", 65534, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempTree tree({u"folder/.work/made/copy.txt"_s});
        const QString work = tree.path(u"folder/.work"_s);
        const struct stat made = statusOf(work);
        FileSystemCalls::SystemCalls& calls = FileSystemCalls::systemCalls();
        const FileSystemCalls::SystemCalls saved = calls;
        calls.statDescriptor = [&c](int fd, struct stat* status) {
            const int result = ::fstat(fd, status);
            status->st_uid = c.owner;
            if (c.openToOthers)
                status->st_mode |= 0777;
            return result;
        };
        calls.changeMode = [&c](int, mode_t) {
            if (c.closes)
                return 0;
            errno = EPERM;
            return -1;
        };
        FileSystemCalls::WorkItemCheck check;
        check.vouchesFor = [&made](int, const QByteArray&, const struct stat& status) {
            return isItem(status, made);
        };
        const Result<void> removed = FileSystemCalls::removeVerifiedWorkItem(work, check);
        calls = saved;

        EXPECT_EQ(removed.has_value(), c.removed);
        if (!c.removed) {
            EXPECT_TRUE(isItem(statusOf(work), made));
            EXPECT_TRUE(QFile::exists(tree.path(u"folder/.work/made/copy.txt"_s)));
        }
    }
}

namespace {

// A check that takes the entries of a work item `.work` it knows (the item and each entry by its identity
// when the check is made), and lists every entry it refuses.
struct KnownEntries {
    QHash<QByteArray, struct stat> known; // by path relative to the item ("" for the item)
    QList<QByteArray> refused;

    KnownEntries(const TempTree& tree, const QStringList& entries) {
        known.insert({}, statusOf(tree.path(u"folder/.work"_s)));
        for (const QString& entry : entries)
            known.insert(entry.toUtf8(), statusOf(tree.path(u"folder/.work"_s + entry)));
    }

    bool accepts(const QByteArray& relative, const struct stat& status) {
        const auto found = known.constFind(relative);
        if (found != known.constEnd() && isItem(status, *found))
            return true;
        refused.append(relative);
        return false;
    }

    FileSystemCalls::WorkItemCheck check() {
        FileSystemCalls::WorkItemCheck check;
        check.vouchesFor = [this](int, const QByteArray&, const struct stat& status) {
            return accepts({}, status);
        };
        check.mayRemoveEntry = [this](int, const QByteArray&, const QByteArray& relative,
                                      const struct stat& status) { return accepts(relative, status); };
        return check;
    }
};

} // namespace

// A folder inside the item is judged, and another is renamed in under its name before the removal opens
// it. The folder opened is judged again, as opened: the one renamed in is not entered, and what it holds
// stays, even for a check that takes every file inside a folder it accepted (as a recovery judging by
// birth does).
TEST(FileSystemCallsRemoval, AFolderRenamedInAfterItsJudgementIsJudgedAgainAsOpened) {
    TempTree tree({u"folder/.work/inner/b.txt"_s, u"folder/Photos/c.txt"_s});
    tree.write(u"folder/Photos/c.txt"_s, "the user's photo");
    KnownEntries entries(tree, {u"/inner"_s});
    const UniqueFd work(
        ::open(tree.path(u"folder/.work"_s).toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const UniqueFd folder(
        ::open(tree.path(u"folder"_s).toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(work.isValid() && folder.isValid());
    FileSystemCalls::WorkItemCheck check = entries.check();
    bool exchanged = false;
    check.mayRemoveEntry = [&](int, const QByteArray& name, const QByteArray& relative,
                               const struct stat& status) {
        if (relative.startsWith("/inner/"))
            return true; // every file of a folder taken
        const bool accepted = entries.accepts(relative, status);
        // Right after the judgement of the folder, the user's Photos comes in under its name.
        if (accepted && !name.isEmpty() && !exchanged) {
            exchanged = true;
            EXPECT_EQ(::renameat(work.get(), "inner", folder.get(), "gone"), 0);
            EXPECT_EQ(::renameat(folder.get(), "Photos", work.get(), "inner"), 0);
        }
        return accepted;
    };
    const Result<void> removed = FileSystemCalls::removeVerifiedWorkItem(tree.path(u"folder/.work"_s), check);

    ASSERT_TRUE(exchanged);
    EXPECT_TRUE(removed.has_value());
    EXPECT_EQ(entries.refused, QList<QByteArray>{"/inner"});
    EXPECT_EQ(tree.read(u"folder/.work/inner/c.txt"_s), "the user's photo");
    EXPECT_EQ(namesIn(tree.path(u"folder"_s)), (QStringList{u".work"_s, u"gone"_s}));
}
