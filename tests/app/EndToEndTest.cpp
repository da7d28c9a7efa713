#include "files/FileTagService.h"
#include "platform/PathCodec.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteDefaultsStore.h"

#include "BlockingMount.h"

#include "support/PalettePicture.h"
#include "support/QtPrinters.h"
#include "support/ScreenshotFolder.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <gtest/gtest.h>
#include <iostream>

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

// The clock of the program's stall report.
qint64 monotonicMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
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
                               u"-noreset"_s,
                               // No key repeats: on a loaded machine xdotool can be held between a key's
                               // press and its release for longer than the repeat delay, and the server
                               // then repeats the key: the program gets keys the test never pressed.
                               u"-r"_s});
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

    virtual QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, m_display);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.insert(u"SORVANDEL_AUTOMATION_SUITE"_s, u"EndToEnd"_s);
        environment.insert(u"SORVANDEL_UI_TESTING"_s, u"1"_s);
        // Sanitizer builds: the program's own leaks are checked by the unit tests.
        environment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
        for (const QString& name : m_extraEnvironment.keys())
            environment.insert(name, m_extraEnvironment.value(name));
        return environment;
    }

    QString tool(const QString& program, const QStringList& arguments) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, m_display);
        process.setProcessEnvironment(env);
        const qint64 startedAt = monotonicMilliseconds();
        process.start(program, arguments);
        process.waitForFinished(10000);
        if (program == u"import"_s)
            m_serverGrabs.append({startedAt, monotonicMilliseconds()});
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

    // The visible windows of another program the test started.
    QStringList windowsOf(const QProcess& program) const {
        const QString out = tool(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--pid"_s,
                                                QString::number(program.processId())});
        return out.isEmpty() ? QStringList() : out.split(u'\n');
    }

    // A second ordinary start on the same store, as a second launch on Linux makes; waits for its window.
    void startSecondInstance(QProcess& program) const {
        program.setProcessEnvironment(environment());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(SORVANDEL_PROGRAM), QStringList());
        ASSERT_TRUE(waitUntil([&] { return !windowsOf(program).isEmpty(); }, 60000)) << "no second window";
    }

    QString title(const QString& window) const { return tool(u"xdotool"_s, {u"getwindowname"_s, window}); }
    QString title() const { return title(m_window); }

    // The program's visible windows with this title. Titles are compared here: xdotool's name patterns
    // do not match Japanese reliably.
    QStringList windowsTitled(const QString& wanted) const {
        QStringList found;
        for (const QString& id : visibleWindows()) {
            if (title(id) == wanted)
                found.append(id);
        }
        return found;
    }
    bool showsWindow(const QString& wanted) const {
        return waitUntil([&] { return windowsTitled(wanted).size() == 1; }, 20000);
    }
    bool closedWindow(const QString& wanted) const {
        return waitUntil([&] { return windowsTitled(wanted).isEmpty(); }, 20000);
    }

    void press(const QString& key) const { tool(u"xdotool"_s, {u"key"_s, u"--window"_s, m_window, key}); }
    void type(const QString& text) const {
        tool(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"20"_s, u"--window"_s, m_window, text});
    }
    // Keys and text for the window that has the keyboard focus (a sheet over the browser window).
    void pressInFocus(const QStringList& keys) const {
        tool(u"xdotool"_s, QStringList{u"key"_s, u"--delay"_s, u"30"_s} + keys);
    }
    void typeInFocus(const QString& text) const {
        tool(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"30"_s, text});
    }
    // Renames the item Down selects in the focused view: Return opens its name field, the typed name
    // replaces the base name and Return renames. Escape and another try until `renamed` holds (the view
    // may not have had a row for the keys yet).
    bool renameNextItemInFocus(const QString& name, const std::function<bool()>& renamed) const {
        return waitUntil(
            [&] {
                pressInFocus({u"Escape"_s, u"Down"_s, u"Return"_s});
                typeInFocus(name);
                pressInFocus({u"Return"_s});
                return waitUntil(renamed, 5000);
            },
            30000);
    }
    void click(int x, int y) const {
        tool(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, m_window, QString::number(x), QString::number(y),
                            u"click"_s, u"1"_s});
    }

    // Presses the left button at `from`, moves past the drag distance in steps to `to` and lets go there.
    void dragWithMouse(const QPoint& from, const QPoint& to) const {
        const auto moveTo = [&](const QPoint& point) {
            tool(u"xdotool"_s, {u"mousemove"_s, u"--sync"_s, u"--window"_s, m_window,
                                QString::number(point.x()), QString::number(point.y())});
        };
        // Without --sync: the pointer may stand there already, and a move that moves nothing never syncs.
        tool(u"xdotool"_s,
             {u"mousemove"_s, u"--window"_s, m_window, QString::number(from.x()), QString::number(from.y())});
        tool(u"xdotool"_s, {u"mousedown"_s, u"1"_s});
        for (int step = 1; step <= 6; ++step)
            moveTo(from + (to - from) * step / 6);
        moveTo(to + QPoint(1, 1));
        moveTo(to);
        tool(u"xdotool"_s, {u"mouseup"_s, u"1"_s});
    }

    int storedTabs() const {
        const QJsonObject session =
            QJsonDocument::fromJson(storedValue(home.root(), u"BrowserSession.v1"_s)).object();
        return int(session.value(u"tabs"_s).toArray().size());
    }

    bool reaches(const QString& wanted) const {
        return waitUntil([&] { return title() == wanted; }, 20000);
    }

    // Presses a key until the title is the one wanted: for commands that are off while a tab still
    // loads its folder (a new tab), where no sign of the end of the load shows outside the window.
    bool pressUntil(const QString& key, const QString& wanted) const {
        return waitUntil(
            [&] {
                press(key);
                return waitUntil([&] { return title() == wanted; }, 1000);
            },
            20000);
    }

    // The toolbar's trailing controls have fixed sizes and stand at the right edge of the 1080-wide
    // window, so each has a fixed distance from that edge (with the default toolbar items).
    static constexpr int paneLayoutMenuFromRight = 292;
    static constexpr int organizeMenuFromRight = 328;
    // The first favourite of the sidebar (under the frequently used places and the favourites' header),
    // and the Downs that reach "表示名とグループを編集…" in its context menu.
    static constexpr QPoint favouriteRow{50, 342};
    static constexpr int editFavoriteDowns = 4;
    static constexpr int listViewButtonFromRight = 146;
    static constexpr int iconViewButtonFromRight = 108;
    // The middle of the list's first row in a single pane.
    static constexpr QPoint firstListRow{350, 181};
    // The workspace settings button beside the workspace picker, and the create button of its window.
    static constexpr int workspaceSettingsFromRight = 400;
    static constexpr QPoint createWorkspaceButton{60, 367};
    static constexpr int columnViewButtonFromRight = 70;

    void clickToolbar(int fromRight) const {
        tool(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, m_window, QString::number(1080 - fromRight),
                            u"42"_s, u"click"_s, u"1"_s});
    }

    // Splits the window side by side with "左右2ペイン" of the toolbar's pane-layout menu and waits until
    // the split is saved with the session (the second pane is on disk).
    void splitSideBySide() const {
        clickToolbar(paneLayoutMenuFromRight);
        ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() > 1; }, 20000)) << "no menu opened";
        press(u"Down"_s);
        press(u"Down"_s);
        press(u"Return"_s);
        ASSERT_TRUE(waitUntil(
            [&] { return storedValue(home.root(), u"BrowserSession.v1"_s).contains("\"secondary\""); },
            20000))
            << storedValue(home.root(), u"BrowserSession.v1"_s).toStdString();
    }

    // Opens a folder of the focused list by keys until the window is titled `wanted`: the keys may come
    // before the list has its rows, so each try selects again. `keys` select the row from any start:
    // Down then Up for the first row, enough Downs for the last.
    bool open(const QString& wanted, const QStringList& keys) const {
        const QString start = title();
        for (int attempt = 0; attempt < 8; ++attempt) {
            for (const QString& key : keys)
                press(key);
            press(u"Right"_s);
            if (waitUntil([&] { return title() == wanted; }, 2500))
                return true;
            // Keys read before the list had its rows selected another row, and another folder opened:
            // back up and select again.
            if (title() != start) {
                press(u"Left"_s);
                waitUntil([&] { return title() == start; }, 5000);
            }
        }
        return false;
    }
    bool openFirst(const QString& wanted) const { return open(wanted, {u"Down"_s, u"Up"_s}); }
    bool openLast(const QString& wanted, int rows) const {
        return open(wanted, QStringList(rows, u"Down"_s));
    }

    QString screenshot(const QString& name) const {
        const QString path = m_screenshots.path(u"e2e-"_s + name + u".png"_s);
        tool(u"import"_s, {u"-window"_s, u"root"_s, path});
        return path;
    }

    // The names in a folder of the test's home, for failure messages and checks.
    QStringList entries(const QString& folder) const {
        return QDir(home.path(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    }

    // Waits until two grabs of the window in a row show the same picture: pointer work at fixed places
    // needs the layout to have ended (a column added once its folder is listed scrolls the columns).
    bool holdsStill() const {
        const QString path = m_screenshots.path(u"e2e-still.png"_s);
        QByteArray previous;
        return waitUntil(
            [&] {
                tool(u"import"_s, {u"-window"_s, m_window, path});
                QFile grab(path);
                const QByteArray current = grab.open(QIODevice::ReadOnly) ? grab.readAll() : QByteArray();
                const bool same = !current.isEmpty() && current == previous;
                previous = current;
                return same;
            },
            20000);
    }

    ScreenshotFolder m_screenshots;
    QProcess m_server;
    QProcess m_program;
    QString m_display;
    QString m_window;
    // Set by a test before it starts the program.
    QProcessEnvironment m_extraEnvironment;
    // When the test's screen captures ran, on the monotonic clock: import grabs the X server for its
    // whole capture, so every other client's request, the program's paints among them, waits meanwhile.
    struct Interval {
        qint64 from = 0;
        qint64 to = 0;
    };
    mutable QList<Interval> m_serverGrabs;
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

    // The list of the home folder has the keyboard focus: Down selects its one folder, Right opens it
    // (tried again while the list has no rows yet).
    ASSERT_TRUE(openFirst(u"書類"_s)) << title().toStdString();
    ASSERT_TRUE(openFirst(u"サブ"_s)) << title().toStdString();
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

    ASSERT_NO_FATAL_FAILURE(splitSideBySide());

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
    // Down selects the file only once the folder's rows are shown.
    ASSERT_TRUE(holdsStill());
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

TEST_F(EndToEnd, CtrlBackspaceInATextFieldDeletesAWordAndTrashesNothing) {
    home.create({u"a.txt"_s, u"b.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(holdsStill());
    press(u"Down"_s);
    // The selected a.txt stays where it is while the path field takes the key for its text.
    press(u"ctrl+shift+g"_s);
    type(u"abc def"_s);
    press(u"ctrl+BackSpace"_s);
    // Escape leaves the path as it was; the next file is selected and trashed by the same key. The queue
    // runs in order: had the first key trashed a.txt, it would be gone by then.
    press(u"Escape"_s);
    press(u"Down"_s);
    press(u"ctrl+BackSpace"_s);
    ASSERT_TRUE(waitUntil([&] { return !home.exists(u"b.txt"_s); }, 30000)) << "nothing was trashed";
    EXPECT_TRUE(home.exists(u"a.txt"_s));
    EXPECT_TRUE(home.exists(u".local/share/Trash/files/b.txt"_s));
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

TEST_F(EndToEnd, MakesANewFolderNamedInTheNamingPromptAndSelectsIt) {
    home.create({u"書類/メモ.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    // New folder is off while the folder still loads: the key waits for the window to show its listing
    // and hold still (a second press could queue a second prompt).
    ASSERT_TRUE(holdsStill());
    // Pressed as the keyboard presses it, not sent to the window: after a key event sent to the window,
    // the next real press of the same key never reached the prompt, which lost the "n" of the typed name.
    tool(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, m_window});
    tool(u"xdotool"_s, {u"key"_s, u"ctrl+shift+n"_s});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() > 1; }, 20000)) << "no naming prompt";
    const QString prompt = [&] {
        for (const QString& id : visibleWindows()) {
            if (id != m_window)
                return id;
        }
        return QString();
    }();
    // Once the prompt has the keyboard its field has them, with the proposed name selected: what is
    // typed replaces it.
    ASSERT_TRUE(waitUntil([&] { return tool(u"xdotool"_s, {u"getwindowfocus"_s}) == prompt; }, 20000));
    tool(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"20"_s, u"minutes"_s});
    screenshot(u"naming-prompt"_s);
    // "作成", the prompt's last button, at its lower right corner.
    const QString geometry = tool(u"xdotool"_s, {u"getwindowgeometry"_s, prompt});
    const QString size = geometry.section(u"Geometry: "_s, 1).trimmed();
    const int height = size.section(u'x', 1).toInt();
    ASSERT_GT(height, 0) << geometry.toStdString();
    tool(u"xdotool"_s,
         {u"mousemove"_s, u"--window"_s, prompt, u"270"_s, QString::number(height - 34), u"click"_s, u"1"_s});
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(home.path(u"minutes"_s)).isDir(); }, 30000))
        << "no folder; files: " << QDir(home.root()).entryList().join(u' ').toStdString();
    EXPECT_FALSE(home.exists(u"新規フォルダ"_s));
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() == 1; }, 20000));
    // Without a window manager nothing gives the window the keyboard back when the prompt closes.
    tool(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, m_window});
    // The new folder is the selection: Right opens it.
    ASSERT_TRUE(pressUntil(u"Right"_s, u"minutes"_s)) << title().toStdString();
    screenshot(u"new-folder"_s);
}

TEST_F(EndToEnd, OpensSwitchesAndClosesTabsWithTheKeyboard) {
    home.create({u"書類/メモ.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    const QString homeName = QFileInfo(home.root()).fileName();
    press(u"Down"_s);
    press(u"Right"_s);
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();

    // A new tab opens at the selected tab's folder; going up there leaves the first tab where it was.
    press(u"ctrl+t"_s);
    ASSERT_TRUE(waitUntil([&] { return storedTabs() == 2; }, 20000));
    ASSERT_TRUE(pressUntil(u"ctrl+Up"_s, homeName)) << title().toStdString();
    screenshot(u"tabs"_s);

    // The previous and the next tab.
    press(u"ctrl+shift+bracketleft"_s);
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();
    press(u"ctrl+shift+bracketright"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();

    // Closing the selected tab leaves the first one, on screen and on disk.
    press(u"ctrl+w"_s);
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();
    ASSERT_TRUE(waitUntil([&] { return storedTabs() == 1; }, 20000));
    // The last tab stays.
    press(u"ctrl+w"_s);
    press(u"ctrl+t"_s);
    ASSERT_TRUE(waitUntil([&] { return storedTabs() == 2; }, 20000));
}

TEST_F(EndToEnd, ATabDraggedToAnotherInstanceMovesThere) {
    if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
        GTEST_SKIP() << "dbus-daemon is needed";
    // One folder in the home folder, so that Down selects it whatever the collation.
    home.create({u"書類/メモ.txt"_s, u"書類/画像/絵.png"_s});
    // A session bus of this test's own: the two instances acknowledge over it.
    QProcess bus;
    bus.start(u"dbus-daemon"_s, {u"--config-file="_s + QStringLiteral(SORVANDEL_TEST_BUS_CONFIG),
                                 u"--nofork"_s, u"--print-address"_s});
    ASSERT_TRUE(waitUntil([&] { return bus.canReadLine() || bus.state() == QProcess::NotRunning; }));
    const QString address = QString::fromUtf8(bus.readLine().trimmed());
    ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not start";
    m_extraEnvironment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address);

    // The sender: two tabs, "書類" first.
    ASSERT_NO_FATAL_FAILURE(start());
    const QString sender = m_window;
    const QString homeName = QFileInfo(home.root()).fileName();
    press(u"Down"_s);
    press(u"Right"_s);
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();
    press(u"ctrl+t"_s);
    ASSERT_TRUE(waitUntil([&] { return storedTabs() == 2; }, 20000));
    ASSERT_TRUE(pressUntil(u"ctrl+Up"_s, homeName)) << title().toStdString();

    // The receiver: another instance at "画像", beside the sender.
    QProcess receiver;
    QProcessEnvironment environment = this->environment();
    receiver.setProcessEnvironment(environment);
    receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    receiver.start(QStringLiteral(SORVANDEL_PROGRAM),
                   {u"--sorvandel-open-directory"_s, home.root() + u"/書類/画像"_s});
    const auto windowOf = [&](const QProcess& program) {
        return tool(u"xdotool"_s,
                    {u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(program.processId())})
            .section(u'\n', 0, 0);
    };
    ASSERT_TRUE(waitUntil([&] { return !windowOf(receiver).isEmpty(); }, 60000)) << "no second window";
    const QString target = windowOf(receiver);
    ASSERT_TRUE(waitUntil([&] { return title(target) == u"画像"_s; }, 20000));
    for (const auto& [window, x] : {std::pair{sender, u"0"_s}, std::pair{target, u"640"_s}}) {
        tool(u"xdotool"_s, {u"windowsize"_s, u"--sync"_s, window, u"620"_s, u"500"_s});
        tool(u"xdotool"_s, {u"windowmove"_s, u"--sync"_s, window, x, u"0"_s});
    }

    // Drag the sender's first tab (under the menu bar and the toolbar, right of the 170-wide sidebar)
    // onto the receiver's strip.
    const QString tabY = u"83"_s;
    const auto move = [&](const QString& window, const QString& x) {
        tool(u"xdotool"_s, {u"mousemove"_s, u"--sync"_s, u"--window"_s, window, x, tabY});
    };
    move(sender, u"220"_s);
    tool(u"xdotool"_s, {u"mousedown"_s, u"1"_s});
    for (const QString& x : {u"230"_s, u"250"_s, u"400"_s, u"500"_s})
        move(sender, x);
    for (const QString& x : {u"300"_s, u"350"_s, u"400"_s, u"405"_s})
        move(target, x);
    tool(u"xdotool"_s, {u"mouseup"_s, u"1"_s});
    screenshot(u"transfer"_s);

    // The receiver shows the tab; the sender has let it go (its session keeps one tab), and no third
    // instance started.
    EXPECT_TRUE(waitUntil([&] { return title(target) == u"書類"_s; }, 20000)) << title(target).toStdString();
    EXPECT_TRUE(waitUntil([&] { return storedTabs() == 1; }, 20000)) << storedTabs();
    EXPECT_EQ(title(sender), homeName);
    receiver.kill();
    receiver.waitForFinished(5000);
    bus.kill();
    bus.waitForFinished(5000);
}

TEST_F(EndToEnd, ShowsAFolderAsIconsAndANewTabThereTakesTheKeys) {
    home.create({u"書類/メモ.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    const QString homeName = QFileInfo(home.root()).fileName();
    // The toolbar's icon-view button; the view mode is saved with the session.
    clickToolbar(iconViewButtonFromRight);
    ASSERT_TRUE(waitUntil(
        [&] { return storedValue(home.root(), u"BrowserSession.v1"_s).contains("\"icons\""); }, 20000))
        << storedValue(home.root(), u"BrowserSession.v1"_s).toStdString();

    // A new tab takes the icon view too, and the keyboard focus: Right selects the one folder (the grid
    // has no parent-folder key), Ctrl+Down opens it.
    press(u"ctrl+t"_s);
    ASSERT_TRUE(waitUntil([&] { return storedTabs() == 2; }, 20000));
    const auto openTheFolder = [&] {
        return waitUntil(
            [&] {
                press(u"Right"_s);
                press(u"ctrl+Down"_s);
                return waitUntil([&] { return title() == u"書類"_s; }, 1000);
            },
            20000);
    };
    // Until the new tab has listed its folder there is nothing to select: try again until it has.
    ASSERT_TRUE(openTheFolder()) << title().toStdString();
    screenshot(u"icons"_s);

    // Closing that tab leaves the first one, whose grid takes the keys again.
    press(u"ctrl+w"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();
    ASSERT_TRUE(openTheFolder()) << title().toStdString();
}

TEST_F(EndToEnd, BrowsesInColumnsWithTheKeysAndTheMouseAndRemembersAColumnWidth) {
    // One item per folder, so that Down selects it whether or not it was selected already.
    home.create({u"書類/サブ/メモ.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    const QString homeName = QFileInfo(home.root()).fileName();
    // The toolbar's column-view button; the view mode is saved with the session.
    clickToolbar(columnViewButtonFromRight);
    ASSERT_TRUE(waitUntil(
        [&] { return storedValue(home.root(), u"BrowserSession.v1"_s).contains("\"columns\""); }, 20000))
        << storedValue(home.root(), u"BrowserSession.v1"_s).toStdString();

    // Down selects the home folder's one folder and opens its column to the right; Right moves into
    // that column, and the tab follows into 書類. Down selects サブ there, Right moves on into its column.
    ASSERT_TRUE(waitUntil(
        [&] {
            press(u"Down"_s);
            press(u"Right"_s);
            return waitUntil([&] { return title() == u"書類"_s; }, 1000);
        },
        20000))
        << title().toStdString();
    // Until the tab has listed 書類 its column has no row to select: try again until it has (further
    // tries select the file in サブ's column and find no column right of it).
    ASSERT_TRUE(waitUntil(
        [&] {
            press(u"Down"_s);
            press(u"Right"_s);
            return waitUntil([&] { return title() == u"サブ"_s; }, 1000);
        },
        20000))
        << title().toStdString();
    screenshot(u"columns"_s);

    // Left goes back a column, back in history returns, and the parent-folder key goes up.
    press(u"Left"_s);
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();
    press(u"ctrl+Left"_s);
    ASSERT_TRUE(reaches(u"サブ"_s)) << title().toStdString();
    // Going up is off while the folder still loads.
    ASSERT_TRUE(pressUntil(u"ctrl+Up"_s, u"書類"_s)) << title().toStdString();

    // A double click on サブ in the second column (right of the 210-wide sidebar and the first
    // column, on the first row) opens it.
    tool(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, m_window, u"560"_s, u"161"_s, u"click"_s,
                        u"--repeat"_s, u"2"_s, u"--delay"_s, u"80"_s, u"1"_s});
    ASSERT_TRUE(reaches(u"サブ"_s)) << title().toStdString();
    ASSERT_TRUE(holdsStill());

    // The first column's grip (its right edge, near the bottom) dragged 80 points to the right: the
    // width is stored for the home folder.
    tool(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, m_window, u"493"_s, u"600"_s, u"mousedown"_s, u"1"_s});
    for (const QString& x : {u"503"_s, u"533"_s, u"563"_s, u"573"_s})
        tool(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, m_window, x, u"600"_s});
    tool(u"xdotool"_s, {u"mouseup"_s, u"1"_s});
    const auto widths = [&] {
        return QJsonDocument::fromJson(storedValue(home.root(), u"AppPreferences.fileColumnWidths"_s))
            .object()
            .value(u"individualWidths"_s)
            .toObject();
    };
    // The default width is a third of the column area (about 290 points); the drag's last change is
    // stored once it has been handled, for the folder of the column under the grip (which of the three
    // that is depends on how far the columns were scrolled to show the last one).
    const auto storedWidth = [&] { return widths().isEmpty() ? 0.0 : widths().begin().value().toDouble(); };
    ASSERT_TRUE(waitUntil([&] { return storedWidth() > 350; }, 20000))
        << storedValue(home.root(), u"AppPreferences.fileColumnWidths"_s).toStdString();
    ASSERT_EQ(widths().size(), 1);
    EXPECT_TRUE(QStringList({home.root(), home.path(u"書類"_s), home.path(u"書類/サブ"_s)})
                    .contains(widths().begin().key()))
        << widths().begin().key().toStdString();
    screenshot(u"columns-width"_s);

    // An inline rename in サブ's column: Down selects its one file, Return (the rename key) opens the
    // name field with the name before the extension selected, the typed name replaces it and Return
    // renames the file on disk. Escape and another try while the column had no row for the keys.
    const auto renamed = [&] {
        return home.exists(u"書類/サブ/renamed.txt"_s) && !home.exists(u"書類/サブ/メモ.txt"_s);
    };
    ASSERT_TRUE(renameNextItemInFocus(u"renamed"_s, renamed))
        << entries(u"書類/サブ"_s).join(u' ').toStdString();
    EXPECT_EQ(entries(u"書類/サブ"_s), QStringList{u"renamed.txt"_s});
    screenshot(u"columns-renamed"_s);
    // The renamed file stays selected: Space previews it under its new name.
    press(u"space"_s);
    EXPECT_TRUE(showsWindow(u"renamed.txt"_s)) << title().toStdString();
}

TEST_F(EndToEnd, AColumnFollowsItsFolderRenamedInTheColumnToItsLeft) {
    // One item per folder, so that Down selects it whether or not it was selected already.
    home.create({u"書類/サブ/メモ.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    clickToolbar(columnViewButtonFromRight);
    ASSERT_TRUE(waitUntil(
        [&] { return storedValue(home.root(), u"BrowserSession.v1"_s).contains("\"columns\""); }, 20000))
        << storedValue(home.root(), u"BrowserSession.v1"_s).toStdString();
    // Into 書類's column, then into サブ's and back: 書類's column has the keys with サブ selected, and
    // サブ's column is open to its right.
    for (const QString& folder : {u"書類"_s, u"サブ"_s}) {
        ASSERT_TRUE(waitUntil(
            [&] {
                press(u"Down"_s);
                press(u"Right"_s);
                return waitUntil([&] { return title() == folder; }, 1000);
            },
            20000))
            << title().toStdString();
    }
    press(u"Left"_s);
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();

    // An inline rename of サブ in 書類's column (Down selects it again and opens its column anew,
    // Return opens the name field). Escape and another try while the column had no row for the keys.
    const auto renamed = [&] {
        return home.exists(u"書類/renamed/メモ.txt"_s) && !home.exists(u"書類/サブ"_s);
    };
    ASSERT_TRUE(renameNextItemInFocus(u"renamed"_s, renamed)) << entries(u"書類"_s).join(u' ').toStdString();
    // The program is done with the rename once the renamed folder is the selection: the preview shows
    // it (it follows the selection while open; opened again if a reload closed it meanwhile).
    ASSERT_TRUE(waitUntil(
        [&] {
            if (visibleWindows().size() == 1)
                press(u"space"_s);
            return waitUntil([&] { return windowsTitled(u"renamed"_s).size() == 1; }, 2000);
        },
        30000));
    press(u"space"_s);
    ASSERT_TRUE(closedWindow(u"renamed"_s));
    tool(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, m_window});
    screenshot(u"column-followed"_s);

    // The column to the right followed its folder: Right moves into it (a closed column would leave
    // nothing to move into), the tab goes there and the column's first item, the file it holds, is
    // selected and previewed.
    ASSERT_TRUE(pressUntil(u"Right"_s, u"renamed"_s)) << title().toStdString();
    press(u"space"_s);
    EXPECT_TRUE(showsWindow(u"メモ.txt"_s)) << title().toStdString();
}

TEST_F(EndToEnd, GoesToATypedPathAndOpensAFolderFoundInASubfolder) {
    home.create({u"書類/深い/target-folder/x.txt"_s, u"other/y.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    const QString homeName = QFileInfo(home.root()).fileName();

    // The go-to-folder key edits the path with all of it selected: what is typed replaces it.
    press(u"ctrl+shift+g"_s);
    type(home.path(u"other"_s));
    press(u"Return"_s);
    ASSERT_TRUE(reaches(u"other"_s)) << title().toStdString();
    press(u"ctrl+Left"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();

    // A search through the subfolders finds the folder. The search field keeps its arrow keys, so a
    // click selects the result in the list (its first row) and Right opens it. The search runs in the
    // background: try again until the result is listed.
    press(u"ctrl+shift+f"_s);
    type(u"target"_s);
    const bool opened = waitUntil(
        [&] {
            click(300, 181);
            press(u"Right"_s);
            return waitUntil([&] { return title() == u"target-folder"_s; }, 1000);
        },
        30000);
    screenshot(u"searched"_s);
    EXPECT_TRUE(opened) << title().toStdString();
}

namespace {

// The items of the toolbar's "整理と検索" menu as they are reached by Down from the top, with files
// selected (the cloud download and the ZIP extraction are off and skipped).
enum OrganizeItem { batchRename = 1, editTags, createZIP, detailedSearch, activityHistory, previewPane };

} // namespace

TEST_F(EndToEnd, TheFeatureSheetsTagRenameSearchAndListTheirWork) {
    home.create({u"a.txt"_s, u"b.txt"_s, u"c.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    const auto organize = [&](OrganizeItem item) {
        clickToolbar(organizeMenuFromRight);
        ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() > 1; }, 20000)) << "no menu opened";
        screenshot(u"organize-menu"_s);
        pressInFocus(QStringList(int(item), u"Down"_s) << u"Return"_s);
    };
    const auto tagsOf = [&](const QString& name) {
        const Result<QList<FinderTag>> tags = FileTagService().tags(home.path(name));
        QStringList names;
        for (const FinderTag& tag : tags.value_or(QList<FinderTag>{}))
            names.append(tag.name);
        return names;
    };
    const QStringList names{u"a.txt"_s, u"b.txt"_s, u"c.txt"_s};

    // Every file selected by keys, the tag editor gives them the tag "work": the field, the colour,
    // "追加", then Return for "適用". Keys read before the list has its rows select nothing, and the
    // menu's entries that need a selection are then off (its Downs pass over them and may open another
    // sheet): whatever opened is closed and the files are selected again.
    const auto tagEditorShows = [&] {
        for (int attempt = 0; attempt < 6; ++attempt) {
            for (const QString& key : {u"Down"_s, u"Up"_s, u"shift+Down"_s, u"shift+Down"_s})
                press(key);
            organize(editTags);
            if (waitUntil([&] { return windowsTitled(u"タグ"_s).size() == 1; }, 5000))
                return true;
            pressInFocus({u"Escape"_s});
            waitUntil([&] { return visibleWindows().size() == 1; }, 5000);
        }
        return false;
    };
    ASSERT_TRUE(tagEditorShows()) << "no tag editor";
    typeInFocus(u"work"_s);
    pressInFocus({u"Tab"_s, u"Tab"_s, u"space"_s});
    screenshot(u"tag-editor"_s);
    pressInFocus({u"Return"_s});
    ASSERT_TRUE(closedWindow(u"タグ"_s));
    for (const QString& name : names)
        EXPECT_TRUE(waitUntil([&] { return tagsOf(name) == QStringList{u"work"_s}; })) << name.toStdString();

    // The batch rename: the prefix field is the third, and Return renames once the preview is there.
    ASSERT_NO_FATAL_FAILURE(organize(batchRename));
    ASSERT_TRUE(showsWindow(u"名前の一括変更"_s)) << "no batch-rename sheet";
    pressInFocus({u"Tab"_s, u"Tab"_s});
    typeInFocus(u"x-"_s);
    screenshot(u"batch-rename"_s);
    pressInFocus({u"Return"_s});
    for (const QString& name : names)
        EXPECT_TRUE(waitUntil([&] { return home.exists(u"x-"_s + name) && !home.exists(name); }, 30000))
            << name.toStdString();
    ASSERT_TRUE(closedWindow(u"名前の一括変更"_s));
    // The tags went with the files.
    EXPECT_EQ(tagsOf(u"x-a.txt"_s), QStringList{u"work"_s});

    // The detailed search: the tag field (after the kind, the two sizes and the two date switches)
    // filters the tab to the tagged files; the search is saved under a name, and Escape closes.
    ASSERT_NO_FATAL_FAILURE(organize(detailedSearch));
    ASSERT_TRUE(showsWindow(u"詳細検索"_s)) << "no detailed search sheet";
    pressInFocus(QStringList(5, u"Tab"_s));
    typeInFocus(u"work"_s);
    pressInFocus(QStringList(3, u"Tab"_s));
    typeInFocus(u"tagged"_s);
    pressInFocus({u"Tab"_s, u"space"_s});
    screenshot(u"detailed-search"_s);
    const auto savedSearches = [&] {
        return storedValue(home.root(), u"BrowserSession.v1.activity.savedSearches"_s);
    };
    ASSERT_TRUE(waitUntil([&] { return savedSearches().contains("tagged"); }, 20000))
        << savedSearches().toStdString();
    EXPECT_TRUE(savedSearches().contains("\"work\"")) << savedSearches().toStdString();
    pressInFocus({u"Escape"_s});
    ASSERT_TRUE(closedWindow(u"詳細検索"_s));
    screenshot(u"searched-by-tag"_s);

    // The history sheet lists the saved search (its third page).
    ASSERT_NO_FATAL_FAILURE(organize(activityHistory));
    ASSERT_TRUE(showsWindow(u"履歴と保存済み検索"_s)) << "no history sheet";
    screenshot(u"activity-history"_s);
    pressInFocus({u"Escape"_s});
    EXPECT_TRUE(closedWindow(u"履歴と保存済み検索"_s));
}

TEST_F(EndToEnd, TheFavouriteEditorRenamesAFavouriteAndThePreviewPaneFollowsTheSelection) {
    home.create({u"書類/a.txt"_s, u"書類/b.txt"_s});
    home.write(u"書類/a.txt"_s, "alpha text");
    home.write(u"書類/b.txt"_s, "beta text");
    {
        Result<std::unique_ptr<SqliteDefaultsStore>> defaults =
            SqliteDefaultsStore::open(home.root() + u"/.config/sorvandel/defaults.sqlite3"_s, u"EndToEnd"_s);
        ASSERT_TRUE(defaults);
        (*defaults)->set(u"SidebarFavorites.v1"_s,
                         QStringList{PathCodec::fileUrlString(home.path(u"書類"_s))});
    }
    ASSERT_NO_FATAL_FAILURE(start());

    // The favourite's context menu: "表示名とグループを編集…"; the name field takes the new name and
    // Return saves it.
    tool(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, m_window, QString::number(favouriteRow.x()),
                        QString::number(favouriteRow.y()), u"click"_s, u"3"_s});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() > 1; }, 20000)) << "no context menu";
    screenshot(u"favourite-menu"_s);
    pressInFocus(QStringList(editFavoriteDowns, u"Down"_s) << u"Return"_s);
    ASSERT_TRUE(showsWindow(u"お気に入りを編集"_s)) << "no favourite editor";
    pressInFocus({u"ctrl+a"_s});
    typeInFocus(u"Papers"_s);
    screenshot(u"favourite-editor"_s);
    pressInFocus({u"Return"_s});
    ASSERT_TRUE(closedWindow(u"お気に入りを編集"_s));
    EXPECT_TRUE(waitUntil(
        [&] { return storedValue(home.root(), u"SidebarFavorites.v1.metadata.v2"_s).contains("Papers"); },
        20000))
        << storedValue(home.root(), u"SidebarFavorites.v1.metadata.v2"_s).toStdString();

    // The favourite takes the tab to the folder. The preview pane (shown from the start) shows the
    // selected file and follows the selection: only the screenshots show it, nothing outside the window
    // does.
    click(favouriteRow.x(), favouriteRow.y());
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();
    tool(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, m_window});
    press(u"Down"_s);
    screenshot(u"preview-first"_s);
    press(u"Down"_s);
    screenshot(u"preview-second"_s);
}

// Between the two panes with the mouse, as a new user goes: a click into the other pane, a file dragged
// from one pane into the other, another one dropped on a folder of the other pane, then quitting. Each
// of these makes a pane active from a callback of its item view, and activating a pane hands that view
// new inputs while the callback runs: in the sanitizer build the program stops at the first use of
// freed memory, and the optimised one crashed at the drop or at exit.
TEST_F(EndToEnd, ClicksDragsAndDropsBetweenThePanesAndQuitsCleanly) {
    home.create({u"from/one.txt"_s, u"from/two.txt"_s, u"to/box/"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    const QString homeName = QFileInfo(home.root()).fileName();
    ASSERT_TRUE(openFirst(u"from"_s)) << title().toStdString();
    // The second pane starts in "from" too.
    ASSERT_NO_FATAL_FAILURE(splitSideBySide());
    // Tab makes the second pane active; it goes up and into "to".
    press(u"Tab"_s);
    ASSERT_TRUE(pressUntil(u"ctrl+Up"_s, homeName)) << title().toStdString();
    ASSERT_TRUE(openLast(u"to"_s, 2)) << title().toStdString();
    ASSERT_TRUE(holdsStill());
    screenshot(u"panes"_s);

    // The first pane's list (right of the sidebar, left of its preview pane) holds one.txt and two.txt
    // on its first two rows; the second pane's list (right of the first pane, which keeps its sidebar,
    // list and preview at their minimums) has "box" on its first row and blank space below.
    const QPoint firstRow{215, 180};
    const QPoint box{672, 180};
    const QPoint blankOfSecondPane{700, 420};
    // A plain click on one.txt makes the first pane active: the title follows it.
    click(firstRow.x(), firstRow.y());
    ASSERT_TRUE(reaches(u"from"_s)) << title().toStdString();
    // one.txt dragged onto the blank of the second pane moves into "to".
    dragWithMouse(firstRow, blankOfSecondPane);
    ASSERT_TRUE(waitUntil([&] { return home.exists(u"to/one.txt"_s); }, 30000))
        << entries(u"to"_s).join(u' ').toStdString();
    EXPECT_FALSE(home.exists(u"from/one.txt"_s));
    // two.txt, now the first pane's first row, dropped on "box" of the second pane moves into it.
    ASSERT_TRUE(holdsStill());
    dragWithMouse(firstRow, box);
    ASSERT_TRUE(waitUntil([&] { return home.exists(u"to/box/two.txt"_s); }, 30000))
        << entries(u"to/box"_s).join(u' ').toStdString();
    EXPECT_TRUE(entries(u"from"_s).isEmpty()) << entries(u"from"_s).join(u' ').toStdString();
    screenshot(u"panes-dropped"_s);

    // Quitting ends the program normally.
    press(u"ctrl+q"_s);
    ASSERT_TRUE(m_program.waitForFinished(30000));
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
}

TEST_F(EndToEnd, TwoInstancesOnOneStoreKeepEachOthersFavourites) {
    home.create({u"書類/a.txt"_s});
    {
        Result<std::unique_ptr<SqliteDefaultsStore>> defaults =
            SqliteDefaultsStore::open(home.root() + u"/.config/sorvandel/defaults.sqlite3"_s, u"EndToEnd"_s);
        ASSERT_TRUE(defaults);
        (*defaults)->set(u"SidebarFavorites.v1"_s,
                         QStringList{PathCodec::fileUrlString(home.path(u"書類"_s))});
    }
    const auto metadata = [&] { return storedValue(home.root(), u"SidebarFavorites.v1.metadata.v2"_s); };
    ASSERT_NO_FATAL_FAILURE(start());
    const QString first = m_window;

    QProcess secondProgram;
    ASSERT_NO_FATAL_FAILURE(startSecondInstance(secondProgram));
    const QString second = windowsOf(secondProgram).first();
    for (const auto& [window, x] : {std::pair{first, u"0"_s}, std::pair{second, u"640"_s}}) {
        tool(u"xdotool"_s, {u"windowsize"_s, u"--sync"_s, window, u"620"_s, u"500"_s});
        tool(u"xdotool"_s, {u"windowmove"_s, u"--sync"_s, window, x, u"0"_s});
    }

    // The first renames the favourite in its editor.
    tool(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, first});
    tool(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, first, QString::number(favouriteRow.x()),
                        QString::number(favouriteRow.y()), u"click"_s, u"3"_s});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() > 1; }, 20000)) << "no context menu";
    pressInFocus(QStringList(editFavoriteDowns, u"Down"_s) << u"Return"_s);
    ASSERT_TRUE(showsWindow(u"お気に入りを編集"_s)) << "no favourite editor";
    pressInFocus({u"ctrl+a"_s});
    typeInFocus(u"Papers"_s);
    pressInFocus({u"Return"_s});
    ASSERT_TRUE(closedWindow(u"お気に入りを編集"_s));
    ASSERT_TRUE(waitUntil([&] { return metadata().contains("Papers"); }, 20000)) << metadata().toStdString();

    // The second, which read the favourites before the rename, adds a separator below the favourite: its
    // save keeps the first's name.
    tool(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, second});
    tool(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, second, QString::number(favouriteRow.x()),
                        QString::number(favouriteRow.y()), u"click"_s, u"3"_s});
    ASSERT_TRUE(waitUntil([&] { return windowsOf(secondProgram).size() > 1; }, 20000)) << "no context menu";
    screenshot(u"second-instance-menu"_s);
    pressInFocus(QStringList(editFavoriteDowns + 1, u"Down"_s) << u"Return"_s);
    EXPECT_TRUE(waitUntil([&] { return metadata().contains("isSeparator"); }, 20000))
        << metadata().toStdString();
    EXPECT_TRUE(metadata().contains("Papers")) << metadata().toStdString();
    secondProgram.kill();
    secondProgram.waitForFinished(5000);
}

TEST_F(EndToEnd, TwoInstancesOnOneStoreKeepEachOthersSavedWorkspaces) {
    const auto workspaces = [&] { return storedValue(home.root(), u"BrowserSession.v1.workspaces"_s); };
    ASSERT_NO_FATAL_FAILURE(start());
    const QString first = m_window;
    QProcess secondProgram;
    ASSERT_NO_FATAL_FAILURE(startSecondInstance(secondProgram));
    const QString second = windowsOf(secondProgram).first();

    // Each makes a saved workspace in its workspace settings, the second after the first: the windows
    // lie on each other, so the one worked in is raised first.
    // A window of either program with this title, or none.
    const auto titled = [&](const QString& wanted) {
        for (const QString& id : visibleWindows() + windowsOf(secondProgram)) {
            if (title(id) == wanted)
                return id;
        }
        return QString();
    };
    const auto create = [&](const QString& window, const QString& name) {
        tool(u"xdotool"_s, {u"windowraise"_s, window});
        tool(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, window});
        tool(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, window,
                            QString::number(1080 - workspaceSettingsFromRight), u"42"_s, u"click"_s, u"1"_s});
        ASSERT_TRUE(waitUntil([&] { return !titled(u"ワークスペースの設定"_s).isEmpty(); }, 20000))
            << "no workspace settings";
        const QString settings = titled(u"ワークスペースの設定"_s);
        tool(u"xdotool"_s, {u"windowraise"_s, settings});
        tool(u"xdotool"_s,
             {u"mousemove"_s, u"--window"_s, settings, QString::number(createWorkspaceButton.x()),
              QString::number(createWorkspaceButton.y()), u"click"_s, u"1"_s});
        ASSERT_TRUE(waitUntil([&] { return !titled(u"新規ワークスペース"_s).isEmpty(); }, 20000))
            << "no naming sheet";
        typeInFocus(name);
        pressInFocus({u"Return"_s});
        ASSERT_TRUE(waitUntil([&] { return workspaces().contains(name.toUtf8()); }, 20000))
            << workspaces().toStdString();
        tool(u"xdotool"_s, {u"windowclose"_s, settings});
        ASSERT_TRUE(waitUntil([&] { return titled(u"ワークスペースの設定"_s).isEmpty(); }, 20000));
    };
    ASSERT_NO_FATAL_FAILURE(create(first, u"FirstPlace"_s));
    ASSERT_NO_FATAL_FAILURE(create(second, u"SecondPlace"_s));
    EXPECT_TRUE(workspaces().contains("FirstPlace")) << workspaces().toStdString();

    // The first, which read the list before the second's workspace existed, saves its session with a new
    // tab: the second's workspace stays.
    tool(u"xdotool"_s, {u"windowraise"_s, first});
    tool(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, first});
    const int tabsBefore = storedTabs();
    EXPECT_TRUE(waitUntil(
        [&] {
            tool(u"xdotool"_s, {u"key"_s, u"--window"_s, first, u"ctrl+t"_s});
            return waitUntil([&] { return storedTabs() > tabsBefore; }, 2000);
        },
        20000))
        << "the first instance saved no session";
    EXPECT_TRUE(workspaces().contains("SecondPlace")) << workspaces().toStdString();
    EXPECT_TRUE(workspaces().contains("FirstPlace")) << workspaces().toStdString();
    secondProgram.kill();
    secondProgram.waitForFinished(5000);
}

TEST_F(EndToEnd, ARowOfTheSidebarTakesTheTabThere) {
    home.create({u"書類/メモ.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    const QString homeName = QFileInfo(home.root()).fileName();
    press(u"Down"_s);
    press(u"Right"_s);
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();
    // The first row of the frequently used places, under its header: the home folder.
    click(80, 114);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();
    screenshot(u"sidebar"_s);
}

// The window at its default size as a newcomer first sees it, in pictures to look at: the information
// panel of a text file, the column view with a 1-bit palette picture's thumbnail, and two panes side by
// side with their preview panes, which fit the default width without growing the window.
TEST_F(EndToEnd, TheInformationPanelTheColumnsAndTwoPanesAtTheDefaultSize) {
    home.create({u"Documents/メモ.txt"_s, u"Pictures/"_s, u"Projects 2026/"_s, u"notes.txt"_s});
    home.write(u"Documents/メモ.txt"_s, "memo");
    ASSERT_TRUE(
        paletteDisc(160, qRgba(0, 0, 0, 0), qRgb(200, 0, 0)).save(home.path(u"Documents/disc.png"_s), "PNG"));
    {
        // The information goes to the program's own panel, not to a file manager.
        Result<std::unique_ptr<SqliteDefaultsStore>> defaults =
            SqliteDefaultsStore::open(home.root() + u"/.config/sorvandel/defaults.sqlite3"_s, u"EndToEnd"_s);
        ASSERT_TRUE(defaults);
        (*defaults)->set(u"AppPreferences.fileInfoPresentation"_s, u"sorvandel"_s);
    }
    ASSERT_NO_FATAL_FAILURE(start());
    const QString homeName = QFileInfo(home.root()).fileName();

    // Documents is the first row; in it the text file is the last (Latin names sort first).
    ASSERT_TRUE(openFirst(u"Documents"_s)) << title().toStdString();
    // The listing shown and settled before the keys, and the selection settled before the panel's key: a
    // key pressed again would move the selection or ask for a second panel.
    ASSERT_TRUE(holdsStill());
    press(u"Down"_s);
    press(u"Down"_s);
    ASSERT_TRUE(holdsStill());
    press(u"ctrl+i"_s);
    ASSERT_TRUE(waitUntil([&] { return windowsTitled(u"メモ.txt"_s).size() == 1; }, 20000))
        << "no information panel";
    screenshot(u"information-panel"_s);
    pressInFocus({u"Return"_s});
    ASSERT_TRUE(closedWindow(u"メモ.txt"_s));

    // The columns: the picture (the first row) selected shows its thumbnail in its row and the preview.
    tool(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, m_window});
    clickToolbar(columnViewButtonFromRight);
    ASSERT_TRUE(waitUntil(
        [&] { return storedValue(home.root(), u"BrowserSession.v1"_s).contains("\"columns\""); }, 20000))
        << storedValue(home.root(), u"BrowserSession.v1"_s).toStdString();
    press(u"Up"_s);
    press(u"Up"_s);
    ASSERT_TRUE(holdsStill());
    screenshot(u"columns-default-size"_s);

    // Back to the list in the home folder, then two panes side by side.
    clickToolbar(listViewButtonFromRight);
    ASSERT_TRUE(waitUntil(
        [&] { return storedValue(home.root(), u"BrowserSession.v1"_s).contains("\"viewMode\":\"list\""); },
        20000))
        << storedValue(home.root(), u"BrowserSession.v1"_s).toStdString();
    ASSERT_TRUE(pressUntil(u"ctrl+Up"_s, homeName)) << title().toStdString();
    ASSERT_NO_FATAL_FAILURE(splitSideBySide());
    ASSERT_TRUE(holdsStill());
    const QString geometry = tool(u"xdotool"_s, {u"getwindowgeometry"_s, m_window});
    EXPECT_TRUE(geometry.contains(u"1080x680"_s)) << geometry.toStdString();
    screenshot(u"two-panes-default-size"_s);
}

namespace {

// The program with a network mount that stops answering: a FUSE mount at home/aa/share, listed as a
// network file system, with a favourite inside it. The mount answers until block().
class DeadMountEndToEnd : public EndToEnd {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        home.create({u"aa/share/"_s, u"b/"_s, u"c/メモ.txt"_s, u".cache/"_s});
        home.write(u"c/メモ.txt"_s, "memo");
        if (const std::optional<QString> refused = m_mount.mount(home.path(u"aa/share"_s)))
            GTEST_SKIP() << refused->toStdString();
        Result<std::unique_ptr<SqliteDefaultsStore>> defaults =
            SqliteDefaultsStore::open(home.root() + u"/.config/sorvandel/defaults.sqlite3"_s, u"EndToEnd"_s);
        ASSERT_TRUE(defaults);
        (*defaults)->set(u"SidebarFavorites.v1"_s,
                         QStringList{PathCodec::fileUrlString(home.path(u"aa/share/bookmarked"_s))});
    }

    void TearDown() override {
        // The program goes first: its calls on the mount end with it.
        EndToEnd::TearDown();
        m_mount.unmount();
        reportStalls();
    }

    QProcessEnvironment environment() const override {
        QProcessEnvironment environment = EndToEnd::environment();
        environment.insert(u"SORVANDEL_STALL_PROBE"_s, stallReport());
        return environment;
    }

    // Outside the folders the test browses: a report written into the home folder would change it on
    // every stall, and each change reloads its list under the test's keys.
    QString stallReport() const { return home.root() + u"/.cache/stalls.txt"_s; }

    // The part of a stall the program spent while the test held the X server with a screen capture: the
    // test's time, not the program's.
    qint64 heldByTheTest(qint64 from, qint64 to) const {
        qint64 held = 0;
        for (const Interval& grab : m_serverGrabs)
            held += std::max<qint64>(0, std::min(to, grab.to) - std::max(from, grab.from));
        return held;
    }

    // From the window's appearance on: the longest main-thread stall the program measured, less the time
    // the test held the X server, printed and recorded with the test's result (speed is reported, never
    // asserted). The longest as measured, captures included, is printed beside it.
    void reportStalls() {
        QFile report(stallReport());
        if (!report.open(QIODevice::ReadOnly))
            return;
        qint64 longest = 0;
        qint64 longestMeasured = 0;
        for (const QByteArray& line : report.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() != 2 || fields[0].toLongLong() < m_windowShownAt)
                continue;
            const qint64 from = fields[0].toLongLong();
            const qint64 stall = fields[1].toLongLong();
            longest = std::max(longest, stall - heldByTheTest(from, from + stall));
            longestMeasured = std::max(longestMeasured, stall);
        }
        RecordProperty("longest_main_thread_stall_ms", std::to_string(longest));
        std::cout << "longest main-thread stall after the window appeared: " << longest << " ms ("
                  << longestMeasured << " ms with the test's screen captures)\n";
    }

    void startAndNote(const QStringList& arguments = {}) {
        ASSERT_NO_FATAL_FAILURE(start(arguments));
        focusMainWindow();
        m_windowShownAt = std::max(m_windowShownAt, monotonicMilliseconds());
    }

    // Opens the settings window with its key, pressed again until the window shows (the key is a
    // shortcut of the main window, which takes it only once it is active); asking again only brings the
    // same window forward.
    bool openSettings() const {
        const bool opened = waitUntil(
            [&] {
                press(u"ctrl+comma"_s);
                return waitUntil([&] { return windowsTitled(u"設定"_s).size() == 1; }, 2000);
            },
            20000);
        if (!opened)
            screenshot(u"dead-mount-no-settings"_s);
        return opened;
    }

    // The program's visible windows with their titles and the window that has the input focus, for the
    // message of a test whose keys went unanswered.
    std::string windowsReport() const {
        if (m_program.state() == QProcess::NotRunning)
            return "the program ended with " + std::to_string(m_program.exitCode()) +
                   (m_program.exitStatus() == QProcess::CrashExit ? " (crashed)" : "");
        QString report = u"focus: "_s + tool(u"xdotool"_s, {u"getwindowfocus"_s}) + u"; main: "_s + m_window;
        for (const QString& id : visibleWindows())
            report += u"; "_s + id + u" \""_s + title(id) + u"\""_s;
        return report.toStdString();
    }

    // The main thread's stack of the running program, for the message of a test that found it stuck.
    QString mainThreadStack() const {
        if (QStandardPaths::findExecutable(u"gdb"_s).isEmpty())
            return u"(no gdb)"_s;
        // Attaching to a sanitizer build takes a while.
        QProcess gdb;
        gdb.start(u"gdb"_s, {u"-batch"_s, u"-p"_s, QString::number(m_program.processId()), u"-ex"_s,
                             u"thread apply 1 bt 40"_s});
        gdb.waitForFinished(120000);
        return QString::fromUtf8(gdb.readAllStandardOutput());
    }

    // Gives the main window the keyboard again after another window of the program had it. The test's X
    // server runs no window manager, so xdotool cannot activate a window (that asks the window manager);
    // it sets the input focus instead, which Qt takes as the window's activation. Until then the window's
    // shortcuts (Ctrl+W, Ctrl+Q) do not fire.
    void focusMainWindow() const { tool(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, m_window}); }

    // Quits with the quit key once another window of the program may have taken the activation: the key
    // is a shortcut of the main window, so it is focused and the key pressed again until the program
    // ends. Quitting with a call held takes its grace and may outlast one try: a program that ended
    // meanwhile has quit (waitForFinished answers false for a process already seen to end).
    bool quitsFocusingTheMainWindow() {
        return waitUntil(
            [&] {
                if (m_program.state() == QProcess::NotRunning)
                    return true;
                focusMainWindow();
                press(u"ctrl+q"_s);
                return m_program.waitForFinished(2000);
            },
            30000);
    }

    // The first pane browses into the share while it answers.
    void browseIntoTheShare() const {
        ASSERT_TRUE(openFirst(u"aa"_s)) << title().toStdString();
        ASSERT_TRUE(openFirst(u"share"_s)) << title().toStdString();
    }

    BlockingMount m_mount;
    qint64 m_windowShownAt = 0;
};

} // namespace

TEST_F(DeadMountEndToEnd, AMountThatStopsAnsweringNeverFreezesTheWindow) {
    ASSERT_NO_FATAL_FAILURE(startAndNote());
    const QString homeName = QFileInfo(home.root()).fileName();

    // Two panes on the home folder; the first gets a second tab, which goes into the share (a pane's only
    // tab cannot be closed, and the test closes the one that waits on the mount).
    clickToolbar(paneLayoutMenuFromRight);
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() > 1; }, 20000)) << "no menu opened";
    press(u"Down"_s);
    press(u"Down"_s);
    press(u"Return"_s);
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() == 1; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return storedTabs() == 2; }, 20000)) << storedTabs();
    press(u"ctrl+t"_s);
    ASSERT_TRUE(waitUntil([&] { return storedTabs() == 3; }, 20000)) << storedTabs();
    ASSERT_NO_FATAL_FAILURE(browseIntoTheShare());

    // The server stops answering; the tab opens a folder on it and stays waiting for the listing.
    m_mount.block();
    press(u"Down"_s);
    press(u"Down"_s);
    press(u"Right"_s);
    ASSERT_TRUE(m_mount.waitUntilHeld()) << "the program did not reach the mount";
    screenshot(u"dead-mount-loading"_s);

    // The other pane lists, navigates and copies meanwhile.
    press(u"Tab"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString() << mainThreadStack().toStdString();
    ASSERT_TRUE(openLast(u"c"_s, 3)) << title().toStdString();
    press(u"Down"_s);
    press(u"ctrl+c"_s);
    press(u"Left"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();
    press(u"ctrl+v"_s);
    ASSERT_TRUE(waitUntil([&] { return home.exists(u"メモ.txt"_s); }, 30000)) << "nothing was pasted";
    EXPECT_EQ(home.read(u"メモ.txt"_s), "memo");

    // A menu of the menu bar opens and closes.
    tool(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, m_window, u"30"_s, u"12"_s, u"click"_s, u"1"_s});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() > 1; }, 20000)) << "no menu opened";
    tool(u"xdotool"_s, {u"key"_s, u"Escape"_s});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() == 1; }, 20000));

    // The settings window opens.
    ASSERT_TRUE(openSettings()) << "no Settings window; " << windowsReport();
    screenshot(u"dead-mount-settings"_s);
    tool(u"xdotool"_s, {u"windowclose"_s, windowsTitled(u"設定"_s).first()});
    ASSERT_TRUE(waitUntil([&] { return windowsTitled(u"設定"_s).isEmpty(); }, 20000));
    focusMainWindow();

    // The tab waiting on the mount closes: its pane shows its other tab, on the home folder.
    press(u"Tab"_s);
    ASSERT_TRUE(waitUntil([&] { return title() != homeName; }, 20000)) << title().toStdString();
    press(u"ctrl+w"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();

    // The server answers again: what was waiting completes or is dropped, and the program goes on.
    m_mount.release();
    ASSERT_TRUE(openLast(u"c"_s, 3)) << title().toStdString();
    screenshot(u"dead-mount-released"_s);
    press(u"ctrl+q"_s);
    ASSERT_TRUE(m_program.waitForFinished(30000)) << "the program did not quit";
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
}

TEST_F(DeadMountEndToEnd, QuittingWhileACallOnTheMountIsHeldDoesNotWaitForIt) {
    ASSERT_NO_FATAL_FAILURE(startAndNote());
    ASSERT_NO_FATAL_FAILURE(browseIntoTheShare());
    m_mount.block();
    press(u"Down"_s);
    press(u"Down"_s);
    press(u"Right"_s);
    ASSERT_TRUE(m_mount.waitUntilHeld()) << "the program did not reach the mount";

    press(u"ctrl+q"_s);
    ASSERT_TRUE(m_program.waitForFinished(30000))
        << "quitting waited for the mount; held: " << m_mount.heldPaths().join(u' ').toStdString() << "\n"
        << mainThreadStack().toStdString();
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
}

TEST_F(DeadMountEndToEnd, ASessionOnAMountThatStoppedAnsweringStartsWithoutWaitingForIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(browseIntoTheShare());
    ASSERT_TRUE(openLast(u"docs"_s, 2)) << title().toStdString();
    ASSERT_TRUE(
        waitUntil([&] { return storedValue(home.root(), u"BrowserSession.v1"_s).contains("docs"); }, 20000))
        << storedValue(home.root(), u"BrowserSession.v1"_s).toStdString();
    press(u"ctrl+q"_s);
    ASSERT_TRUE(m_program.waitForFinished(30000));

    // The tab and the favourite are on the share, which no longer answers: the window still comes,
    // works, and quits.
    m_mount.block();
    ASSERT_NO_FATAL_FAILURE(startAndNote());
    screenshot(u"dead-mount-restored"_s);
    ASSERT_TRUE(openSettings()) << "no Settings window; " << windowsReport() << "\n"
                                << mainThreadStack().toStdString();
    ASSERT_TRUE(quitsFocusingTheMainWindow()) << "quitting waited for the mount\n"
                                              << mainThreadStack().toStdString();
    EXPECT_EQ(m_program.exitCode(), 0);
}

// The item menu of a folder on the mount, asked for while the mount does not answer, opens at once with
// its "このアプリケーションで開く" submenu, which waits for its applications; the window goes on working.
TEST_F(DeadMountEndToEnd, AnItemMenuOnAStoppedMountOpensAtOnceWithItsOpenWithSubmenu) {
    ASSERT_NO_FATAL_FAILURE(startAndNote());
    ASSERT_NO_FATAL_FAILURE(browseIntoTheShare());
    ASSERT_TRUE(holdsStill());
    m_mount.block();
    // A right click on the first row (the folder "bookmarked") selects it and asks for its menu.
    tool(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, m_window, QString::number(firstListRow.x()),
                        QString::number(firstListRow.y()), u"click"_s, u"3"_s});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() > 1; }, 20000))
        << "no item menu; " << windowsReport() << "\n"
        << mainThreadStack().toStdString();
    // Open, in a new tab, in a new window, then the open-with submenu.
    pressInFocus({u"Down"_s, u"Down"_s, u"Down"_s, u"Down"_s, u"Right"_s});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() > 2; }, 20000))
        << "no open-with submenu; " << windowsReport() << "\n"
        << mainThreadStack().toStdString();
    screenshot(u"dead-mount-open-with"_s);
    pressInFocus({u"Escape"_s, u"Escape"_s});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() == 1; }, 20000)) << windowsReport();
    focusMainWindow();
    ASSERT_TRUE(openSettings()) << "no Settings window; " << windowsReport() << "\n"
                                << mainThreadStack().toStdString();
    ASSERT_TRUE(quitsFocusingTheMainWindow()) << "quitting waited for the mount\n"
                                              << mainThreadStack().toStdString();
    EXPECT_EQ(m_program.exitCode(), 0);
}

// With the mount stopped, the window keeps working around it: the folder holding the mount lists (the
// mount as a folder without details) and its healthy sibling opens; a file copied from the mount is
// pasted, waiting in the queue until the server answers; the favourite on the mount is renamed; a search
// through the subfolders starts in the home folder, which holds the mount. When the server answers
// again, the paste completes.
TEST_F(DeadMountEndToEnd, ListingPastingEditingAFavouriteAndSearchingAroundAStoppedMount) {
    home.create({u"aa/zz-sibling/"_s});
    ASSERT_NO_FATAL_FAILURE(startAndNote());
    const QString homeName = QFileInfo(home.root()).fileName();

    // While the share answers: its note is copied.
    ASSERT_NO_FATAL_FAILURE(browseIntoTheShare());
    ASSERT_TRUE(openLast(u"docs"_s, 2)) << title().toStdString();
    press(u"Down"_s);
    press(u"ctrl+c"_s);
    for (const QString& up : {u"share"_s, u"aa"_s, homeName}) {
        press(u"Left"_s);
        ASSERT_TRUE(reaches(up)) << title().toStdString();
    }

    m_mount.block();
    // The share's parent lists, and the healthy folder beside the share opens.
    ASSERT_TRUE(openFirst(u"aa"_s)) << title().toStdString() << mainThreadStack().toStdString();
    ASSERT_TRUE(m_mount.waitUntilHeld()) << "the listing did not look at the mount";
    screenshot(u"dead-mount-parent"_s);
    ASSERT_TRUE(openLast(u"zz-sibling"_s, 2)) << title().toStdString();
    press(u"Left"_s);
    ASSERT_TRUE(reaches(u"aa"_s)) << title().toStdString();
    press(u"Left"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();

    // The paste of the note waits for the mount.
    press(u"ctrl+v"_s);
    screenshot(u"dead-mount-paste-waiting"_s);

    // The favourite on the mount gets another name.
    tool(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, m_window, QString::number(favouriteRow.x()),
                        QString::number(favouriteRow.y()), u"click"_s, u"3"_s});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() > 1; }, 20000)) << "no context menu";
    pressInFocus(QStringList(editFavoriteDowns, u"Down"_s) << u"Return"_s);
    ASSERT_TRUE(showsWindow(u"お気に入りを編集"_s)) << "no favourite editor; " << windowsReport();
    pressInFocus({u"ctrl+a"_s});
    typeInFocus(u"Stopped"_s);
    pressInFocus({u"Return"_s});
    ASSERT_TRUE(closedWindow(u"お気に入りを編集"_s)) << windowsReport();
    EXPECT_TRUE(waitUntil(
        [&] { return storedValue(home.root(), u"SidebarFavorites.v1.metadata.v2"_s).contains("Stopped"); },
        20000))
        << storedValue(home.root(), u"SidebarFavorites.v1.metadata.v2"_s).toStdString();
    focusMainWindow();

    // A search through the subfolders of the home folder reaches the mount and waits there.
    press(u"ctrl+shift+f"_s);
    type(u"note"_s);
    screenshot(u"dead-mount-searching"_s);
    EXPECT_FALSE(home.exists(u"note.txt"_s)) << "the paste did not wait for the mount";

    m_mount.release();
    ASSERT_TRUE(waitUntil([&] { return home.exists(u"note.txt"_s); }, 30000)) << "nothing was pasted";
    EXPECT_EQ(home.read(u"note.txt"_s), "note\n");
    screenshot(u"dead-mount-answered"_s);
    ASSERT_TRUE(quitsFocusingTheMainWindow()) << "the program did not quit\n"
                                              << mainThreadStack().toStdString();
    EXPECT_EQ(m_program.exitCode(), 0);
}
