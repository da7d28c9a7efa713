#include "cloud/OneDriveAccounts.h"
#include "platform/PropertyList.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteDefaultsStore.h"
#include "views/FileItemStyling.h"

#include "EndToEndFixture.h"
#include "StandInWebServer.h"
#include "cloud/OneDriveFixture.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

// The OneDrive sign-in window as a user meets it (run as root, closed without a window manager), and
// the browser window and its sheets on a small screen, all driven by real input under a private X server.
namespace {

// Whether `image` has a pixel of `colour` (but for rounding) inside `area`.
bool showsColour(const QImage& image, const QRect& area, const QColor& colour) {
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) <= 6 && std::abs(pixel.green() - colour.green()) <= 6 &&
                std::abs(pixel.blue() - colour.blue()) <= 6)
                return true;
        }
    }
    return false;
}

// The program with a OneDrive account's folder "Docs" in its home, the sign-in switched on, opening at
// the account's folder.
class SignInEndToEnd : public EndToEnd {
protected:
    const QString cloud = u"Library/CloudStorage/OneDrive-Personal"_s;

    // False where the file system keeps no user attributes (the folder is then not OneDrive's).
    bool makeOneDriveHome() {
        home.create({cloud + u"/Docs/メモ.txt"_s});
        if (!setDomainAttribute(home.path(cloud), domainValue))
            return false;
        const QString accounts = OneDriveAccounts::accountPreferenceFiles(home.root())[0];
        const QVariantMap entries{{u"AccountInfo_Personal"_s,
                                   QVariantMap{{u"UserEmail"_s, u"me@example.com"_s}, {u"cid"_s, u"abc"_s}}}};
        home.write(accounts.mid(home.root().size() + 1), *PropertyList::encodeBinary(entries));
        SyncDatabaseBuilder database(syncDatabasePath(home.root(), u"Personal"_s));
        database.scope(u"SCOPE"_s,
                       home.root() +
                           u"/Library/Group Containers/UBF8T346G9.OneDriveSyncClientSuite/D.noindex/D/"_s,
                       consumerSite, u""_s);
        database.folder({u"A"_s, u"scope"_s, u"Docs"_s, qint64(OneDriveFolderColor::green)});
        Result<std::unique_ptr<SqliteDefaultsStore>> defaults =
            SqliteDefaultsStore::open(home.root() + u"/.config/sorvandel/defaults.sqlite3"_s, u"EndToEnd"_s);
        if (!defaults)
            return false;
        (*defaults)->set(u"AppPreferences.usesOneDriveSignIn"_s, true);
        m_extraEnvironment.insert(u"SORVANDEL_INITIAL_DIRECTORY"_s, home.path(cloud));
        return true;
    }

    // Waits until the shown menu `menu` lists the entry `entry` (by its name or text), on and laid out:
    // a menu is up before its entries are all in place, and on a loaded machine the item menu's first
    // showing can hold the program for a while.
    void waitForMenuEntry(const QString& menu, const QString& entry) const {
        QJsonObject answer;
        ASSERT_TRUE(waitForWidget([&] { return widget(menu); },
                                  [&](const QJsonObject& a) {
                                      for (const QJsonValue& item : a.value(u"items"_s).toArray()) {
                                          const QJsonObject shown = item.toObject();
                                          if (shown.value(u"name"_s).toString() == entry ||
                                              shown.value(u"text"_s).toString() == entry)
                                              return shown.value(u"enabled"_s).toBool() &&
                                                     !probeRectOf(shown.value(u"rect"_s)).isEmpty();
                                      }
                                      return false;
                                  },
                                  answer, 60000))
            << menu.toStdString() << " does not offer " << entry.toStdString() << ": " << probeReport(answer);
    }

    // Chooses 赤 for Docs in the colour submenu of its item menu.
    void chooseRed() const {
        ASSERT_TRUE(commandIsOn(u"fileMenu"_s, u"newFolder"_s)) << "the window stayed busy";
        ASSERT_NO_FATAL_FAILURE(clickItem(u"fileTable"_s, u"Docs"_s, 0, 3));
        ASSERT_TRUE(waitUntil([&] { return openPopup() == u"fileContextMenu"_s; }, 20000)) << "no item menu";
        ASSERT_NO_FATAL_FAILURE(waitForMenuEntry(u"fileContextMenu"_s, u"oneDriveColorAction"_s));
        ASSERT_NO_FATAL_FAILURE(clickItem(u"fileContextMenu"_s, u"oneDriveColorAction"_s));
        ASSERT_TRUE(waitUntil([&] { return openPopup() == u"oneDriveColorMenu"_s; }, 20000))
            << "no colour menu";
        ASSERT_NO_FATAL_FAILURE(waitForMenuEntry(u"oneDriveColorMenu"_s, u"赤"_s));
        ASSERT_NO_FATAL_FAILURE(clickItem(u"oneDriveColorMenu"_s, u"赤"_s));
    }

    // Waits until the sign-in window shows or the program ends.
    bool signInWindowShows() const {
        waitUntil(
            [&] {
                return m_program.state() != QProcess::Running ||
                       widget(u"oneDriveSignInWindow"_s).value(u"visible"_s).toBool();
            },
            60000);
        return m_program.state() == QProcess::Running &&
               widget(u"oneDriveSignInWindow"_s).value(u"visible"_s).toBool();
    }
    bool signInWindowCloses() const {
        return waitUntil(
            [&] {
                const QJsonObject window = widget(u"oneDriveSignInWindow"_s);
                return !window.isEmpty() && !window.value(u"visible"_s).toBool();
            },
            20000);
    }

    // Starts the stand-in web server for the sign-in pages and gives the program's web engine the way to
    // it, without its sandbox; the reason to skip where the server cannot start.
    std::optional<std::string> serveSignInPages() {
        std::string why;
        if (!m_server.start(m_serverFolder.path(), why))
            return why;
        m_extraEnvironment.insert(u"QTWEBENGINE_CHROMIUM_FLAGS"_s, m_server.engineFlags());
        m_extraEnvironment.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s);
        return std::nullopt;
    }

    // Makes the OneDrive home, serves the sign-in pages and starts the program at the account's folder;
    // skips the test where the file system keeps no user attributes or the server cannot start.
    void startServingSignInPages() {
        if (!makeOneDriveHome())
            GTEST_SKIP() << "the file system keeps no user attributes";
        if (const std::optional<std::string> why = serveSignInPages())
            GTEST_SKIP() << *why;
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_TRUE(reaches(u"OneDrive-Personal"_s)) << title().toStdString();
    }

    // Whether a menu bar entry is on now (no waiting).
    bool commandIsOnNow(const QString& menu, const QString& entry) const {
        for (const QJsonValue& item : hiddenWidget(menu).value(u"items"_s).toArray()) {
            if (item.toObject().value(u"name"_s).toString() == entry)
                return item.toObject().value(u"enabled"_s).toBool();
        }
        return false;
    }

    QProcessEnvironment environment(const QString& probePath) const override {
        QProcessEnvironment environment = EndToEnd::environment(probePath);
        for (const QString& name : m_removedEnvironment)
            environment.remove(name);
        return environment;
    }

    // Variables of the test's own environment the program does not get.
    QStringList m_removedEnvironment;
    // The stand-in server's folder (its pages, and screenshots the roads read back).
    QTemporaryDir m_serverFolder;
    StandInWebServer m_server;
};

} // namespace

// A OneDrive folder's colour chosen with the sign-in on, as a user goes: the item menu's colour submenu.
// The sign-in window shows over the browser window (the page asks for a sign-in) and the program runs on;
// once the sync client has the new colour and the wait for the sign-in ends (here the sign-in is switched
// off in the settings), the tab shows the folder in it.
TEST_F(SignInEndToEnd, AOneDriveFolderColourChosenWithTheSignInOnShowsTheSignInWindowAndTheNewColour) {
    ASSERT_NO_FATAL_FAILURE(startServingSignInPages());
    if (IsSkipped())
        return;

    // The folder's icon on screen, in the colour the sync client gives it.
    const auto iconShows = [&](const QColor& colour) {
        return waitUntil(
            [&] {
                const QJsonObject list = widget(u"fileTable"_s);
                const std::optional<QJsonValue> rect = probeItemRect(list, u"Docs"_s);
                if (!rect)
                    return false;
                const QString picture = m_serverFolder.filePath(u"screen.png"_s);
                tool(u"import"_s, {u"-window"_s, u"root"_s, picture});
                const QRect row = probeRectOf(*rect);
                return showsColour(QImage(picture), QRect(row.left(), row.top(), 48, row.height()), colour);
            },
            30000);
    };
    ASSERT_TRUE(iconShows(FileItemStyling::oneDriveColor(OneDriveFolderColor::green)));

    // The item menu of the folder, its colour submenu, red.
    ASSERT_NO_FATAL_FAILURE(chooseRed());

    // The sign-in window shows, with its page, and the program goes on running (a program that crashes
    // as the web engine shows the page ends the wait at once).
    const bool shown = waitUntil(
        [&] {
            return m_program.state() != QProcess::Running ||
                   widget(u"oneDriveSignInWindow"_s).value(u"found"_s).toBool();
        },
        60000);
    ASSERT_EQ(m_program.state(), QProcess::Running) << "the program ended";
    ASSERT_TRUE(shown) << "no sign-in window";
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() >= 2; }, 20000));
    screenshot(u"onedrive-sign-in"_s);
    ASSERT_EQ(m_program.state(), QProcess::Running);

    // The sync client takes the new colour; the sign-in is switched off in the settings, which ends the
    // wait for it, and the tab is listed again.
    {
        Result<SqliteDatabase> database =
            SqliteDatabase::openReadWrite(syncDatabasePath(home.root(), u"Personal"_s), false);
        ASSERT_TRUE(database);
        ASSERT_TRUE(database->exec("UPDATE od_ClientFolder_Records SET folderColor = 1"));
    }
    press(u"ctrl+comma"_s);
    ASSERT_TRUE(showsWindow(u"設定"_s)) << "no Settings window";
    ASSERT_NO_FATAL_FAILURE(clickWidget(u"usesOneDriveSignInToggle"_s));
    QJsonObject toggle;
    ASSERT_TRUE(waitForWidget(
        [&] { return widget(u"usesOneDriveSignInToggle"_s); },
        [](const QJsonObject& a) { return a.contains(u"checked"_s) && !a.value(u"checked"_s).toBool(); },
        toggle))
        << probeReport(toggle);
    focusWindow(windowsTitled(u"設定"_s).value(0));
    ASSERT_NO_FATAL_FAILURE(pressInto(u"settingsView"_s, {u"Escape"_s}));
    ASSERT_TRUE(closedWindow(u"設定"_s));
    EXPECT_TRUE(iconShows(FileItemStyling::oneDriveColor(OneDriveFolderColor::red)));
    screenshot(u"onedrive-red"_s);
    EXPECT_EQ(m_program.state(), QProcess::Running);
}

// Run as root, where the web engine cannot start its sandbox and would end the program with it, choosing
// a folder colour with the sign-in on tells why the sign-in cannot open, in Japanese, and the program runs
// on without ever loading the engine. (Other users' sign-in: the road below and tests_cloud_ui.)
TEST_F(SignInEndToEnd, AsRootTheSignInIsRefusedWithAReasonAndTheProgramRunsOn) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the refusal as root needs a run as root";
    if (!makeOneDriveHome())
        GTEST_SKIP() << "the file system keeps no user attributes";
    // The sandbox as a user who never switched it off has it.
    m_removedEnvironment = {u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"QTWEBENGINE_CHROMIUM_FLAGS"_s};
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(reaches(u"OneDrive-Personal"_s)) << title().toStdString();
    ASSERT_NO_FATAL_FAILURE(chooseRed());

    QJsonObject banner;
    const bool told = waitUntil(
        [&] {
            if (m_program.state() != QProcess::Running)
                return true;
            banner = widget(u"errorBannerText"_s);
            return banner.value(u"text"_s).toString().contains(
                u"管理者（root）として実行しているため、OneDriveへのサインイン画面を開けません。"_s);
        },
        60000);
    ASSERT_EQ(m_program.state(), QProcess::Running) << "the program ended";
    ASSERT_TRUE(told) << probeReport(banner);
    // Whole, on as many lines as it takes.
    const QString shown = banner.value(u"text"_s).toString().remove(u'\n');
    EXPECT_FALSE(shown.contains(u'…')) << probeReport(banner);
    EXPECT_TRUE(shown.contains(u"通常のユーザーとして起動し直してください"_s)) << probeReport(banner);
    screenshot(u"sign-in-refused-as-root"_s);
    EXPECT_FALSE(widget(u"oneDriveSignInWindow"_s).value(u"found"_s).toBool());
    QFile maps(u"/proc/%1/maps"_s.arg(m_program.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("WebEngine")) << "the web engine was loaded";
    // The window is not left busy.
    EXPECT_TRUE(commandIsOn(u"fileMenu"_s, u"newFolder"_s));
    EXPECT_EQ(m_program.state(), QProcess::Running);
}

// Without a window manager the sign-in window has no frame to close it by: Escape closes it, and so does
// its own close button. Each ends the wait for the sign-in, and with it the colour command, which kept
// 新規フォルダ and 新規ファイル off while it waited.
TEST_F(SignInEndToEnd, EscapeAndTheCloseButtonCloseTheSignInWindowAndEndTheWaitForIt) {
    ASSERT_NO_FATAL_FAILURE(startServingSignInPages());
    if (IsSkipped())
        return;

    const auto closesBy = [&](const std::function<void()>& closeIt, const QString& picture) {
        ASSERT_NO_FATAL_FAILURE(chooseRed());
        ASSERT_TRUE(signInWindowShows()) << "no sign-in window, or the program ended";
        EXPECT_FALSE(commandIsOnNow(u"fileMenu"_s, u"newFolder"_s));
        EXPECT_FALSE(commandIsOnNow(u"fileMenu"_s, u"newFile"_s));
        screenshot(picture);
        closeIt();
        ASSERT_TRUE(signInWindowCloses()) << "the sign-in window stayed open";
        EXPECT_TRUE(commandIsOn(u"fileMenu"_s, u"newFolder"_s));
        EXPECT_TRUE(commandIsOn(u"fileMenu"_s, u"newFile"_s));
        ASSERT_EQ(m_program.state(), QProcess::Running);
    };

    // Escape, once the sign-in window has the keyboard.
    ASSERT_NO_FATAL_FAILURE(closesBy(
        [&] {
            QStringList others = visibleWindows();
            others.removeAll(m_window);
            ASSERT_FALSE(others.isEmpty());
            focusWindow(others.first());
            QJsonObject focus;
            ASSERT_TRUE(waitForWidget(
                [&] { return focused(); },
                [](const QJsonObject& a) {
                    return a.value(u"ancestors"_s).toArray().contains(u"oneDriveSignInWindow"_s) ||
                           a.value(u"name"_s).toString() == u"oneDriveSignInWindow"_s;
                },
                focus))
                << "the sign-in window never had the keyboard: " << probeReport(focus);
            ASSERT_NO_FATAL_FAILURE(pressInto(u"oneDriveSignInWindow"_s, {u"Escape"_s}));
        },
        u"sign-in-before-escape"_s));
    // The close button.
    ASSERT_NO_FATAL_FAILURE(
        closesBy([&] { ASSERT_NO_FATAL_FAILURE(clickWidget(u"oneDriveSignInCloseButton"_s)); },
                 u"sign-in-before-close-button"_s));
}

namespace {

// The sign-in on a 13-inch laptop's screen at twice the scale, 1,128 × 752 logical pixels, under a window
// manager (openbox) that frames the window with a title bar.
class ManagedScaledLaptopSignInEndToEnd : public SignInEndToEnd {
protected:
    ManagedScaledLaptopSignInEndToEnd() {
        m_screen = u"1128x752x24"_s;
        m_managesWindows = true;
    }
};

} // namespace

// The sign-in window is taller than such a screen by default: with the frame the window manager gives it,
// it stands whole inside the screen, its title bar included.
TEST_F(ManagedScaledLaptopSignInEndToEnd, TheSignInWindowWithItsFrameStandsInsideTheScreen) {
    ASSERT_NO_FATAL_FAILURE(startServingSignInPages());
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(chooseRed());
    ASSERT_TRUE(signInWindowShows()) << "no sign-in window, or the program ended";
    QString report;
    const bool inside = waitUntil(
        [&] {
            QStringList others = visibleWindows();
            others.removeAll(m_window);
            if (others.size() != 1)
                return false;
            const QRect frame = windowFrame(others.first());
            report =
                u"frame %1,%2 %3x%4"_s.arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
            return frame.height() > windowGeometry(others.first()).height() && screenArea().contains(frame);
        },
        20000);
    screenshot(u"sign-in-1128x752-openbox"_s);
    EXPECT_TRUE(inside) << "the sign-in window runs past the screen: " << report.toStdString();
    ASSERT_NO_FATAL_FAILURE(clickWidget(u"oneDriveSignInCloseButton"_s));
    ASSERT_TRUE(signInWindowCloses()) << "the sign-in window stayed open";
}

namespace {

// A 13-inch laptop's screen at twice the scale: 1,128 × 752 logical pixels.
class ScaledLaptopWindowsEndToEnd : public EndToEnd {
protected:
    ScaledLaptopWindowsEndToEnd() { m_screen = u"1128x752x24"_s; }

    // Waits until the window and its content lie inside the screen, and with them the controls at the
    // right edge of the last pane: its search field and its zoom control.
    void liesInsideTheScreen(int lastPane) const {
        const QRect screen(0, 0, 1128, 752);
        QRect window;
        EXPECT_TRUE(waitUntil(
            [&] {
                window = windowGeometry();
                return screen.contains(window);
            },
            20000))
            << window.x() << "," << window.y() << " " << window.width() << "x" << window.height();
        const QJsonObject content = widget(u"contentView"_s);
        EXPECT_TRUE(screen.contains(probeRectOf(content.value(u"geometry"_s)))) << probeReport(content);
        for (const QString& control : {u"searchField"_s, u"zoomControl"_s}) {
            const QJsonObject shown = widget(control, lastPane);
            EXPECT_TRUE(shown.value(u"found"_s).toBool()) << probeReport(shown);
            EXPECT_TRUE(screen.contains(probeRectOf(shown.value(u"geometry"_s)))) << probeReport(shown);
        }
    }

    // Waits until the new folder's prompt holds `name` with the limit line, and its window on the X server
    // holds the limit line and both buttons whole, as the program paints them.
    void promptShowsItsLimitLineWhole(const QString& name, const QString& picture) {
        ASSERT_TRUE(fieldHolds(name));
        QJsonObject limit;
        ASSERT_TRUE(waitForWidget([&] { return widget(u"namingPromptLimit"_s); },
                                  [](const QJsonObject& a) { return a.value(u"visible"_s).toBool(); }, limit))
            << probeReport(limit);
        EXPECT_EQ(limit.value(u"text"_s).toString(), u"名前が長すぎます（255バイトまで）"_s);

        // The sheet's window on the X server holds the limit line and both buttons whole, and the screen
        // shows them there as the program paints them: a window grown where the program never painted
        // shows something else.
        QString failure;
        const bool whole = waitUntil(
            [&] {
                const QStringList sheets = windowsTitled(u"新規フォルダ"_s);
                if (sheets.size() != 1)
                    return false;
                const QRect window = windowGeometry(sheets.first());
                failure = u"sheet %1,%2 %3x%4"_s.arg(window.x())
                              .arg(window.y())
                              .arg(window.width())
                              .arg(window.height());
                for (const QString& part :
                     {u"namingPromptLimit"_s, u"namingPromptCancelButton"_s, u"namingPromptCreateButton"_s}) {
                    const QJsonObject shown = widget(part);
                    failure += u"\n"_s + part + u" "_s + QString::fromStdString(probeReport(shown));
                    if (!window.contains(probeRectOf(shown.value(u"geometry"_s))))
                        return false;
                }
                for (const QString& part : {u"namingPromptSheet"_s, u"namingPromptLimit"_s,
                                            u"namingPromptCancelButton"_s, u"namingPromptCreateButton"_s}) {
                    QString why;
                    const bool painted = showsAsPainted(part, 0, why);
                    failure += u"\n"_s + why;
                    if (!painted)
                        return false;
                }
                return true;
            },
            20000);
        screenshot(picture);
        ASSERT_TRUE(whole) << failure.toStdString();
    }

    // Types a name too long for a file system into the new folder's prompt and waits until the sheet's
    // window on the X server holds the limit line and both buttons whole; then closes the prompt.
    void longNamePromptKeepsItsButtonsWhole(const QString& picture) {
        home.create({u"書類/"_s});
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_TRUE(focusedViewListing(u"書類"_s));
        pressWhenOn(u"fileMenu"_s, u"newFolder"_s, u"ctrl+shift+n"_s);
        focusIsOn(u"namingPromptField"_s);
        const QString name(260, u'a');
        ASSERT_NO_FATAL_FAILURE(typeInto(u"namingPromptField"_s, name));
        // The prompt grows by the limit line three times: as the name grows too long, and twice more after
        // it was shortened to fit (the line gone, the prompt shrunk) and typed too long again. Each time
        // the window manager answers the growth on its own time.
        for (int growth = 0; growth < 3; ++growth) {
            if (growth > 0) {
                ASSERT_NO_FATAL_FAILURE(pressInto(u"namingPromptField"_s, QStringList(5, u"BackSpace"_s)));
                ASSERT_TRUE(fieldHolds(QString(255, u'a')));
                ASSERT_TRUE(waitUntil(
                    [&] { return !widget(u"namingPromptLimit"_s).value(u"found"_s).toBool(); }, 20000))
                    << "the limit line stayed for a name that fits";
                ASSERT_NO_FATAL_FAILURE(typeInto(u"namingPromptField"_s, u"aaaaa"_s));
            }
            ASSERT_NO_FATAL_FAILURE(promptShowsItsLimitLineWhole(name, picture));
        }
        // The name is kept, and the prompt still closes with Escape.
        ASSERT_NO_FATAL_FAILURE(pressInto(u"namingPromptField"_s, {u"Escape"_s}));
        ASSERT_TRUE(
            waitUntil([&] { return !widget(u"namingPromptSheet"_s).value(u"found"_s).toBool(); }, 20000));
    }
};

// The same screen under a window manager (openbox), as on a desktop.
class ManagedScaledLaptopWindowsEndToEnd : public ScaledLaptopWindowsEndToEnd {
protected:
    ManagedScaledLaptopWindowsEndToEnd() { m_managesWindows = true; }
};

} // namespace

// Two panes side by side need more than such a screen is wide: their minimums give way, and the window
// stays inside the screen when it is split and when the session is restored.
TEST_F(ScaledLaptopWindowsEndToEnd, ATwoPaneWindowSplitAndRestoredLiesInsideTheScreen) {
    home.create({u"Documents/"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(focusedViewListing(u"Documents"_s));
    ASSERT_NO_FATAL_FAILURE(splitSideBySide());
    ASSERT_TRUE(waitUntil([&] { return widget(u"fileTable"_s, 1).value(u"found"_s).toBool(); }, 20000));
    liesInsideTheScreen(1);
    screenshot(u"two-panes-split-1128x752"_s);
    press(u"ctrl+q"_s);
    ASSERT_TRUE(m_program.waitForFinished(30000));

    ASSERT_NO_FATAL_FAILURE(start());
    QJsonObject second;
    ASSERT_TRUE(waitForWidget([&] { return widget(u"fileTable"_s, 1); },
                              [](const QJsonObject& a) { return a.value(u"found"_s).toBool(); }, second))
        << "the second pane was not restored: " << probeReport(second);
    liesInsideTheScreen(1);
    screenshot(u"two-panes-restored-1128x752"_s);
}

// A name too long for a file system keeps the prompt open with a line saying the limit: the sheet grows
// to hold that line, and キャンセル and 作成 stay whole inside it, on the screen.
TEST_F(ScaledLaptopWindowsEndToEnd, TheLongNamePromptGrowsWithItsLimitLineAndKeepsItsButtonsWhole) {
    ASSERT_NO_FATAL_FAILURE(longNamePromptKeepsItsButtonsWhole(u"long-name-prompt"_s));
}

// As above, under a window manager, which answers the sheet's growth itself once it has framed the sheet.
TEST_F(ManagedScaledLaptopWindowsEndToEnd, TheLongNamePromptGrowsWithItsLimitLineAndKeepsItsButtonsWhole) {
    ASSERT_NO_FATAL_FAILURE(longNamePromptKeepsItsButtonsWhole(u"long-name-prompt-openbox"_s));
}

// The list at this width scrolls sideways. Its scroll bar shows the thumb where the rows stand (at the
// left while they show from their start), drawn darker than the track beside it, so that it reads as the
// part to drag; and the thumb dragged with the pointer moves the rows with it: right, then back left.
TEST_F(ScaledLaptopWindowsEndToEnd, TheListsSidewaysThumbStandsWhereTheRowsStandAndDragsThemItsWay) {
    home.create({u"Documents/"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(focusedViewListing(u"Documents"_s));
    QJsonObject list;
    ASSERT_TRUE(waitForWidget([&] { return widget(u"fileTable"_s); },
                              [](const QJsonObject& a) {
                                  return a.value(u"scrollsSideways"_s).toBool() &&
                                         a.value(u"horizontalOffset"_s).toInt(-1) == 0;
                              },
                              list))
        << "the list does not scroll sideways at this width: " << probeReport(list);
    const QRect bar = probeRectOf(list.value(u"sidewaysScrollBar"_s));
    const QRect thumb = probeRectOf(list.value(u"sidewaysThumb"_s));
    ASSERT_FALSE(thumb.isEmpty()) << probeReport(list);
    EXPECT_LT(thumb.center().x(), bar.center().x()) << "the thumb of rows shown from their start stands "
                                                       "at the right: "
                                                    << probeReport(list);

    // On the screen the thumb is darker than the track to its right.
    screenshot(u"list-sideways-scroll-bar"_s);
    const QImage screen = screenPixels();
    ASSERT_FALSE(screen.isNull());
    const int trackEnd = bar.right() - bar.height(); // before the arrow button
    ASSERT_GT(trackEnd - thumb.right(), 8) << "no track beside the thumb: " << probeReport(list);
    const auto lightness = [&](int x) { return qGray(screen.pixel(x, thumb.center().y())); };
    const int thumbLightness = lightness(thumb.center().x());
    const int trackLightness = lightness((thumb.right() + trackEnd) / 2);
    EXPECT_LT(thumbLightness + 24, trackLightness)
        << "the thumb (" << thumbLightness << ") does not stand out darker than its track (" << trackLightness
        << ")";

    // Dragged right, the rows move to show what stands right of them; dragged back, they show from their
    // start again.
    const QPoint grip = thumb.center();
    dragWithMouse(grip, grip + QPoint(trackEnd - thumb.right(), 0));
    EXPECT_TRUE(waitForWidget([&] { return widget(u"fileTable"_s); },
                              [](const QJsonObject& a) { return a.value(u"horizontalOffset"_s).toInt() > 0; },
                              list))
        << "dragging the thumb right did not scroll right: " << probeReport(list);
    const QRect moved = probeRectOf(list.value(u"sidewaysThumb"_s));
    EXPECT_GT(moved.left(), thumb.left()) << probeReport(list);
    dragWithMouse(moved.center(), moved.center() - QPoint(moved.left() - bar.left(), 0));
    EXPECT_TRUE(
        waitForWidget([&] { return widget(u"fileTable"_s); },
                      [](const QJsonObject& a) { return a.value(u"horizontalOffset"_s).toInt() == 0; }, list))
        << "dragging the thumb left did not scroll back to the start: " << probeReport(list);
}
