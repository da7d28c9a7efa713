#include "operations/ArchiveService.h"

#include "operations/FileOperationManager.h"
#include "platform/PathCodec.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// Builds a ZIP archive with python3's zipfile: each entry is (name, contents) or, with a target, a
// symbolic link. Names are written exactly as given, so hostile names can be crafted.
struct Entry {
    QString name;
    QByteArray contents;
    QString linkTarget;
};

void craftArchive(const QString& path, const QList<Entry>& entries) {
    QString script = u"import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"_s;
    for (const Entry& entry : entries) {
        script += u"i=zipfile.ZipInfo(%1)\ni.create_system=3\n"_s.arg(
            QString::fromLatin1(QByteArray("bytes.fromhex('") + entry.name.toUtf8().toHex() + "').decode()"));
        if (!entry.linkTarget.isEmpty()) {
            script +=
                u"i.external_attr=0o120777<<16\nz.writestr(i,%1)\n"_s.arg(u"'"_s + entry.linkTarget + u"'"_s);
        } else if (entry.name.endsWith(u'/')) {
            script += u"i.external_attr=(0o40755<<16)|0x10\nz.writestr(i,b'')\n"_s;
        } else {
            script += u"i.external_attr=0o100644<<16\nz.writestr(i,bytes.fromhex('%1'))\n"_s.arg(
                QString::fromLatin1(entry.contents.toHex()));
        }
    }
    script += u"z.close()\n"_s;
    QProcess python;
    python.start(u"python3"_s, {u"-c"_s, script, path});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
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

// Creates an empty file under a name of raw bytes (which need not be UTF-8).
void touchRaw(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toHex().toStdString();
    ::close(fd);
}

QString writeScript(const test::TempTree& tree, const QString& name, const QByteArray& body) {
    tree.write(name, "#!/bin/sh\n" + body);
    QFile::setPermissions(tree.path(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return tree.path(name);
}

} // namespace

TEST(ArchiveService, RefusesEntriesThatLeaveTheFolder) {
    EXPECT_EQ(ArchiveService::firstUnsafeEntry({u"./x"_s, u"a/../b"_s, u"d/"_s, u"d/e/"_s}), std::nullopt);
    for (const QString& unsafe :
         {u"../x"_s, u"a/../../x"_s, u"/etc/x"_s, QString(u"a"_s + QChar(0) + u"b"_s), u"./.."_s})
        EXPECT_EQ(ArchiveService::firstUnsafeEntry({u"ok"_s, unsafe, u"../later"_s}), unsafe)
            << unsafe.toStdString();
}

TEST(ArchiveService, ItemNamesComeFromProgressLines) {
    const auto adding = ArchiveService::itemName(u"  adding: "_s, u" ("_s);
    EXPECT_EQ(adding(u"  adding: a/x (deflated 40%)"_s), u"a/x"_s);
    EXPECT_EQ(adding(u"  adding: long name... (stored 0%)"_s), u"long name"_s);
    EXPECT_EQ(adding(u"updating: a"_s), std::nullopt);
    EXPECT_EQ(adding(u"  adding:  (stored)"_s), std::nullopt);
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

TEST(ArchiveService, NeverReplacesAnExistingArchive) {
    test::TempTree tree({u"a"_s});
    tree.write(u"a.zip"_s, "keep");
    const Result<QString> made =
        ArchiveService().createZIP({tree.path(u"a"_s)}, tree.path(u"a.zip"_s), nullptr, {});
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(tree.read(u"a.zip"_s), QByteArray("keep"));
    EXPECT_EQ(entriesOf(tree.root()), (QStringList{u"a"_s, u"a.zip"_s}));
}

TEST(ArchiveService, CancelKillsTheToolAndLeavesNothing) {
    test::TempTree tree({u"a"_s});
    ArchiveService service;
    // A tool that reports one item and then hangs, ignoring nothing: only the cancel ends it.
    service.zipProgram =
        writeScript(tree, u"slow-zip"_s, "echo '  adding: a (stored 0%)'\nwhile :; do sleep 0.05; done\n");
    FileOperationCancellationToken token;
    int reports = 0;
    const Result<QString> made = service.createZIP({tree.path(u"a"_s)}, tree.path(u"a.zip"_s), &token,
                                                   [&](const FileOperationExecutionProgress&) {
                                                       ++reports;
                                                       token.cancel();
                                                   });
    ASSERT_FALSE(made.has_value());
    EXPECT_TRUE(made.error().isCancelled());
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(entriesOf(tree.root()), (QStringList{u"a"_s, u"slow-zip"_s}));
}

TEST(ArchiveService, ExtractsIntoANewFolderWithLinksThatStayInside) {
    test::TempTree tree;
    const QString archive = tree.path(u"-in.zip"_s);
    craftArchive(archive,
                 {{u"d/"_s, {}, {}}, {u"d/x"_s, "data", {}}, {u"d/l"_s, {}, u"x"_s}, {u"e"_s, "e", {}}});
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
        {"parent entry", {{u"ok"_s, "1", {}}, {u"../evil"_s, "x", {}}}, u"../evil"_s},
        {"deep parent entry", {{u"a/../../evil"_s, "x", {}}}, u"a/../../evil"_s},
        {"absolute entry", {{u"/tmp/evil"_s, "x", {}}}, u"/tmp/evil"_s},
        {"absolute link", {{u"l"_s, {}, u"/etc"_s}}, u"l"_s},
        {"link climbing out", {{u"d/"_s, {}, {}}, {u"d/l"_s, {}, u"../../outside"_s}}, u"d/l"_s},
        {"links chained out",
         {{u"a/"_s, {}, {}}, {u"a/up"_s, {}, u".."_s}, {u"m"_s, {}, u"a/up/../x"_s}},
         u"m"_s},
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
    craftArchive(tree.path(u"in.zip"_s), {{u"l"_s, {}, tree.path(u"outside"_s)}, {u"l/x"_s, "x", {}}});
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
    EXPECT_TRUE(encrypted.error().description.contains(u"incorrect password"_s))
        << encrypted.error().description.toStdString();
    ASSERT_TRUE(QFile::remove(tree.path(u"enc.zip"_s)));

    craftArchive(tree.path(u"ok.zip"_s), {{u"f"_s, "f", {}}});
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

    // A tool that keeps printing until it is stopped: pause stops its group, resume continues it,
    // cancel ends it and leaves no archive.
    ArchiveService slow;
    // It never forks after its first line, so its one process shows as stopped (a shell caught while
    // starting a command would wait for it uninterruptibly instead).
    slow.zipProgram =
        writeScript(tree, u"slow-zip"_s,
                    "echo $$ > \"" + tree.path(u"pid"_s).toUtf8() +
                        "\"\necho '  adding: a.txt (stored 0%)'\nexec /usr/bin/tail -f /dev/null\n");
    auto cancelled =
        manager.enqueue(ManagedFileOperationKind::compress, {tree.path(u"docs"_s)}, tree.path(u"slow.zip"_s),
                        ArchiveService::createZIPJob(slow, {tree.path(u"docs"_s)}, tree.path(u"slow.zip"_s)));
    ASSERT_TRUE(
        test::waitUntil([&] { return tree.exists(u"pid"_s) && !tree.read(u"pid"_s).trimmed().isEmpty(); }));
    const QByteArray pid = tree.read(u"pid"_s).trimmed();
    const auto state = [&] {
        QFile stat(u"/proc/"_s + QString::fromLatin1(pid) + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            return '?';
        const QByteArray text = stat.readAll();
        return text.at(text.lastIndexOf(')') + 2);
    };
    // The tool's one line reached the queue's record: one of the two files of docs.
    ASSERT_TRUE(test::waitUntil(
        [&] { return manager.activeRecord() && manager.activeRecord()->progress.completedItems > 0; }));
    EXPECT_EQ(manager.activeRecord()->progress.completedItems, 1);
    // zip prints a line per entry, folders included: docs, a.txt, sub, b.txt.
    EXPECT_EQ(manager.activeRecord()->progress.totalItems, 4);
    EXPECT_EQ(manager.activeRecord()->progress.currentItemName, std::optional<QString>(u"a.txt"_s));
    manager.pauseCurrentOperation();
    ASSERT_TRUE(test::waitUntil([&] { return state() == 'T'; }));
    manager.resumeCurrentOperation();
    ASSERT_TRUE(test::waitUntil([&] { return state() != 'T'; }));
    manager.pauseCurrentOperation();
    ASSERT_TRUE(test::waitUntil([&] { return state() == 'T'; }));
    manager.cancelOperation(manager.activeRecord()->id);
    const FileOperationBatchResult stopped = QCoro::waitFor(std::move(cancelled));
    EXPECT_TRUE(stopped.wasCancelled);
    EXPECT_EQ(stopped.skippedURLs, QList<QString>{tree.path(u"docs"_s)});
    EXPECT_EQ(entriesOf(tree.root()),
              (QStringList{u"docs"_s, u"docs 2"_s, u"docs.zip"_s, u"pid"_s, u"slow-zip"_s}));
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

TEST(ArchiveService, ToolErrorsShowOneLineWithoutTheWorkFolder) {
    test::TempTree tree;
    // "f" is a file, so the tool cannot make the folder "f/" for "f/x".
    craftArchive(tree.path(u"in.zip"_s), {{u"f"_s, "f", {}}, {u"f/x"_s, "x", {}}});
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
    craftArchive(tree.path(u"in.zip"_s), {{u"a"_s, {}, u"b"_s}, {u"b"_s, {}, u"a"_s}, {u"f"_s, "f", {}}});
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
    // Every line zip printed was counted against a total that includes the folders.
    ASSERT_GE(reports.size(), 2);
    EXPECT_EQ(reports[reports.size() - 2].completedItems, 4);
    EXPECT_EQ(reports.last().totalItems, 4);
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

TEST(ArchiveService, AFullVolumeIsToldAsSuchNeverByTheToolsQuestion) {
    test::TempTree tree;
    craftArchive(tree.path(u"in.zip"_s), {{u"a.txt"_s, "a", {}}});
    ArchiveService service;
    service.unzipProgram = writeScript(
        tree, u"full-unzip"_s,
        "echo 'Archive:  in.zip'\necho 'error:  write error (disk full?).  Continue? (y/n/^C) '\nexit 50\n");
    const Result<QString> extracted =
        service.extractZIP(tree.path(u"in.zip"_s), tree.path(u"in"_s), nullptr, {});
    ASSERT_FALSE(extracted.has_value());
    EXPECT_EQ(extracted.error().posixCode, ENOSPC);
    EXPECT_FALSE(extracted.error().description.contains(u"Continue"_s))
        << extracted.error().description.toStdString();
    EXPECT_FALSE(extracted.error().description.contains(u".sorvandel-"_s));
    EXPECT_EQ(entriesOf(tree.root()), (QStringList{u"full-unzip"_s, u"in.zip"_s}));
}

TEST(ArchiveService, RepeatedEntryNamesKeepTheFirstAndSayWhichWereLeftOut) {
    test::TempTree tree;
    craftArchive(tree.path(u"in.zip"_s),
                 {{u"a.txt"_s, "first", {}}, {u"b.txt"_s, "b", {}}, {u"./a.txt"_s, "second", {}}});
    QStringList notes;
    const Result<QString> extracted =
        ArchiveService().extractZIP(tree.path(u"in.zip"_s), tree.path(u"in"_s), nullptr, {}, &notes);
    ASSERT_TRUE(extracted.has_value()) << extracted.error().description.toStdString();
    EXPECT_EQ(tree.read(u"in/a.txt"_s), "first");
    EXPECT_EQ(notes, QStringList{
                         u"同じ名前の項目が複数あったため、それぞれ最初の項目だけを展開しました: ./a.txt"_s});
}

TEST(ArchiveService, ALargeEntryShowsItsBytesMovingBeforeItEnds) {
    test::TempTree tree;
    constexpr int size = 1024 * 1024;
    tree.write(u"big.bin"_s, QByteArray(size, 'x'));
    ASSERT_TRUE(ArchiveService().createZIP({tree.path(u"big.bin"_s)}, tree.path(u"in.zip"_s), nullptr, {}));
    ArchiveService service;
    // Writes half the entry, waits for the test's word, then finishes it and prints its line.
    service.unzipProgram =
        writeScript(tree, u"slow-unzip"_s,
                    "head -c 524288 /dev/zero > \"$6/big.bin\"\n"
                    "while [ ! -e \"$6/../../go\" ]; do sleep 0.02; done\n"
                    "head -c 1048576 /dev/zero > \"$6/big.bin\"\necho \"  inflating: $6/big.bin\"\n");
    std::atomic<std::int64_t> seenBytes{0};
    std::atomic<std::int64_t> seenTotal{0};
    auto extracted = QtConcurrent::run([&] {
        return service.extractZIP(tree.path(u"in.zip"_s), tree.path(u"in"_s), nullptr,
                                  [&](const FileOperationExecutionProgress& report) {
                                      seenTotal = report.totalBytes;
                                      if (report.completedItems == 0)
                                          seenBytes = report.completedBytes;
                                  });
    });
    ASSERT_TRUE(test::waitUntil([&] { return seenBytes.load() == size / 2; }));
    EXPECT_EQ(seenTotal.load(), size);
    tree.write(u"go"_s, "");
    extracted.waitForFinished();
    ASSERT_TRUE(extracted.result().has_value()) << extracted.result().error().description.toStdString();
}
