#pragma once

#include "platform/PathCodec.h"
#include "platform/SqliteDatabase.h"

#include "support/ScreenshotFolder.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <link.h>
#include <optional>

// The real program under a private X server with a temporary home and a mount table of the test's (the
// volumes the fixture made alone), driven by real input events and checked through its windows, its exit
// and the defaults database on disk.
namespace sorvandel::test {

using namespace Qt::StringLiterals;

// Every row of the defaults database as text, or nothing when the database does not exist yet.
inline QStringList defaultsRows(const QString& home) {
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

// Sanitizer options for a run in which every freed block is filled at once (the sanitizer's allocator
// otherwise leaves its contents as they were): a pointer read from a freed widget by Qt, which is not
// built with the sanitizer, then points nowhere and the program crashes, as it does in the optimised
// build when the allocator has reused the block. The options are ignored by other builds.
inline QString freedMemoryFilled() {
    return u"detect_leaks=0:max_free_fill_size=1048576:free_fill_byte=85"_s;
}

// The stored bytes of one key in any suite, or nothing.
inline QByteArray storedValue(const QString& home, const QString& key) {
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

// A mount point of a mountinfo line (its fifth field) with the kernel's octal escapes decoded, or nothing
// for a line not of that form.
inline std::optional<QByteArray> mountInfoMountPoint(const QByteArray& line) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 5)
        return std::nullopt;
    const QByteArray& escaped = fields.at(4);
    QByteArray point;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        if (escaped.at(i) == '\\' && i + 3 < escaped.size()) {
            point += char(escaped.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else {
            point += escaped.at(i);
        }
    }
    return point;
}

// The machine's mount table (this process's, which the programs it starts share) cut down to what a road
// makes: the lines of the root volume, of the volume holding `home`, and of the mounts inside `home` (the
// fixture's own). A volume mounted anywhere else on the machine is left out, so it never decides a road.
inline QByteArray fixtureMountInfo(const QString& home) {
    QFile table(u"/proc/self/mountinfo"_s);
    if (!table.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = table.readAll().split('\n');
    const QByteArray root = PathCodec::encode(home);
    const auto holds = [](const QByteArray& point, const QByteArray& path) {
        return path == point || path.startsWith(point == "/" ? point : point + '/');
    };
    QByteArray holder = "/";
    for (const QByteArray& line : lines) {
        const std::optional<QByteArray> point = mountInfoMountPoint(line);
        if (point && holds(*point, root) && point->size() > holder.size())
            holder = *point;
    }
    QByteArray kept;
    for (const QByteArray& line : lines) {
        const std::optional<QByteArray> point = mountInfoMountPoint(line);
        if (point && (*point == "/" || *point == holder || holds(root, *point)))
            kept += line + '\n';
    }
    return kept;
}

// The sanitizer's runtime this process loaded, which the program, built the same way, loads too; "" in a
// build without it. A library preloaded into the program must come after it: the runtime refuses to start
// unless it is the first library loaded.
inline QString addressSanitizerRuntime() {
    QString runtime;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (!std::strstr(info->dlpi_name, "/libasan.so"))
                return 0;
            *static_cast<QString*>(found) = QString::fromLocal8Bit(info->dlpi_name);
            return 1;
        },
        &runtime);
    return runtime;
}

// A client of the program's read-only widget probe (src/app/UiProbe.h). The test learns from it where a
// control stands and what a key did; every input still goes through the X server, so a key the program
// drops leaves the state unchanged and the road's wait for it fails.
class WidgetProbe {
public:
    // The program's socket; a new path drops the connection to the old one.
    void setPath(const QString& path) {
        m_path = path;
        m_socket.abort();
    }

    // The answer to one query, or an empty object while the program does not answer (not listening yet,
    // ended, or busy past the deadline): callers wait for a state, and no answer is not that state.
    QJsonObject ask(const QJsonObject& query) {
        if (m_socket.state() != QLocalSocket::ConnectedState) {
            m_socket.abort();
            m_socket.connectToServer(m_path);
            if (!m_socket.waitForConnected(2000))
                return {};
        }
        m_socket.write(QJsonDocument(query).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
        const QDeadlineTimer deadline(10000);
        while (!m_socket.canReadLine()) {
            if (deadline.hasExpired() || !m_socket.waitForReadyRead(int(deadline.remainingTime()))) {
                // A late answer would be read as the next query's.
                m_socket.abort();
                return {};
            }
        }
        return QJsonDocument::fromJson(m_socket.readLine()).object();
    }

private:
    QString m_path;
    QLocalSocket m_socket;
};

inline QStringList probeTexts(const QJsonValue& items) {
    QStringList texts;
    for (const QJsonValue& item : items.toArray())
        texts.append(item.isObject() ? item.toObject().value(u"text"_s).toString() : item.toString());
    return texts;
}

inline QPoint probeCentre(const QJsonValue& rect) {
    const QJsonArray r = rect.toArray();
    return {r.at(0).toInt() + r.at(2).toInt() / 2, r.at(1).toInt() + r.at(3).toInt() / 2};
}

// The global rect of the item with this text (or name) among an answer's items, or nothing.
inline std::optional<QJsonValue> probeItemRect(const QJsonObject& answer, const QString& text,
                                               bool last = false) {
    const QJsonArray items = answer.value(u"items"_s).toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonValue& item = items.at(last ? items.size() - 1 - i : i);
        const QJsonObject entry = item.toObject();
        if (entry.value(u"text"_s).toString() == text || entry.value(u"name"_s).toString() == text)
            return entry.value(u"rect"_s);
    }
    return std::nullopt;
}

inline QRect probeRectOf(const QJsonValue& value) {
    const QJsonArray r = value.toArray();
    return {r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt()};
}

// A point to click or drag an item by: over its icon, at the left of the part of its rect inside its
// widget. A press beside a row's name starts a rubber band rather than a drag, and a wide column's middle
// may lie outside a narrow pane.
inline QPoint probeItemPoint(const QJsonObject& answer, const QJsonValue& itemRect) {
    const QRect inside = probeRectOf(itemRect).intersected(probeRectOf(answer.value(u"geometry"_s)));
    const QRect rect = inside.isEmpty() ? probeRectOf(itemRect) : inside;
    return {rect.left() + std::min(16, rect.width() / 2), rect.center().y()};
}

inline std::string probeReport(const QJsonObject& answer) {
    return QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
}

// The item view the keys act on: the one with the keyboard focus (no name), or the index-th shown one of
// a name (keys the window routes to a view while another control or column has the focus).
struct KeyView {
    QString name;
    int index = 0;
};

class EndToEnd : public TempHomeTest {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
            GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/install-deps installs them)";
        m_server.setProgram(u"Xvfb"_s);
        m_server.setArguments({u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, m_screen, u"-nolisten"_s,
                               u"tcp"_s,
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
        if (m_managesWindows) {
            ASSERT_NO_FATAL_FAILURE(startWindowManager());
        }
    }

    // Starts openbox on the test's X server and waits until it manages the screen: it then frames,
    // places and sizes the program's windows as on a desktop, each request of the program answered by
    // the manager rather than granted by the server.
    void startWindowManager() {
        if (QStandardPaths::findExecutable(u"openbox"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"xprop"_s).isEmpty())
            GTEST_SKIP() << "openbox and xprop are needed (scripts/install-deps installs them)";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, m_display);
        // Its settings and log in the test's own folder, outside the home the roads list.
        for (const QString& name :
             {u"HOME"_s, u"XDG_CONFIG_HOME"_s, u"XDG_CACHE_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_STATE_HOME"_s})
            environment.insert(name, m_probeFolder.path());
        m_windowManager.setProcessEnvironment(environment);
        m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_windowManager.start(u"openbox"_s, {u"--sm-disable"_s});
        ASSERT_TRUE(m_windowManager.waitForStarted(10000)) << "openbox did not start";
        ASSERT_TRUE(waitUntil(
            [&] {
                return m_windowManager.state() == QProcess::Running &&
                       tool(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s}).contains(u"window id"_s);
            },
            20000))
            << "openbox did not take the screen";
    }

    void TearDown() override {
        for (QProcess* program : {&m_program, &m_windowManager, &m_server}) {
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished(5000);
            }
        }
    }

    // A socket path for the probe of the next program started, in a folder of the test's own outside
    // the home folder (whose listings the roads check).
    QString nextProbePath() const { return m_probeFolder.filePath(u"probe-%1"_s.arg(++m_probesMade)); }

    virtual QProcessEnvironment environment(const QString& probePath) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"SORVANDEL_UI_PROBE"_s, probePath);
        environment.insert(u"DISPLAY"_s, m_display);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.insert(u"SORVANDEL_AUTOMATION_SUITE"_s, u"EndToEnd"_s);
        environment.insert(u"SORVANDEL_UI_TESTING"_s, u"1"_s);
        // Sanitizer builds: the program's own leaks are checked by the unit tests.
        environment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
        // The program reads the mount table the test gives it (tests/tools/fixture_mountinfo.c), made when
        // it starts: the fixture's own mounts are in place by then.
        const QString table = m_probeFolder.filePath(u"mountinfo-%1"_s.arg(m_probesMade));
        QFile file(table);
        const QByteArray lines = fixtureMountInfo(home.root());
        if (lines.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size())
            ADD_FAILURE() << "no mount table for the program: " << file.errorString().toStdString();
        environment.insert(u"SORVANDEL_FIXTURE_MOUNTINFO"_s, table);
        QStringList preload{QStringLiteral(SORVANDEL_MOUNTINFO_LIBRARY)};
        if (const QString runtime = addressSanitizerRuntime(); !runtime.isEmpty())
            preload.prepend(runtime);
        environment.insert(u"LD_PRELOAD"_s, preload.join(u':'));
        for (const QString& name : m_extraEnvironment.keys())
            environment.insert(name, m_extraEnvironment.value(name));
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

    // The place and size of a window of the program on the X server (the browser window by default), in
    // the screen's coordinates, as the probe gives its widgets'. Asked of xwininfo: under a window manager,
    // xdotool's position of a framed window is off by the frame's offset.
    QRect windowGeometry(const QString& id = {}) const {
        static const QRegularExpression numbers(
            u"Absolute upper-left X: +(-?\\d+).*Absolute upper-left Y: +(-?\\d+).*Width: (\\d+).*Height: (\\d+)"_s,
            QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match =
            numbers.match(tool(u"xwininfo"_s, {u"-id"_s, id.isEmpty() ? m_window : id}));
        if (!match.hasMatch())
            return {};
        return {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                match.captured(4).toInt()};
    }

    // The window `id` with the frame a window manager put around it (_NET_FRAME_EXTENTS), as it takes
    // room on the screen; the window alone where nothing frames it.
    QRect windowFrame(const QString& id) const {
        static const QRegularExpression extents(u"= (\\d+), (\\d+), (\\d+), (\\d+)"_s);
        const QRect window = windowGeometry(id);
        const QRegularExpressionMatch match =
            extents.match(tool(u"xprop"_s, {u"-id"_s, id, u"_NET_FRAME_EXTENTS"_s}));
        if (window.isEmpty() || !match.hasMatch())
            return window;
        return window.marginsAdded(QMargins(match.captured(1).toInt(), match.captured(3).toInt(),
                                            match.captured(2).toInt(), match.captured(4).toInt()));
    }

    // The X server's screen, as m_screen gives it ("WIDTHxHEIGHTxDEPTH"). No window manager of the roads
    // reserves a part of it, so it is also the area the program's windows may take.
    QRect screenArea() const {
        const QStringList sizes = m_screen.split(u'x');
        return {0, 0, sizes.value(0).toInt(), sizes.value(1).toInt()};
    }

    // Whether the window `id` of the program is the one shown on top at `point`: the window the pointer
    // finds there once moved there is `id`, or the frame a window manager put around it.
    bool showsOnTopAt(const QString& id, const QPoint& point) const {
        tool(u"xdotool"_s, {u"mousemove"_s, QString::number(point.x()), QString::number(point.y())});
        QString found;
        for (const QString& line : tool(u"xdotool"_s, {u"getmouselocation"_s, u"--shell"_s}).split(u'\n')) {
            if (line.startsWith(u"WINDOW="_s))
                found = line.mid(7);
        }
        // The window and its parents below the root window, by decimal id as xdotool gives them.
        static const QRegularExpression parent(u"Parent window id: 0x([0-9a-f]+)( \\(the root window\\))?"_s);
        QString window = id;
        for (int depth = 0; depth < 8 && !window.isEmpty(); ++depth) {
            if (window == found)
                return true;
            const QRegularExpressionMatch match =
                parent.match(tool(u"xwininfo"_s, {u"-tree"_s, u"-id"_s, window}));
            window = match.hasMatch() && match.captured(2).isEmpty()
                         ? QString::number(match.captured(1).toULongLong(nullptr, 16))
                         : QString();
        }
        return false;
    }

    // Starts the program and waits for its first window, which it activates and remembers as
    // m_window. Callers wrap it in ASSERT_NO_FATAL_FAILURE so that a program without a window ends
    // the test.
    void start(const QStringList& arguments = {}) {
        const QString probePath = nextProbePath();
        m_probe.setPath(probePath);
        m_program.setProcessEnvironment(environment(probePath));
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
    void startSecondInstance(QProcess& program, WidgetProbe& probe) const {
        const QString probePath = nextProbePath();
        probe.setPath(probePath);
        program.setProcessEnvironment(environment(probePath));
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

    // Gives a window of the program the keyboard. The test's X server runs no window manager unless the
    // fixture asks for one, so xdotool cannot activate a window (that asks the window manager); it sets the
    // input focus instead, which Qt takes as the window's activation, with a window manager or without.
    // Nothing gives the main window the keyboard back when a sheet or another window closes.
    void focusWindow(const QString& window) const {
        if (tool(u"xdotool"_s, {u"getwindowfocus"_s}) != window)
            tool(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, window});
    }
    // The main window given the keyboard, and taken by the program as its active window: a shortcut of
    // the window pressed before that would go nowhere.
    void focusMainWindow() const {
        focusWindow(m_window);
        waitUntil([&] { return mainWindowIsActive(); }, 20000);
    }

    // Whether the program takes the main window as its active one.
    bool mainWindowIsActive() const {
        for (const QJsonValue& window : m_probe.ask({{u"windows"_s, true}}).value(u"windows"_s).toArray()) {
            if (window.toObject().value(u"name"_s).toString() == u"browserWindow"_s &&
                window.toObject().value(u"active"_s).toBool())
                return true;
        }
        return false;
    }

    // Waits until the program takes the main window as its active one by itself, the test giving it
    // nothing: after another window of the program closed.
    bool mainWindowTakesTheKeyboard() const {
        return waitUntil([&] { return mainWindowIsActive(); }, 20000);
    }

    // Keys and text for the main window, given as the keyboard gives them (XTest) once the window has the
    // input focus. Not sent to the window (XSendEvent): the program takes such an event apart from the
    // keyboard's, and after one the next real press of the same key never reached a prompt.
    void press(const QString& key) const {
        focusMainWindow();
        tool(u"xdotool"_s, {u"key"_s, key});
    }
    void type(const QString& text) const {
        focusMainWindow();
        tool(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"20"_s, text});
    }
    // Waits until the program behind `probe` sends the keys to `receiver`, by its name (a window, a
    // sheet, a menu, a field; an unnamed pop-up by its class): the widget a key goes to is `receiver` or
    // lies in it, inside one window. A sheet or a window is on screen before it has the keyboard, and a
    // key pressed then goes to whatever had it: the road would fail far from its cause, or pass having
    // pressed something else.
    void waitForKeysIn(WidgetProbe& probe, const QString& receiver) const {
        QJsonObject answer;
        ASSERT_TRUE(waitForWidget(
            [&] {
                return probe.ask({{u"keys"_s, true}});
            },
            [&](const QJsonObject& a) { return probeTexts(a.value(u"within"_s)).contains(receiver); },
            answer))
            << "the keys do not go to " << receiver.toStdString() << ": " << probeReport(answer);
    }
    // Keys and text for `receiver` of the program (see waitForKeysIn), given as the keyboard gives them
    // (XTest) once the program sends them there.
    void pressInto(WidgetProbe& probe, const QString& receiver, const QStringList& keys) const {
        ASSERT_NO_FATAL_FAILURE(waitForKeysIn(probe, receiver));
        tool(u"xdotool"_s, QStringList{u"key"_s, u"--delay"_s, u"30"_s} + keys);
    }
    void pressInto(const QString& receiver, const QStringList& keys) const {
        pressInto(m_probe, receiver, keys);
    }
    void typeInto(WidgetProbe& probe, const QString& receiver, const QString& text) const {
        ASSERT_NO_FATAL_FAILURE(waitForKeysIn(probe, receiver));
        tool(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"30"_s, text});
    }
    void typeInto(const QString& receiver, const QString& text) const { typeInto(m_probe, receiver, text); }

    // Presses the left button at `from`, moves past the drag distance in steps to `to` and lets go there
    // (global points).
    void dragWithMouse(const QPoint& from, const QPoint& to) const {
        const auto moveTo = [&](const QPoint& point) {
            tool(u"xdotool"_s,
                 {u"mousemove"_s, u"--sync"_s, QString::number(point.x()), QString::number(point.y())});
        };
        // Without --sync: the pointer may stand there already, and a move that moves nothing never syncs.
        tool(u"xdotool"_s, {u"mousemove"_s, QString::number(from.x()), QString::number(from.y())});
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

    // Presses a key of the menu bar's menu `menu` once its entry `entry` is on: such a command is off
    // while the tab loads its folder, and a key pressed then does nothing.
    void pressWhenOn(const QString& menu, const QString& entry, const QString& key) const {
        ASSERT_TRUE(commandIsOn(menu, entry));
        press(key);
    }

    // Clicks the entry `entry` (its name or its text) of the open popup menu.
    void clickOpenMenuEntry(const QString& entry) const {
        QString popup;
        ASSERT_TRUE(waitUntil([&] { return !(popup = openPopup()).isEmpty(); }, 20000)) << "no menu opened";
        ASSERT_NO_FATAL_FAILURE(clickItem(popup, entry));
        ASSERT_TRUE(waitUntil([&] { return openPopup().isEmpty(); }, 20000)) << "the menu stayed open";
    }

    // Clicks `button` until its menu opens, then the menu's entry `entry`. After a resize the toolbar is laid
    // out again on the program's own time: a click read from the old layout misses the button.
    void clickMenuEntryOfRelaidButton(const QString& button, const QString& entry) const {
        bool opened = false;
        for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(clickWidget(button));
            opened = waitUntil([&] { return !openPopup().isEmpty(); }, 4000);
        }
        ASSERT_TRUE(opened) << "the menu of " << button.toStdString() << " did not open";
        ASSERT_NO_FATAL_FAILURE(clickOpenMenuEntry(entry));
    }

    // Splits the window side by side with "左右2ペイン" of the toolbar's pane-layout menu and waits until
    // the split is saved with the session (the second pane is on disk) and both panes list their folder.
    void splitSideBySide() const {
        ASSERT_NO_FATAL_FAILURE(clickWidget(u"paneLayoutMenu"_s));
        ASSERT_NO_FATAL_FAILURE(clickOpenMenuEntry(u"showSideBySidePanes"_s));
        ASSERT_TRUE(waitUntil(
            [&] { return storedValue(home.root(), u"BrowserSession.v1"_s).contains("\"secondary\""); },
            20000))
            << storedValue(home.root(), u"BrowserSession.v1"_s).toStdString();
    }

    // Splits side by side at the window's default size, which the split keeps, and waits until the
    // second pane lists `listed`.
    void splitAtTheDefaultSize(const QString& listed) const {
        ASSERT_NO_FATAL_FAILURE(splitSideBySide());
        QJsonObject secondList;
        ASSERT_TRUE(waitForWidget(
            [&] { return widget(u"fileTable"_s, 1); },
            [&](const QJsonObject& a) { return probeTexts(a.value(u"items"_s)).contains(listed); },
            secondList))
            << probeReport(secondList);
        const QString geometry = tool(u"xdotool"_s, {u"getwindowgeometry"_s, m_window});
        EXPECT_TRUE(geometry.contains(u"1280x680"_s)) << geometry.toStdString();
    }

    // Chooses a view mode with its toolbar button and waits until the session saves it.
    void chooseViewMode(const QString& button, const QByteArray& saved) const {
        ASSERT_NO_FATAL_FAILURE(clickWidget(button));
        ASSERT_TRUE(waitUntil(
            [&] { return storedValue(home.root(), u"BrowserSession.v1"_s).contains(saved); }, 20000))
            << storedValue(home.root(), u"BrowserSession.v1"_s).toStdString();
    }

    // Waits until the widget with the keyboard focus is one named `name`, and returns what it shows.
    QJsonObject focusIsOn(const QString& name) const {
        QJsonObject answer;
        EXPECT_TRUE(waitForWidget([&] { return focused(); },
                                  [&](const QJsonObject& a) { return a.value(u"name"_s).toString() == name; },
                                  answer))
            << "the focus is not on " << name.toStdString() << ": " << probeReport(answer);
        return answer;
    }

    // Waits until the focused text field holds `text` (the keys typed into it have all arrived).
    bool fieldHolds(const QString& text) const {
        QJsonObject answer;
        const bool holds = waitForWidget(
            [&] { return focused(); },
            [&](const QJsonObject& a) { return a.value(u"text"_s).toString() == text; }, answer);
        if (!holds)
            ADD_FAILURE() << "the field does not hold " << text.toStdString() << ": " << probeReport(answer);
        return holds;
    }

    // The rename of the item selected in the focused view: Return (the rename key) opens the name field
    // with the base name selected, the typed name replaces it, and Return renames.
    void renameSelected(const QString& baseName, const QString& newName) const {
        press(u"Return"_s);
        const QJsonObject field = focusIsOn(u"inlineRenameField"_s);
        ASSERT_EQ(field.value(u"selectedText"_s).toString(), baseName) << probeReport(field);
        const QString whole = field.value(u"text"_s).toString();
        type(newName);
        ASSERT_TRUE(fieldHolds(newName + whole.mid(baseName.size())));
        press(u"Return"_s);
    }
    // A picture of the whole screen for a person to look at, taken only where SORVANDEL_SCREENSHOT_DIR asks
    // for pictures: a capture checks nothing, and it holds the X server, the program's paints included,
    // while it lasts.
    void screenshot(const QString& name) const {
        if (qEnvironmentVariableIsEmpty("SORVANDEL_SCREENSHOT_DIR"))
            return;
        tool(u"import"_s, {u"-window"_s, u"root"_s, m_screenshots.path(u"e2e-"_s + name + u".png"_s)});
    }

    // What the X server shows on the whole screen now (the root window's pixels), or a null image when it
    // cannot be read.
    QImage screenPixels() const {
        const QString path = m_probeFolder.filePath(u"screen.png"_s);
        QFile::remove(path);
        tool(u"import"_s, {u"-window"_s, u"root"_s, path});
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }

    // Whether the screen shows the shown widget `name` (the index-th of that name) as the program paints
    // it: nearly every pixel of its rect on the screen, and of each of its rows, is the pixel of the
    // widget's own picture there. A strip of a window the program never painted, or painted before the
    // window grew, fails. `why` says what differed.
    bool showsAsPainted(const QString& name, int index, QString& why) const {
        const QJsonObject answer =
            m_probe.ask({{u"widget"_s, name}, {u"index"_s, index}, {u"picture"_s, true}});
        if (!answer.value(u"found"_s).toBool()) {
            why = u"no %1"_s.arg(name);
            return false;
        }
        const QImage painted =
            QImage::fromData(QByteArray::fromBase64(answer.value(u"picture"_s).toString().toLatin1()), "PNG")
                .convertToFormat(QImage::Format_RGB32);
        const QRect rect = probeRectOf(answer.value(u"geometry"_s));
        const QImage screen = screenPixels();
        if (painted.isNull() || screen.isNull() || !screen.rect().contains(rect)) {
            why = u"%1: no picture, or not on the screen at %2,%3 %4x%5"_s.arg(name)
                      .arg(rect.x())
                      .arg(rect.y())
                      .arg(rect.width())
                      .arg(rect.height());
            return false;
        }
        const auto near = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24 &&
                   std::abs(qBlue(a) - qBlue(b)) <= 24;
        };
        int same = 0;
        int differentRows = 0;
        const QSize size = painted.size().boundedTo(rect.size());
        for (int y = 0; y < size.height(); ++y) {
            int sameInRow = 0;
            for (int x = 0; x < size.width(); ++x) {
                if (near(painted.pixel(x, y), screen.pixel(rect.x() + x, rect.y() + y)))
                    ++sameInRow;
            }
            same += sameInRow;
            if (sameInRow * 10 < size.width() * 9)
                ++differentRows;
        }
        const int pixels = size.width() * size.height();
        why = u"%1 at %2,%3 %4x%5: %6 of %7 pixels as painted, %8 rows differ"_s.arg(name)
                  .arg(rect.x())
                  .arg(rect.y())
                  .arg(rect.width())
                  .arg(rect.height())
                  .arg(same)
                  .arg(pixels)
                  .arg(differentRows);
        // Painted alike but for a caret's blink or a hovered edge: no row of it shows something else.
        return pixels > 0 && same * 100 >= pixels * 97 && differentRows <= 1;
    }

    // The names in a folder of the test's home, for failure messages and checks.
    QStringList entries(const QString& folder) const {
        return QDir(home.path(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    }

    // --- Through the probe ---

    QJsonObject widget(const QString& name, int index = 0, const QString& parent = {}) const {
        QJsonObject query{{u"widget"_s, name}, {u"index"_s, index}};
        if (!parent.isEmpty())
            query.insert(u"parent"_s, parent);
        return m_probe.ask(query);
    }
    // A widget that is not shown, such as a menu of the menu bar while it is closed.
    QJsonObject hiddenWidget(const QString& name) const {
        return m_probe.ask({{u"widget"_s, name}, {u"hidden"_s, true}});
    }
    QJsonObject focused() const { return m_probe.ask({{u"focus"_s, true}}); }

    // Waits until the answer about a widget satisfies `holds`; the last answer is kept in `last` for the
    // failure message.
    bool waitForWidget(const std::function<QJsonObject()>& ask,
                       const std::function<bool(const QJsonObject&)>& holds, QJsonObject& last,
                       int timeoutMs = 20000) const {
        return waitUntil(
            [&] {
                last = ask();
                return !last.isEmpty() && holds(last);
            },
            timeoutMs);
    }

    // What the key view shows.
    QJsonObject keyView(const KeyView& view) const {
        return view.name.isEmpty() ? focused() : widget(view.name, view.index);
    }

    // Waits until the key view lists `name`, and returns what it shows then.
    std::optional<QJsonObject> focusedViewListing(const QString& name, const KeyView& viewName = {}) const {
        QJsonObject view;
        if (waitForWidget([&] { return keyView(viewName); },
                          [&](const QJsonObject& answer) {
                              return probeTexts(answer.value(u"items"_s)).contains(name);
                          },
                          view))
            return view;
        ADD_FAILURE() << "the view never listed " << name.toStdString() << ": " << probeReport(view);
        return std::nullopt;
    }

    // Presses a key and waits until the key view's selection is exactly `wanted`.
    bool pressAndWaitForSelection(const QString& key, const QStringList& wanted,
                                  const KeyView& viewName = {}) const {
        press(key);
        QJsonObject view;
        if (waitForWidget(
                [&] { return keyView(viewName); },
                [&](const QJsonObject& answer) { return probeTexts(answer.value(u"selected"_s)) == wanted; },
                view))
            return true;
        ADD_FAILURE() << key.toStdString() << " did not select " << wanted.join(u' ').toStdString() << ": "
                      << probeReport(view);
        return false;
    }

    // Selects `name` alone in the key view by keys, one at a time, each waited for: `next` first when
    // not one row is selected, then `next` or `previous` one row at a time. Waits first for the view to
    // list the name: a folder's rows come after its title.
    bool selectByKeys(const QString& name, const QString& next = u"Down"_s, const QString& previous = u"Up"_s,
                      const KeyView& viewName = {}) const {
        const std::optional<QJsonObject> view = focusedViewListing(name, viewName);
        if (!view)
            return false;
        const QStringList rows = probeTexts(view->value(u"items"_s));
        QStringList selected = probeTexts(view->value(u"selected"_s));
        if (selected.size() != 1) {
            press(next);
            QJsonObject answer;
            if (!waitForWidget(
                    [&] { return keyView(viewName); },
                    [&](const QJsonObject& a) { return probeTexts(a.value(u"selected"_s)).size() == 1; },
                    answer)) {
                ADD_FAILURE() << next.toStdString() << " selected no row: " << probeReport(answer);
                return false;
            }
            selected = probeTexts(answer.value(u"selected"_s));
        }
        const int target = int(rows.indexOf(name));
        for (int at = int(rows.indexOf(selected.first())); at != target;) {
            const bool forward = at < target;
            at += forward ? 1 : -1;
            if (!pressAndWaitForSelection(forward ? next : previous, {rows.at(at)}, viewName))
                return false;
        }
        return true;
    }

    // Selects the folder `name` in the focused view by keys and opens it with `openKey`: the window takes
    // its title.
    bool openByKeys(const QString& name, const QString& openKey = u"Right"_s) const {
        if (!selectByKeys(name))
            return false;
        press(openKey);
        return reaches(name);
    }

    // The pointer's clicks at a point of the screen (global coordinates, as the probe gives them).
    void clickAt(const QPoint& point, int button = 1, int count = 1) const {
        // Without --sync: the pointer may stand there already, and a move that moves nothing never syncs.
        tool(u"xdotool"_s, {u"mousemove"_s, QString::number(point.x()), QString::number(point.y())});
        tool(u"xdotool"_s, {u"click"_s, u"--repeat"_s, QString::number(count), u"--delay"_s, u"80"_s,
                            QString::number(button)});
    }

    // Clicks the middle of the shown widget `name` (the index-th of that name, in reading order) of the
    // program behind `probe`.
    void clickNamed(WidgetProbe& probe, const QString& name, int index = 0, int button = 1) const {
        QPoint centre;
        ASSERT_NO_FATAL_FAILURE(findCentre(probe, name, index, centre));
        clickAt(centre, button);
    }
    // The middle of the shown widget `name` (the index-th of that name) once it is shown.
    void findCentre(WidgetProbe& probe, const QString& name, int index, QPoint& centre) const {
        QJsonObject answer;
        ASSERT_TRUE(waitForWidget(
            [&] {
                return probe.ask({{u"widget"_s, name}, {u"index"_s, index}});
            },
            [](const QJsonObject& a) { return a.value(u"found"_s).toBool(); }, answer))
            << "no " << name.toStdString() << ": " << probeReport(answer);
        centre = probeCentre(answer.value(u"geometry"_s));
    }
    // Clicks the shown widget `name` of `window` (a window of the program behind `probe`) once that
    // window is the one under the pointer there: with no window manager, a program that raises its own
    // window as it settles can cover a window the test raised just before.
    void clickNamedOnTop(WidgetProbe& probe, const QString& window, const QString& name) const {
        QPoint point;
        ASSERT_NO_FATAL_FAILURE(findCentre(probe, name, 0, point));
        tool(u"xdotool"_s, {u"mousemove"_s, QString::number(point.x()), QString::number(point.y())});
        ASSERT_TRUE(waitUntil(
            [&] {
                tool(u"xdotool"_s, {u"windowraise"_s, window});
                const QString under = tool(u"xdotool"_s, {u"getmouselocation"_s, u"--shell"_s});
                return under.split(u'\n').contains(u"WINDOW="_s + window);
            },
            20000))
            << name.toStdString() << " stays covered by another window";
        clickAt(point);
    }
    void clickWidget(const QString& name, int index = 0, int button = 1) const {
        clickNamed(m_probe, name, index, button);
    }

    // Clicks the item `text` (its text, or its name for a menu's entry) of the shown widget `name` (an
    // item view's row, a menu's entry) once it is listed.
    void clickItemOf(WidgetProbe& probe, const QString& name, const QString& text, int index = 0,
                     int button = 1, int count = 1, bool last = false) const {
        const std::optional<QPoint> point = settledItemPoint(probe, name, text, index, last);
        ASSERT_TRUE(point) << "no " << text.toStdString() << " in " << name.toStdString();
        clickAt(*point, button, count);
    }

    // Where the item `text` of the shown widget `name` stands once it is listed and its place holds for
    // a moment: a view scrolls to show a column or row added once its folder is listed, and a click at
    // a place taken before that lands elsewhere.
    std::optional<QPoint> settledItemPoint(WidgetProbe& probe, const QString& name, const QString& text,
                                           int index = 0, bool last = false) const {
        std::optional<QPoint> seen;
        QDeadlineTimer held;
        QJsonObject answer;
        const bool settled = waitUntil(
            [&] {
                answer = probe.ask({{u"widget"_s, name}, {u"index"_s, index}});
                const std::optional<QJsonValue> rect = probeItemRect(answer, text, last);
                const std::optional<QPoint> point =
                    rect ? std::optional(probeItemPoint(answer, *rect)) : std::nullopt;
                if (point != seen) {
                    seen = point;
                    held.setRemainingTime(250);
                }
                return seen && held.hasExpired();
            },
            20000);
        if (!settled)
            ADD_FAILURE() << "no settled " << text.toStdString() << " in " << name.toStdString() << ": "
                          << probeReport(answer);
        return settled ? seen : std::nullopt;
    }

    void clickItem(const QString& name, const QString& text, int index = 0, int button = 1,
                   int count = 1) const {
        clickItemOf(m_probe, name, text, index, button, count);
    }

    // Makes the pane `index` (in reading order) active with Tab, and waits until its list has the keys.
    void focusPane(int index) const {
        const auto listFocused = [&] { return widget(u"fileTable"_s, index).value(u"focused"_s).toBool(); };
        if (listFocused())
            return;
        press(u"Tab"_s);
        ASSERT_TRUE(waitUntil(listFocused, 20000)) << probeReport(focused());
    }

    // Waits until the tab strip shows `count` tabs.
    bool shownTabs(int count) const {
        QJsonObject answer;
        const bool shown =
            waitForWidget([&] { return widget(u"tabButton"_s); },
                          [&](const QJsonObject& a) { return a.value(u"count"_s).toInt() == count; }, answer);
        if (!shown)
            ADD_FAILURE() << "not " << count << " tabs: " << probeReport(answer);
        return shown;
    }

    // The index (in reading order) of the column that lists `name`, once one does; -1 when none does.
    int columnListing(const QString& name) const {
        int found = -1;
        waitUntil(
            [&] {
                const int count = widget(u"fileColumnList"_s).value(u"count"_s).toInt();
                for (int i = 0; i < count; ++i) {
                    if (probeTexts(widget(u"fileColumnList"_s, i).value(u"items"_s)).contains(name)) {
                        found = i;
                        return true;
                    }
                }
                return false;
            },
            20000);
        return found;
    }

    // The item menu of the favourite `row` in the sidebar of the program behind `probe`, and its entry
    // `entry`. The favourites stand below the frequently used places, which may show the same folder:
    // the row is the last of that name.
    void favouriteMenu(WidgetProbe& probe, const QString& row, const QString& entry) const {
        ASSERT_NO_FATAL_FAILURE(clickItemOf(probe, u"sidebar"_s, row, 0, 3, 1, true));
        QJsonObject menu;
        ASSERT_TRUE(waitForWidget(
            [&] {
                return probe.ask({{u"widget"_s, u"sidebarContextMenu"_s}});
            },
            [](const QJsonObject& a) { return a.value(u"found"_s).toBool(); }, menu))
            << "no context menu";
        screenshot(u"favourite-menu"_s);
        ASSERT_NO_FATAL_FAILURE(clickItemOf(probe, u"sidebarContextMenu"_s, entry));
    }

    // Renames the favourite `row` in its editor, reached through its item menu: the name field takes
    // the new name and Return saves it.
    void renameFavourite(WidgetProbe& probe, const QString& row, const QString& name) const {
        ASSERT_NO_FATAL_FAILURE(favouriteMenu(probe, row, u"editFavorite"_s));
        QJsonObject field;
        const auto focus = [&] { return probe.ask({{u"focus"_s, true}}); };
        ASSERT_TRUE(waitForWidget(
            focus,
            [](const QJsonObject& a) { return a.value(u"name"_s).toString() == u"favoriteNameField"_s; },
            field))
            << "no favourite editor: " << probeReport(field);
        ASSERT_NO_FATAL_FAILURE(pressInto(probe, u"favoriteNameField"_s, {u"ctrl+a"_s}));
        ASSERT_NO_FATAL_FAILURE(typeInto(probe, u"favoriteNameField"_s, name));
        ASSERT_TRUE(waitForWidget(
            focus, [&](const QJsonObject& a) { return a.value(u"text"_s).toString() == name; }, field))
            << probeReport(field);
        screenshot(u"favourite-editor"_s);
        ASSERT_NO_FATAL_FAILURE(pressInto(probe, u"favoriteNameField"_s, {u"Return"_s}));
        ASSERT_TRUE(waitUntil(
            [&] {
                const QJsonObject editor = probe.ask({{u"widget"_s, u"favoriteEditorView"_s}});
                return !editor.isEmpty() && !editor.value(u"found"_s).toBool();
            },
            20000))
            << "the favourite editor stayed open";
    }

    // Waits until the named entry of a menu of the menu bar is on: a command that is off while a folder
    // loads takes its key only then.
    bool commandIsOn(const QString& menu, const QString& entry) const {
        QJsonObject answer;
        const bool on = waitForWidget([&] { return hiddenWidget(menu); },
                                      [&](const QJsonObject& a) {
                                          for (const QJsonValue& item : a.value(u"items"_s).toArray()) {
                                              if (item.toObject().value(u"name"_s).toString() == entry)
                                                  return item.toObject().value(u"enabled"_s).toBool();
                                          }
                                          return false;
                                      },
                                      answer);
        if (!on)
            ADD_FAILURE() << entry.toStdString() << " stayed off: " << probeReport(answer);
        return on;
    }

    // The name of the popup menu open in the program, or "" (none, or no answer).
    QString openPopup() const { return m_probe.ask({{u"windows"_s, true}}).value(u"popup"_s).toString(); }

    ScreenshotFolder m_screenshots;
    QTemporaryDir m_probeFolder;
    mutable int m_probesMade = 0;
    mutable WidgetProbe m_probe;
    QProcess m_server;
    QProcess m_program;
    QString m_display;
    QString m_window;
    // Set by a test before it starts the program.
    QProcessEnvironment m_extraEnvironment;
    // The X server's screen; a fixture sets it before SetUp.
    QString m_screen = u"1280x800x24"_s;
    // Whether a window manager runs on the X server (none by default); a fixture sets it before SetUp.
    bool m_managesWindows = false;
    QProcess m_windowManager;
};

} // namespace sorvandel::test
