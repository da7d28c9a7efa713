#include "operations/MovedSourceRemoval.h"

#include <QDir>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "operations/FileOperationHistoryFileSystem.h"
#include "operations/FileOperationService.h"
#include "operations/ManagedFileOperationExecutor.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "support/TempTree.h"
#include "support/TreeRemoval.h"

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// Runs `step` once, the moment a copy is renamed to a final name `isFinalName` accepts: the other user's
// step, taken after the copy is whole and before the source is removed. Restores the real call on exit.
class OnPlacement {
public:
    OnPlacement(std::function<bool(const QString& to)> isFinalName, std::function<void()> step)
        : m_saved(FileSystemCalls::systemCalls().renameAt2) {
        FileSystemCalls::systemCalls().renameAt2 =
            [this, isFinalName, step, real = m_saved](int olddirfd, const char* from, int newdirfd,
                                                      const char* to, unsigned flags) {
                if (!m_done && isFinalName(PathCodec::decode(QByteArrayView(to)))) {
                    m_done = true;
                    step();
                }
                return real(olddirfd, from, newdirfd, to, flags);
            };
    }
    ~OnPlacement() { FileSystemCalls::systemCalls().renameAt2 = m_saved; }
    OnPlacement(const OnPlacement&) = delete;
    OnPlacement& operator=(const OnPlacement&) = delete;

    bool happened() const { return m_done; }

private:
    decltype(FileSystemCalls::SystemCalls::renameAt2) m_saved;
    bool m_done = false;
};

void exchange(const QString& a, const QString& b) {
    ASSERT_EQ(::syscall(SYS_renameat2, AT_FDCWD, PathCodec::encode(a).constData(), AT_FDCWD,
                        PathCodec::encode(b).constData(), RENAME_EXCHANGE),
              0)
        << std::strerror(errno);
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The ways a source is copied and then removed: a move across volumes, a recoverable deletion, and an
// undo or redo across volumes. Each fails, with the error text, or succeeds.
enum class Route { move, recoverableDeletion, historyTransfer };

struct Outcome {
    bool succeeded = false;
    QString error;
};

class MovedSourceRemovalTest : public TempHomeTest {
protected:
    Outcome run(Route route, const QString& source) {
        switch (route) {
        case Route::move: {
            ManagedFileOperationExecutor executor;
            executor.calls.sameFileSystem = [](const QString&, const QString&) { return false; };
            const FileOperationBatchResult result =
                executor.transfer({source}, home.path(u"dst"_s), FileTransferOperation::move, {}, {}, {});
            return {result.failures.isEmpty(),
                    result.failures.isEmpty() ? QString() : result.failures.first().message};
        }
        case Route::recoverableDeletion: {
            const Result<QString> stored = FileOperationService::moveToRecoveryStorage(source);
            return {stored.has_value(), stored ? QString() : stored.error().description};
        }
        case Route::historyTransfer: {
            const Result<void> moved = FileOperationHistoryFileSystem::transferItem(
                source, PathCodec::join(home.path(u"dst"_s), PathCodec::fileName(source)), false);
            return {moved.has_value(), moved ? QString() : moved.error().description};
        }
        }
        return {};
    }

    // Where the copy of `name` lands under its final name: in dst/ or in the recovery storage.
    bool isCopyPlacement(const QString& to, const QString& name) const {
        return PathCodec::fileName(to) == name && !to.startsWith(home.path(u"src/"_s));
    }

    // Whether a copy of `name` is left anywhere outside src/.
    bool copyIsLeft(const QString& name) const {
        if (home.exists(u"dst/"_s + name))
            return true;
        const Result<QString> storage = FileOperationService::recoveryStorageDirectory();
        if (!storage)
            return false;
        for (const QString& entry : entries(*storage)) {
            if (QFileInfo::exists(PathCodec::join(PathCodec::join(*storage, entry), name)))
                return true;
        }
        return false;
    }
};

TEST_F(MovedSourceRemovalTest, ASourceExchangedBeforeItsRemovalLosesNothingAndIsReported) {
    struct Case {
        const char* name;
        Route route;
    };
    const Case cases[] = {
        {"a move across volumes", Route::move},
        {"a recoverable deletion", Route::recoverableDeletion},
        {"an undo across volumes", Route::historyTransfer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : {u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s})
            home.write(u"src/Photos/"_s + name, "photo " + name.toUtf8());
        for (const QString& name : {u"x.txt"_s, u"y.txt"_s, u"z.txt"_s})
            home.write(u"src/Documents/"_s + name, "letter " + name.toUtf8());
        home.create({u"dst/"_s});
        // The other user exchanges the two folders once the copy of Photos is whole.
        OnPlacement other([&](const QString& to) { return isCopyPlacement(to, u"Photos"_s); },
                          [&] { exchange(home.path(u"src/Photos"_s), home.path(u"src/Documents"_s)); });
        const Outcome outcome = run(c.route, home.path(u"src/Photos"_s));
        ASSERT_TRUE(other.happened()) << outcome.error.toStdString();
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_TRUE(outcome.error.contains(u"入れ替えられた"_s)) << outcome.error.toStdString();
        // Nothing is lost: each folder stands whole, under the other's name.
        for (const QString& name : {u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s})
            EXPECT_EQ(home.read(u"src/Documents/"_s + name), "photo " + name.toUtf8());
        for (const QString& name : {u"x.txt"_s, u"y.txt"_s, u"z.txt"_s})
            EXPECT_EQ(home.read(u"src/Photos/"_s + name), "letter " + name.toUtf8());
        // The user's item is whole under another name: its copy went again.
        EXPECT_FALSE(copyIsLeft(u"Photos"_s));
        EXPECT_EQ(entries(home.path(u"src"_s)), (QStringList{u"Documents"_s, u"Photos"_s}));
        ASSERT_TRUE(test::removeTree(home.path(u"src"_s)));
        ASSERT_TRUE(test::removeTree(home.path(u"dst"_s)));
    }
}

TEST_F(MovedSourceRemovalTest, ASourceTakenAwayAndReplacedKeepsItsOnlyCopy) {
    home.write(u"src/Photos/a.jpg"_s, "photo");
    home.write(u"src/Other/x.txt"_s, "letter");
    home.create({u"dst/"_s, u"elsewhere/"_s});
    // The user's folder leaves the source's folder and another takes its name: the copy is all the user
    // still has there, and stays.
    OnPlacement other([&](const QString& to) { return isCopyPlacement(to, u"Photos"_s); },
                      [&] {
                          ASSERT_TRUE(FileSystemCalls::renameNoReplace(home.path(u"src/Photos"_s),
                                                                       home.path(u"elsewhere/Photos"_s)));
                          ASSERT_TRUE(FileSystemCalls::renameNoReplace(home.path(u"src/Other"_s),
                                                                       home.path(u"src/Photos"_s)));
                      });
    const Outcome outcome = run(Route::move, home.path(u"src/Photos"_s));
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(home.read(u"dst/Photos/a.jpg"_s), "photo");
    EXPECT_EQ(home.read(u"src/Photos/x.txt"_s), "letter");
    EXPECT_EQ(home.read(u"elsewhere/Photos/a.jpg"_s), "photo");
}

TEST_F(MovedSourceRemovalTest, AFileAddedToASourceFolderDuringItsMoveStaysThereWithANote) {
    home.write(u"src/proj/a.txt"_s, "a");
    home.write(u"src/proj/inner/b.txt"_s, "b");
    home.create({u"dst/"_s});
    ManagedFileOperationExecutor executor;
    executor.calls.sameFileSystem = [](const QString&, const QString&) { return false; };
    OnPlacement other([&](const QString& to) { return isCopyPlacement(to, u"proj"_s); },
                      [&] {
                          home.write(u"src/proj/inner/new.txt"_s, "written meanwhile");
                          home.create({u"src/proj/added/"_s});
                      });
    const FileOperationBatchResult result = executor.transfer({home.path(u"src/proj"_s)}, home.path(u"dst"_s),
                                                              FileTransferOperation::move, {}, {}, {});
    EXPECT_TRUE(result.failures.isEmpty());
    EXPECT_EQ(result.succeededURLs, QStringList{home.path(u"dst/proj"_s)});
    ASSERT_EQ(result.notes.size(), 1);
    EXPECT_TRUE(result.notes.first().contains(u"/inner/new.txt"_s) &&
                result.notes.first().contains(u"/added"_s))
        << result.notes.first().toStdString();
    EXPECT_EQ(home.read(u"dst/proj/a.txt"_s), "a");
    EXPECT_EQ(home.read(u"dst/proj/inner/b.txt"_s), "b");
    // Only what was added stays, under the source's name; what the copy walked is gone.
    EXPECT_EQ(home.read(u"src/proj/inner/new.txt"_s), "written meanwhile");
    EXPECT_EQ(entries(home.path(u"src/proj"_s)), (QStringList{u"added"_s, u"inner"_s}));
    EXPECT_EQ(entries(home.path(u"src/proj/inner"_s)), QStringList{u"new.txt"_s});
    EXPECT_EQ(entries(home.path(u"src"_s)), QStringList{u"proj"_s});
}

} // namespace
