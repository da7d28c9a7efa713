/*
 * Exercises the copy engine on real temporary trees: contents, metadata, progress, pausing,
 * refusals, failures and the records a caller gets back. Most tests build a source, run
 * copyRecursively() and inspect the destination with direct system calls, so the engine's own view
 * of its work is not what is trusted. Failures that are hard to provoke are produced by replacing
 * one entry of the engine's `calls` before the copy starts; the replacement either sets errno and
 * returns -1 or passes the call on to the system. The later tests read optional results through
 * Outputs, whose pointers refer to locals that must outlive the copy.
 */
#include "operations/FileCopyEngine.h"
#include "DescriptorLimit.h"
#include "TmpfsMount.h"
#include "operations/FileOperationServiceError.h"
#include "support/TempTree.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

// Uses lstat so that a symbolic link is described itself and not its target. If the call fails the
// test is marked failed and a zeroed structure comes back.
struct stat lstatOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.toUtf8().constData(), &st), 0) << path.toStdString();
    return st;
}

// Sets access and modification time alike, on a link itself if the path is one. The assertion
// returns from this helper only, so the calling test carries on after a failure.
void setTimes(const QString& path, time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.toUtf8().constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

} // namespace

TEST(FileCopyEngine, CopiesATreeWithLinksHiddenItemsAndMetadata) {
    TempTree tree({u"src/.hidden"_s, u"src/sub/deep.txt"_s, u"src/empty/"_s, u"target/"_s});
    tree.write(u"src/data.bin"_s, "12345");
    ASSERT_EQ(::symlink("sub", tree.path(u"src/link-to-sub"_s).toUtf8().constData()), 0);
    ASSERT_EQ(::chmod(tree.path(u"src/data.bin"_s).toUtf8().constData(), 0754), 0);
    ASSERT_EQ(::setxattr(tree.path(u"src/data.bin"_s).toUtf8().constData(), "user.tag", "red", 3, 0), 0);
    // Folder dates are set once all entries exist, because creating an entry in a folder updates
    // that folder's modification time.
    for (const QString& folder : {u"src/sub"_s, u"src/empty"_s, u"src"_s})
        setTimes(tree.path(folder), 1'000'000'000);
    setTimes(tree.path(u"src/data.bin"_s), 1'100'000'000);

    // Only data.bin holds bytes; the other files are empty, and the link adds nothing, as the next
    // check shows for a link on its own.
    EXPECT_EQ(FileCopyEngine::estimatedByteCount(tree.path(u"src"_s)), 5);
    EXPECT_EQ(FileCopyEngine::estimatedByteCount(tree.path(u"src/link-to-sub"_s)), 0);
    const Result<std::int64_t> copied =
        FileCopyEngine().copyRecursively(tree.path(u"src"_s), tree.path(u"target/copy"_s), nullptr, 100, {});
    ASSERT_TRUE(copied) << copied.error().description.toStdString();
    // The result continues from the starting count passed in: 100 + 5 bytes copied = 105.
    EXPECT_EQ(*copied, 105);

    EXPECT_TRUE(tree.exists(u"target/copy/.hidden"_s));
    EXPECT_TRUE(tree.exists(u"target/copy/sub/deep.txt"_s));
    EXPECT_EQ(tree.read(u"target/copy/data.bin"_s), "12345");
    const struct stat link = lstatOf(tree.path(u"target/copy/link-to-sub"_s));
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    // The link holds the relative text "sub", so the copied link resolves inside the copy and not
    // back into the source.
    EXPECT_EQ(QFileInfo(tree.path(u"target/copy/link-to-sub"_s)).symLinkTarget(),
              tree.path(u"target/copy/sub"_s));
    const struct stat file = lstatOf(tree.path(u"target/copy/data.bin"_s));
    EXPECT_EQ(file.st_mode & 07777, 0754u);
    EXPECT_EQ(file.st_mtim.tv_sec, 1'100'000'000);
    // Attribute values are stored without a terminating zero. The zeroed buffer supplies it for
    // the string comparison below.
    char value[8] = {};
    EXPECT_EQ(::getxattr(tree.path(u"target/copy/data.bin"_s).toUtf8().constData(), "user.tag", value,
                         sizeof value),
              3);
    EXPECT_STREQ(value, "red");
    // Filling a folder changes its date, so these hold only if the engine sets a folder's date
    // after its contents are in place.
    for (const QString& folder : {u"target/copy/sub"_s, u"target/copy/empty"_s, u"target/copy"_s})
        EXPECT_EQ(lstatOf(tree.path(folder)).st_mtim.tv_sec, 1'000'000'000) << folder.toStdString();
}

TEST(FileCopyEngine, ReportsEveryFourMebibyteChunkAndKeepsPartialsOwnerOnly) {
    TempTree tree({u"empty.txt"_s});
    tree.write(u"big.bin"_s, QByteArray(10 * MiB, 'x'));
    std::vector<std::int64_t> reports;
    mode_t modeDuringCopy = 0;
    const FileCopyEngine engine;
    // Runs during the copy, which makes it the one place where the unfinished destination's mode
    // can be seen. It keeps the mode from the latest report.
    const auto progress = [&](std::int64_t bytes) {
        reports.push_back(bytes);
        modeDuringCopy = lstatOf(tree.path(u"copy.bin"_s)).st_mode & 07777;
    };
    ASSERT_TRUE(
        engine.copyRecursively(tree.path(u"big.bin"_s), tree.path(u"copy.bin"_s), nullptr, 7, progress));
    // Reports are running totals on top of the starting count 7: 10 MiB goes as 4 + 4 + 2, so the
    // last report covers a short chunk.
    EXPECT_EQ(reports, (std::vector<std::int64_t>{7 + 4 * MiB, 7 + 8 * MiB, 7 + 10 * MiB}));
    // The partial file is open to its owner only, whatever mode the finished file will get.
    EXPECT_EQ(modeDuringCopy, 0600u);
    EXPECT_EQ(tree.read(u"copy.bin"_s).size(), 10 * MiB);

    reports.clear();
    ASSERT_EQ(::chmod(tree.path(u"empty.txt"_s).toUtf8().constData(), 0644), 0);
    ASSERT_TRUE(engine.copyRecursively(tree.path(u"empty.txt"_s), tree.path(u"empty copy.txt"_s), nullptr, 0,
                                       progress));
    // With no bytes to move there is no report, yet the file is still created and given its
    // source's mode.
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(lstatOf(tree.path(u"empty copy.txt"_s)).st_mode & 07777, 0644u);
}

TEST(FileCopyEngine, PauseHoldsBetweenChunksUntilResumeOrCancel) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel while paused" : "resume");
        TempTree tree;
        tree.write(u"big.bin"_s, QByteArray(10 * MiB, 'x'));
        FileOperationCancellationToken token;
        std::vector<std::int64_t> reports;
        std::thread releaser;
        const auto progress = [&](std::int64_t bytes) {
            reports.push_back(bytes);
            // The token is paused on the copying thread, inside the first report, so the pause is
            // in force before the engine can begin the next chunk. Releasing has to come from
            // another thread, since the copying thread is the one being held.
            if (reports.size() == 1) {
                token.pause();
                releaser = std::thread([&] { cancel ? token.cancel() : token.resume(); });
            }
        };
        const Result<std::int64_t> copied = FileCopyEngine().copyRecursively(
            tree.path(u"big.bin"_s), tree.path(u"copy.bin"_s), &token, 0, progress);
        // Joined before any assertion can leave the test: destroying a thread that is still
        // joinable ends the process.
        releaser.join();
        if (cancel) {
            ASSERT_FALSE(copied);
            EXPECT_TRUE(copied.error().isCancelled());
            // Cancelling while paused must not let another chunk through, so the first report
            // stays the only one. After a resume all three chunks of the 10 MiB arrive.
            EXPECT_EQ(reports.size(), 1u);
        } else {
            ASSERT_TRUE(copied);
            EXPECT_EQ(reports.size(), 3u);
        }
    }
}

TEST(FileCopyEngine, RefusesSpecialFilesAndExistingDestinations) {
    TempTree tree({u"existing.txt"_s});
    tree.write(u"existing.txt"_s, "keep");
    tree.write(u"source.txt"_s, "new");
    // A pipe without a writer would block a reader that opens it normally, so the engine has to
    // recognise the type and refuse it, leaving nothing at the destination.
    ASSERT_EQ(::mkfifo(tree.path(u"pipe"_s).toUtf8().constData(), 0600), 0);
    const FileCopyEngine engine;
    const Result<std::int64_t> fifo =
        engine.copyRecursively(tree.path(u"pipe"_s), tree.path(u"pipe copy"_s), nullptr, 0, {});
    ASSERT_FALSE(fifo);
    EXPECT_TRUE(
        FileOperationServiceError::is(fifo.error(), FileOperationServiceError::Case::operationFailed));
    EXPECT_TRUE(fifo.error().description.contains(u"FIFO"_s));
    EXPECT_FALSE(tree.exists(u"pipe copy"_s));

    EXPECT_FALSE(
        engine.copyRecursively(tree.path(u"source.txt"_s), tree.path(u"existing.txt"_s), nullptr, 0, {}));
    // The refusal must come before the existing file is truncated or written.
    EXPECT_EQ(tree.read(u"existing.txt"_s), "keep");
}

TEST(FileCopyEngine, InjectedFailures) {
    TempTree tree;
    tree.write(u"big.bin"_s, QByteArray(6 * MiB, 'x'));
    ASSERT_EQ(::chmod(tree.path(u"big.bin"_s).toUtf8().constData(), 0640), 0);
    setTimes(tree.path(u"big.bin"_s), 1'200'000'000);

    // A full volume fails with the out-of-space text.
    FileCopyEngine full;
    // The first call copies for real and the second fails, so the volume fills up part-way through
    // the 6 MiB file rather than at its start.
    int calls = 0;
    full.calls.copyFileRange = [&](int in, int out, size_t length) -> ssize_t {
        if (++calls > 1) {
            errno = ENOSPC;
            return -1;
        }
        // Null offsets make the system use and advance the position of each descriptor, so
        // successive calls continue where the last one stopped.
        return ::copy_file_range(in, nullptr, out, nullptr, length, 0);
    };
    const Result<std::int64_t> copied =
        full.copyRecursively(tree.path(u"big.bin"_s), tree.path(u"a"_s), nullptr, 0, {});
    ASSERT_FALSE(copied);
    EXPECT_TRUE(copied.error().isFoundation(FoundationCode::fileWriteOutOfSpace));

    // A file system without copy_file_range falls back to reads and writes.
    FileCopyEngine plain;
    // EXDEV on every call means no byte arrives this way; equal contents below prove that the
    // fallback carried the whole file.
    plain.calls.copyFileRange = [](int, int, size_t) -> ssize_t {
        errno = EXDEV;
        return -1;
    };
    ASSERT_TRUE(plain.copyRecursively(tree.path(u"big.bin"_s), tree.path(u"b"_s), nullptr, 0, {}));
    EXPECT_EQ(tree.read(u"b"_s), tree.read(u"big.bin"_s));

    // A volume that refuses extended attributes keeps the data, the mode and the dates.
    ASSERT_EQ(::setxattr(tree.path(u"big.bin"_s).toUtf8().constData(), "user.x", "1", 1, 0), 0);
    FileCopyEngine noXattrs;
    // This is reached only because the source was given an attribute just above; without one there
    // would be nothing to refuse.
    noXattrs.calls.setXattr = [](int, const char*, const void*, size_t) {
        errno = ENOTSUP;
        return -1;
    };
    ASSERT_TRUE(noXattrs.copyRecursively(tree.path(u"big.bin"_s), tree.path(u"c"_s), nullptr, 0, {}));
    EXPECT_EQ(lstatOf(tree.path(u"c"_s)).st_mode & 07777, 0640u);
    EXPECT_EQ(lstatOf(tree.path(u"c"_s)).st_mtim.tv_sec, 1'200'000'000);

    // Another metadata error fails the item with the metadata text.
    FileCopyEngine brokenXattrs;
    // EIO, unlike ENOTSUP, does not say that attributes are unsupported, so it must not be passed
    // over in silence.
    brokenXattrs.calls.setXattr = [](int, const char*, const void*, size_t) {
        errno = EIO;
        return -1;
    };
    const Result<std::int64_t> broken =
        brokenXattrs.copyRecursively(tree.path(u"big.bin"_s), tree.path(u"d"_s), nullptr, 0, {});
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().description.startsWith(u"メタデータのコピーに失敗しました: big.bin（"_s));
}

// The same error as the injected one, this time from a real volume: 6 MiB cannot fit into a 4 MiB
// tmpfs. The source must be left at its full size.
TEST(FileCopyEngine, FullVolumeFailsWithTheOutOfSpaceError) {
    TmpfsMount volume(u"4m"_s);
    if (!volume.isMounted())
        GTEST_SKIP() << "no permission to mount a tmpfs here; the injected ENOSPC above covers the error";
    TempTree tree;
    tree.write(u"big.bin"_s, QByteArray(6 * MiB, 'x'));
    const QString partial = volume.path() + u"/partial"_s;
    const Result<std::int64_t> copied =
        FileCopyEngine().copyRecursively(tree.path(u"big.bin"_s), partial, nullptr, 0, {});
    ASSERT_FALSE(copied);
    EXPECT_TRUE(copied.error().isFoundation(FoundationCode::fileWriteOutOfSpace))
        << copied.error().description.toStdString();
    EXPECT_EQ(tree.read(u"big.bin"_s).size(), 6 * MiB);
}

// A tree far deeper than the descriptor limit allows levels to be held open at once: the copy keeps a
// bounded number open and comes back to the outer levels (files after the deep branch, folder dates).
TEST(FileCopyEngine, CopiesATreeDeeperThanTheDescriptorLimit) {
    constexpr int depth = 600;
    TempTree tree({u"src/"_s, u"target/"_s});
    int at = ::open(tree.path(u"src"_s).toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    // Builds the tree relative to one open descriptor, moving down a level each round. Each of the
    // 600 levels gets a one-byte file "f" beside the folder "d", so the total is 600 bytes; the
    // innermost "d" stays empty.
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(::mkdirat(at, "d", 0755), 0);
        const int file = ::openat(at, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, "x", 1), 1);
        ::close(file);
        const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        ASSERT_GE(next, 0);
        at = next;
    }
    ::close(at);
    setTimes(tree.path(u"src"_s), 1'000'000'000);

    // Declared outside the block so that it outlives the lowered limit; the cancelled error is
    // only a placeholder until the copy assigns it.
    Result<std::int64_t> copied = fail(AppError::cancelled());
    {
        // 256 descriptors against 600 levels: holding one per level would run out before half the
        // depth. The limit covers just the estimate and the copy, and ends with the block.
        const DescriptorLimit limit(256);
        ASSERT_TRUE(limit.isLowered());
        EXPECT_EQ(FileCopyEngine::estimatedByteCount(tree.path(u"src"_s)), depth);
        copied = FileCopyEngine().copyRecursively(tree.path(u"src"_s), tree.path(u"target/copy"_s), nullptr,
                                                  0, {});
    }
    ASSERT_TRUE(copied) << copied.error().description.toStdString();
    EXPECT_EQ(*copied, depth);
    int files = 0;
    at = ::open(tree.path(u"target/copy"_s).toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Walks down the copy until no "d" can be opened, when `at` becomes -1 and the loop ends. The
    // innermost folder has no "f" and adds 0, so a complete copy gives exactly 600.
    for (int level = 0; at >= 0; ++level) {
        struct stat st {};
        files += ::fstatat(at, "f", &st, 0) == 0 && st.st_size == 1 ? 1 : 0;
        const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = next;
    }
    EXPECT_EQ(files, depth);
    // The outermost folder is finished last, after 600 levels below it, and must still get its
    // date.
    EXPECT_EQ(lstatOf(tree.path(u"target/copy"_s)).st_mtim.tv_sec, 1'000'000'000);
}

// An attribute the destination cannot hold (larger than the room ext4 gives attributes, or any attribute on
// a volume without them) leaves the data whole: the copy completes and says what was not kept, in words
// that never speak of a full volume.
TEST(FileCopyEngine, AnAttributeTheDestinationCannotHoldIsLeftOutWithANote) {
    // `error` is what the destination answers for `attribute`, and `kind` is the wording the note
    // must use for it: a readable word for comments and tags, the raw attribute name for others.
    struct Case {
        const char* name;
        const char* attribute;
        int error;
        QString kind;
    };
    const Case cases[] = {
        {"a comment too large for ext4", "user.xdg.comment", ENOSPC, u"コメント"_s},
        {"tags on a volume without attributes", "user.com.apple.metadata:_kMDItemUserTags", EOPNOTSUPP,
         u"タグ"_s},
        {"an attribute over the size limit", "user.other", E2BIG, u"拡張属性（user.other）"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree({u"src/inner/"_s});
        tree.write(u"src/inner/data.txt"_s, "the data");
        const QByteArray file = tree.path(u"src/inner/data.txt"_s).toUtf8();
        if (::setxattr(file.constData(), c.attribute, "value", 5, 0) != 0)
            GTEST_SKIP() << "this file system refuses user attributes";
        FileCopyEngine engine;
        engine.calls.setXattr = [&c](int fd, const char* name, const void* value, size_t size) {
            // Only the attribute under test is refused. Others pass through, so a note about
            // anything else would point to a real failure.
            if (std::strcmp(name, c.attribute) == 0) {
                errno = c.error;
                return -1;
            }
            return ::fsetxattr(fd, name, value, size, 0);
        };
        QStringList notes;
        FileCopyEngine::Outputs outputs;
        outputs.notes = &notes;
        const Result<std::int64_t> copied =
            engine.copyRecursively(tree.path(u"src"_s), tree.path(u"copy"_s), nullptr, 0, {}, nullptr,
                                   FileCopyEngine::Durability::flushed, {}, outputs);
        ASSERT_TRUE(copied) << copied.error().description.toStdString();
        EXPECT_EQ(tree.read(u"copy/inner/data.txt"_s), "the data");
        // One note for the single lost attribute. It opens with the name of the item being copied,
        // "src", although the attribute belonged to a file two levels down.
        ASSERT_EQ(notes.size(), 1);
        EXPECT_TRUE(notes.first().contains(c.kind)) << notes.first().toStdString();
        EXPECT_TRUE(notes.first().startsWith(u"“src”"_s)) << notes.first().toStdString();
        EXPECT_FALSE(notes.first().contains(u"空き領域"_s)) << notes.first().toStdString();
    }
}

// A copy whose caller places it later keeps owner-only access until then: nobody else can put anything
// into it meanwhile. Its final mode waits for applyFinalAccess().
TEST(FileCopyEngine, ACopyKeepsOwnerOnlyAccessUntilItsCallerPlacesIt) {
    TempTree tree({u"folder/inner/"_s});
    tree.write(u"file.txt"_s, "x");
    // The widest modes are used because the process's umask could otherwise hide whether the
    // engine held access back.
    ASSERT_EQ(::chmod(tree.path(u"folder"_s).toUtf8().constData(), 0777), 0);
    ASSERT_EQ(::chmod(tree.path(u"file.txt"_s).toUtf8().constData(), 0666), 0);
    for (const QString& name : {u"folder"_s, u"file.txt"_s}) {
        SCOPED_TRACE(name.toStdString());
        FileCopyEngine::FinalAccess access;
        FileCopyEngine::Outputs outputs;
        // Asking for the top item's access is what defers its final mode; the caller then has to
        // apply it.
        outputs.topAccess = &access;
        // Filled by the callback during the copy with the status of the item made, and handed to
        // applyFinalAccess() together with the saved access.
        struct stat made {};
        const Result<std::int64_t> copied = FileCopyEngine().copyRecursively(
            tree.path(name), tree.path(u"copy-"_s + name), nullptr, 0, {}, nullptr,
            FileCopyEngine::Durability::flushed, [&made](const struct stat& status) { made = status; },
            outputs);
        ASSERT_TRUE(copied) << copied.error().description.toStdString();
        // The mask 077 covers group and others: none of their bits may be set yet, although the
        // sources grant them access.
        EXPECT_EQ(lstatOf(tree.path(u"copy-"_s + name)).st_mode & 077, 0u);
        EXPECT_TRUE(access.isSet);
        ASSERT_TRUE(FileCopyEngine::applyFinalAccess(tree.path(u"copy-"_s + name), made, access));
        EXPECT_EQ(lstatOf(tree.path(u"copy-"_s + name)).st_mode & 07777, name == u"folder"_s ? 0777u : 0666u);
    }
}

// A copy notes every entry it makes as it stands once made, a copy that fails part-way too: its caller then
// takes back exactly those entries, and nothing someone else put into the copy or changed in it.
TEST(FileCopyEngine, ACopyNotesEveryEntryItMadeAsItStandsAFailedOnesToo) {
    const struct {
        const char* label;
        bool failsInSecondFile; // the destination runs out of room as the second file is written
    } cases[] = {{"complete", false}, {"failed part-way", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempTree tree({u"src/a.txt"_s, u"src/sub/b.txt"_s});
        tree.write(u"src/a.txt"_s, "alpha");
        tree.write(u"src/sub/b.txt"_s, "beta");
        ASSERT_EQ(::symlink("a.txt", tree.path(u"src/link"_s).toUtf8().constData()), 0);
        FileCopyEngine engine;
        // Each file takes two calls: its data, then the end of the file.
        int calls = 0;
        engine.calls.copyFileRange = [&](int in, int out, size_t length) -> ssize_t {
            // Calls 1 and 2 belong to the first file, so call 3 is the first write of the second
            // one. The count advances only in the failing case, because the left operand is tested
            // first.
            if (c.failsInSecondFile && ++calls == 3) {
                errno = ENOSPC;
                return -1;
            }
            return ::copy_file_range(in, nullptr, out, nullptr, length, 0);
        };
        CopiedEntries made;
        FileCopyEngine::Outputs outputs;
        outputs.made = &made;
        const Result<std::int64_t> copied =
            engine.copyRecursively(tree.path(u"src"_s), tree.path(u"copy"_s), nullptr, 0, {}, nullptr,
                                   FileCopyEngine::Durability::flushed, {}, outputs);
        EXPECT_EQ(copied.has_value(), !c.failsInSecondFile);
        // Every entry that stands in the copy is one it made, unchanged.
        qsizetype standing = 0;
        // Recorded paths are relative to the top of the copy: the top itself is the empty path and
        // everything below begins with a slash.
        for (const QString& relative : {u""_s, u"/a.txt"_s, u"/sub"_s, u"/sub/b.txt"_s, u"/link"_s}) {
            struct stat status {};
            // After a failure some entries were never made or no longer stand, so a missing one is
            // skipped and not counted.
            if (::lstat((tree.path(u"copy"_s) + relative).toUtf8().constData(), &status) != 0)
                continue;
            ++standing;
            EXPECT_TRUE(made.holds(relative.toUtf8(), status)) << relative.toStdString();
        }
        // Together with the loop this makes the match exact: each standing entry is recorded, and
        // no record is left for an entry that is gone. A complete copy has five.
        EXPECT_EQ(made.size(), standing);
        // An entry changed after the copy made it, or put there by someone else, is not one it made.
        tree.write(u"copy/planted.txt"_s, "someone else's");
        // Being inside the copied folder is not enough, since this file was written after the copy
        // ended.
        EXPECT_FALSE(made.holds("/planted.txt", lstatOf(tree.path(u"copy/planted.txt"_s))));
        if (!c.failsInSecondFile) {
            // Same path, but the content grows from 5 to 7 bytes, so the status no longer matches
            // the recorded one.
            tree.write(u"copy/a.txt"_s, "changed");
            EXPECT_FALSE(made.holds("/a.txt", lstatOf(tree.path(u"copy/a.txt"_s))));
        }
        // The stored form reads back as the same set.
        CopiedEntries again;
        made.forEach(
            [&again](const QByteArray& relative, const struct stat& status) { again.add(relative, status); });
        // Compares against the recorded statuses and not the disk, so the change just made to
        // a.txt does not matter here.
        made.forEach([&again](const QByteArray& relative, const struct stat& status) {
            EXPECT_TRUE(again.holds(relative, status)) << relative.toStdString();
        });
    }
}
