/*
 * Checks both ends of opening a folder in another instance of the program: the command line that
 * open builds, and the folder that initialDirectory reads back from such a line. The tests hand
 * open their own starter lambda, so no process is launched, and the bool it returns becomes the
 * reported outcome. That outcome comes through a completion that runs after open has returned, so
 * a test has to wait for it before reading it.
 */
#include "views/SorvandelNewWindowLauncher.h"

#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// One call of the starter, copied so that it can be examined after open has returned.
struct Started {
    QString program;
    QStringList arguments;
};

TEST(SorvandelNewWindowLauncherTest, StartsTheProgramWithTheSwitchAndThePlainStandardizedPath) {
    struct Case {
        QString folder;
        QString passed;
    };
    // The third folder shows the standardizing step by step: "." goes, "a/.." cancels out and the
    // trailing slash is dropped, which leaves /data/b.
    const Case cases[] = {
        {u"/data/My Folder"_s, u"/data/My Folder"_s},
        {u"/データ/写真 2024"_s, u"/データ/写真 2024"_s},
        {u"/data/./a/../b/"_s, u"/data/b"_s},
        {u"/data/100%25 done"_s, u"/data/100%25 done"_s}, // no percent-decoding either
        {u"/-rf"_s, u"/-rf"_s},
        // A location that no path names travels as its URL: its "//" is no repeated "/".
        {u"sorvandel-virtual://applications"_s, u"sorvandel-virtual://applications"_s},
        {u"file:///data/a/../b/"_s, u"/data/b"_s},
    };
    for (const Case& c : cases) {
        QList<Started> started;
        // The completion writes here by reference after open has returned, so the wait below must
        // come before this iteration's locals end.
        std::optional<bool> outcome;
        SorvandelNewWindowLauncher::open(
            c.folder, [&](bool ok) { outcome = ok; },
            [&](const QString& program, const QStringList& arguments) {
                started.append({program, arguments});
                return true;
            });
        // An ASSERT, because started[0] below would index an empty list if the starter had not
        // been called.
        ASSERT_EQ(started.size(), 1);
        EXPECT_EQ(started[0].program, QCoreApplication::applicationFilePath());
        EXPECT_EQ(started[0].arguments, (QStringList{u"--sorvandel-open-directory"_s, c.passed}));
        EXPECT_FALSE(outcome.has_value()) << "the completion runs later, on the main thread";
        ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
        EXPECT_TRUE(*outcome);
        // The new instance reads back the same folder.
        const QStringList argv = QStringList{u"/usr/bin/sorvandel"_s} + started[0].arguments;
        EXPECT_EQ(SorvandelNewWindowLauncher::initialDirectory(argv), c.passed);
    }
}

TEST(SorvandelNewWindowLauncherTest, AStartThatFailsIsLoggedAndReportedAsFalse) {
    // Created before open, so that it is in place when the failure is logged.
    test::LogCapture log;
    std::optional<bool> outcome;
    SorvandelNewWindowLauncher::open(
        u"/data"_s, [&](bool ok) { outcome = ok; }, [](const QString&, const QStringList&) { return false; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(*outcome);
    const QStringList lines = log.messages(u"com.zefin.Sorvandel.lifecycle"_s);
    ASSERT_EQ(lines.size(), 1);
    // Only the beginning is compared; the text after "error=" is left open.
    EXPECT_TRUE(lines[0].startsWith(u"新規ウィンドウの起動に失敗しました error="_s));
}

TEST(SorvandelNewWindowLauncherTest, ReadsTheFolderAfterTheFirstExactSwitch) {
    const QString binary = u"/usr/bin/sorvandel"_s;
    const QString flag = u"--sorvandel-open-directory"_s;
    struct Case {
        QStringList arguments;
        std::optional<QString> folder;
    };
    // With two switches the first pair wins, giving /a and not /b; a switch with nothing after it
    // gives nullopt, as do the joined "=" form and other letter case.
    const Case cases[] = {
        {{binary, flag, u"/a"_s}, u"/a"_s},
        {{binary, flag, u"/a"_s, flag, u"/b"_s}, u"/a"_s},
        {{binary, flag}, std::nullopt},
        {{binary}, std::nullopt},
        {{binary, u"--sorvandel-open-directory=/a"_s}, std::nullopt},
        {{binary, u"--SORVANDEL-OPEN-DIRECTORY"_s, u"/a"_s}, std::nullopt},
        {{flag, u"/first"_s}, u"/first"_s}, // the executable's own position counts
        {{binary, flag, u"sorvandel-virtual://applications"_s}, u"sorvandel-virtual://applications"_s},
        {{binary, flag, u"file:///a//b/./c"_s}, u"/a/b/c"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SorvandelNewWindowLauncher::initialDirectory(c.arguments), c.folder)
            << c.arguments.join(u' ').toStdString();
}

} // namespace
