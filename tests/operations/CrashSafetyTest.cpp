// The transfer executor and the recoverable deletion are killed with SIGKILL at every point of copies,
// moves, replacements (and their roll-back) and deletions, and after the folder is recovered nothing may
// be lost: the original is intact or the new data complete, no partial, backup or journal is left
// behind, and at no moment does a half item stand under the user's name. A batch rename, its undo and
// its redo are killed at every point the same way: after the folder is listed, every item stands under
// its old name or every item under its new one, and nothing under a hidden work name.
//
// The test program starts itself again as the child (CrashSafetyChild), which runs one transfer, deletion
// or rename in a process of its own per run (forked from the child, so that the program's start is paid once
// per scenario, not once per point) and stops at each point (every progress report, before and after every
// move and removal, and, where the scenario asks, before and after every single unlink and rename a
// removal makes, or every line written to the record of work items) to tell the parent through its standard
// output; the parent answers through the child's standard input to let it go on, or kills it at the point it
// is testing. No timing is involved. A point at which the files are exactly as they were at the point before
// it (nothing was written, renamed, removed or changed between the two) is not killed at: the kill would
// leave what the kill at the point before left, and recovery would see the same.
#include "FailingRemoval.h"
#include "files/BatchRenameService.h"
#include "files/DirectoryService.h"
#include "operations/FileOperationHistoryFileSystem.h"
#include "operations/FileOperationService.h"
#include "operations/ManagedFileOperationExecutor.h"
#include "operations/RecoveryLeftovers.h"
#include "operations/SharedFolder.h"
#include "operations/WorkItemRecords.h"
#include "operations/WorkNames.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "platform/Trash.h"
#include "platform/VolumeKey.h"
#include "support/FoldersShared.h"
#include "support/ListedNames.h"
#include "support/TempTree.h"
#include "support/TestPart.h"
#include "support/TreeRemoval.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <linux/magic.h>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kLargeSize = 5 * 1024 * 1024; // two copy chunks
constexpr const char* kPointLine = "@point";

struct Scenario {
    const char* name;
    bool folder;
    FileTransferOperation operation;
    bool replaces;
    bool acrossVolumes;
    // The old item's backup cannot be removed, so the replacement is rolled back and the item fails.
    bool rollsBack = false;
    // Instead of being transferred, the item goes to the trash, or is deleted recoverably (as on a
    // volume without a trash).
    enum class Removal { none, trash, recoverableDeletion } removal = Removal::none;
    // A point before and after every unlink and rename that removals and moves make, so the child is
    // also killed halfway through removing a folder.
    bool pointsInsideRemovals = false;
    // The old item is a symbolic link whose target does not exist.
    bool replacesDanglingLink = false;
    // A point before and after every line written to the program's record of its work items, so the
    // child is also killed between making a work item and recording what it made.
    bool pointsAtRecords = false;
    // The volume is one whose mount fixes every mode (see ModesFixed), for the child and for recovery.
    bool modesFixed = false;
};

// A replacement always copies first, whatever the volumes; a move across volumes copies, then removes.
constexpr Scenario kScenarios[] = {
    {"copy-folder", true, FileTransferOperation::copy, false, false},
    {"move-file-across-volumes", false, FileTransferOperation::move, false, true},
    {"replace-file-by-copy", false, FileTransferOperation::copy, true, false},
    {"replace-dangling-link-by-copy", false, FileTransferOperation::copy, true, false, false,
     Scenario::Removal::none, false, true},
    {"replace-folder-by-move", true, FileTransferOperation::move, true, false},
    {"replace-file-by-copy-stopping-at-records", false, FileTransferOperation::copy, true, false, false,
     Scenario::Removal::none, false, false, true},
    {"copy-folder-stopping-at-records", true, FileTransferOperation::copy, false, false, false,
     Scenario::Removal::none, false, false, true},
    {"replace-folder-by-copy-rolled-back", true, FileTransferOperation::copy, true, false, true,
     Scenario::Removal::none, true},
    {"replace-folder-by-copy-stopping-inside-removals", true, FileTransferOperation::copy, true, false, false,
     Scenario::Removal::none, true},
    {"trash-folder", true, FileTransferOperation::move, false, false, false, Scenario::Removal::trash, true},
    {"delete-folder-recoverably", true, FileTransferOperation::move, false, false, false,
     Scenario::Removal::recoverableDeletion, true},
    {"delete-folder-recoverably-where-modes-are-fixed", true, FileTransferOperation::move, false, false,
     false, Scenario::Removal::recoverableDeletion, true, false, false, true},
};

// The scenarios killed inside the removal of what they took (a moved source, a deletion's remnant, a
// replaced item's backup), after which a launch first lists another folder
// (CrashSafetyWithAnotherFolderListedFirst). The move of a folder across volumes is swept only here: its
// copy is killed everywhere in copy-folder, a moved source's removal in move-file-across-volumes.
constexpr Scenario kRemovalScenarios[] = {
    {"move-folder-across-volumes-stopping-inside-removals", true, FileTransferOperation::move, false, true,
     false, Scenario::Removal::none, true},
    {"replace-folder-by-copy-stopping-inside-removals", true, FileTransferOperation::copy, true, false, false,
     Scenario::Removal::none, true},
    {"delete-folder-recoverably", true, FileTransferOperation::move, false, false, false,
     Scenario::Removal::recoverableDeletion, true},
};

const Scenario* scenarioNamed(const QString& name) {
    for (const std::span<const Scenario> scenarios :
         {std::span<const Scenario>(kScenarios), std::span<const Scenario>(kRemovalScenarios)}) {
        for (const Scenario& scenario : scenarios) {
            if (name == QLatin1StringView(scenario.name))
                return &scenario;
        }
    }
    return nullptr;
}

QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

// An item's contents by relative path ("" for a file item itself, "name/" for a folder).
using Snapshot = QMap<QString, QByteArray>;

Snapshot snapshot(const QString& path) {
    Snapshot contents;
    const QFileInfo info(path);
    // A link stands for itself, dangling or not.
    if (info.isSymLink()) {
        contents.insert(u"->"_s, info.symLinkTarget().toUtf8());
        return contents;
    }
    if (!info.exists())
        return contents;
    if (!info.isDir()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            contents.insert(QString(), file.readAll());
        return contents;
    }
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        const QString relative = entry.mid(path.size() + 1);
        if (it.fileInfo().isDir()) {
            contents.insert(relative + u'/', {});
        } else {
            QFile file(entry);
            if (file.open(QIODevice::ReadOnly))
                contents.insert(relative, file.readAll());
        }
    }
    return contents;
}

// Writes the new item at src/item and, when the scenario replaces, an old one at dst/item.
void prepare(const TempTree& tree, const Scenario& scenario) {
    tree.create({u"dst/"_s});
    if (scenario.folder) {
        tree.write(u"src/item/large.bin"_s, randomBytes(kLargeSize, 1));
        tree.write(u"src/item/notes.txt"_s, "new notes");
        tree.write(u"src/item/inner/deep.txt"_s, "new deep");
        if (scenario.replaces) {
            tree.write(u"dst/item/notes.txt"_s, "old notes");
            tree.write(u"dst/item/old/kept.txt"_s, "old kept");
        }
    } else {
        tree.write(u"src/item"_s, randomBytes(kLargeSize, 1));
        if (scenario.replacesDanglingLink)
            ASSERT_EQ(::symlink("missing-target", tree.path(u"dst/item"_s).toUtf8().constData()), 0);
        else if (scenario.replaces)
            tree.write(u"dst/item"_s, randomBytes(kLargeSize, 2));
    }
}

// Stops the child at one point: tells the parent, then waits for its word to go on.
void reachPoint() {
    std::fputs(kPointLine, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    char answer = 0;
    if (::read(STDIN_FILENO, &answer, 1) != 1)
        ::_exit(3);
}

// The call with a point before and after it; errno stays as the call left it.
auto around(auto call) {
    return [call](const auto&... arguments) {
        reachPoint();
        auto result = call(arguments...);
        const int error = errno;
        reachPoint();
        errno = error;
        return result;
    };
}

// The child's executor, with a point before and after every move and removal and at every report.
ManagedFileOperationExecutor pausingExecutor(const Scenario& scenario) {
    ManagedFileOperationExecutor executor;
    executor.calls.moveItem = around(executor.calls.moveItem);
    executor.calls.removeMovedItem = around(executor.calls.removeMovedItem);
    executor.calls.removeMadeItem = around(executor.calls.removeMadeItem);
    if (scenario.acrossVolumes)
        executor.calls.sameFileSystem = [](const QString&, const QString&) { return false; };
    if (scenario.rollsBack) {
        const auto remove = executor.calls.removeMadeItem;
        executor.calls.removeMadeItem = [remove](const QString& path, const CopiedEntries& made,
                                                 QStringList* releasedTo) -> Result<void> {
            if (path.contains(WorkNames::backupMarker()))
                return fail(AppError::fromErrno(EPERM, FileAccess::Writing, path));
            return remove(path, made, releasedTo);
        };
    }
    return executor;
}

// Presents every volume to removals as one whose mount fixes every mode at 0777 whatever is asked (FAT, exFAT
// with umask=000, NTFS through ntfs-3g), for as long as it lives: every removal folder shows 0777, a mode
// change succeeds and changes nothing, and the volume's type is FAT. The child presents it for good.
class ModesFixed {
public:
    ModesFixed()
        : m_saved(FileSystemCalls::systemCalls()) {
        FileSystemCalls::SystemCalls& calls = FileSystemCalls::systemCalls();
        calls.statDescriptor = [](int fd, struct stat* status) {
            const int result = ::fstat(fd, status);
            status->st_mode |= 0777;
            return result;
        };
        calls.changeMode = [](int, mode_t) { return 0; };
        calls.statFileSystem = [](int fd, struct statfs* status) {
            const int result = ::fstatfs(fd, status);
            status->f_type = MSDOS_SUPER_MAGIC;
            return result;
        };
    }
    ~ModesFixed() { FileSystemCalls::systemCalls() = m_saved; }
    ModesFixed(const ModesFixed&) = delete;
    ModesFixed& operator=(const ModesFixed&) = delete;

private:
    FileSystemCalls::SystemCalls m_saved;
};

// Points inside every removal and rename of the platform's file-system calls, for the whole child.
void pauseInsideRemovals() {
    FileSystemCalls::SystemCalls& calls = FileSystemCalls::systemCalls();
    calls.unlinkAt = around(calls.unlinkAt);
    calls.renameAt2 = around(calls.renameAt2);
}

// Everything about the files under `roots` that recovery or the checks could read: each entry's path,
// kind, inode, mode, owner, size, modification and change times, its contents or link target, and its
// extended attributes. Access times are left out: reading the files changes them.
// Read at every point of every run: files are hashed as they are read, and the attributes' buffers are
// made once, so that no large block is allocated and cleared for each entry.
QByteArray filesState(const QStringList& roots) {
    QByteArray state;
    QByteArray names(65536, Qt::Uninitialized);
    QByteArray value(65536, Qt::Uninitialized);
    const auto add = [&state, &names, &value](const QString& path) {
        const QByteArray native = QFile::encodeName(path);
        struct stat status {};
        if (::lstat(native.constData(), &status) != 0)
            return;
        state += native + '\0' + QByteArray::number(qulonglong(status.st_ino)) + ' ' +
                 QByteArray::number(status.st_mode) + ' ' + QByteArray::number(status.st_uid) + ' ' +
                 QByteArray::number(status.st_gid) + ' ' + QByteArray::number(qlonglong(status.st_size)) +
                 ' ' + QByteArray::number(qlonglong(status.st_mtim.tv_sec)) + '.' +
                 QByteArray::number(qlonglong(status.st_mtim.tv_nsec)) + ' ' +
                 QByteArray::number(qlonglong(status.st_ctim.tv_sec)) + '.' +
                 QByteArray::number(qlonglong(status.st_ctim.tv_nsec)) + '\0';
        if (S_ISLNK(status.st_mode)) {
            state += QFile::symLinkTarget(path).toUtf8() + '\0';
        } else if (S_ISREG(status.st_mode)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                QCryptographicHash hash(QCryptographicHash::Sha1);
                hash.addData(&file);
                state += hash.result() + '\0';
            }
        }
        const ssize_t length = ::llistxattr(native.constData(), names.data(), size_t(names.size()));
        for (const QByteArray& name : names.left(std::max<ssize_t>(length, 0)).split('\0')) {
            if (name.isEmpty())
                continue;
            const ssize_t size =
                ::lgetxattr(native.constData(), name.constData(), value.data(), size_t(value.size()));
            state += name + '=' + value.left(std::max<ssize_t>(size, 0)) + '\0';
        }
    };
    for (const QString& root : roots) {
        add(root);
        QStringList entries;
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries.append(it.next());
        entries.sort();
        for (const QString& entry : std::as_const(entries))
            add(entry);
    }
    return state;
}

// Where a run of the child was killed: the point, or nothing when it ran to its end.
using KilledAt = std::optional<int>;

// The lines the child's server writes around each run: the run's process id after it started, its wait
// status after it ended.
constexpr const char* kRunLine = "@run ";
constexpr const char* kEndedLine = "@ended ";
// What the test writes to the child's server, in place of a tree's root, for a run that lists the folder
// whose path follows it (ChildRuns::listFirst).
constexpr const char* kListRequest = "@list ";

// The runs of one scenario's child. Starting an instrumented test program costs seconds, most of it
// loading and relocating its libraries, so the program is started once as a server, and each run is a
// process it forks from itself before anything of the program has run: a fresh child, as one the server
// had started, with none of the start's cost. Used by one thread.
class ChildRuns {
public:
    explicit ChildRuns(const char* scenario) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"SORVANDEL_CRASH_SCENARIO"_s, QString::fromLatin1(scenario));
        m_server.setProcessEnvironment(environment);
        // Environments are set up only where some test is to run: this one, which the server never reaches.
        m_server.start(
            QCoreApplication::applicationFilePath(),
            {u"--gtest_filter=CrashSafety.ABatchRenameItsUndoAndItsRedoEndWholeWhereverTheyAreKilled"_s});
        EXPECT_TRUE(m_server.waitForStarted(60'000));
    }
    ~ChildRuns() {
        // The end of its input ends the server.
        m_server.closeWriteChannel();
        if (!m_server.waitForFinished(60'000))
            m_server.kill();
        m_server.waitForFinished(60'000);
    }
    ChildRuns(const ChildRuns&) = delete;
    ChildRuns& operator=(const ChildRuns&) = delete;

    // Runs the child on the tree at `root`, killing it at the first point from its `from`-th on at which the
    // files under `roots` differ from what they were at the point before (the first point always differs)
    // and `killsHere` (when given) accepts what stands, or, unlooked at, at its `until`-th point if it gets
    // there first. Returns once the child is gone.
    KilledAt run(const QString& root, int from, const QStringList& roots,
                 int until = std::numeric_limits<int>::max(), const std::function<bool()>& killsHere = {}) {
        m_server.write(QFile::encodeName(root) + '\n');
        QByteArray output;
        int points = 0;
        pid_t child = 0;
        QByteArray before; // the files at the point before, from the point before `from` on
        std::optional<int> killedAt;
        for (;;) {
            const std::optional<QByteArray> line = nextLine();
            if (!line) {
                ADD_FAILURE() << "the child's server stopped answering: " << output.toStdString();
                return killedAt;
            }
            if (line->startsWith(kRunLine)) {
                child = pid_t(line->mid(qsizetype(std::strlen(kRunLine))).trimmed().toInt());
                continue;
            }
            if (line->startsWith(kEndedLine)) {
                m_pointsOfLastRun = points;
                if (killedAt)
                    return killedAt;
                const int status = line->mid(qsizetype(std::strlen(kEndedLine))).trimmed().toInt();
                EXPECT_TRUE(WIFEXITED(status)) << output.toStdString();
                EXPECT_EQ(WEXITSTATUS(status), 0) << output.toStdString();
                return std::nullopt;
            }
            output += *line;
            if (line->trimmed() != kPointLine)
                continue;
            if (++points >= until) {
                if (!kill(child, output))
                    return killedAt;
                killedAt = points;
                continue;
            }
            if (points >= from - 1) {
                QByteArray now = filesState(roots);
                if (points >= from && (points == 1 || now != before) && (!killsHere || killsHere())) {
                    if (!kill(child, output))
                        return killedAt;
                    killedAt = points;
                    continue;
                }
                before = std::move(now);
            }
            m_server.write("c", 1);
        }
    }

    // The points the last run passed, the one it was killed at included.
    int pointsOfLastRun() const { return m_pointsOfLastRun; }

    // Lists `folder` in a run of its own, a fresh process whose first listing it is, as a launch's first
    // listing would: that launch's pass over the records of gone processes runs there. Returns once the
    // run is gone; a listing that fails fails the test.
    void listFirst(const QString& folder) {
        EXPECT_FALSE(run(QString::fromLatin1(kListRequest) + folder, 1, {})) << folder.toStdString();
    }

private:
    // Only a run the server named is signalled: a pid of 0 or -1 would reach the whole process group, or
    // every process. The server tells when the child is gone. Fails the test and returns false when the
    // run was not named.
    static bool kill(pid_t child, const QByteArray& output) {
        if (child <= 0) {
            ADD_FAILURE() << "a point of a run the server did not name: " << output.toStdString();
            return false;
        }
        EXPECT_EQ(::kill(child, SIGKILL), 0);
        return true;
    }

    std::optional<QByteArray> nextLine() {
        while (!m_server.canReadLine()) {
            if (m_server.state() != QProcess::Running || !m_server.waitForReadyRead(120'000))
                return std::nullopt;
        }
        return m_server.readLine();
    }

    QProcess m_server;
    int m_pointsOfLastRun = 0;
};

// Everything a kill can leave behind: the scenario's tree, and the home with the trash, the recoverable
// deletion's storage and the program's state folder.
QStringList filesOfTheRun(const TempTree& tree, const TempHome& home) {
    QStringList roots{tree.root(), home.root()};
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.startsWith(u'/') && !state.startsWith(home.root() + u'/'))
        roots.append(state);
    return roots;
}

QStringList entryNames(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

namespace {

// Three files whose new names chain into each other's old ones: f -> f1, f1 -> f2, f2 -> f23.
const QMap<QString, QByteArray> kOldNames{{u"f"_s, "first"}, {u"f1"_s, "second"}, {u"f2"_s, "third"}};
const QMap<QString, QByteArray> kNewNames{{u"f1"_s, "first"}, {u"f2"_s, "second"}, {u"f23"_s, "third"}};

BatchRenameRule chainingRule() {
    BatchRenameRule rule;
    rule.searchText = u"1"_s;
    rule.addsSequence = true;
    rule.sequenceStart = 1;
    rule.sequenceDigits = 1;
    return rule;
}

// The rename scenarios: the rename itself, its undo, and its redo (after an undo).
enum class RenameStage { rename, undo, redo };
struct RenameScenario {
    const char* name;
    RenameStage stage;
};
constexpr RenameScenario kRenameScenarios[] = {
    {"batch-rename", RenameStage::rename},
    {"batch-rename-undo", RenameStage::undo},
    {"batch-rename-redo", RenameStage::redo},
};

const RenameScenario* renameScenarioNamed(const QString& name) {
    for (const RenameScenario& scenario : kRenameScenarios) {
        if (name == QLatin1StringView(scenario.name))
            return &scenario;
    }
    return nullptr;
}

QMap<QString, QByteArray> folderContents(const QString& folder) {
    QMap<QString, QByteArray> contents;
    for (const QString& name : entryNames(folder)) {
        QFile file(folder + u'/' + name);
        contents.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return contents;
}

QList<FileIdentity> identitiesAt(const QList<FileOperationTransfer>& transfers, bool ofDestinations) {
    QList<FileIdentity> identities;
    for (const FileOperationTransfer& transfer : transfers) {
        const QString& url = ofDestinations ? transfer.destinationURL : transfer.sourceURL;
        identities.append(FileOperationHistoryFileSystem::itemIdentity(url, u"test"_s).value().value());
    }
    return identities;
}

QList<FileOperationTransfer> invertedTransfers(const QList<FileOperationTransfer>& transfers) {
    QList<FileOperationTransfer> inverted;
    for (const FileOperationTransfer& transfer : transfers)
        inverted.append({transfer.destinationURL, transfer.sourceURL});
    return inverted;
}

Result<void> pausingRename(const QString& from, const QString& to) {
    reachPoint();
    Result<void> moved = FileSystemCalls::renameNoReplace(from, to);
    reachPoint();
    return moved;
}

// The child's rename: the stages before the one under test run without points. Returns the outcome.
int runRenameScenario(const RenameScenario& scenario, const QString& folder) {
    QStringList paths;
    for (const QString& name : kOldNames.keys())
        paths.append(folder + u'/' + name);
    BatchRenameService service;
    if (scenario.stage == RenameStage::rename)
        service.move = pausingRename;
    const auto renamed = service.rename(paths, chainingRule());
    if (!renamed) {
        std::fprintf(stdout, "failure: %s\n", qPrintable(renamed.error().errorDescription()));
        return 1;
    }
    if (scenario.stage == RenameStage::rename)
        return 0;
    const QList<FileOperationTransfer> undo = invertedTransfers(*renamed);
    if (scenario.stage == RenameStage::undo)
        FileOperationHistoryFileSystem::renameCall() = pausingRename;
    const auto undone = FileOperationHistoryFileSystem::renameExpectedItemsAtomically(
        undo, identitiesAt(*renamed, true), u"一括名前変更を元に戻す"_s);
    if (!undone || scenario.stage == RenameStage::undo)
        return undone ? 0 : 1;
    FileOperationHistoryFileSystem::renameCall() = pausingRename;
    const auto redone = FileOperationHistoryFileSystem::renameExpectedItemsAtomically(
        *renamed, identitiesAt(*renamed, false), u"一括名前変更をやり直す"_s);
    return redone ? 0 : 1;
}

// The child: a test program started by the tests below with a scenario in its environment serves runs of
// that one scenario before any test, each exiting with its outcome (0 when the transfer ran to its end
// without a failure). It is no test of its own, so the test list never shows it.
class CrashSafetyChild final : public ::testing::Environment {
public:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet("SORVANDEL_CRASH_SCENARIO"))
            return;
        serveRuns();
    }

private:
    // The child's server (ChildRuns): reads the root of each run, one line on its standard input, forks the
    // run, and tells its process id and, once it is gone, its wait status. Stdio is flushed before each fork,
    // and the input is read byte by byte, so that nothing the server or a run reads or writes is buffered
    // twice. Ends at the end of its input.
    static void serveRuns() {
        // A fork copies the calling thread alone: the server forks only while it is the one thread, so no
        // run starts with a lock that another thread held.
        if (QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() != 1) {
            std::fputs("the child's server runs more than one thread\n", stdout);
            std::fflush(nullptr);
            std::_Exit(4);
        }
        for (;;) {
            QByteArray root;
            char byte = 0;
            while (::read(STDIN_FILENO, &byte, 1) == 1 && byte != '\n')
                root += byte;
            if (byte != '\n') {
                std::fflush(nullptr);
                std::_Exit(0);
            }
            std::fflush(nullptr);
            // A run starts only once its process id is told: the test then never meets a point of a run it
            // could not name, and never signals a process it has not been told of.
            int go[2];
            if (::pipe(go) != 0) {
                std::fputs("the child's server could not make a pipe\n", stdout);
                std::fflush(nullptr);
                std::_Exit(5);
            }
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(go[1]);
                char started = 0;
                while (::read(go[0], &started, 1) < 0 && errno == EINTR) {
                }
                ::close(go[0]);
                runScenario(QFile::decodeName(root));
            }
            ::close(go[0]);
            if (child < 0) {
                std::fputs("the child's server could not fork a run\n", stdout);
                std::fflush(nullptr);
                std::_Exit(6);
            }
            std::fprintf(stdout, "%s%d\n", kRunLine, int(child));
            std::fflush(stdout);
            (void)::write(go[1], "g", 1);
            ::close(go[1]);
            int status = -1;
            while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            std::fprintf(stdout, "%s%d\n", kEndedLine, status);
            std::fflush(stdout);
        }
    }

    // One run of the scenario on the tree at `root`; exits with its outcome.
    [[noreturn]] static void runScenario(const QString& root) {
        if (root.startsWith(QLatin1StringView(kListRequest)))
            listFolder(root.mid(qsizetype(std::strlen(kListRequest))));
        if (const RenameScenario* rename =
                renameScenarioNamed(qEnvironmentVariable("SORVANDEL_CRASH_SCENARIO"))) {
            const int outcome = runRenameScenario(*rename, root);
            std::fflush(nullptr);
            std::_Exit(outcome);
        }
        const Scenario* scenario = scenarioNamed(qEnvironmentVariable("SORVANDEL_CRASH_SCENARIO"));
        if (!scenario) {
            std::fprintf(stdout, "no scenario %s\n",
                         qPrintable(qEnvironmentVariable("SORVANDEL_CRASH_SCENARIO")));
            std::fflush(nullptr);
            std::_Exit(2);
        }
        if (scenario->modesFixed) {
            [[maybe_unused]] static const ModesFixed presented;
        }
        if (scenario->pointsInsideRemovals)
            pauseInsideRemovals();
        if (scenario->pointsAtRecords)
            WorkItemRecords::lineWriteCall() = around(WorkItemRecords::lineWriteCall());
        FileConflictResolutionPlan plan;
        plan.defaultResolution =
            scenario->replaces ? FileConflictResolution::replace : FileConflictResolution::fail;
        const FileOperationService service =
            scenario->removal == Scenario::Removal::recoverableDeletion
                ? FileOperationService([](const QString& path) -> Result<QString> {
                      return fail(Trash::missingTrashError(path));
                  })
                : FileOperationService();
        const FileOperationBatchResult result =
            scenario->removal != Scenario::Removal::none
                ? service.trashItemsReportingResults({root + u"/src/item"_s})
                : pausingExecutor(*scenario).transfer(
                      {root + u"/src/item"_s}, root + u"/dst"_s, scenario->operation, plan, nullptr,
                      [](const FileOperationExecutionProgress&) { reachPoint(); });
        int outcome = 0;
        // A replacement that is rolled back fails its item, and only that item.
        if (scenario->rollsBack) {
            std::_Exit(result.failures.size() == 1 && result.succeededURLs.isEmpty() ? 0 : 1);
        }
        if (!result.failures.isEmpty()) {
            std::fprintf(stdout, "failure: %s\n", qPrintable(result.failures.value(0).message));
            outcome = 1;
        }
        const QString expected =
            root + (scenario->removal != Scenario::Removal::none ? u"/src/item"_s : u"/dst/item"_s);
        if (result.succeededURLs != QStringList{expected}) {
            std::fprintf(stdout, "succeeded: %s\n", qPrintable(result.succeededURLs.join(u", "_s)));
            outcome = 1;
        }
        std::fflush(nullptr);
        std::_Exit(outcome);
    }

    // Lists `folder` as the program does, on the scenario's volume (ModesFixed) and as the first listing of
    // this process; exits with 0 when it was listed.
    [[noreturn]] static void listFolder(const QString& folder) {
        const Scenario* scenario = scenarioNamed(qEnvironmentVariable("SORVANDEL_CRASH_SCENARIO"));
        if (scenario && scenario->modesFixed) {
            [[maybe_unused]] static const ModesFixed presented;
        }
        const Result<QList<FileItem>> listed = DirectoryService().load(folder, true, nullptr);
        if (!listed)
            std::fprintf(stdout, "listing failed: %s\n", qPrintable(listed.error().description));
        std::fflush(nullptr);
        std::_Exit(listed ? 0 : 1);
    }
};

[[maybe_unused]] ::testing::Environment* const crashSafetyChild =
    ::testing::AddGlobalTestEnvironment(new CrashSafetyChild);

} // namespace

// The listing's cloud checks look at the home folder: a temporary one.
class CrashSafety : public TempHomeTest {};

namespace {

// A scenario shows in the test list by its name.
void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

// A scenario's test is named by the scenario.
std::string scenarioTestName(const ::testing::TestParamInfo<Scenario>& info) {
    std::string name = info.param.name;
    std::ranges::replace(name, '-', '_');
    return name;
}

} // namespace

// The tests that kill the child of one scenario at each of its points: one test per scenario, so that a run
// shares them out between its processors.
class CrashSafetyAtEveryPoint : public CrashSafety, public ::testing::WithParamInterface<Scenario> {};

INSTANTIATE_TEST_SUITE_P(Scenario, CrashSafetyAtEveryPoint, ::testing::ValuesIn(kScenarios),
                         scenarioTestName);

namespace {

// The item's copies in the recoverable-deletion storage (<storage>/<UUID>/item).
QStringList storedCopies() {
    const QString storage = FileOperationService::recoveryStorageDirectory().value_or(QString());
    QStringList copies;
    for (const QString& entry : entryNames(storage)) {
        if (!entry.startsWith(u'.') && QFileInfo::exists(storage + u'/' + entry + u"/item"_s))
            copies.append(storage + u'/' + entry + u"/item"_s);
    }
    return copies;
}

// Whether a hidden item stands in the folder, or in a removal folder there (an empty
// one holds nothing of the item).
bool holdsHiddenItem(const QString& folder) {
    const QStringList names = entryNames(folder);
    return std::ranges::any_of(names, [&folder](const QString& name) {
        if (name.startsWith(u".sorvandel-removal-"_s))
            return !entryNames(folder + u'/' + name).isEmpty();
        return name.startsWith(u'.');
    });
}

// Every entry below `root` whose name contains `marker`.
QStringList entriesBelowNamed(const QString& root, const QString& marker) {
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        if (it.fileName().contains(marker))
            found.append(entry);
    }
    return found;
}

// Every entry below `root` whose name marks the temporary file of a write made through a temporary name
// (a journal's, a record's, the storage's), which a kill between making it and renaming it leaves.
QStringList temporaryFilesBelow(const QString& root) {
    return entriesBelowNamed(root, u".tmp-"_s);
}

// In a private folder a second listing of either folder finds nothing left behind: no work item stays
// hidden there for good (a moved source's remnant included). Nor is anything left in the program's state
// folder or its recovery storage from a write killed halfway.
void expectNothingLeftBehind(const TempTree& tree, const TempHome& home) {
    for (const QString& folder : {tree.path(u"src"_s), tree.path(u"dst"_s)}) {
        (void)listedNames(folder);
        for (const QString& name : entryNames(folder)) {
            EXPECT_FALSE(name.startsWith(u'.')) << folder.toStdString() << ": " << name.toStdString();
        }
    }
    const QString storage = FileOperationService::recoveryStorageDirectory().value_or(QString());
    for (const QString& root : {home.path(u".local/state"_s), storage}) {
        EXPECT_EQ(temporaryFilesBelow(root), QStringList()) << root.toStdString();
    }
    // Nor, once the next launch's pass over the records of gone processes has run, any list of the entries
    // a move or a replacement walked: each goes with its record, and one a kill left without a record goes
    // with that pass.
    WorkItemRecords::settleGoneProcesses();
    EXPECT_EQ(entriesBelowNamed(home.path(u".local/state"_s), u".walked"_s), QStringList());
    // A stored entry holds the item's complete copy, and nothing else but, while the purge has not yet
    // seen the source's remnant gone, the record of where that remnant was: the purge that takes the entry
    // reads it first.
    for (const QString& entry : entryNames(storage)) {
        if (!entry.startsWith(u'.')) {
            QStringList held = entryNames(storage + u'/' + entry);
            held.removeOne(u".sorvandel-remnant.json"_s);
            EXPECT_EQ(held, QStringList{u"item"_s}) << entry.toStdString();
        }
    }
}

// After a kill, the launch's purge of the recoverable-deletion storage (here with every entry old, and
// before the folder is listed) and the folder's listing must keep the item whole at its name or its
// complete copy stored, and no purge may take the stored copy while a remnant of the item is left.
void checkRecoverableDeletion(const TempTree& tree, const Snapshot& item, const Snapshot& rightAfter,
                              bool finished) {
    const QStringList copiesBefore = storedCopies();
    ASSERT_LE(copiesBefore.size(), 1);
    // A stored copy under the item's name is always complete.
    const Snapshot storedBefore = copiesBefore.isEmpty() ? Snapshot() : snapshot(copiesBefore.first());
    if (!copiesBefore.isEmpty()) {
        EXPECT_EQ(storedBefore, item);
    }
    const bool remnantLeft = holdsHiddenItem(tree.path(u"src"_s));
    {
        // The remnant cannot be removed yet (a read-only folder, say): the copy must stay.
        const QByteArray source = tree.path(u"src/"_s).toUtf8();
        const FailingRemoval stuck([source](const QByteArray& path, bool) { return path.startsWith(source); },
                                   EPERM);
        FileOperationService::purgeStaleRecoveryStorage(std::chrono::seconds(0));
    }
    if (remnantLeft) {
        ASSERT_EQ(storedCopies().size(), 1);
        EXPECT_EQ(snapshot(storedCopies().first()), item);
    }
    const QStringList listed = listedNames(tree.path(u"src"_s));
    EXPECT_EQ(listed, entryNames(tree.path(u"src"_s)));
    for (const QString& name : listed) {
        EXPECT_EQ(name, u"item"_s);
    }
    const Snapshot atSource = snapshot(tree.path(u"src/item"_s));
    EXPECT_TRUE(atSource.isEmpty() || atSource == item);
    // Nothing is lost: the item stands whole, or its complete copy is stored, or was purged only
    // because the item was gone whole before the purge.
    if (atSource.isEmpty()) {
        const QStringList copies = storedCopies();
        EXPECT_TRUE((copies.size() == 1 && snapshot(copies.first()) == item) ||
                    (!remnantLeft && rightAfter.isEmpty() && storedBefore == item));
    }
    if (finished) {
        EXPECT_TRUE(atSource.isEmpty());
        EXPECT_EQ(storedBefore, item);
    }
}

// After a kill, the launch's recovery of the trash leaves no record without its item (which other
// trash tools would list), and the item stands whole at its name or in the trash.
void checkTrash(const TempTree& tree, const Snapshot& item, bool finished) {
    const QString trash = Trash::homeTrashPath();
    Trash::recoverInterruptedTrashing(trash);
    for (const QString& record : entryNames(trash + u"/info"_s)) {
        ASSERT_TRUE(record.endsWith(u".trashinfo"_s)) << record.toStdString();
        EXPECT_TRUE(QFileInfo::exists(trash + u"/files/"_s + record.chopped(10))) << record.toStdString();
    }
    const QStringList trashed = entryNames(trash + u"/files"_s);
    const Snapshot atSource = snapshot(tree.path(u"src/item"_s));
    EXPECT_EQ(entryNames(tree.path(u"src"_s)), atSource.isEmpty() ? QStringList() : QStringList{u"item"_s});
    if (atSource.isEmpty()) {
        ASSERT_EQ(trashed, QStringList{u"item"_s});
        EXPECT_EQ(snapshot(trash + u"/files/item"_s), item);
        EXPECT_EQ(entryNames(trash + u"/info"_s), QStringList{u"item.trashinfo"_s});
    } else {
        EXPECT_EQ(atSource, item);
        EXPECT_TRUE(trashed.isEmpty());
    }
    if (finished) {
        EXPECT_TRUE(atSource.isEmpty());
    }
}

// Every entry under `root` by what it holds, whatever its name: a file's contents, a link's target, a
// folder. A recovery that only renames keeps this list as it is.
QStringList entriesByContents(const QString& root) {
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink()) {
            entries.append(u"link "_s + info.symLinkTarget());
        } else if (info.isDir()) {
            entries.append(u"folder"_s);
        } else {
            QFile file(entry);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << entry.toStdString();
            entries.append(QString::fromLatin1(
                QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex()));
        }
    }
    entries.sort();
    return entries;
}

// A fresh tree for one run of the scenario, with the home's trash and recovery storage emptied.
void prepareRun(const TempTree& tree, const Scenario& scenario) {
    prepare(tree, scenario);
    (void)test::removeTree(*FileOperationService::recoveryStorageDirectory());
    (void)test::removeTree(Trash::homeTrashPath());
}

// The points [first, end) at which a test's part kills the child, of the `points` a run to its end passes:
// as many to each part, the last one also running to the end, so that the parts together cover every point
// once. A run costs about the same wherever it is killed: most of it is preparing the tree, starting the
// run and checking what it left.
struct PointRange {
    int first = 1;
    int end = std::numeric_limits<int>::max();
};
PointRange pointsOfPart(const TestPart& part, int points) {
    const auto boundary = [&part, points](int index) { return 1 + points * index / part.count; };
    PointRange range;
    range.first = boundary(part.index - 1);
    if (part.index < part.count)
        range.end = boundary(part.index);
    return range;
}

// Whether a removal folder in the tree's src or dst holds anything: a removal was killed while it held
// what it was taking.
bool aRemovalFolderHoldsSomething(const TempTree& tree) {
    for (const QString& folder : {tree.path(u"src"_s), tree.path(u"dst"_s)}) {
        for (const QString& name : entryNames(folder)) {
            if (name.startsWith(FileSystemCalls::removalFolderPrefix()) &&
                !entryNames(folder + u'/' + name).isEmpty())
                return true;
        }
    }
    return false;
}

// How a sweep kills and what comes before the checks.
struct Sweep {
    // Kills only where a removal folder holds something (aRemovalFolderHoldsSomething).
    bool insideRemovalsOnly = false;
    // The folder a fresh process lists first after each run, as a launch that opens there does, before
    // the checks list the scenario's folders; none when empty (the checks' listings come first).
    QString listedFirst;
};

// Runs the child of the scenario, killed at each point in turn from the first on, then once to its end;
// `check` looks at what each run left (`killedAt`: none for the run that ended). A part of the test
// (TestPart) first counts the points of a run to its end, then kills only at those of its range
// (pointsOfPart); the run that gets past its range is not looked at.
void atEveryKillPoint(const TempHome& home, const Scenario& scenario,
                      const std::function<void(const TempTree&, const KilledAt& killedAt,
                                               const Snapshot& newItem, const Snapshot& oldItem)>& check,
                      const Sweep& sweep = {}) {
    const std::optional<TestPart> part = testPart();
    ASSERT_TRUE(part);
    ChildRuns child(scenario.name);
    PointRange range;
    if (part->count > 1) {
        TempTree tree;
        prepareRun(tree, scenario);
        ASSERT_FALSE(child.run(tree.root(), std::numeric_limits<int>::max(), filesOfTheRun(tree, home)));
        range = pointsOfPart(*part, child.pointsOfLastRun());
    }
    bool done = range.first >= range.end;
    for (int from = range.first; !done && from < 200;) {
        TempTree tree;
        prepareRun(tree, scenario);
        const Snapshot newItem = snapshot(tree.path(u"src/item"_s));
        const Snapshot oldItem = snapshot(tree.path(u"dst/item"_s));

        std::function<bool()> killsHere;
        if (sweep.insideRemovalsOnly)
            killsHere = [&tree] { return aRemovalFolderHoldsSomething(tree); };
        const KilledAt killedAt =
            child.run(tree.root(), from, filesOfTheRun(tree, home), range.end, killsHere);
        // A run killed past the range was not looked at: the next part kills there.
        if (killedAt && *killedAt >= range.end) {
            done = true;
            break;
        }
        done = !killedAt;
        from = killedAt.value_or(from) + 1;
        SCOPED_TRACE(std::string(scenario.name) + " (part " + std::to_string(part->index) + " of " +
                     std::to_string(part->count) + ") killed at point " +
                     (killedAt ? std::to_string(*killedAt) : std::string("none")));
        if (!sweep.listedFirst.isEmpty())
            child.listFirst(sweep.listedFirst);
        std::optional<ModesFixed> modesFixed;
        if (scenario.modesFixed)
            modesFixed.emplace();
        check(tree, killedAt, newItem, oldItem);
    }
    EXPECT_TRUE(done) << scenario.name;
}

} // namespace

TEST_P(CrashSafetyAtEveryPoint,
       InASharedFolderRecoveryRemovesNothingAndTheListingShowsEverythingWhereverItIsKilled) {
    const FoldersShared shared(true);
    atEveryKillPoint(
        home, GetParam(),
        [](const TempTree& tree, const KilledAt& killedAt, const Snapshot& newItem, const Snapshot&) {
            const QStringList before = entriesByContents(tree.root());
            // Both folders are listed, as the user would, hidden items shown: every entry shows.
            for (const QString& folder : {tree.path(u"dst"_s), tree.path(u"src"_s)}) {
                const QStringList listed = listedNames(folder);
                EXPECT_EQ(listed, entryNames(folder)) << folder.toStdString();
            }
            // Recovery may have renamed an item back, never removed one.
            EXPECT_EQ(entriesByContents(tree.root()), before);
            const Snapshot atSource = snapshot(tree.path(u"src/item"_s));
            EXPECT_TRUE(atSource.isEmpty() || atSource == newItem);
            for (const QString& folder : {tree.path(u"dst"_s), tree.path(u"src"_s)}) {
                const bool leftovers = std::ranges::any_of(
                    entryNames(folder), [](const QString& name) { return name.contains(u"sorvandel-"_s); });
                // A run that ended left nothing to recover.
                if (!killedAt) {
                    EXPECT_FALSE(leftovers) << folder.toStdString();
                }
                // Whatever an interrupted operation left in a folder, the listing says so, once.
                EXPECT_EQ(RecoveryLeftovers::take(folder).has_value(), leftovers) << folder.toStdString();
                EXPECT_FALSE(RecoveryLeftovers::take(folder).has_value());
            }
        });
}

namespace {

// What a kill in a private folder may leave, judged as the user's listings of both folders find it: whole
// items under the user's names, nothing lost, and nothing left behind (expectNothingLeftBehind).
void expectNothingLost(const TempHome& home, const Scenario& scenario, const TempTree& tree,
                       const KilledAt& killedAt, const Snapshot& newItem, const Snapshot& oldItem) {
    const bool finished = !killedAt;
    // Whatever was killed where, the user's names hold whole items or nothing, before any recovery.
    const Snapshot sourceRightAfter = snapshot(tree.path(u"src/item"_s));
    const Snapshot destinationRightAfter = snapshot(tree.path(u"dst/item"_s));
    EXPECT_TRUE(sourceRightAfter.isEmpty() || sourceRightAfter == newItem);
    EXPECT_TRUE(destinationRightAfter.isEmpty() || destinationRightAfter == newItem ||
                destinationRightAfter == oldItem);
    if (scenario.removal == Scenario::Removal::recoverableDeletion) {
        checkRecoverableDeletion(tree, newItem, sourceRightAfter, finished);
        expectNothingLeftBehind(tree, home);
        return;
    }
    if (scenario.removal == Scenario::Removal::trash) {
        checkTrash(tree, newItem, finished);
        expectNothingLeftBehind(tree, home);
        return;
    }
    const QStringList listed = listedNames(tree.path(u"dst"_s));
    // What the folders' recovery settled is judged below too.
    expectNothingLeftBehind(tree, home);

    // Only the item is left in the destination, never a work file (the folder itself holds none, hidden or
    // not). A replacement killed in its middle phase with the new item placed keeps it, and the old item
    // beside it under its recovery name.
    const QStringList left = entryNames(tree.path(u"dst"_s));
    EXPECT_EQ(listed, left);
    const Snapshot atDestination = snapshot(tree.path(u"dst/item"_s));
    const Snapshot besideIt = snapshot(tree.path(u"dst/item（復元）"_s));
    const bool keptBeside = scenario.replaces && !finished && atDestination == newItem && besideIt == oldItem;
    QStringList expectedLeft;
    if (!atDestination.isEmpty())
        expectedLeft.append(u"item"_s);
    if (keptBeside)
        expectedLeft.append(u"item（復元）"_s);
    EXPECT_EQ(left, expectedLeft);
    const Snapshot atSource = snapshot(tree.path(u"src/item"_s));
    // Whatever stands is complete: the old or the new item, and the source whole or gone.
    if (!atDestination.isEmpty()) {
        EXPECT_TRUE(atDestination == newItem || (scenario.replaces && atDestination == oldItem));
    }
    EXPECT_TRUE(atSource.isEmpty() || atSource == newItem);
    // Nothing is lost: the new data exists somewhere, and the old item until the new one is in place.
    EXPECT_TRUE(atSource == newItem || atDestination == newItem);
    if (scenario.replaces) {
        EXPECT_FALSE(atDestination.isEmpty());
    }
    if (scenario.operation == FileTransferOperation::copy) {
        EXPECT_EQ(atSource, newItem);
    }

    if (finished) {
        EXPECT_EQ(atDestination, scenario.rollsBack ? oldItem : newItem);
        EXPECT_EQ(atSource.isEmpty(), scenario.operation == FileTransferOperation::move);
    }
}

// Sweeps the scenario in a private folder (atEveryKillPoint, as `sweep` says), each kill judged by
// expectNothingLost, with every storage entry counting as a day old.
void expectNothingLostAtEveryKillPoint(const TempHome& home, const Scenario& scenario,
                                       const Sweep& sweep = {}) {
    const FoldersShared shared(false);
    auto& birthTime = FileOperationService::recoveryEntryBirthTime();
    const auto realBirthTime = birthTime;
    birthTime = [](const QString&) -> std::optional<qint64> { return 0; };
    atEveryKillPoint(
        home, scenario,
        [&home, &scenario](const TempTree& tree, const KilledAt& killedAt, const Snapshot& newItem,
                           const Snapshot& oldItem) {
            expectNothingLost(home, scenario, tree, killedAt, newItem, oldItem);
        },
        sweep);
    birthTime = realBirthTime;
}

} // namespace

TEST_P(CrashSafetyAtEveryPoint, NothingIsLostWhereverTheTransferIsKilled) {
    expectNothingLostAtEveryKillPoint(home, GetParam());
}

// The tests that kill a removal of one scenario at each of its points inside the removal, after which the
// launch lists another folder first: its home, as a program opening there or at its last session does.
class CrashSafetyWithAnotherFolderListedFirst : public CrashSafety,
                                                public ::testing::WithParamInterface<Scenario> {};

INSTANTIATE_TEST_SUITE_P(Scenario, CrashSafetyWithAnotherFolderListedFirst,
                         ::testing::ValuesIn(kRemovalScenarios), scenarioTestName);

// That first listing runs the launch's pass over the records of gone processes before the scenario's
// folders are listed: what the killed removal was taking is still recovered when they are, and nothing is
// lost or left hidden.
TEST_P(CrashSafetyWithAnotherFolderListedFirst, NothingIsLeftHiddenWhereverARemovalIsKilled) {
    expectNothingLostAtEveryKillPoint(home, GetParam(), Sweep{true, home.root()});
}

// In a folder where another user can rename the user's items, recovery renames the items back without
// replacing anything, as in a private one, and leaves the plan's files for the user, shown and said once.
TEST_F(CrashSafety, ABatchRenameItsUndoAndItsRedoEndWholeWhereverTheyAreKilled) {
    for (const bool shared : {false, true}) {
        const FoldersShared rule(shared);
        SCOPED_TRACE(shared ? "shared folder" : "private folder");
        for (const RenameScenario& scenario : kRenameScenarios) {
            // The undo starts from the new names; the rename and the redo from the old ones.
            const QMap<QString, QByteArray>& before =
                scenario.stage == RenameStage::undo ? kNewNames : kOldNames;
            const QMap<QString, QByteArray>& after =
                scenario.stage == RenameStage::undo ? kOldNames : kNewNames;
            ChildRuns child(scenario.name);
            bool finished = false;
            for (int from = 1; !finished && from < 40;) {
                TempTree tree;
                for (auto file = kOldNames.cbegin(); file != kOldNames.cend(); ++file)
                    tree.write(file.key(), file.value());

                const KilledAt killedAt = child.run(tree.root(), from, filesOfTheRun(tree, home));
                finished = !killedAt;
                from = killedAt.value_or(from) + 1;
                SCOPED_TRACE(std::string(scenario.name) + " killed at point " +
                             (killedAt ? std::to_string(*killedAt) : std::string("none")));
                const QStringList listed = listedNames(tree.root());

                // The listing shows every entry: no work name and no record of the plan is left.
                EXPECT_EQ(listed, entryNames(tree.root()));
                QMap<QString, QByteArray> contents = folderContents(tree.root());
                // What a shared folder's recovery leaves for the user: the plan's own files, said once.
                const qsizetype planFiles = contents.removeIf([](QMap<QString, QByteArray>::iterator entry) {
                    return WorkNames::isRenameJournalName(PathCodec::encode(entry.key()));
                });
                EXPECT_TRUE(shared || planFiles == 0);
                EXPECT_EQ(RecoveryLeftovers::take(tree.root()).has_value(), planFiles > 0);
                EXPECT_TRUE(contents == before || contents == after) << listed.join(u", "_s).toStdString();
                if (finished) {
                    EXPECT_EQ(contents, after);
                }
            }
            EXPECT_TRUE(finished) << scenario.name;
        }
    }
}

// When the plan's journal is no longer vouched for after a kill (the state folder deleted, or the volume
// back under another device number on a file system without an identity of its own), recovery leaves the
// items where they are, and the listing shows every one of them: under its old or its new name, or under
// a hidden work name that begins with its old name. No item and no name is lost.
TEST_F(CrashSafety, AKilledBatchRenameWhoseJournalIsNoLongerVouchedForLeavesEveryItemNamed) {
    const QString marker = BatchRenameService::temporaryNamePrefix;
    for (const bool stateDeleted : {true, false}) {
        ChildRuns child("batch-rename");
        bool finished = false;
        for (int from = 1; !finished && from < 40;) {
            TempTree tree;
            for (auto file = kOldNames.cbegin(); file != kOldNames.cend(); ++file)
                tree.write(file.key(), file.value());
            const KilledAt killedAt = child.run(tree.root(), from, filesOfTheRun(tree, home));
            finished = !killedAt;
            from = killedAt.value_or(from) + 1;
            SCOPED_TRACE(std::string(stateDeleted ? "state folder deleted" : "new device number") +
                         ", killed at point " + (killedAt ? std::to_string(*killedAt) : std::string("none")));
            if (stateDeleted) {
                (void)test::removeTree(qEnvironmentVariable("XDG_STATE_HOME") + u"/sorvandel"_s);
            } else {
                VolumeKey::probeCall() = [](int fd, VolumeKey::Probe* probe) {
                    const int result = VolumeKey::probe(fd, probe);
                    probe->device += 1;
                    probe->fileSystemId = 0;
                    return result;
                };
            }
            const QStringList listed = listedNames(tree.root());
            VolumeKey::probeCall() = VolumeKey::probe;

            // Every entry is listed, the journal too: no record holds it any more.
            EXPECT_EQ(listed, entryNames(tree.root()));
            QStringList items;
            for (const QString& name : entryNames(tree.root())) {
                if (!name.startsWith(WorkNames::renameJournalPrefix()))
                    items.append(name);
            }
            QList<QByteArray> contents;
            for (const QString& name : std::as_const(items)) {
                const QByteArray data = tree.read(name);
                contents.append(data);
                if (name.startsWith(u'.')) {
                    const qsizetype at = name.indexOf(marker);
                    ASSERT_GT(at, 1) << name.toStdString();
                    EXPECT_EQ(kOldNames.value(name.sliced(1, at - 1)), data) << name.toStdString();
                } else {
                    EXPECT_TRUE(kOldNames.value(name) == data || kNewNames.value(name) == data)
                        << name.toStdString();
                }
            }
            std::ranges::sort(contents);
            QList<QByteArray> expected = kOldNames.values();
            std::ranges::sort(expected);
            EXPECT_EQ(contents, expected);
        }
        EXPECT_TRUE(finished);
    }
}
