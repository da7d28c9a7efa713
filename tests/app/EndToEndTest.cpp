#include "platform/SqliteDatabase.h"

#include "support/QtPrinters.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

// The real program under a private X server with a temporary home, driven by real input events and
// checked through its windows, its exit and the defaults database on disk.
namespace {

// Every row of the defaults database as text, or nothing when the database does not exist yet.
QStringList defaultsRows(const QString& home) {
    const QString path = home + u"/.config/sorvandel/defaults.sqlite3"_s;
    if (!QFile::exists(path))
        return {};
    Result<SqliteDatabase> database = SqliteDatabase::openReadOnly(path);
    if (!database)
        return {u"unreadable"_s};
    Result<SqliteStatement> statement =
        database->prepare("SELECT suite, key, type, quote(value) FROM defaults "
                          "ORDER BY suite, key");
    QStringList rows;
    while (statement) {
        const Result<SqliteStatement::Step> step = statement->step();
        if (!step || *step == SqliteStatement::Step::Done)
            break;
        rows.append(statement->columnText(0) + u" "_s + statement->columnText(1) + u" "_s +
                    QString::number(statement->columnInt(2)) + u" "_s + statement->columnText(3));
    }
    return rows;
}

// The stored bytes of one key in any suite, or nothing.
QByteArray storedValue(const QString& home, const QString& key) {
    Result<SqliteDatabase> database =
        SqliteDatabase::openReadOnly(home + u"/.config/sorvandel/defaults.sqlite3"_s);
    if (!database)
        return {};
    Result<SqliteStatement> statement = database->prepare("SELECT value FROM defaults WHERE key = ?1");
    if (!statement || !statement->bind(1, key))
        return {};
    const Result<SqliteStatement::Step> step = statement->step();
    if (!step || *step != SqliteStatement::Step::Row)
        return {};
    return statement->columnBytes(0);
}

class EndToEnd : public TempHomeTest {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
            GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/install-deps installs them)";
        m_server.setProgram(u"Xvfb"_s);
        m_server.setArguments({u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1280x800x24"_s,
                               u"-nolisten"_s, u"tcp"_s,
                               // Without this the server resets when its last client leaves, and a program
                               // started again at that moment cannot connect.
                               u"-noreset"_s});
        m_server.start();
        ASSERT_TRUE(
            waitUntil([&] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; }));
        const QByteArray number = m_server.readLine().trimmed();
        ASSERT_FALSE(number.isEmpty()) << "Xvfb did not start";
        m_display = u":"_s + QString::fromLatin1(number);
    }

    void TearDown() override {
        for (QProcess* program : {&m_program, &m_server}) {
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished(5000);
            }
        }
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, m_display);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.insert(u"SORVANDEL_AUTOMATION_SUITE"_s, u"EndToEnd"_s);
        environment.insert(u"SORVANDEL_UI_TESTING"_s, u"1"_s);
        // Sanitizer builds: the program's own leaks are checked by the unit tests.
        environment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
        return environment;
    }

    QString tool(const QString& program, const QStringList& arguments) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, m_display);
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // The program's visible windows (X window ids).
    QStringList visibleWindows() const {
        const QString out = tool(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--pid"_s,
                                                QString::number(m_program.processId())});
        return out.isEmpty() ? QStringList() : out.split(u'\n');
    }

    // Starts the program and waits for its first window, which it activates and remembers as
    // m_window. Callers wrap it in ASSERT_NO_FATAL_FAILURE so that a program without a window ends
    // the test.
    void start(const QStringList& arguments = {}) {
        m_program.setProcessEnvironment(environment());
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start(QStringLiteral(SORVANDEL_PROGRAM), arguments);
        ASSERT_TRUE(m_program.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return !visibleWindows().isEmpty(); }, 60000)) << "no window appeared";
        m_window = visibleWindows().first();
        tool(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, m_window});
    }

    QString title(const QString& window) const { return tool(u"xdotool"_s, {u"getwindowname"_s, window}); }
    QString title() const { return title(m_window); }

    void press(const QString& key) const { tool(u"xdotool"_s, {u"key"_s, u"--window"_s, m_window, key}); }

    bool reaches(const QString& wanted) const {
        return waitUntil([&] { return title() == wanted; }, 20000);
    }

    // The toolbar's trailing controls have fixed sizes and stand at the right edge of the 1080-wide
    // window, so each has a fixed distance from that edge (with the default toolbar items).
    static constexpr int paneLayoutMenuFromRight = 292;

    void clickToolbar(int fromRight) const {
        tool(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, m_window, QString::number(1080 - fromRight),
                            u"42"_s, u"click"_s, u"1"_s});
    }

    QString screenshot(const QString& name) const {
        const QString path = QDir::tempPath() + u"/sorvandel-e2e-"_s + name + u".png"_s;
        tool(u"import"_s, {u"-window"_s, u"root"_s, path});
        return path;
    }

    QProcess m_server;
    QProcess m_program;
    QString m_display;
    QString m_window;
};

} // namespace

TEST_F(EndToEnd, TheBrowserWindowAppearsWithItsMenusAndQuitWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The web engine waits until a web view is needed: starting never loads it.
    QFile maps(u"/proc/%1/maps"_s.arg(m_program.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("WebEngine"));
    // 1080 × 680 at launch, titled after the home folder.
    const QString geometry = tool(u"xdotool"_s, {u"getwindowgeometry"_s, m_window});
    EXPECT_TRUE(geometry.contains(u"1080x680"_s)) << geometry.toStdString();
    EXPECT_EQ(title(m_window), QFileInfo(home.root()).fileName());

    // A click on the first menu of the menu bar opens a menu: one more window of the program.
    tool(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, m_window});
    tool(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, m_window, u"30"_s, u"12"_s, u"click"_s, u"1"_s});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() > 1; }, 20000)) << "no menu opened";
    screenshot(u"menu"_s);
    tool(u"xdotool"_s, {u"key"_s, u"Escape"_s});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() == 1; }, 20000));
    screenshot(u"window"_s);

    // Quit with its key: the program ends normally and the database is what it was before.
    const QStringList before = defaultsRows(home.root());
    press(u"ctrl+q"_s);
    ASSERT_TRUE(m_program.waitForFinished(30000));
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
    EXPECT_EQ(defaultsRows(home.root()), before);
}

TEST_F(EndToEnd, BrowsesIntoASubfolderBackAndUpWithTheKeyboard) {
    home.create({u"書類/サブ/メモ.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    const QString homeName = QFileInfo(home.root()).fileName();

    // The list of the home folder has the keyboard focus: Down selects its one folder, Right opens it.
    press(u"Down"_s);
    press(u"Right"_s);
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();
    press(u"Down"_s);
    press(u"Right"_s);
    ASSERT_TRUE(reaches(u"サブ"_s)) << title().toStdString();
    // Back with Ctrl+Left, forward with Ctrl+Right, then up with Left twice.
    press(u"ctrl+Left"_s);
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();
    press(u"ctrl+Right"_s);
    ASSERT_TRUE(reaches(u"サブ"_s)) << title().toStdString();
    press(u"Left"_s);
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();
    press(u"Left"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();
    screenshot(u"browsed"_s);
}

TEST_F(EndToEnd, TheSettingsKeyOpensOneSettingsWindow) {
    ASSERT_NO_FATAL_FAILURE(start());
    press(u"ctrl+comma"_s);
    // Window names are compared here: xdotool's name patterns do not match Japanese reliably.
    const auto settingsWindows = [&] {
        QStringList found;
        for (const QString& id : visibleWindows()) {
            if (title(id) == u"設定"_s)
                found.append(id);
        }
        return found;
    };
    ASSERT_TRUE(waitUntil([&] { return settingsWindows().size() == 1; }, 20000)) << "no Settings window";
    const QString geometry = tool(u"xdotool"_s, {u"getwindowgeometry"_s, settingsWindows().first()});
    EXPECT_TRUE(geometry.contains(u"560x440"_s)) << geometry.toStdString();
    screenshot(u"settings"_s);

    // Asking again brings the same window forward.
    tool(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, m_window});
    press(u"ctrl+comma"_s);
    ASSERT_TRUE(waitUntil([&] { return m_program.state() == QProcess::Running; }));
    EXPECT_EQ(settingsWindows().size(), 1);
}

TEST_F(EndToEnd, SplitsTheWindowAndEachPaneBrowsesOnItsOwn) {
    home.create({u"書類/サブ/メモ.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    const QString homeName = QFileInfo(home.root()).fileName();
    press(u"Down"_s);
    press(u"Right"_s);
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();

    // The toolbar's pane-layout menu: "左右2ペイン".
    clickToolbar(paneLayoutMenuFromRight);
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() > 1; }, 20000)) << "no menu opened";
    press(u"Down"_s);
    press(u"Down"_s);
    press(u"Return"_s);
    // The split is saved with the session: the second pane is on disk.
    ASSERT_TRUE(waitUntil(
        [&] { return storedValue(home.root(), u"BrowserSession.v1"_s).contains("\"secondary\""); }, 20000))
        << storedValue(home.root(), u"BrowserSession.v1"_s).toStdString();

    // Tab makes the second pane active; going up there (the menu's Ctrl+Up acts on the active pane,
    // wherever the keyboard focus is) leaves the first pane where it was.
    press(u"Tab"_s);
    press(u"ctrl+Up"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();
    press(u"Tab"_s);
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();
    screenshot(u"split"_s);
}

TEST_F(EndToEnd, ASecondStartRestoresTheSession) {
    home.create({u"書類/メモ.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    press(u"Down"_s);
    press(u"Right"_s);
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();
    // The session follows the tab as it browses; quitting writes nothing more.
    ASSERT_TRUE(
        waitUntil([&] { return storedValue(home.root(), u"BrowserSession.v1"_s).contains("書類"); }, 20000))
        << storedValue(home.root(), u"BrowserSession.v1"_s).toStdString();
    press(u"ctrl+q"_s);
    ASSERT_TRUE(m_program.waitForFinished(30000));

    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(reaches(u"書類"_s)) << title().toStdString();
}

TEST_F(EndToEnd, CopiesAFileWithTheKeyboardAndPastesItIntoAnotherFolder) {
    home.create({u"a/メモ.txt"_s});
    home.write(u"a/メモ.txt"_s, "memo");
    ASSERT_NO_FATAL_FAILURE(start());

    // Into folder a, select its one file and copy it.
    press(u"Down"_s);
    press(u"Right"_s);
    ASSERT_TRUE(reaches(u"a"_s)) << title().toStdString();
    press(u"Down"_s);
    press(u"ctrl+c"_s);
    // Up to the home folder and paste there: a paste goes to the folder the tab shows.
    press(u"Left"_s);
    ASSERT_TRUE(reaches(QFileInfo(home.root()).fileName())) << title().toStdString();
    press(u"ctrl+v"_s);
    ASSERT_TRUE(waitUntil([&] { return home.exists(u"メモ.txt"_s); }, 30000)) << "nothing was pasted";
    EXPECT_EQ(home.read(u"メモ.txt"_s), "memo");
    EXPECT_EQ(home.read(u"a/メモ.txt"_s), "memo");
    screenshot(u"pasted"_s);

    // Pasting again meets the copy just made: the conflict sheet asks, and Return keeps both.
    press(u"ctrl+v"_s);
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() > 1; }, 20000)) << "no conflict sheet";
    screenshot(u"conflict"_s);
    tool(u"xdotool"_s, {u"key"_s, u"Return"_s});
    const auto copies = [&] { return QDir(home.root()).entryList({u"メモ*"_s}, QDir::Files); };
    ASSERT_TRUE(waitUntil([&] { return copies().size() == 2; }, 30000)) << copies().join(u' ').toStdString();
    EXPECT_EQ(visibleWindows().size(), 1);
}

TEST_F(EndToEnd, AWindowOpenedOnAFolderStartsThereAndLeavesTheSessionAlone) {
    home.create({u"書類/サブ/メモ.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start({u"--sorvandel-open-directory"_s, home.root() + u"/書類"_s}));
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();
    press(u"Down"_s);
    press(u"Right"_s);
    ASSERT_TRUE(reaches(u"サブ"_s)) << title().toStdString();
    press(u"ctrl+q"_s);
    ASSERT_TRUE(m_program.waitForFinished(30000));
    EXPECT_TRUE(storedValue(home.root(), u"BrowserSession.v1"_s).isEmpty());
}
