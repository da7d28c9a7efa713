#include "operations/FileCopyEngine.h"
#include "operations/FileReplacementTransaction.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "support/TempTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

// Copies, moves and replacements run in a child process (this test program, started again for the
// child test below) that kills itself with SIGKILL at step k of the operation, for every k. After each
// crash the folder is recovered the way a listing recovers it, and nothing may be lost: the original is
// intact or the new data complete, and no partial, backup or journal is left visible.

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kFileSize = 9 * 1024 * 1024; // three copy chunks

int g_killAt = 0;
int g_step = 0;

void step() {
    if (++g_step == g_killAt)
        ::kill(::getpid(), SIGKILL);
}

Result<void> copyToPartial(const QString& source, const QString& partial) {
    const Result<std::int64_t> copied =
        FileCopyEngine().copyRecursively(source, partial, nullptr, 0, [](std::int64_t) { step(); });
    return copied ? Result<void>() : fail(copied.error());
}

// The steps of the transfer executor: the copy under a partial name, then the moves into place.
Result<void> runScenario(const QString& scenario, const QString& root) {
    const QString source = root + u"/src/data.bin"_s;
    const QString target = root + u"/dst/data.bin"_s;
    const QString partial =
        root + u"/dst/"_s + FileReplacementTransaction::partialTransferName(u"data.bin"_s);
    if (auto r = copyToPartial(source, partial); !r)
        return r;
    step();
    if (scenario == u"copy"_s || scenario == u"move"_s) {
        if (auto r = FileSystemCalls::renameNoReplace(partial, target); !r)
            return r;
        step();
        if (scenario == u"move"_s)
            return FileSystemCalls::removeItem(source);
        return {};
    }
    FileReplacementTransaction transaction(target);
    using Phase = FileReplacementTransaction::Phase;
    if (auto r = transaction.writeJournal(Phase::prepared); !r)
        return r;
    step();
    if (auto r = FileSystemCalls::renameNoReplace(target, transaction.backupURL()); !r)
        return r;
    step();
    if (auto r = transaction.writeJournal(Phase::backedUp); !r)
        return r;
    step();
    if (auto r = FileSystemCalls::renameNoReplace(partial, target); !r)
        return r;
    step();
    if (auto r = transaction.writeJournal(Phase::transferred); !r)
        return r;
    step();
    if (auto r = FileSystemCalls::removeItem(transaction.backupURL()); !r)
        return r;
    step();
    return transaction.removeJournal();
}

QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

} // namespace

// The child: runs one scenario when started by the test below, else does nothing.
TEST(CrashSafetyChild, RunScenario) {
    const QString scenario = qEnvironmentVariable("SORVANDEL_CRASH_SCENARIO");
    if (scenario.isEmpty())
        GTEST_SKIP() << "only run as the crash test's child";
    g_killAt = qEnvironmentVariableIntValue("SORVANDEL_CRASH_STEP");
    const Result<void> done = runScenario(scenario, qEnvironmentVariable("SORVANDEL_CRASH_ROOT"));
    ASSERT_TRUE(done) << done.error().description.toStdString();
}

TEST(CrashSafety, NothingIsLostWhereverTheProcessDies) {
    const QByteArray original = randomBytes(kFileSize, 1);
    const QByteArray replacement = randomBytes(kFileSize, 2);
    for (const QString& scenario : {u"copy"_s, u"move"_s, u"replace"_s}) {
        bool finished = false;
        for (int killAt = 1; !finished && killAt < 40; ++killAt) {
            SCOPED_TRACE((scenario + u" killed at step %1"_s.arg(killAt)).toStdString());
            TempTree tree({u"dst/"_s});
            tree.write(u"src/data.bin"_s, scenario == u"replace"_s ? replacement : original);
            if (scenario == u"replace"_s)
                tree.write(u"dst/data.bin"_s, original);

            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(u"SORVANDEL_CRASH_SCENARIO"_s, scenario);
            environment.insert(u"SORVANDEL_CRASH_STEP"_s, QString::number(killAt));
            environment.insert(u"SORVANDEL_CRASH_ROOT"_s, tree.root());
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(),
                        {u"--gtest_filter=CrashSafetyChild.RunScenario"_s});
            ASSERT_TRUE(child.waitForFinished(120'000));
            finished = child.exitStatus() == QProcess::NormalExit;
            if (finished) {
                ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
            }

            const Result<bool> recovered = FileReplacementTransaction::recoverPendingTransactions(
                tree.path(u"dst"_s), std::nullopt, false);
            ASSERT_TRUE(recovered) << recovered.error().description.toStdString();

            // No work file is left visible, and every item is complete.
            const QStringList left =
                QDir(tree.path(u"dst"_s)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
            for (const QString& name : left) {
                EXPECT_FALSE(name.startsWith(u"."_s)) << name.toStdString();
                const QByteArray contents = tree.read(u"dst/"_s + name);
                EXPECT_TRUE(contents == original || contents == replacement) << name.toStdString();
            }
            const bool sourceIntact = tree.exists(u"src/data.bin"_s);
            if (sourceIntact) {
                EXPECT_EQ(tree.read(u"src/data.bin"_s), scenario == u"replace"_s ? replacement : original);
            }
            if (scenario == u"replace"_s) {
                // The destination always holds the old or the new data (checked above), never nothing.
                EXPECT_TRUE(left.contains(u"data.bin"_s));
            } else if (!sourceIntact) {
                EXPECT_EQ(tree.read(u"dst/data.bin"_s), original);
            }
            if (finished) {
                EXPECT_EQ(tree.read(u"dst/data.bin"_s), scenario == u"replace"_s ? replacement : original);
                EXPECT_EQ(left, QStringList{u"data.bin"_s});
            }
        }
        EXPECT_TRUE(finished) << scenario.toStdString();
    }
}
