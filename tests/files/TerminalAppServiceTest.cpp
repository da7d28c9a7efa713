/*
 * Checks how a terminal is found from its identifier, how a stored choice falls back to another
 * terminal, and how the result is started in a folder. The tests put recorder programs on a
 * DesktopFixture, so the outcome depends on which ones were added before the call. Lookup yields a
 * path, openDirectory takes that path, and a started recorder leaves its working directory
 * followed by its arguments for waitForRecord to return. Refusals are checked through the error's
 * description, and in one test also through its service name.
 */
#include "files/TerminalAppService.h"
#include "support/DesktopFixture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

class TerminalAppServiceTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so a test adds the programs it needs
    // itself.
    DesktopFixture desktop;
};

TEST_F(TerminalAppServiceTest, ListsOnlyInstalledTerminalsInTableOrder) {
    // Must come before the first addRecorder: it shows that the list starts empty here, so the
    // sizes and orders below come from the recorders alone.
    EXPECT_TRUE(TerminalAppService::installedApps().isEmpty());
    const QString xterm = desktop.addRecorder(u"xterm"_s);
    const QList<TerminalAppOption> systemOnly = TerminalAppService::installedApps();
    ASSERT_EQ(systemOnly.size(), 1);
    // xterm is listed under the system terminal's identifier and Japanese name, not as an entry of
    // its own.
    EXPECT_EQ(systemOnly[0], (TerminalAppOption{u"com.apple.Terminal"_s, u"ターミナル"_s, xterm}));

    const QString kitty = desktop.addRecorder(u"kitty"_s);
    const QString alacritty = desktop.addRecorder(u"alacritty"_s);
    QStringList identifiers;
    for (const TerminalAppOption& option : TerminalAppService::installedApps())
        identifiers.append(option.bundleIdentifier);
    // Sorting by program name would put alacritty before kitty; the expected order has kitty
    // first.
    EXPECT_EQ(identifiers,
              (QStringList{u"com.apple.Terminal"_s, u"net.kovidgoyal.kitty"_s, u"org.alacritty"_s}));
    EXPECT_EQ(TerminalAppService::applicationPath(u"org.alacritty"_s), alacritty);
    EXPECT_EQ(TerminalAppService::applicationPath(u"net.kovidgoyal.kitty"_s), kitty);
}

TEST_F(TerminalAppServiceTest, SystemTerminalPrefersTerminalVariableThenTheDebianAlternative) {
    // Candidates are added from the weakest to the strongest and the earlier ones stay, so each
    // expectation proves precedence over those before it. Setting TERMINAL first would hide the
    // other two.
    const QString xterm = desktop.addRecorder(u"xterm"_s);
    EXPECT_EQ(TerminalAppService::applicationPath(u"com.apple.Terminal"_s), xterm);
    const QString alternative = desktop.addRecorder(u"x-terminal-emulator"_s);
    EXPECT_EQ(TerminalAppService::applicationPath(u"com.apple.Terminal"_s), alternative);
    const QString mine = desktop.addRecorder(u"myterm"_s);
    // The variable holds a bare program name, while the lookup must give the path that addRecorder
    // returned.
    qputenv("TERMINAL", "myterm");
    EXPECT_EQ(TerminalAppService::applicationPath(u"com.apple.Terminal"_s), mine);
}

TEST_F(TerminalAppServiceTest, ResolvesTheConfiguredTerminalWithFallbacks) {
    const QString xterm = desktop.addRecorder(u"xterm"_s);
    const QString kitty = desktop.addRecorder(u"kitty"_s);
    struct Case {
        QString identifier;
        QString customPath;
        QString expected;
    };
    // Rows that cannot be honoured expect xterm although kitty is installed too: the fallback is
    // the system terminal, not just any installed one. A custom path comes back as given, since
    // openDirectory is what refuses an unusable one.
    const Case cases[] = {
        {u"net.kovidgoyal.kitty"_s, {}, kitty},
        {u"custom"_s, u"/nowhere/term"_s, u"/nowhere/term"_s},
        {u"custom"_s, {}, xterm},
        {u"org.alacritty"_s, {}, xterm},         // not installed
        {u"com.googlecode.iterm2"_s, {}, xterm}, // does not exist here
        {u"/bin/sh -c 'rm -rf ~'"_s, {}, xterm}, // a stored identifier is never run
        {u"kitty"_s, {}, xterm},                 // program names are not identifiers
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalAppService::resolvedApplicationURL(c.identifier, c.customPath), c.expected)
            << c.identifier.toStdString();
}

TEST_F(TerminalAppServiceTest, NoTerminalAtAllResolvesEmptyAndOpeningSaysSo) {
    EXPECT_TRUE(TerminalAppService::resolvedApplicationURL(u"com.apple.Terminal"_s, {}).isEmpty());
    const Result<void> result = TerminalAppService::openDirectory(desktop.root(), {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().description, u"ターミナルアプリケーションが見つかりません。"_s);
}

TEST_F(TerminalAppServiceTest, OpensTheFolderAsWorkingDirectoryWithTheProgramsOption) {
    desktop.addRecorder(u"alacritty"_s);
    // The leading dash and the space show that the folder reaches the program as one whole
    // argument, neither split nor altered.
    const QString folder = desktop.path(u"-rf project"_s);
    desktop.create({u"-rf project/"_s});
    const QString terminal = TerminalAppService::resolvedApplicationURL(u"org.alacritty"_s, {});
    ASSERT_TRUE(TerminalAppService::openDirectory(folder, terminal).has_value());
    // The terminal runs as a separate process, so its record may appear only after openDirectory
    // has returned.
    const std::optional<QStringList> record = desktop.waitForRecord(u"alacritty"_s);
    ASSERT_TRUE(record);
    // The first element is the working directory; the other two are the arguments, the option and
    // its value.
    EXPECT_EQ(*record, (QStringList{folder, u"--working-directory"_s, folder}));
}

TEST_F(TerminalAppServiceTest, ACustomTerminalMayBeADesktopEntry) {
    const QString program = desktop.addRecorder(u"customterm"_s);
    const QString entry = desktop.addApplication(u"customterm"_s, u"Custom"_s, {}, program);
    desktop.create({u"work/"_s});
    ASSERT_TRUE(TerminalAppService::openDirectory(desktop.path(u"work"_s), entry).has_value());
    const std::optional<QStringList> record = desktop.waitForRecord(u"customterm"_s);
    ASSERT_TRUE(record);
    // One element means the program started in the folder with no arguments, unlike alacritty
    // above.
    EXPECT_EQ(*record, QStringList{desktop.path(u"work"_s)});
}

TEST_F(TerminalAppServiceTest, ACustomTerminalThatIsNeitherProgramNorEntryIsRefused) {
    desktop.write(u"notes.txt"_s, "#!/bin/sh\ntouch pwned\n");
    desktop.write(u"fake.desktop"_s, "not a desktop entry");
    desktop.create({u"folder/"_s});
    // Four ways to be unusable: a text file that merely begins like a script, an entry by suffix
    // only, a folder (whose execute permission does not make it a program), and a path with
    // nothing there.
    for (const QString& custom : {desktop.path(u"notes.txt"_s), desktop.path(u"fake.desktop"_s),
                                  desktop.path(u"folder"_s), desktop.path(u"missing"_s)}) {
        const Result<void> result = TerminalAppService::openDirectory(desktop.root(), custom);
        ASSERT_FALSE(result.has_value()) << custom.toStdString();
        EXPECT_EQ(result.error().serviceName, u"TerminalAppService"_s);
        EXPECT_TRUE(result.error().description.contains(u"実行可能なファイル"_s));
    }
    // The script's touch uses a relative name and openDirectory was given the root, so a run of
    // notes.txt would leave the file there.
    EXPECT_FALSE(desktop.exists(u"pwned"_s));
}

// An entry that runs inside a terminal, on a system with none of the terminals GIO looks for: the reason
// is given in Japanese, not as GIO's English text.
TEST_F(TerminalAppServiceTest, AnEntryNeedingATerminalWhereThereIsNoneSaysSoInJapanese) {
    // The entry's program does exist, which leaves the lack of a terminal as the reason for the
    // failure.
    const QString program = desktop.addRecorder(u"shellapp"_s);
    const QString entry = desktop.addApplication(u"shellapp"_s, u"Shell App"_s, {}, program);
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // A key belongs to the group above it, so appending works only while the entry's main group is
    // the last one in the file.
    file.write("Terminal=true\n");
    // Closing writes out QFile's buffer; without it the entry could be read before the added line
    // is on disk.
    file.close();
    desktop.create({u"work/"_s});
    const Result<void> result = TerminalAppService::openDirectory(desktop.path(u"work"_s), entry);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(
        result.error().description,
        u"このアプリケーションはターミナルの中で動作しますが、使用できるターミナルが見つかりません。"_s);
}
