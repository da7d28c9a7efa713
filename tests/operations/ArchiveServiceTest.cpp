#include "operations/ArchiveService.h"

#include "DescriptorLimit.h"

#include "operations/FileOperationManager.h"
#include "platform/PathCodec.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QUtf8StringView>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// Builds a ZIP archive with python3's zipfile: each entry is (name, contents) or, with a target, a
// symbolic link. Names are written as the very bytes given (marked as UTF-8 where python would mark
// them, unless `marksUtf8` is false, as old tools and Windows write them), so hostile names and names
// that are not UTF-8 can be crafted. Entries are made on Unix unless `system` says otherwise, stored
// uncompressed, dated 2001-02-03 04:05:06.
struct Entry {
    QByteArray name;
    QByteArray contents;
    QByteArray linkTarget;
};

void craftArchive(const QString& path, const QList<Entry>& entries, int system = 3, bool marksUtf8 = true) {
    QString script = u"import zipfile,sys\n"
                     u"class Raw(zipfile.ZipInfo):\n"
                     u"  def _encodeFilenameFlags(self):\n"
                     u"    try:\n"
                     u"      self.raw.decode('ascii')\n"
                     u"      return self.raw, self.flag_bits\n"
                     u"    except UnicodeDecodeError:\n"
                     u"      try:\n"
                     u"        self.raw.decode('utf-8')\n"
                     u"        return self.raw, self.flag_bits | (0x800 if marks else 0)\n"
                     u"      except UnicodeDecodeError:\n"
                     u"        return self.raw, self.flag_bits\n"
                     u"data=sys.stdin.buffer.read()\n"
                     u"z=zipfile.ZipFile(sys.argv[1],'w')\n"_s +
                     (marksUtf8 ? u"marks=True\n"_s : u"marks=False\n"_s);
    // The contents (and link targets) go through standard input, one after another: they may be larger
    // than a program's text is quickly read.
    QByteArray data;
    for (const Entry& entry : entries) {
        script += u"n=bytes.fromhex('%1')\ni=Raw(n.decode('utf-8','surrogateescape'),(2001,2,3,4,5,6))\n"
                  u"i.raw=n\ni.create_system=%2\n"_s.arg(QString::fromLatin1(entry.name.toHex()))
                      .arg(system);
        const QByteArray& contents = entry.linkTarget.isEmpty() ? entry.contents : entry.linkTarget;
        const QString slice = u"data[%1:%2]"_s.arg(data.size()).arg(data.size() + contents.size());
        data += contents;
        if (!entry.linkTarget.isEmpty())
            script += u"i.external_attr=0o120777<<16\nz.writestr(i,%1)\n"_s.arg(slice);
        else if (entry.name.endsWith('/'))
            script += u"i.external_attr=(0o40755<<16)|0x10\nz.writestr(i,b'')\n"_s;
        else
            script += u"i.external_attr=0o100644<<16\nz.writestr(i,%1)\n"_s.arg(slice);
    }
    script += u"z.close()\n"_s;
    QProcess python;
    python.start(u"python3"_s, {u"-c"_s, script, path});
    python.write(data);
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

// Each entry of an archive as python reads it: the stored name's bytes in hex, then whether it is
// marked as UTF-8, one line each.
QStringList storedNames(const QString& archive) {
    QProcess python;
    python.start(u"python3"_s, {u"-c"_s,
                                u"import zipfile,sys\nfor i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                u"  n=i.orig_filename.encode('utf-8' if i.flag_bits&0x800 else 'cp437')\n"
                                u"  print(n.hex(), bool(i.flag_bits&0x800))\n"_s,
                                archive});
    python.waitForFinished(30000);
    return QString::fromLatin1(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList listing(const QString& archive) {
    QProcess unzip;
    unzip.start(u"/usr/bin/unzip"_s, {u"-Z1"_s, archive});
    unzip.waitForFinished(30000);
    return QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The names of a folder's entries as raw bytes (QDir leaves out names that are not UTF-8), sorted.
QList<QByteArray> rawEntriesOf(const QString& folder) {
    QList<QByteArray> found;
    if (DIR* listing = ::opendir(PathCodec::encode(folder).constData())) {
        while (const dirent* entry = ::readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                found.append(QByteArray(entry->d_name));
        }
        ::closedir(listing);
    }
    std::ranges::sort(found);
    return found;
}

// The contents of a file under a name of raw bytes.
QByteArray readRaw(const QByteArray& path) {
    QByteArray contents;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    char block[4096];
    for (ssize_t n = 0; fd >= 0 && (n = ::read(fd, block, sizeof block)) > 0;)
        contents.append(block, n);
    if (fd >= 0)
        ::close(fd);
    return contents;
}

// Creates an empty file under a name of raw bytes (which need not be UTF-8).
void touchRaw(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toHex().toStdString();
    ::close(fd);
}

} // namespace

TEST(ArchiveService, RefusesEntriesThatLeaveTheFolder) {
    EXPECT_EQ(ArchiveService::firstUnsafeEntry({u"./x"_s, u"a/../b"_s, u"d/"_s, u"d/e/"_s}), std::nullopt);
    for (const QString& unsafe :
         {u"../x"_s, u"a/../../x"_s, u"/etc/x"_s, QString(u"a"_s + QChar(0) + u"b"_s), u"./.."_s})
        EXPECT_EQ(ArchiveService::firstUnsafeEntry({u"ok"_s, unsafe, u"../later"_s}), unsafe)
            << unsafe.toStdString();
}

TEST(ArchiveService, CreatesAnArchiveOfItemsUnderTheirCommonFolder) {
    test::TempTree tree({u"p/a/x"_s, u"p/-b/y"_s, u"p/-b/.hidden"_s, u"out/"_s});
    QList<FileOperationExecutionProgress> reports;
    const QString destination = tree.path(u"out/-archive [1].zip"_s);
    const Result<QString> made = ArchiveService().createZIP(
        {tree.path(u"p/a/x"_s), PathCodec::fileUrlString(tree.path(u"p/-b"_s))}, destination, nullptr,
        [&](const FileOperationExecutionProgress& p) { reports.append(p); });
    ASSERT_TRUE(made.has_value()) << made.error().description.toStdString();
    EXPECT_EQ(*made, destination);
    QStringList entries = listing(destination);
    entries.sort();
    EXPECT_EQ(entries, (QStringList{u"-b/"_s, u"-b/.hidden"_s, u"-b/y"_s, u"a/x"_s}));
    // Two sources: the total counts folders too (x, -b, y, .hidden); the last report sets both to it.
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().completedItems, 4);
    EXPECT_EQ(reports.last().totalItems, 4);
    EXPECT_EQ(reports.first().currentItemName, std::optional<QString>(u"a/x"_s));
    EXPECT_EQ(entriesOf(tree.path(u"out"_s)), QStringList{u"-archive [1].zip"_s});
}

namespace {

// A clock that moves on by one pacing interval each time it is read, so that every report goes out.
class PacingClock final : public Clock {
public:
    std::chrono::steady_clock::time_point steadyNow() const override {
        std::lock_guard lock(m_mutex);
        m_now += ArchiveService::progressInterval;
        return m_now;
    }
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC); }

private:
    mutable std::mutex m_mutex;
    mutable std::chrono::steady_clock::time_point m_now;
};

} // namespace

// Making an archive counts the files' bytes, also inside a large file, so that its rate can be measured.
TEST(ArchiveService, MakingAnArchiveCountsTheBytesOfItsFiles) {
    test::TempTree tree({u"docs/sub/"_s, u"docs/link"_s});
    tree.write(u"docs/big.bin"_s, QByteArray(3 * 1024 * 1024, 'x'));
    tree.write(u"docs/sub/small.txt"_s, "12345");
    ASSERT_EQ(::unlink(PathCodec::encode(tree.path(u"docs/link"_s)).constData()), 0);
    ASSERT_EQ(::symlink("big.bin", PathCodec::encode(tree.path(u"docs/link"_s)).constData()), 0);
    const std::int64_t total = 3 * 1024 * 1024 + 5;
    PacingClock clock;
    ArchiveService service;
    service.clock = &clock;
    QList<FileOperationExecutionProgress> reports;
    ASSERT_TRUE(service.createZIP({tree.path(u"docs"_s)}, tree.path(u"docs.zip"_s), nullptr,
                                  [&](const FileOperationExecutionProgress& p) { reports.append(p); }));
    ASSERT_FALSE(reports.isEmpty());
    std::int64_t previous = 0;
    bool midFile = false;
    for (const FileOperationExecutionProgress& report : reports) {
        EXPECT_EQ(report.totalBytes, total);
        EXPECT_GE(report.completedBytes, previous);
        previous = report.completedBytes;
        midFile = midFile || (report.currentItemName == u"docs/big.bin"_s && report.completedBytes > 0 &&
                              report.completedBytes < 3 * 1024 * 1024);
    }
    EXPECT_TRUE(midFile);
    EXPECT_EQ(reports.last().completedBytes, total);
}

TEST(ArchiveService, NeverReplacesAnExistingArchive) {
    test::TempTree tree({u"a"_s});
    tree.write(u"a.zip"_s, "keep");
    const Result<QString> made =
        ArchiveService().createZIP({tree.path(u"a"_s)}, tree.path(u"a.zip"_s), nullptr, {});
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(tree.read(u"a.zip"_s), QByteArray("keep"));
    EXPECT_EQ(entriesOf(tree.root()), (QStringList{u"a"_s, u"a.zip"_s}));
}

TEST(ArchiveService, CancelBetweenItemsLeavesNothing) {
    test::TempTree tree({u"a"_s, u"b"_s});
    FileOperationCancellationToken token;
    int reports = 0;
    const Result<QString> made =
        ArchiveService().createZIP({tree.path(u"a"_s), tree.path(u"b"_s)}, tree.path(u"a.zip"_s), &token,
                                   [&](const FileOperationExecutionProgress&) {
                                       ++reports;
                                       token.cancel();
                                   });
    ASSERT_FALSE(made.has_value());
    EXPECT_TRUE(made.error().isCancelled());
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(entriesOf(tree.root()), (QStringList{u"a"_s, u"b"_s}));
}

TEST(ArchiveService, ExtractsIntoANewFolderWithLinksThatStayInside) {
    test::TempTree tree;
    const QString archive = tree.path(u"-in.zip"_s);
    craftArchive(archive, {{"d/", {}, {}}, {"d/x", "data", {}}, {"d/l", {}, "x"}, {"e", "e", {}}});
    QList<FileOperationExecutionProgress> reports;
    const QString destination = tree.path(u"new/place/-in"_s);
    const Result<QString> extracted = ArchiveService().extractZIP(
        archive, destination, nullptr, [&](const FileOperationExecutionProgress& p) { reports.append(p); });
    ASSERT_TRUE(extracted.has_value()) << extracted.error().description.toStdString();
    EXPECT_EQ(tree.read(u"new/place/-in/d/x"_s), QByteArray("data"));
    EXPECT_EQ(QFile::symLinkTarget(tree.path(u"new/place/-in/d/l"_s)), tree.path(u"new/place/-in/d/x"_s));
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().completedItems, 3);
    EXPECT_EQ(reports.last().totalItems, 3);
    EXPECT_EQ(entriesOf(tree.path(u"new/place"_s)), QStringList{u"-in"_s});
}

TEST(ArchiveService, RefusesHostileArchivesAndLeavesNothing) {
    struct Case {
        const char* what;
        QList<Entry> entries;
        QString refused;
    };
    const Case cases[] = {
        {"parent entry", {{"ok", "1", {}}, {"../evil", "x", {}}}, u"../evil"_s},
        {"deep parent entry", {{"a/../../evil", "x", {}}}, u"a/../../evil"_s},
        {"absolute entry", {{"/tmp/evil", "x", {}}}, u"/tmp/evil"_s},
        {"absolute link", {{"l", {}, "/etc"}}, u"l"_s},
        {"link climbing out", {{"d/", {}, {}}, {"d/l", {}, "../../outside"}}, u"d/l"_s},
        {"links chained out", {{"a/", {}, {}}, {"a/up", {}, ".."}, {"m", {}, "a/up/../x"}}, u"m"_s},
    };
    for (const Case& c : cases) {
        test::TempTree tree;
        SCOPED_TRACE(c.what);
        craftArchive(tree.path(u"in.zip"_s), c.entries);
        const Result<QString> extracted =
            ArchiveService().extractZIP(tree.path(u"in.zip"_s), tree.path(u"in"_s), nullptr, {});
        ASSERT_FALSE(extracted.has_value()) << c.what;
        EXPECT_EQ(extracted.error().description, u"安全でないZIP項目を検出しました: "_s + c.refused)
            << c.what;
        EXPECT_EQ(entriesOf(tree.root()), QStringList{u"in.zip"_s}) << c.what;
    }
}

TEST(ArchiveService, NeverWritesThroughALinkItExtracted) {
    test::TempTree tree({u"outside/"_s});
    craftArchive(tree.path(u"in.zip"_s),
                 {{"l", {}, PathCodec::encode(tree.path(u"outside"_s))}, {"l/x", "x", {}}});
    const Result<QString> extracted =
        ArchiveService().extractZIP(tree.path(u"in.zip"_s), tree.path(u"in"_s), nullptr, {});
    EXPECT_TRUE(entriesOf(tree.path(u"outside"_s)).isEmpty());
    // The extraction fails as a whole (the tool cannot write below its own link), places nothing, and
    // names the user's destination, not the hidden work folder.
    ASSERT_FALSE(extracted.has_value());
    EXPECT_FALSE(extracted.error().description.contains(u".sorvandel-"_s))
        << extracted.error().description.toStdString();
    EXPECT_EQ(entriesOf(tree.root()), (QStringList{u"in.zip"_s, u"outside"_s}));
}

TEST(ArchiveService, ExtractionFailuresNameTheProblem) {
    test::TempTree tree({u"taken/keep"_s});
    tree.write(u"not.zip"_s, "plain text");
    const Result<QString> notZip =
        ArchiveService().extractZIP(tree.path(u"not.zip"_s), tree.path(u"out"_s), nullptr, {});
    ASSERT_FALSE(notZip.has_value());
    EXPECT_EQ(notZip.error().description, u"ZIPファイルを読み取れません。"_s);

    // An encrypted entry fails at once rather than waiting for a password.
    tree.write(u"secret"_s, "s");
    QProcess zip;
    zip.setWorkingDirectory(tree.root());
    zip.start(u"/usr/bin/zip"_s, {u"-q"_s, u"-P"_s, u"pw"_s, u"enc.zip"_s, u"secret"_s});
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_TRUE(QFile::remove(tree.path(u"secret"_s)));
    const Result<QString> encrypted =
        ArchiveService().extractZIP(tree.path(u"enc.zip"_s), tree.path(u"out"_s), nullptr, {});
    ASSERT_FALSE(encrypted.has_value());
    EXPECT_EQ(encrypted.error().description,
              u"ZIP操作に失敗しました: secret: パスワードで保護された項目は展開できません"_s);
    ASSERT_TRUE(QFile::remove(tree.path(u"enc.zip"_s)));

    craftArchive(tree.path(u"ok.zip"_s), {{"f", "f", {}}});
    const Result<QString> taken =
        ArchiveService().extractZIP(tree.path(u"ok.zip"_s), tree.path(u"taken"_s), nullptr, {});
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(entriesOf(tree.path(u"taken"_s)), QStringList{u"keep"_s});
    EXPECT_EQ(entriesOf(tree.root()), (QStringList{u"not.zip"_s, u"ok.zip"_s, u"taken"_s}));
}

TEST(ArchiveService, BatchResultsFollowTheOutcome) {
    const QList<QString> sources{u"/a"_s, u"/b"_s};
    EXPECT_EQ(ArchiveService::batchResult(QString(u"/a.zip"_s), sources).succeededURLs,
              QList<QString>{u"/a.zip"_s});
    const FileOperationBatchResult cancelled =
        ArchiveService::batchResult(fail(AppError::cancelled()), sources);
    EXPECT_TRUE(cancelled.wasCancelled);
    EXPECT_EQ(cancelled.skippedURLs, sources);
    EXPECT_TRUE(cancelled.failures.isEmpty());
    const FileOperationBatchResult failed = ArchiveService::batchResult(
        fail(makeArchiveServiceError(ArchiveServiceError::invalidArchive)), sources);
    ASSERT_EQ(failed.failures.size(), 2);
    EXPECT_EQ(failed.failures[1].message, u"ZIPファイルを読み取れません。"_s);
}

TEST(ArchiveService, ArchivesRunThroughTheQueueWithProgressPauseAndCancel) {
    test::TempTree tree({u"docs/a.txt"_s, u"docs/sub/b.txt"_s});
    FileOperationManager manager;
    auto made =
        manager.enqueue(ManagedFileOperationKind::compress, {tree.path(u"docs"_s)}, tree.path(u"docs.zip"_s),
                        ArchiveService::createZIPJob({}, {tree.path(u"docs"_s)}, tree.path(u"docs.zip"_s)));
    const FileOperationBatchResult result = QCoro::waitFor(std::move(made));
    EXPECT_EQ(result.succeededURLs, QList<QString>{tree.path(u"docs.zip"_s)});
    auto extracted =
        manager.enqueue(ManagedFileOperationKind::extract, {tree.path(u"docs.zip"_s)}, tree.path(u"docs 2"_s),
                        ArchiveService::extractZIPJob({}, tree.path(u"docs.zip"_s), tree.path(u"docs 2"_s)));
    EXPECT_EQ(QCoro::waitFor(std::move(extracted)).succeededURLs, QList<QString>{tree.path(u"docs 2"_s)});
    EXPECT_TRUE(tree.exists(u"docs 2/docs/sub/b.txt"_s));

    // An extraction whose first write waits for the test: a pause taken meanwhile holds it after that
    // block, resume lets it go on, and a cancel while paused ends it with nothing left.
    tree.write(u"docs/big.bin"_s, QByteArray(8 * 1024 * 1024, 'x'));
    ASSERT_TRUE(ArchiveService().createZIP({tree.path(u"docs"_s)}, tree.path(u"big.zip"_s), nullptr, {}));
    struct Gate {
        QSemaphore started, go;
        std::atomic<int> writes{0};
    };
    const auto gate = std::make_shared<Gate>();
    ArchiveService slow;
    slow.write = [gate](int fd, const void* data, size_t length) {
        if (gate->writes++ == 0) {
            gate->started.release();
            gate->go.acquire();
        }
        return ::write(fd, data, length);
    };
    const auto extractSlowly = [&](const QString& name) {
        return manager.enqueue(ManagedFileOperationKind::extract, {tree.path(u"big.zip"_s)}, tree.path(name),
                               ArchiveService::extractZIPJob(slow, tree.path(u"big.zip"_s), tree.path(name)));
    };
    auto resumed = extractSlowly(u"big 1"_s);
    ASSERT_TRUE(gate->started.tryAcquire(1, test::defaultDeadlineMs));
    manager.pauseCurrentOperation();
    gate->go.release();
    manager.resumeCurrentOperation();
    EXPECT_EQ(QCoro::waitFor(std::move(resumed)).succeededURLs, QList<QString>{tree.path(u"big 1"_s)});
    EXPECT_EQ(tree.read(u"big 1/docs/big.bin"_s).size(), 8 * 1024 * 1024);

    gate->writes = 0;
    auto cancelled = extractSlowly(u"big 2"_s);
    ASSERT_TRUE(gate->started.tryAcquire(1, test::defaultDeadlineMs));
    manager.pauseCurrentOperation();
    gate->go.release();
    manager.cancelOperation(manager.activeRecord()->id);
    const FileOperationBatchResult stopped = QCoro::waitFor(std::move(cancelled));
    EXPECT_TRUE(stopped.wasCancelled);
    EXPECT_EQ(stopped.skippedURLs, QList<QString>{tree.path(u"big.zip"_s)});
    // Held by the pause after its first block until the cancel came.
    EXPECT_EQ(gate->writes.load(), 1);
    EXPECT_EQ(entriesOf(tree.root()),
              (QStringList{u"big 1"_s, u"big.zip"_s, u"docs"_s, u"docs 2"_s, u"docs.zip"_s}));
}

// A name the extraction tool cannot write as stored (a byte that is not UTF-8, a line feed) comes back
// rewritten, and may then collide with another entry that the tool skips: the extraction fails naming
// the entry, and nothing is moved into place. Names it can keep, up to 255 bytes, come back exactly.
TEST(ArchiveService, ExtractionKeepsEveryNameOrFailsNamingTheEntry) {
    test::TempTree tree({u"exact/"_s, u"mangled/"_s});
    const QByteArray exact = PathCodec::encode(tree.path(u"exact"_s));
    const QList<QByteArray> keptNames = {QByteArray(255, 'a'), QString(85, QChar(u'名')).toUtf8(),
                                         QByteArray("sp ace"), QByteArray("\x93\xfa\x96\x7b")};
    for (const QByteArray& name : keptNames)
        touchRaw(exact + '/' + name);
    ASSERT_TRUE(ArchiveService().createZIP({tree.path(u"exact"_s)}, tree.path(u"exact.zip"_s), nullptr, {}));
    const Result<QString> kept =
        ArchiveService().extractZIP(tree.path(u"exact.zip"_s), tree.path(u"exact 2"_s), nullptr, {});
    ASSERT_TRUE(kept.has_value()) << kept.error().description.toStdString();
    for (const QByteArray& name : keptNames) {
        struct stat status {};
        const QByteArray path = PathCodec::encode(tree.path(u"exact 2/exact"_s)) + '/' + name;
        EXPECT_EQ(::lstat(path.constData(), &status), 0) << name.toHex().toStdString();
    }

    // Names the tool would drop bytes of or rewrite come out exactly too, in folders, as links, with
    // their contents and modes, beside the plain name the tool would have turned one of them into.
    const QByteArray mangled = PathCodec::encode(tree.path(u"mangled"_s));
    const QList<QByteArray> mangledNames = {QByteArray("ab"),
                                            QByteArray("a\xff"
                                                       "b"),
                                            QByteArray("a\nb"), QByteArray("-\xff*?[x]")};
    for (const QByteArray& name : mangledNames)
        touchRaw(mangled + '/' + name);
    ASSERT_EQ(::mkdir((mangled + "/dir\xff").constData(), 0755), 0);
    const int fd = ::open((mangled + "/dir\xff/in\xff").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0640);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "inside", 6), 6);
    ::close(fd);
    ASSERT_EQ(::symlink("dir\xff/in\xff", (mangled + "/link\xff").constData()), 0);
    ASSERT_TRUE(
        ArchiveService().createZIP({tree.path(u"mangled"_s)}, tree.path(u"mangled.zip"_s), nullptr, {}));
    const Result<QString> extracted =
        ArchiveService().extractZIP(tree.path(u"mangled.zip"_s), tree.path(u"mangled 2"_s), nullptr, {});
    ASSERT_TRUE(extracted.has_value()) << extracted.error().description.toStdString();
    const QByteArray out = PathCodec::encode(tree.path(u"mangled 2/mangled"_s));
    for (const QByteArray& name : mangledNames) {
        struct stat status {};
        EXPECT_EQ(::lstat((out + '/' + name).constData(), &status), 0) << name.toHex().toStdString();
    }
    // Nothing more: no name the tool would have made of one of them.
    qsizetype count = 0;
    if (DIR* folder = ::opendir(out.constData())) {
        while (const dirent* entry = ::readdir(folder))
            count += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 ? 1 : 0;
        ::closedir(folder);
    }
    EXPECT_EQ(count, mangledNames.size() + 2);
    struct stat inside {};
    ASSERT_EQ(::stat((out + "/link\xff").constData(), &inside), 0);
    EXPECT_EQ(inside.st_size, 6);
    EXPECT_EQ(inside.st_mode & 0777, 0640u);
}

TEST(ArchiveService, WarningsOfACompletedExtractionBecomeANote) {
    test::TempTree tree;
    // Archives made on Windows may store "\\" as the folder separator; unzip warns and uses "/".
    QProcess python;
    python.start(u"python3"_s, {u"-c"_s,
                                u"import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                                u"i=zipfile.ZipInfo('docs\\\\readme.txt')\ni.create_system=0\n"
                                u"z.writestr(i,b'hi')\nz.close()\n"_s,
                                tree.path(u"win.zip"_s)});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0);
    FileOperationManager manager;
    auto extracted =
        manager.enqueue(ManagedFileOperationKind::extract, {tree.path(u"win.zip"_s)}, tree.path(u"win"_s),
                        ArchiveService::extractZIPJob({}, tree.path(u"win.zip"_s), tree.path(u"win"_s)));
    const FileOperationBatchResult result = QCoro::waitFor(std::move(extracted));
    EXPECT_EQ(result.succeededURLs, QList<QString>{tree.path(u"win"_s)});
    EXPECT_TRUE(result.failures.isEmpty());
    EXPECT_EQ(result.notes, QStringList{u"「\\」を区切りとして読み替えて展開しました: docs\\readme.txt"_s});
    EXPECT_EQ(tree.read(u"win/docs/readme.txt"_s), QByteArray("hi"));
}

// Windows in Japan writes names in CP932 without marking them. They come out as the characters they
// are, "\\" is a separator only where it is one in the decoded name (表 is 0x95 0x5C), a name that is
// UTF-8 without the mark stays as it is, and one that is neither keeps its bytes. Notes and errors name
// the entries as decoded.
TEST(ArchiveService, NamesFromJapaneseWindowsAreReadAsCp932) {
    test::TempTree tree;
    const QByteArray cover = "\x95\x5c\x8e\x86.txt";                      // 表紙.txt
    const QByteArray inFolder = "\x8e\x91\x97\xbf\\\x95\x5c\x8e\x86.txt"; // 資料\表紙.txt
    const QByteArray neither = "bad\x80\xff.txt";
    craftArchive(tree.path(u"win.zip"_s),
                 {{cover, "cover", {}},
                  {inFolder, "inner", {}},
                  {neither, "raw", {}},
                  {u"メモ.txt"_s.toUtf8(), "memo", {}}},
                 0, false);
    QStringList notes;
    const Result<QString> extracted =
        ArchiveService().extractZIP(tree.path(u"win.zip"_s), tree.path(u"win"_s), nullptr, {}, &notes);
    ASSERT_TRUE(extracted.has_value()) << extracted.error().description.toStdString();
    EXPECT_EQ(tree.read(u"win/表紙.txt"_s), QByteArray("cover"));
    EXPECT_EQ(tree.read(u"win/資料/表紙.txt"_s), QByteArray("inner"));
    EXPECT_EQ(tree.read(u"win/メモ.txt"_s), QByteArray("memo"));
    EXPECT_EQ(readRaw(PathCodec::encode(tree.path(u"win"_s)) + '/' + neither), QByteArray("raw"));
    QList<QByteArray> expected{u"表紙.txt"_s.toUtf8(), u"資料"_s.toUtf8(), u"メモ.txt"_s.toUtf8(), neither};
    std::ranges::sort(expected);
    EXPECT_EQ(rawEntriesOf(tree.path(u"win"_s)), expected);
    EXPECT_EQ(notes, QStringList{u"「\\」を区切りとして読み替えて展開しました: 資料\\表紙.txt"_s});

    craftArchive(tree.path(u"crc.zip"_s), {{cover, "checked contents", {}}}, 0, false);
    QByteArray damaged = tree.read(u"crc.zip"_s);
    damaged.replace("checked", "chucked");
    tree.write(u"crc.zip"_s, damaged);
    const Result<QString> bad =
        ArchiveService().extractZIP(tree.path(u"crc.zip"_s), tree.path(u"crc"_s), nullptr, {});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().description,
              u"ZIP操作に失敗しました: 表紙.txt: 内容が壊れています（CRCが一致しません）"_s);
}

TEST(ArchiveService, ToolErrorsShowOneLineWithoutTheWorkFolder) {
    test::TempTree tree;
    // "f" is a file, so the tool cannot make the folder "f/" for "f/x".
    craftArchive(tree.path(u"in.zip"_s), {{"f", "f", {}}, {"f/x", "x", {}}});
    const Result<QString> extracted =
        ArchiveService().extractZIP(tree.path(u"in.zip"_s), tree.path(u"in"_s), nullptr, {});
    ASSERT_FALSE(extracted.has_value());
    const QString description = extracted.error().description;
    EXPECT_TRUE(description.startsWith(u"ZIP操作に失敗しました: "_s)) << description.toStdString();
    EXPECT_FALSE(description.contains(u".sorvandel-"_s)) << description.toStdString();
    EXPECT_FALSE(description.contains(u'\n')) << description.toStdString();
    EXPECT_EQ(entriesOf(tree.root()), QStringList{u"in.zip"_s});
}

TEST(ArchiveService, LinkLoopsInsideTheArchiveAreNotEscapes) {
    test::TempTree tree;
    craftArchive(tree.path(u"in.zip"_s), {{"a", {}, "b"}, {"b", {}, "a"}, {"f", "f", {}}});
    const Result<QString> extracted =
        ArchiveService().extractZIP(tree.path(u"in.zip"_s), tree.path(u"in"_s), nullptr, {});
    ASSERT_TRUE(extracted.has_value()) << extracted.error().description.toStdString();
    EXPECT_EQ(QFile::symLinkTarget(tree.path(u"in/a"_s)), tree.path(u"in/b"_s));
}

TEST(ArchiveService, ZippingAFolderIntoItselfLeavesOurWorkOut) {
    test::TempTree tree({u"d/x"_s, u"d/sub/y"_s});
    QList<FileOperationExecutionProgress> reports;
    const Result<QString> made =
        ArchiveService().createZIP({tree.path(u"d"_s)}, tree.path(u"d/d.zip"_s), nullptr,
                                   [&](const FileOperationExecutionProgress& p) { reports.append(p); });
    ASSERT_TRUE(made.has_value()) << made.error().description.toStdString();
    QStringList entries = listing(tree.path(u"d/d.zip"_s));
    entries.sort();
    EXPECT_EQ(entries, (QStringList{u"d/"_s, u"d/sub/"_s, u"d/sub/y"_s, u"d/x"_s}));
    EXPECT_EQ(entriesOf(tree.root()), QStringList{u"d"_s});
    // One source counts what is not a folder: x and sub/y, not d or sub.
    ASSERT_GE(reports.size(), 2);
    EXPECT_EQ(reports[reports.size() - 2].completedItems, 2);
    EXPECT_EQ(reports.last().totalItems, 2);
}

TEST(ArchiveService, OneFolderCountsOnlyWhatIsNotAFolder) {
    struct Case {
        QStringList tree;
        int total;
    };
    for (const Case& c : {Case{{u"d/"_s}, 0}, Case{{u"d/e/"_s, u"d/f/g/"_s}, 0},
                          Case{{u"d/e/x"_s, u"d/y"_s, u"d/f/"_s}, 2}}) {
        test::TempTree tree(c.tree);
        QList<FileOperationExecutionProgress> reports;
        const Result<QString> made =
            ArchiveService().createZIP({tree.path(u"d"_s)}, tree.path(u"d.zip"_s), nullptr,
                                       [&](const FileOperationExecutionProgress& p) { reports.append(p); });
        ASSERT_TRUE(made.has_value()) << made.error().description.toStdString();
        ASSERT_FALSE(reports.isEmpty());
        for (const FileOperationExecutionProgress& report : reports) {
            EXPECT_EQ(report.totalItems, c.total) << c.tree.join(u' ').toStdString();
            EXPECT_LE(report.completedItems, c.total) << c.tree.join(u' ').toStdString();
        }
        EXPECT_EQ(reports.last().completedItems, c.total);
    }
}

TEST(ArchiveService, NewArchivesFollowTheFileCreationMask) {
    test::TempTree tree({u"a"_s});
    const mode_t saved = ::umask(027);
    const Result<QString> made =
        ArchiveService().createZIP({tree.path(u"a"_s)}, tree.path(u"a.zip"_s), nullptr, {});
    ::umask(saved);
    ASSERT_TRUE(made.has_value()) << made.error().description.toStdString();
    EXPECT_EQ(QFileInfo(tree.path(u"a.zip"_s)).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
}

// A volume that fills up, a write that makes no progress, and one that claims more than it wrote:
// each entry's written size is checked, the failure names the destination, and nothing is left.
TEST(ArchiveService, AShortWriteFailsAndLeavesNothing) {
    struct Case {
        const char* what;
        std::function<ssize_t(int, const void*, size_t)> write;
        int posixCode; // 0: the size check finds it
    };
    constexpr size_t room = 100 * 1024;
    const auto filling = [](auto onFull) {
        return [onFull, written = std::make_shared<size_t>(0)](int fd, const void* data, size_t length) {
            if (*written >= room)
                return onFull(fd, data, length);
            const ssize_t done = ::write(fd, data, std::min(length, room - *written));
            *written += size_t(std::max<ssize_t>(done, 0));
            return done;
        };
    };
    const Case cases[] = {
        {"full volume", filling([](int, const void*, size_t) -> ssize_t {
             errno = ENOSPC;
             return -1;
         }),
         ENOSPC},
        {"no progress", filling([](int, const void*, size_t) -> ssize_t { return 0; }), ENOSPC},
        {"claims all", filling([](int, const void*, size_t length) { return ssize_t(length); }), 0},
    };
    test::TempTree tree;
    // A name that is not UTF-8: such entries once took a road of their own that ignored write errors.
    craftArchive(tree.path(u"in.zip"_s), {{"big\xff.bin", QByteArray(1024 * 1024, 'x'), {}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveService service;
        service.write = c.write;
        const Result<QString> extracted =
            service.extractZIP(tree.path(u"in.zip"_s), tree.path(u"in"_s), nullptr, {});
        ASSERT_FALSE(extracted.has_value());
        EXPECT_EQ(extracted.error().posixCode, c.posixCode);
        EXPECT_EQ(extracted.error().description,
                  c.posixCode
                      ? AppError::fromErrno(c.posixCode, FileAccess::Writing, tree.path(u"in"_s)).description
                      : u"ZIP操作に失敗しました: big\\xFF.bin: 展開した大きさ（102400バイト）が"
                        u"項目の大きさ（1048576バイト）と一致しません"_s);
        EXPECT_EQ(entriesOf(tree.root()), QStringList{u"in.zip"_s});
    }

    // Making an archive on a full volume fails the same way and leaves no archive.
    QByteArray noise(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    tree.write(u"src"_s, noise);
    ArchiveService service;
    service.write = cases[0].write;
    const Result<QString> made =
        service.createZIP({tree.path(u"src"_s)}, tree.path(u"src.zip"_s), nullptr, {});
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().posixCode, ENOSPC);
    EXPECT_EQ(entriesOf(tree.root()), (QStringList{u"in.zip"_s, u"src"_s}));
}

// Repeated names keep the first entry; the note names every one left out. Names that are not UTF-8
// included: the entries are never run together into one file.
TEST(ArchiveService, RepeatedEntryNamesKeepTheFirstAndSayWhichWereLeftOut) {
    struct Case {
        const char* what;
        QByteArray first, second, kept;
        QString shown;
    };
    const Case cases[] = {
        {"dot path", "a.txt", "./a.txt", "a.txt", u"./a.txt"_s},
        {"not UTF-8", "a\xff", "a\xff", "a\xff", u"a\\xFF"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempTree tree;
        craftArchive(tree.path(u"in.zip"_s),
                     {{c.first, "first", {}}, {"b.txt", "b", {}}, {c.second, "second", {}}});
        QStringList notes;
        const Result<QString> extracted =
            ArchiveService().extractZIP(tree.path(u"in.zip"_s), tree.path(u"in"_s), nullptr, {}, &notes);
        ASSERT_TRUE(extracted.has_value()) << extracted.error().description.toStdString();
        EXPECT_EQ(readRaw(PathCodec::encode(tree.path(u"in"_s)) + '/' + c.kept), "first");
        EXPECT_EQ(notes,
                  QStringList{u"同じ名前の項目が複数あったため、それぞれ最初の項目だけを展開しました: "_s +
                              c.shown});
    }
}

// Advances a second at every reading, so that every block of a large entry may be reported.
class JumpingClock final : public Clock {
public:
    std::chrono::steady_clock::time_point steadyNow() const override {
        return std::chrono::steady_clock::time_point(std::chrono::seconds(++m_ticks));
    }
    QDateTime now() const override { return QDateTime::fromSecsSinceEpoch(m_ticks); }

private:
    mutable std::atomic<qint64> m_ticks{0};
};

TEST(ArchiveService, ALargeEntryShowsItsBytesMovingBeforeItEnds) {
    test::TempTree tree;
    constexpr int size = 4 * 1024 * 1024;
    craftArchive(tree.path(u"in.zip"_s), {{"big\xff.bin", QByteArray(size, 'x'), {}}});
    const JumpingClock clock;
    ArchiveService service;
    service.clock = &clock;
    QList<FileOperationExecutionProgress> reports;
    const Result<QString> extracted =
        service.extractZIP(tree.path(u"in.zip"_s), tree.path(u"in"_s), nullptr,
                           [&](const FileOperationExecutionProgress& report) { reports.append(report); });
    ASSERT_TRUE(extracted.has_value()) << extracted.error().description.toStdString();
    QList<std::int64_t> during;
    for (const FileOperationExecutionProgress& report : reports) {
        EXPECT_EQ(report.totalBytes, size);
        if (report.completedItems == 0)
            during.append(report.completedBytes);
    }
    EXPECT_TRUE(std::ranges::is_sorted(during));
    EXPECT_TRUE(std::ranges::any_of(during, [](std::int64_t bytes) { return bytes > 0 && bytes < size; }));
    EXPECT_EQ(reports.last().completedBytes, size);
}

// Names are bytes: an archive made here stores each name as its bytes, marked as UTF-8 only where it is
// (decomposed accents stay decomposed), and extracting gives those bytes back, with the entries' times.
TEST(ArchiveService, NamesAndTimesComeBackExactly) {
    test::TempTree tree({u"d/"_s});
    const QByteArray folder = PathCodec::encode(tree.path(u"d"_s));
    const QList<QByteArray> names = {"plain",
                                     "e\xcc\x81",
                                     "\xe5\x90\x8d",
                                     "a\xff"
                                     "b.txt",
                                     "del\x7fx",
                                     "back\\slash\xff",
                                     "\x93\xfa\x96\x7b"};
    for (const QByteArray& name : names)
        touchRaw(folder + '/' + name);
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD,
                          (folder + "/a\xff"
                                    "b.txt")
                              .constData(),
                          old, 0),
              0);
    ASSERT_TRUE(ArchiveService().createZIP({tree.path(u"d"_s)}, tree.path(u"d.zip"_s), nullptr, {}));
    QStringList stored = storedNames(tree.path(u"d.zip"_s));
    stored.sort();
    QStringList expected{QString::fromLatin1(QByteArray("d/").toHex()) + u" False"_s};
    for (const QByteArray& name : names) {
        const bool utf8 = QUtf8StringView(name).isValidUtf8() &&
                          std::ranges::any_of(name, [](char c) { return uchar(c) >= 0x80; });
        expected.append(QString::fromLatin1(("d/" + name).toHex()) + (utf8 ? u" True"_s : u" False"_s));
    }
    expected.sort();
    EXPECT_EQ(stored, expected);

    const Result<QString> extracted =
        ArchiveService().extractZIP(tree.path(u"d.zip"_s), tree.path(u"out"_s), nullptr, {});
    ASSERT_TRUE(extracted.has_value()) << extracted.error().description.toStdString();
    const QByteArray out = PathCodec::encode(tree.path(u"out/d"_s));
    QList<QByteArray> found;
    if (DIR* listing = ::opendir(out.constData())) {
        while (const dirent* entry = ::readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                found.append(QByteArray(entry->d_name));
        }
        ::closedir(listing);
    }
    std::ranges::sort(found);
    QList<QByteArray> sortedNames = names;
    std::ranges::sort(sortedNames);
    EXPECT_EQ(found, sortedNames);
    struct stat status {};
    ASSERT_EQ(::stat((out + "/a\xff"
                            "b.txt")
                         .constData(),
                     &status),
              0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
}

// Archives made elsewhere whose every entry needs its exact bytes, and damaged ones, each with the
// reason for a failure.
TEST(ArchiveService, ArchivesOfExactNamesExtractAndDamageIsNamed) {
    test::TempTree tree;
    craftArchive(tree.path(u"exact.zip"_s), {{"only\xff/", {}, {}},
                                             {"only\xff/in\x01side", "data", {}},
                                             {"lin\xffk", {}, "only\xff/in\x01side"}});
    const Result<QString> extracted =
        ArchiveService().extractZIP(tree.path(u"exact.zip"_s), tree.path(u"exact"_s), nullptr, {});
    ASSERT_TRUE(extracted.has_value()) << extracted.error().description.toStdString();
    const QByteArray out = PathCodec::encode(tree.path(u"exact"_s));
    struct stat status {};
    ASSERT_EQ(::stat((out + "/lin\xffk").constData(), &status), 0);
    EXPECT_EQ(status.st_size, 4);
    // The entries' date, not the time of extraction (2001-02-03 04:05:06 local time, within a day).
    ASSERT_EQ(::stat((out + "/only\xff/in\x01side").constData(), &status), 0);
    EXPECT_LT(std::abs(status.st_mtim.tv_sec - 981173106), 24 * 3600);

    // One stored byte changed: the CRC no longer matches.
    craftArchive(tree.path(u"crc.zip"_s), {{"sum\xff", "checked contents", {}}});
    QByteArray damaged = tree.read(u"crc.zip"_s);
    damaged.replace("checked", "chucked");
    tree.write(u"crc.zip"_s, damaged);
    const Result<QString> bad =
        ArchiveService().extractZIP(tree.path(u"crc.zip"_s), tree.path(u"crc"_s), nullptr, {});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().description,
              u"ZIP操作に失敗しました: sum\\xFF: 内容が壊れています（CRCが一致しません）"_s);
    EXPECT_EQ(entriesOf(tree.root()), (QStringList{u"crc.zip"_s, u"exact"_s, u"exact.zip"_s}));
}

// Each entry's folder is reached from the previous entry's: an archive of n nested folders opens about n
// folders in all, not n²/2 from the top, and keeps few of them open at once (any depth fits under the
// descriptor limit). The folders get their modes and times, deepest first.
TEST(ArchiveService, NestedFoldersAreOpenedOnceOnTheWayDown) {
    constexpr int depth = 300;
    test::TempTree tree;
    // Made by a loop of python's own: the entries' names spelled out would not fit on a command line.
    QProcess python;
    python.start(u"python3"_s,
                 {u"-c"_s,
                  u"import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                  u"for k in range(1,int(sys.argv[2])+1):\n"
                  u"  i=zipfile.ZipInfo('d/'*k,(2001,2,3,4,5,6)); i.external_attr=(0o40755<<16)|0x10\n"
                  u"  z.writestr(i,b'')\n"
                  u"  z.writestr(zipfile.ZipInfo('d/'*k+'f',(2001,2,3,4,5,6)),b'x')\n"
                  u"z.close()\n"_s,
                  tree.path(u"nested.zip"_s), QString::number(depth)});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    ArchiveService service;
    int opens = 0;
    service.openFolder = [&opens](int folder, const char* name) {
        ++opens;
        return FolderDescent::openFolderAt(folder, name);
    };
    Result<QString> extracted = fail(AppError::cancelled());
    {
        const test::DescriptorLimit limit(128);
        ASSERT_TRUE(limit.isLowered());
        extracted = service.extractZIP(tree.path(u"nested.zip"_s), tree.path(u"out"_s), nullptr, {});
    }
    ASSERT_TRUE(extracted.has_value()) << extracted.error().description.toStdString();
    // Down once while writing, up once while finishing the folders.
    EXPECT_LE(opens, 4 * depth);
    const QByteArray deepest =
        PathCodec::encode(tree.path(u"out"_s)) + "/" + QByteArray("d/").repeated(depth);
    EXPECT_EQ(readRaw(deepest + "f"), QByteArray("x"));
    struct stat status {};
    ASSERT_EQ(::stat(deepest.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0755u);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec).date(), QDate(2001, 2, 3));
}
