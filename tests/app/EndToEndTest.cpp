#include "cloud/OneDriveAccounts.h"
#include "files/FileTagService.h"
#include "platform/PathCodec.h"
#include "platform/PropertyList.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteDefaultsStore.h"
#include "platform/Trash.h"
#include "views/FileItemStyling.h"

#include "BlockingMount.h"
#include "EndToEndFixture.h"
#include "StandInWebServer.h"
#include "cloud/OneDriveFixture.h"

#include "support/PalettePicture.h"
#include "support/QtPrinters.h"
#include "support/ScreenshotFolder.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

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
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

TEST_F(EndToEnd, TheBrowserWindowAppearsWithItsMenusAndQuitWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The web engine waits until a web view is needed: starting never loads it.
    QFile maps(u"/proc/%1/maps"_s.arg(m_program.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("WebEngine"));
    // 1280 × 680 at launch, titled after the home folder.
    const QString geometry = tool(u"xdotool"_s, {u"getwindowgeometry"_s, m_window});
    EXPECT_TRUE(geometry.contains(u"1280x680"_s)) << geometry.toStdString();
    EXPECT_EQ(title(m_window), QFileInfo(home.root()).fileName());

    // A click on the first menu of the menu bar opens it; Escape closes it.
    ASSERT_NO_FATAL_FAILURE(clickItem(u"menuBar"_s, u"Sorvandel"_s));
    ASSERT_TRUE(waitUntil([&] { return openPopup() == u"applicationMenu"_s; }, 20000)) << "no menu opened";
    screenshot(u"menu"_s);
    ASSERT_NO_FATAL_FAILURE(pressInto(u"applicationMenu"_s, {u"Escape"_s}));
    ASSERT_TRUE(waitUntil([&] { return openPopup().isEmpty(); }, 20000)) << "the menu stayed open";
    screenshot(u"window"_s);

    // Quit with its key: the program ends normally and the database is what it was before. The window's
    // frame is kept once the window has rested after it appeared; quitting writes it again only had it moved.
    ASSERT_TRUE(waitUntil(
        [&] { return defaultsRows(home.root()).join(u'\n').contains(u"WindowFrame.main"_s); }, 20000));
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
    ASSERT_TRUE(openByKeys(u"書類"_s)) << title().toStdString();
    ASSERT_TRUE(openByKeys(u"サブ"_s)) << title().toStdString();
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
    ASSERT_TRUE(showsWindow(u"設定"_s)) << "no Settings window";
    const QString geometry = tool(u"xdotool"_s, {u"getwindowgeometry"_s, windowsTitled(u"設定"_s).first()});
    EXPECT_TRUE(geometry.contains(u"560x440"_s)) << geometry.toStdString();
    screenshot(u"settings"_s);

    // Asking again brings the same window forward: it is the active one, and there is still one.
    press(u"ctrl+comma"_s);
    ASSERT_TRUE(waitUntil([&] { return tool(u"xdotool"_s, {u"getwindowfocus"_s}) != m_window; }, 20000));
    EXPECT_EQ(windowsTitled(u"設定"_s).size(), 1);
    EXPECT_EQ(m_program.state(), QProcess::Running);
}

TEST_F(EndToEnd, SplitsTheWindowAndEachPaneBrowsesOnItsOwn) {
    home.create({u"書類/サブ/メモ.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    const QString homeName = QFileInfo(home.root()).fileName();
    ASSERT_TRUE(openByKeys(u"書類"_s)) << title().toStdString();

    ASSERT_NO_FATAL_FAILURE(splitSideBySide());

    // Tab makes the second pane active; going up there (the menu's Ctrl+Up acts on the active pane,
    // wherever the keyboard focus is) leaves the first pane where it was.
    ASSERT_NO_FATAL_FAILURE(focusPane(1));
    pressWhenOn(u"goMenu"_s, u"goUp"_s, u"ctrl+Up"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();
    ASSERT_NO_FATAL_FAILURE(focusPane(0));
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();
    screenshot(u"split"_s);
}

TEST_F(EndToEnd, ASecondStartRestoresTheSession) {
    home.create({u"書類/メモ.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(openByKeys(u"書類"_s)) << title().toStdString();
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
    const QString homeName = QFileInfo(home.root()).fileName();

    // Into folder a, select its one file and copy it.
    ASSERT_TRUE(openByKeys(u"a"_s)) << title().toStdString();
    ASSERT_TRUE(selectByKeys(u"メモ.txt"_s));
    press(u"ctrl+c"_s);
    // Up to the home folder and paste there once it is listed: a paste goes to the folder the tab shows.
    press(u"Left"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();
    ASSERT_TRUE(focusedViewListing(u"a"_s));
    pressWhenOn(u"editMenu"_s, u"paste"_s, u"ctrl+v"_s);
    ASSERT_TRUE(waitUntil([&] { return home.exists(u"メモ.txt"_s); }, 30000)) << "nothing was pasted";
    EXPECT_EQ(home.read(u"メモ.txt"_s), "memo");
    EXPECT_EQ(home.read(u"a/メモ.txt"_s), "memo");
    screenshot(u"pasted"_s);

    // Pasting again meets the copy just made: the conflict sheet asks, and Return keeps both.
    press(u"ctrl+v"_s);
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() > 1; }, 20000)) << "no conflict sheet";
    screenshot(u"conflict"_s);
    // The sheet is on screen before it has the keyboard: Return goes to it once its default button has.
    ASSERT_NO_FATAL_FAILURE(pressInto(u"keepBothConflictButton"_s, {u"Return"_s}));
    const auto copies = [&] { return QDir(home.root()).entryList({u"メモ*"_s}, QDir::Files); };
    ASSERT_TRUE(waitUntil([&] { return copies().size() == 2; }, 30000)) << copies().join(u' ').toStdString();
    EXPECT_TRUE(waitUntil([&] { return visibleWindows().size() == 1; }, 20000));
}

TEST_F(EndToEnd, CtrlBackspaceInATextFieldDeletesAWordAndTrashesNothing) {
    home.create({u"a.txt"_s, u"b.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(selectByKeys(u"a.txt"_s));
    // The selected a.txt stays where it is while the path field takes the key for its text.
    press(u"ctrl+shift+g"_s);
    focusIsOn(u"pathField"_s);
    type(u"abc def"_s);
    ASSERT_TRUE(fieldHolds(u"abc def"_s));
    press(u"ctrl+BackSpace"_s);
    ASSERT_TRUE(fieldHolds(u"abc "_s));
    // Escape leaves the path as it was; the next file is selected and trashed by the same key. The queue
    // runs in order: had the first key trashed a.txt, it would be gone by then.
    press(u"Escape"_s);
    ASSERT_TRUE(pressAndWaitForSelection(u"Down"_s, {u"b.txt"_s}, {u"fileTable"_s}));
    press(u"ctrl+BackSpace"_s);
    ASSERT_TRUE(waitUntil([&] { return !home.exists(u"b.txt"_s); }, 30000)) << "nothing was trashed";
    EXPECT_TRUE(home.exists(u"a.txt"_s));
    EXPECT_TRUE(home.exists(u".local/share/Trash/files/b.txt"_s));
}

TEST_F(EndToEnd, AWindowOpenedOnAFolderStartsThereAndLeavesTheSessionAlone) {
    home.create({u"書類/サブ/メモ.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start({u"--sorvandel-open-directory"_s, home.root() + u"/書類"_s}));
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();
    ASSERT_TRUE(openByKeys(u"サブ"_s)) << title().toStdString();
    press(u"ctrl+q"_s);
    ASSERT_TRUE(m_program.waitForFinished(30000));
    EXPECT_TRUE(storedValue(home.root(), u"BrowserSession.v1"_s).isEmpty());
}

TEST_F(EndToEnd, MakesANewFolderNamedInTheNamingPromptAndSelectsIt) {
    home.create({u"書類/メモ.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    // New folder is off while the folder still loads: the key waits for it to be on.
    ASSERT_TRUE(focusedViewListing(u"書類"_s));
    pressWhenOn(u"fileMenu"_s, u"newFolder"_s, u"ctrl+shift+n"_s);
    // Once the prompt has the keyboard its field has them, with the proposed name selected: what is
    // typed replaces it.
    const QJsonObject field = focusIsOn(u"namingPromptField"_s);
    ASSERT_EQ(field.value(u"selectedText"_s).toString(), field.value(u"text"_s).toString())
        << probeReport(field);
    ASSERT_NO_FATAL_FAILURE(typeInto(u"namingPromptField"_s, u"minutes"_s));
    ASSERT_TRUE(fieldHolds(u"minutes"_s));
    screenshot(u"naming-prompt"_s);
    ASSERT_NO_FATAL_FAILURE(clickWidget(u"namingPromptCreateButton"_s));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(home.path(u"minutes"_s)).isDir(); }, 30000))
        << "no folder; files: " << QDir(home.root()).entryList().join(u' ').toStdString();
    EXPECT_FALSE(home.exists(u"新規フォルダ"_s));
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() == 1; }, 20000));
    // The new folder is the selection: Right opens it.
    QJsonObject list;
    ASSERT_TRUE(waitForWidget(
        [&] { return widget(u"fileTable"_s); },
        [](const QJsonObject& a) { return probeTexts(a.value(u"selected"_s)) == QStringList{u"minutes"_s}; },
        list))
        << probeReport(list);
    press(u"Right"_s);
    ASSERT_TRUE(reaches(u"minutes"_s)) << title().toStdString();
    screenshot(u"new-folder"_s);
}

TEST_F(EndToEnd, OpensSwitchesAndClosesTabsWithTheKeyboard) {
    home.create({u"書類/メモ.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    const QString homeName = QFileInfo(home.root()).fileName();
    ASSERT_TRUE(openByKeys(u"書類"_s)) << title().toStdString();

    // A new tab opens at the selected tab's folder; going up there leaves the first tab where it was.
    press(u"ctrl+t"_s);
    ASSERT_TRUE(waitUntil([&] { return storedTabs() == 2; }, 20000));
    ASSERT_TRUE(shownTabs(2));
    ASSERT_TRUE(focusedViewListing(u"メモ.txt"_s));
    pressWhenOn(u"goMenu"_s, u"goUp"_s, u"ctrl+Up"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();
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
    ASSERT_TRUE(shownTabs(1));
    // The last tab stays.
    press(u"ctrl+w"_s);
    press(u"ctrl+t"_s);
    ASSERT_TRUE(waitUntil([&] { return storedTabs() == 2; }, 20000));
    EXPECT_TRUE(shownTabs(2));
}

TEST_F(EndToEnd, ATabDraggedToAnotherInstanceMovesThere) {
    if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
        GTEST_SKIP() << "dbus-daemon is needed";
    // One folder in the home folder.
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
    ASSERT_TRUE(openByKeys(u"書類"_s)) << title().toStdString();
    press(u"ctrl+t"_s);
    ASSERT_TRUE(waitUntil([&] { return storedTabs() == 2; }, 20000));
    ASSERT_TRUE(shownTabs(2));
    pressWhenOn(u"goMenu"_s, u"goUp"_s, u"ctrl+Up"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();

    // The receiver: another instance at "画像", beside the sender.
    QProcess receiver;
    WidgetProbe receiverProbe;
    const QString receiverProbePath = nextProbePath();
    receiverProbe.setPath(receiverProbePath);
    receiver.setProcessEnvironment(environment(receiverProbePath));
    receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    receiver.start(QStringLiteral(SORVANDEL_PROGRAM),
                   {u"--sorvandel-open-directory"_s, home.root() + u"/書類/画像"_s});
    ASSERT_TRUE(waitUntil([&] { return !windowsOf(receiver).isEmpty(); }, 60000)) << "no second window";
    const QString target = windowsOf(receiver).first();
    ASSERT_TRUE(waitUntil([&] { return title(target) == u"画像"_s; }, 20000));
    for (const auto& [window, x] : {std::pair{sender, u"0"_s}, std::pair{target, u"640"_s}}) {
        tool(u"xdotool"_s, {u"windowsize"_s, u"--sync"_s, window, u"620"_s, u"500"_s});
        tool(u"xdotool"_s, {u"windowmove"_s, u"--sync"_s, window, x, u"0"_s});
    }

    // The sender's first tab dragged onto the receiver's strip, right of its one tab. Both are asked
    // where they stand once the windows have their new places.
    QJsonObject tab;
    ASSERT_TRUE(waitForWidget(
        [&] { return widget(u"tabButton"_s); },
        [](const QJsonObject& a) { return probeCentre(a.value(u"geometry"_s)).x() < 620; }, tab))
        << probeReport(tab);
    QJsonObject strip;
    ASSERT_TRUE(waitForWidget(
        [&] {
            return receiverProbe.ask({{u"widget"_s, u"tabStrip"_s}});
        },
        [](const QJsonObject& a) { return probeCentre(a.value(u"geometry"_s)).x() > 640; }, strip))
        << probeReport(strip);
    const QPoint from = probeCentre(tab.value(u"geometry"_s));
    const QPoint to = probeCentre(strip.value(u"geometry"_s));
    const auto move = [&](const QPoint& point) {
        tool(u"xdotool"_s,
             {u"mousemove"_s, u"--sync"_s, QString::number(point.x()), QString::number(point.y())});
    };
    tool(u"xdotool"_s, {u"mousemove"_s, QString::number(from.x()), QString::number(from.y())});
    tool(u"xdotool"_s, {u"mousedown"_s, u"1"_s});
    for (const int dx : {10, 30, 180, 280})
        move(from + QPoint(dx, 0));
    for (const int dx : {-100, -50, -5, 0})
        move(to + QPoint(dx, 0));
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
    ASSERT_NO_FATAL_FAILURE(chooseViewMode(u"viewModeIcons"_s, "\"icons\""));

    // A new tab takes the icon view too, and the keyboard focus: Right selects the one folder (the grid
    // has no parent-folder key), Ctrl+Down opens it.
    press(u"ctrl+t"_s);
    ASSERT_TRUE(waitUntil([&] { return storedTabs() == 2; }, 20000));
    ASSERT_TRUE(shownTabs(2));
    const auto openTheFolder = [&] {
        const QJsonObject grid = focusIsOn(u"fileIconView"_s);
        if (!grid.value(u"found"_s).toBool() || !selectByKeys(u"書類"_s, u"Right"_s, u"Left"_s))
            return false;
        press(u"ctrl+Down"_s);
        return reaches(u"書類"_s);
    };
    ASSERT_TRUE(openTheFolder()) << title().toStdString();
    screenshot(u"icons"_s);

    // Closing that tab leaves the first one, whose grid takes the keys again.
    press(u"ctrl+w"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();
    ASSERT_TRUE(shownTabs(1));
    ASSERT_TRUE(openTheFolder()) << title().toStdString();
}

TEST_F(EndToEnd, BrowsesInColumnsWithTheKeysAndTheMouseAndRemembersAColumnWidth) {
    home.create({u"書類/サブ/メモ.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(chooseViewMode(u"viewModeColumns"_s, "\"columns\""));

    // Down selects the home folder's one folder and opens its column to the right; Right moves into
    // that column, and the tab follows into 書類. Down selects サブ there, Right moves on into its column.
    ASSERT_TRUE(openByKeys(u"書類"_s)) << title().toStdString();
    ASSERT_TRUE(openByKeys(u"サブ"_s)) << title().toStdString();
    screenshot(u"columns"_s);

    // Left goes back a column, back in history returns, and the parent-folder key goes up (off while
    // the folder still loads).
    press(u"Left"_s);
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();
    press(u"ctrl+Left"_s);
    ASSERT_TRUE(reaches(u"サブ"_s)) << title().toStdString();
    pressWhenOn(u"goMenu"_s, u"goUp"_s, u"ctrl+Up"_s);
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();

    // A double click on サブ in the column that lists it opens it.
    ASSERT_NO_FATAL_FAILURE(clickItem(u"fileColumnList"_s, u"サブ"_s, columnListing(u"サブ"_s), 1, 2));
    ASSERT_TRUE(reaches(u"サブ"_s)) << title().toStdString();
    // The keys go to サブ's column now, while the clicked one keeps the widget focus.
    const KeyView subColumn{u"fileColumnList"_s, columnListing(u"メモ.txt"_s)};
    ASSERT_GE(subColumn.index, 0);

    // The grip of the first column in view dragged 80 points to the right: the width is stored. The
    // columns scroll to show サブ's once it is listed: the grip is looked for once they hold still.
    ASSERT_TRUE(settledItemPoint(m_probe, u"fileColumnList"_s, u"メモ.txt"_s, subColumn.index));
    const QRect columnArea = probeRectOf(widget(u"fileColumnView"_s).value(u"geometry"_s));
    QJsonObject grip;
    ASSERT_TRUE(waitUntil(
        [&] {
            const int count = widget(u"fileColumnResizeHandle"_s).value(u"count"_s).toInt();
            for (int i = 0; i < count; ++i) {
                grip = widget(u"fileColumnResizeHandle"_s, i);
                if (columnArea.contains(probeCentre(grip.value(u"geometry"_s))))
                    return true;
            }
            return false;
        },
        20000))
        << probeReport(grip);
    const QPoint gripCentre = probeCentre(grip.value(u"geometry"_s));
    tool(u"xdotool"_s, {u"mousemove"_s, QString::number(gripCentre.x()), QString::number(gripCentre.y())});
    tool(u"xdotool"_s, {u"mousedown"_s, u"1"_s});
    for (const int dx : {10, 40, 70, 80})
        tool(u"xdotool"_s,
             {u"mousemove"_s, QString::number(gripCentre.x() + dx), QString::number(gripCentre.y())});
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
    // renames the file on disk.
    ASSERT_TRUE(selectByKeys(u"メモ.txt"_s, u"Down"_s, u"Up"_s, subColumn));
    ASSERT_NO_FATAL_FAILURE(renameSelected(u"メモ"_s, u"renamed"_s));
    ASSERT_TRUE(waitUntil(
        [&] { return home.exists(u"書類/サブ/renamed.txt"_s) && !home.exists(u"書類/サブ/メモ.txt"_s); },
        30000))
        << entries(u"書類/サブ"_s).join(u' ').toStdString();
    EXPECT_EQ(entries(u"書類/サブ"_s), QStringList{u"renamed.txt"_s});
    screenshot(u"columns-renamed"_s);
    // The renamed file stays selected: Space previews it under its new name.
    QJsonObject list;
    ASSERT_TRUE(waitForWidget([&] { return keyView(subColumn); },
                              [](const QJsonObject& a) {
                                  return probeTexts(a.value(u"selected"_s)) == QStringList{u"renamed.txt"_s};
                              },
                              list))
        << probeReport(list);
    press(u"space"_s);
    EXPECT_TRUE(showsWindow(u"renamed.txt"_s)) << title().toStdString();
}

TEST_F(EndToEnd, AColumnFollowsItsFolderRenamedInTheColumnToItsLeft) {
    home.create({u"書類/サブ/メモ.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(chooseViewMode(u"viewModeColumns"_s, "\"columns\""));
    // Into 書類's column, then into サブ's and back: 書類's column has the keys with サブ selected, and
    // サブ's column is open to its right.
    ASSERT_TRUE(openByKeys(u"書類"_s)) << title().toStdString();
    ASSERT_TRUE(openByKeys(u"サブ"_s)) << title().toStdString();
    press(u"Left"_s);
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();

    // An inline rename of サブ in 書類's column.
    ASSERT_TRUE(selectByKeys(u"サブ"_s));
    ASSERT_NO_FATAL_FAILURE(renameSelected(u"サブ"_s, u"renamed"_s));
    ASSERT_TRUE(waitUntil(
        [&] { return home.exists(u"書類/renamed/メモ.txt"_s) && !home.exists(u"書類/サブ"_s); }, 30000))
        << entries(u"書類"_s).join(u' ').toStdString();
    // The program is done with the rename once the renamed folder is the selection of the focused column.
    QJsonObject column;
    ASSERT_TRUE(waitForWidget(
        [&] { return focused(); },
        [](const QJsonObject& a) { return probeTexts(a.value(u"selected"_s)) == QStringList{u"renamed"_s}; },
        column))
        << probeReport(column);
    screenshot(u"column-followed"_s);

    // The column to the right followed its folder: Right moves into it (a closed column would leave
    // nothing to move into), the tab goes there and the column's first item, the file it holds, is
    // selected and previewed.
    press(u"Right"_s);
    ASSERT_TRUE(reaches(u"renamed"_s)) << title().toStdString();
    ASSERT_TRUE(waitForWidget(
        [&] { return focused(); },
        [](const QJsonObject& a) { return probeTexts(a.value(u"selected"_s)) == QStringList{u"メモ.txt"_s}; },
        column))
        << probeReport(column);
    press(u"space"_s);
    EXPECT_TRUE(showsWindow(u"メモ.txt"_s)) << title().toStdString();
}

// A double click on a column's grip fits the column to its longest name, and the fitted width stands and
// is stored for its folder (the release that ends the double click changes nothing); with Ctrl held it
// becomes the width of every column.
TEST_F(EndToEnd, ADoubleClickOnAColumnsGripFitsItAndStoresTheFittedWidth) {
    const QString longName = u"2026年12月17日_打ち合わせ議事録_最終確認版.txt"_s;
    home.create({u"書類/"_s + longName});
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(chooseViewMode(u"viewModeColumns"_s, "\"columns\""));
    ASSERT_TRUE(openByKeys(u"書類"_s)) << title().toStdString();
    const int documents = columnListing(longName);
    ASSERT_GE(documents, 0);
    ASSERT_TRUE(settledItemPoint(m_probe, u"fileColumnList"_s, longName, documents));

    const auto columnRect = [&](int index) {
        return probeRectOf(widget(u"fileColumn"_s, index).value(u"geometry"_s));
    };
    // The middle of the grip at the trailing edge of the column `index`.
    const auto gripOf = [&](int index, QPoint& grip) {
        QJsonObject handle;
        ASSERT_TRUE(waitUntil(
            [&] {
                const QRect column = columnRect(index);
                const int count = widget(u"fileColumnResizeHandle"_s).value(u"count"_s).toInt();
                for (int i = 0; i < count; ++i) {
                    handle = widget(u"fileColumnResizeHandle"_s, i);
                    grip = probeCentre(handle.value(u"geometry"_s));
                    if (column.contains(grip) && grip.x() > column.center().x())
                        return true;
                }
                return false;
            },
            20000))
            << probeReport(handle);
    };
    const auto stored = [&] {
        return QJsonDocument::fromJson(storedValue(home.root(), u"AppPreferences.fileColumnWidths"_s))
            .object();
    };
    const auto storedReport = [&] {
        return storedValue(home.root(), u"AppPreferences.fileColumnWidths"_s).toStdString();
    };
    // The width a column shows: its pane less the divider at its trailing edge.
    const auto shownWidth = [&](int index) { return columnRect(index).width() - 1; };

    const int before = shownWidth(documents);
    QPoint grip;
    ASSERT_NO_FATAL_FAILURE(gripOf(documents, grip));
    focusMainWindow();
    clickAt(grip, 1, 2);
    const QString folder = home.path(u"書類"_s);
    const auto fitted = [&] {
        return stored().value(u"individualWidths"_s).toObject().value(folder).toDouble();
    };
    // Stored once the release has been handled too: the width then holds.
    ASSERT_TRUE(waitUntil([&] { return fitted() > before + 40; }, 20000))
        << "before " << before << ", stored " << storedReport();
    ASSERT_TRUE(waitUntil([&] { return std::abs(shownWidth(documents) - fitted()) <= 1; }, 20000))
        << "shown " << shownWidth(documents) << ", stored " << storedReport();
    const double fit = fitted();
    screenshot(u"column-fitted"_s);

    // With Ctrl, the home folder's narrower column fits its own names, and every column takes the widest
    // fit: the documents' column's.
    ASSERT_NO_FATAL_FAILURE(gripOf(documents - 1, grip));
    focusMainWindow();
    tool(u"xdotool"_s, {u"keydown"_s, u"ctrl"_s});
    clickAt(grip, 1, 2);
    tool(u"xdotool"_s, {u"keyup"_s, u"ctrl"_s});
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonObject state = stored();
            return state.value(u"individualWidths"_s).toObject().isEmpty() &&
                   std::abs(state.value(u"sharedWidth"_s).toDouble() - fit) <= 1;
        },
        20000))
        << "fitted " << fit << ", stored " << storedReport();
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::abs(shownWidth(documents) - fit) <= 1 &&
                   std::abs(shownWidth(documents - 1) - fit) <= 1;
        },
        20000))
        << shownWidth(documents - 1) << " and " << shownWidth(documents) << " for " << fit;
    screenshot(u"columns-fitted-together"_s);
}

TEST_F(EndToEnd, GoesToATypedPathAndOpensAFolderFoundInASubfolder) {
    home.create({u"書類/深い/target-folder/x.txt"_s, u"other/y.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    const QString homeName = QFileInfo(home.root()).fileName();

    // The go-to-folder key edits the path with all of it selected: what is typed replaces it.
    press(u"ctrl+shift+g"_s);
    focusIsOn(u"pathField"_s);
    type(home.path(u"other"_s));
    ASSERT_TRUE(fieldHolds(home.path(u"other"_s)));
    press(u"Return"_s);
    ASSERT_TRUE(reaches(u"other"_s)) << title().toStdString();
    press(u"ctrl+Left"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();

    // A search through the subfolders finds the folder. The search field keeps its arrow keys, so a
    // click selects the result in the list and Right opens it.
    press(u"ctrl+shift+f"_s);
    focusIsOn(u"searchField"_s);
    type(u"target"_s);
    ASSERT_TRUE(fieldHolds(u"target"_s));
    ASSERT_NO_FATAL_FAILURE(clickItem(u"fileTable"_s, u"target-folder"_s));
    QJsonObject list;
    ASSERT_TRUE(waitForWidget([&] { return focused(); },
                              [](const QJsonObject& a) {
                                  return probeTexts(a.value(u"selected"_s)) ==
                                         QStringList{u"target-folder"_s};
                              },
                              list))
        << probeReport(list);
    press(u"Right"_s);
    EXPECT_TRUE(reaches(u"target-folder"_s)) << title().toStdString();
    screenshot(u"searched"_s);
}

TEST_F(EndToEnd, TheFeatureSheetsTagRenameSearchAndListTheirWork) {
    home.create({u"a.txt"_s, u"b.txt"_s, u"c.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    const auto organize = [&](const QString& entry) {
        ASSERT_NO_FATAL_FAILURE(clickWidget(u"phase3ActionsMenu"_s));
        screenshot(u"organize-menu"_s);
        ASSERT_NO_FATAL_FAILURE(clickOpenMenuEntry(entry));
    };
    const auto tagsOf = [&](const QString& name) {
        const Result<QList<FinderTag>> tags = FileTagService().tags(home.path(name));
        QStringList names;
        for (const FinderTag& tag : tags.value_or(QList<FinderTag>{}))
            names.append(tag.name);
        return names;
    };
    const QStringList names{u"a.txt"_s, u"b.txt"_s, u"c.txt"_s};

    // Every file selected by keys, the tag editor gives them the tag "work": the field, "追加", then
    // Return for "適用".
    ASSERT_TRUE(selectByKeys(u"a.txt"_s));
    ASSERT_TRUE(pressAndWaitForSelection(u"shift+Down"_s, {u"a.txt"_s, u"b.txt"_s}));
    ASSERT_TRUE(pressAndWaitForSelection(u"shift+Down"_s, names));
    ASSERT_NO_FATAL_FAILURE(organize(u"editTags"_s));
    ASSERT_TRUE(showsWindow(u"タグ"_s)) << "no tag editor";
    focusIsOn(u"tagNameField"_s);
    ASSERT_NO_FATAL_FAILURE(typeInto(u"tagNameField"_s, u"work"_s));
    ASSERT_TRUE(fieldHolds(u"work"_s));
    ASSERT_NO_FATAL_FAILURE(clickWidget(u"addTagButton"_s));
    QJsonObject tagList;
    ASSERT_TRUE(waitForWidget([&] { return widget(u"tagList"_s); },
                              [](const QJsonObject& a) { return a.value(u"items"_s).toArray().size() == 1; },
                              tagList))
        << probeReport(tagList);
    screenshot(u"tag-editor"_s);
    ASSERT_NO_FATAL_FAILURE(pressInto(u"tagEditorView"_s, {u"Return"_s}));
    ASSERT_TRUE(closedWindow(u"タグ"_s));
    for (const QString& name : names)
        EXPECT_TRUE(waitUntil([&] { return tagsOf(name) == QStringList{u"work"_s}; })) << name.toStdString();

    // The batch rename: a prefix, and Return renames once the preview is there.
    ASSERT_NO_FATAL_FAILURE(organize(u"batchRename"_s));
    ASSERT_TRUE(showsWindow(u"名前の一括変更"_s)) << "no batch-rename sheet";
    ASSERT_NO_FATAL_FAILURE(clickWidget(u"batchRenamePrefixField"_s));
    focusIsOn(u"batchRenamePrefixField"_s);
    ASSERT_NO_FATAL_FAILURE(typeInto(u"batchRenamePrefixField"_s, u"x-"_s));
    ASSERT_TRUE(fieldHolds(u"x-"_s));
    screenshot(u"batch-rename"_s);
    ASSERT_NO_FATAL_FAILURE(pressInto(u"batchRenameView"_s, {u"Return"_s}));
    for (const QString& name : names)
        EXPECT_TRUE(waitUntil([&] { return home.exists(u"x-"_s + name) && !home.exists(name); }, 30000))
            << name.toStdString();
    ASSERT_TRUE(closedWindow(u"名前の一括変更"_s));
    // The tags went with the files.
    EXPECT_EQ(tagsOf(u"x-a.txt"_s), QStringList{u"work"_s});

    // The detailed search: the tag field filters the tab to the tagged files; the search is saved under
    // a name, and Escape closes.
    ASSERT_NO_FATAL_FAILURE(organize(u"detailedSearch"_s));
    ASSERT_TRUE(showsWindow(u"詳細検索"_s)) << "no detailed search sheet";
    ASSERT_NO_FATAL_FAILURE(clickWidget(u"requiredTagField"_s));
    focusIsOn(u"requiredTagField"_s);
    ASSERT_NO_FATAL_FAILURE(typeInto(u"requiredTagField"_s, u"work"_s));
    ASSERT_TRUE(fieldHolds(u"work"_s));
    ASSERT_NO_FATAL_FAILURE(clickWidget(u"savedSearchNameField"_s));
    focusIsOn(u"savedSearchNameField"_s);
    ASSERT_NO_FATAL_FAILURE(typeInto(u"savedSearchNameField"_s, u"tagged"_s));
    ASSERT_TRUE(fieldHolds(u"tagged"_s));
    ASSERT_NO_FATAL_FAILURE(clickWidget(u"saveSearchButton"_s));
    screenshot(u"detailed-search"_s);
    const auto savedSearches = [&] {
        return storedValue(home.root(), u"BrowserSession.v1.activity.savedSearches"_s);
    };
    ASSERT_TRUE(waitUntil([&] { return savedSearches().contains("tagged"); }, 20000))
        << savedSearches().toStdString();
    EXPECT_TRUE(savedSearches().contains("\"work\"")) << savedSearches().toStdString();
    ASSERT_NO_FATAL_FAILURE(pressInto(u"detailedSearchView"_s, {u"Escape"_s}));
    ASSERT_TRUE(closedWindow(u"詳細検索"_s));
    screenshot(u"searched-by-tag"_s);

    // The history sheet lists the saved search.
    ASSERT_NO_FATAL_FAILURE(organize(u"activityHistory"_s));
    ASSERT_TRUE(showsWindow(u"履歴と保存済み検索"_s)) << "no history sheet";
    screenshot(u"activity-history"_s);
    ASSERT_NO_FATAL_FAILURE(pressInto(u"activityHistoryView"_s, {u"Escape"_s}));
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
    ASSERT_NO_FATAL_FAILURE(renameFavourite(m_probe, u"書類"_s, u"Papers"_s));
    EXPECT_TRUE(waitUntil(
        [&] { return storedValue(home.root(), u"SidebarFavorites.v1.metadata.v2"_s).contains("Papers"); },
        20000))
        << storedValue(home.root(), u"SidebarFavorites.v1.metadata.v2"_s).toStdString();

    // The favourite takes the tab to the folder. The preview pane (shown from the start) shows the
    // selected file and follows the selection: only the screenshots show it, nothing outside the window
    // does.
    ASSERT_NO_FATAL_FAILURE(clickItem(u"sidebar"_s, u"Papers"_s));
    ASSERT_TRUE(reaches(u"書類"_s)) << title().toStdString();
    ASSERT_TRUE(selectByKeys(u"a.txt"_s));
    screenshot(u"preview-first"_s);
    ASSERT_TRUE(selectByKeys(u"b.txt"_s));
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
    ASSERT_TRUE(openByKeys(u"from"_s)) << title().toStdString();
    // The second pane starts in "from" too.
    ASSERT_NO_FATAL_FAILURE(splitSideBySide());
    // The second pane made active goes up and into "to".
    ASSERT_NO_FATAL_FAILURE(focusPane(1));
    pressWhenOn(u"goMenu"_s, u"goUp"_s, u"ctrl+Up"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();
    ASSERT_TRUE(openByKeys(u"to"_s)) << title().toStdString();
    ASSERT_TRUE(focusedViewListing(u"box"_s));
    screenshot(u"panes"_s);

    // A plain click on one.txt makes the first pane active: the title follows it.
    ASSERT_NO_FATAL_FAILURE(clickItem(u"fileTable"_s, u"one.txt"_s, 0));
    ASSERT_TRUE(reaches(u"from"_s)) << title().toStdString();
    // one.txt dragged onto the blank below the second pane's rows moves into "to".
    const QJsonObject second = widget(u"fileTable"_s, 1);
    const QJsonArray secondRect = second.value(u"geometry"_s).toArray();
    ASSERT_EQ(secondRect.size(), 4) << probeReport(second);
    const QPoint blankOfSecondPane(secondRect.at(0).toInt() + secondRect.at(2).toInt() / 2,
                                   secondRect.at(1).toInt() + secondRect.at(3).toInt() * 3 / 4);
    const std::optional<QPoint> one = settledItemPoint(m_probe, u"fileTable"_s, u"one.txt"_s);
    ASSERT_TRUE(one);
    dragWithMouse(*one, blankOfSecondPane);
    ASSERT_TRUE(waitUntil([&] { return home.exists(u"to/one.txt"_s); }, 30000))
        << entries(u"to"_s).join(u' ').toStdString();
    EXPECT_FALSE(home.exists(u"from/one.txt"_s));
    // The view that took the drop made its pane active.
    ASSERT_TRUE(reaches(u"to"_s)) << title().toStdString();
    // two.txt, alone in the first pane once it has let one.txt go, dropped on "box" of the second pane
    // moves into it.
    QJsonObject first;
    ASSERT_TRUE(waitForWidget(
        [&] { return widget(u"fileTable"_s, 0); },
        [](const QJsonObject& a) { return probeTexts(a.value(u"items"_s)) == QStringList{u"two.txt"_s}; },
        first))
        << probeReport(first);
    const std::optional<QPoint> two = settledItemPoint(m_probe, u"fileTable"_s, u"two.txt"_s);
    const std::optional<QPoint> box = settledItemPoint(m_probe, u"fileTable"_s, u"box"_s, 1);
    ASSERT_TRUE(two && box);
    dragWithMouse(*two, *box);
    ASSERT_TRUE(waitUntil([&] { return home.exists(u"to/box/two.txt"_s); }, 30000))
        << "to/box: " << entries(u"to/box"_s).join(u' ').toStdString()
        << "; to: " << entries(u"to"_s).join(u' ').toStdString() << "; " << title().toStdString();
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
    WidgetProbe secondProbe;
    ASSERT_NO_FATAL_FAILURE(startSecondInstance(secondProgram, secondProbe));
    const QString second = windowsOf(secondProgram).first();
    for (const auto& [window, x] : {std::pair{first, u"0"_s}, std::pair{second, u"640"_s}}) {
        tool(u"xdotool"_s, {u"windowsize"_s, u"--sync"_s, window, u"620"_s, u"500"_s});
        tool(u"xdotool"_s, {u"windowmove"_s, u"--sync"_s, window, x, u"0"_s});
    }

    // The first renames the favourite in its editor.
    focusWindow(first);
    ASSERT_NO_FATAL_FAILURE(renameFavourite(m_probe, u"書類"_s, u"Papers"_s));
    ASSERT_TRUE(waitUntil([&] { return metadata().contains("Papers"); }, 20000)) << metadata().toStdString();

    // The second, which read the favourites before the rename, adds a separator below the favourite: its
    // save keeps the first's name.
    focusWindow(second);
    ASSERT_NO_FATAL_FAILURE(favouriteMenu(secondProbe, u"書類"_s, u"addSeparatorBelow"_s));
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
    WidgetProbe secondProbe;
    ASSERT_NO_FATAL_FAILURE(startSecondInstance(secondProgram, secondProbe));
    const QString second = windowsOf(secondProgram).first();

    // Each makes a saved workspace in its workspace settings, the second after the first: the windows
    // lie on each other, so the one worked in is raised over the other first.
    const auto create = [&](const QString& window, const QProcess& program, WidgetProbe& probe,
                            const QString& name) {
        focusWindow(window);
        ASSERT_NO_FATAL_FAILURE(clickNamedOnTop(probe, window, u"workspaceSettingsButton"_s));
        // The settings window the road closes at its end: the one the click opened.
        const auto settingsWindows = [&] {
            QStringList found;
            for (const QString& id : windowsOf(program)) {
                if (title(id) == u"ワークスペースの設定"_s)
                    found.append(id);
            }
            return found;
        };
        ASSERT_TRUE(waitUntil([&] { return settingsWindows().size() == 1; }, 20000))
            << "no workspace settings";
        const QString settings = settingsWindows().first();
        ASSERT_NO_FATAL_FAILURE(clickNamed(probe, u"createWorkspaceButton"_s));
        QJsonObject field;
        ASSERT_TRUE(waitForWidget(
            [&] {
                return probe.ask({{u"focus"_s, true}});
            },
            [](const QJsonObject& a) { return a.value(u"name"_s).toString() == u"workspaceNameField"_s; },
            field))
            << "no naming sheet: " << probeReport(field);
        ASSERT_NO_FATAL_FAILURE(typeInto(probe, u"workspaceNameField"_s, name));
        ASSERT_TRUE(waitForWidget(
            [&] {
                return probe.ask({{u"focus"_s, true}});
            },
            [&](const QJsonObject& a) { return a.value(u"text"_s).toString() == name; }, field))
            << probeReport(field);
        ASSERT_NO_FATAL_FAILURE(pressInto(probe, u"workspaceNameField"_s, {u"Return"_s}));
        ASSERT_TRUE(waitUntil([&] { return workspaces().contains(name.toUtf8()); }, 20000))
            << workspaces().toStdString();
        tool(u"xdotool"_s, {u"windowclose"_s, settings});
        ASSERT_TRUE(waitUntil([&] { return settingsWindows().isEmpty(); }, 20000));
    };
    ASSERT_NO_FATAL_FAILURE(create(first, m_program, m_probe, u"FirstPlace"_s));
    ASSERT_NO_FATAL_FAILURE(create(second, secondProgram, secondProbe, u"SecondPlace"_s));
    EXPECT_TRUE(workspaces().contains("FirstPlace")) << workspaces().toStdString();

    // The first, which read the list before the second's workspace existed, saves its session with a new
    // tab: the second's workspace stays.
    tool(u"xdotool"_s, {u"windowraise"_s, first});
    const int tabsBefore = storedTabs();
    ASSERT_TRUE(commandIsOn(u"fileMenu"_s, u"newTab"_s));
    press(u"ctrl+t"_s);
    EXPECT_TRUE(waitUntil([&] { return storedTabs() > tabsBefore; }, 20000))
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
    ASSERT_TRUE(openByKeys(u"書類"_s)) << title().toStdString();
    // The home folder's row of the frequently used places.
    ASSERT_NO_FATAL_FAILURE(clickItem(u"sidebar"_s, homeName));
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();
    screenshot(u"sidebar"_s);
}

// The Applications folder in the column view stays where it is: a click selects an application there,
// a double click and the item menu's "開く" start it, and the path button copies the folder's address
// as it stands ("//" and all). The folder lists only the test's own application, a recorder that notes
// each start in a file: the test's XDG_DATA_DIRS names an empty folder, so no application of the
// machine is listed or started. The copied text is read from the program's clipboard on the test's own
// X server.
TEST_F(EndToEnd, TheApplicationsFolderInColumnsSelectsOpensAndCopiesItsAddress) {
    home.create({u"xdg-data/"_s, u"records/"_s});
    const QString record = home.path(u"records/launched"_s);
    const QString recorder = home.path(u"bin/record"_s);
    home.write(u"bin/record"_s, (u"#!/bin/sh\necho started > '"_s + record + u".tmp' && /bin/mv '"_s +
                                 record + u".tmp' '"_s + record + u"'\n"_s)
                                    .toUtf8());
    QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    home.write(u".local/share/applications/sorvandel-recorder.desktop"_s,
               (u"[Desktop Entry]\nType=Application\nName=Recorder\nName[ja]=記録アプリ\nExec="_s + recorder +
                u"\n"_s)
                   .toUtf8());
    m_extraEnvironment.insert(u"XDG_DATA_DIRS"_s, home.path(u"xdg-data"_s));
    const QString application = u"記録アプリ"_s;
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(clickItem(u"sidebar"_s, u"アプリケーション"_s));
    ASSERT_TRUE(reaches(u"アプリケーション"_s)) << title().toStdString();
    ASSERT_NO_FATAL_FAILURE(chooseViewMode(u"viewModeColumns"_s, "\"columns\""));
    const int column = columnListing(application);
    ASSERT_GE(column, 0);
    const auto stillThere = [&] {
        EXPECT_EQ(title(), u"アプリケーション"_s);
        EXPECT_FALSE(widget(u"errorBanner"_s).value(u"found"_s).toBool())
            << probeReport(widget(u"errorBannerText"_s));
    };

    // A click selects the application in the folder the tab shows.
    ASSERT_NO_FATAL_FAILURE(clickItem(u"fileColumnList"_s, application, column));
    QJsonObject list;
    ASSERT_TRUE(waitForWidget(
        [&] { return widget(u"fileColumnList"_s, column); },
        [&](const QJsonObject& a) { return probeTexts(a.value(u"selected"_s)) == QStringList{application}; },
        list))
        << probeReport(list);
    stillThere();
    screenshot(u"applications-columns"_s);

    // A double click starts it.
    ASSERT_NO_FATAL_FAILURE(clickItem(u"fileColumnList"_s, application, column, 1, 2));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(record); }, 30000))
        << "the double click started nothing";
    QFile::remove(record);
    stillThere();

    // The item menu's "開く" starts it too.
    ASSERT_NO_FATAL_FAILURE(clickItem(u"fileColumnList"_s, application, column, 3));
    ASSERT_NO_FATAL_FAILURE(clickOpenMenuEntry(u"openAction"_s));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(record); }, 30000)) << "the item menu started nothing";
    stillThere();

    // The path button copies the address.
    ASSERT_NO_FATAL_FAILURE(clickWidget(u"copyCurrentPathButton"_s));
    QString copied;
    EXPECT_TRUE(waitUntil(
        [&] {
            copied = m_probe.ask({{u"clipboard"_s, true}}).value(u"clipboard"_s).toString();
            return copied == u"sorvandel-virtual://applications"_s;
        },
        20000))
        << copied.toStdString();
    stillThere();
}

// A click on a place of the sidebar hands the keyboard to the pane's items, wherever it was before (here
// the search field): Down then moves the selection in the folder shown, and Ctrl+Left goes back.
TEST_F(EndToEnd, AClickOnASidebarPlaceGivesTheItemsTheKeyboard) {
    home.create({u"Documents/a.txt"_s, u"Documents/b.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    const QString homeName = QFileInfo(home.root()).fileName();
    ASSERT_TRUE(focusedViewListing(u"Documents"_s));
    ASSERT_NO_FATAL_FAILURE(clickWidget(u"searchField"_s));
    focusIsOn(u"searchField"_s);
    // The row of the documents folder among the frequently used places.
    ASSERT_NO_FATAL_FAILURE(clickItem(u"sidebar"_s, u"書類"_s));
    ASSERT_TRUE(reaches(u"Documents"_s)) << title().toStdString();
    focusIsOn(u"fileTable"_s);
    screenshot(u"sidebar-place-keys"_s);
    const KeyView list{u"fileTable"_s};
    ASSERT_TRUE(focusedViewListing(u"b.txt"_s, list));
    EXPECT_TRUE(pressAndWaitForSelection(u"Down"_s, {u"a.txt"_s}, list));
    EXPECT_TRUE(pressAndWaitForSelection(u"Down"_s, {u"b.txt"_s}, list));
    press(u"ctrl+Left"_s);
    EXPECT_TRUE(reaches(homeName)) << title().toStdString();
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

    ASSERT_TRUE(openByKeys(u"Documents"_s)) << title().toStdString();
    ASSERT_TRUE(selectByKeys(u"メモ.txt"_s));
    press(u"ctrl+i"_s);
    ASSERT_TRUE(showsWindow(u"メモ.txt"_s)) << "no information panel";
    screenshot(u"information-panel"_s);
    ASSERT_NO_FATAL_FAILURE(pressInto(u"fileInfoView"_s, {u"Return"_s}));
    ASSERT_TRUE(closedWindow(u"メモ.txt"_s));

    // The columns: the picture selected shows its thumbnail in its row and the preview.
    ASSERT_NO_FATAL_FAILURE(chooseViewMode(u"viewModeColumns"_s, "\"columns\""));
    ASSERT_TRUE(selectByKeys(u"disc.png"_s));
    screenshot(u"columns-default-size"_s);

    // Back to the list in the home folder, then two panes side by side.
    ASSERT_NO_FATAL_FAILURE(chooseViewMode(u"viewModeList"_s, "\"viewMode\":\"list\""));
    pressWhenOn(u"goMenu"_s, u"goUp"_s, u"ctrl+Up"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();
    ASSERT_NO_FATAL_FAILURE(splitAtTheDefaultSize(u"Documents"_s));
    screenshot(u"two-panes-default-size"_s);
}

TEST_F(EndToEnd, ASettingsDatabaseThatCannotBeOpenedIsToldAtLaunch) {
    // A file stands where the database's folder belongs: nothing of this run can be saved.
    home.write(u".config/sorvandel"_s, "not a folder");
    ASSERT_NO_FATAL_FAILURE(start());
    QJsonObject message;
    ASSERT_TRUE(waitForWidget([&] { return widget(u"qt_msgbox_label"_s, 0, u"settingsUnsavedAlert"_s); },
                              [](const QJsonObject& a) { return a.value(u"visible"_s).toBool(); }, message))
        << probeReport(message);
    EXPECT_TRUE(message.value(u"text"_s).toString().contains(
        u"/.config/sorvandel/defaults.sqlite3」を開けませんでした。"_s))
        << probeReport(message);
    screenshot(u"settings-unsaved"_s);
    // The alert goes with its button and the window stays, working from memory.
    ASSERT_NO_FATAL_FAILURE(pressInto(u"settingsUnsavedAlert"_s, {u"Return"_s}));
    ASSERT_TRUE(
        waitUntil([&] { return !widget(u"settingsUnsavedAlert"_s).value(u"visible"_s).toBool(); }, 20000));
    EXPECT_EQ(visibleWindows(), QStringList{m_window});
}

// The detailed search narrows the tab as its criteria are typed, the size too, with the sheet still
// open; the status bar counts what the list shows and says that a filter is on; the sheet opened again
// shows the size in force; over the subfolders the criteria alone search them.
TEST_F(EndToEnd, TheDetailedSearchFiltersAsItIsEditedAndTheWindowSaysSo) {
    home.create({u"sub/"_s});
    home.write(u"small.txt"_s, "small");
    home.write(u"big.txt"_s, QByteArray(2'000'000, 'x'));
    home.write(u"sub/deep.txt"_s, QByteArray(2'500'000, 'x'));
    ASSERT_NO_FATAL_FAILURE(start());
    const auto statusIs = [&](const QString& wanted) {
        QJsonObject status;
        const bool shown =
            waitForWidget([&] { return widget(u"statusCountText"_s); },
                          [&](const QJsonObject& a) { return a.value(u"text"_s) == wanted; }, status);
        if (!shown)
            ADD_FAILURE() << "the status is not " << wanted.toStdString() << ": " << probeReport(status);
        return shown;
    };
    const auto listIs = [&](const QStringList& wanted) {
        QJsonObject list;
        const bool shown = waitForWidget([&] { return widget(u"fileTable"_s); },
                                         [&](const QJsonObject& a) {
                                             QStringList names = probeTexts(a.value(u"items"_s));
                                             names.sort();
                                             return names == wanted;
                                         },
                                         list);
        if (!shown)
            ADD_FAILURE() << "the list is not " << wanted.join(u", "_s).toStdString() << ": "
                          << probeReport(list);
        return shown;
    };
    const auto openSheet = [&] {
        ASSERT_NO_FATAL_FAILURE(clickWidget(u"phase3ActionsMenu"_s));
        ASSERT_NO_FATAL_FAILURE(clickOpenMenuEntry(u"detailedSearch"_s));
        ASSERT_TRUE(showsWindow(u"詳細検索"_s)) << "no detailed search sheet";
    };
    ASSERT_TRUE(listIs({u"big.txt"_s, u"small.txt"_s, u"sub"_s}));
    ASSERT_TRUE(statusIs(u"3項目"_s));

    ASSERT_NO_FATAL_FAILURE(openSheet());
    ASSERT_NO_FATAL_FAILURE(clickWidget(u"minimumSizeField"_s));
    focusIsOn(u"minimumSizeField"_s);
    ASSERT_NO_FATAL_FAILURE(typeInto(u"minimumSizeField"_s, u"1"_s));
    EXPECT_TRUE(listIs({u"big.txt"_s}));
    EXPECT_TRUE(statusIs(u"1 / 3項目・詳細条件で絞り込み中"_s));
    screenshot(u"detailed-search-size-typed"_s);
    ASSERT_NO_FATAL_FAILURE(pressInto(u"detailedSearchView"_s, {u"Escape"_s}));
    ASSERT_TRUE(closedWindow(u"詳細検索"_s));
    EXPECT_TRUE(listIs({u"big.txt"_s}));

    ASSERT_NO_FATAL_FAILURE(openSheet());
    QJsonObject minimum;
    EXPECT_TRUE(waitForWidget([&] { return widget(u"minimumSizeField"_s); },
                              [](const QJsonObject& a) { return a.value(u"text"_s) == u"1.0"_s; }, minimum))
        << probeReport(minimum);
    ASSERT_NO_FATAL_FAILURE(clickWidget(u"closeDetailedSearchButton"_s));
    ASSERT_TRUE(closedWindow(u"詳細検索"_s));

    ASSERT_NO_FATAL_FAILURE(clickWidget(u"searchScopeMenu"_s));
    ASSERT_NO_FATAL_FAILURE(clickOpenMenuEntry(u"searchSubfoldersScope"_s));
    EXPECT_TRUE(listIs({u"big.txt"_s, u"deep.txt"_s}));
    EXPECT_TRUE(statusIs(u"2件・詳細条件で絞り込み中"_s));
    screenshot(u"detailed-search-subfolders"_s);
}

// The trash is named as the sidebar names it, in the window's title, its tab and its address bar; the
// item menu of an item in it does not offer to put it in the trash.
TEST_F(EndToEnd, TheTrashIsNamedAsInTheSidebarAndOffersNoTrashingOfItsItems) {
    home.write(u"old.txt"_s, "old");
    ASSERT_TRUE(Trash::trashItem(home.path(u"old.txt"_s)).has_value());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(clickItem(u"sidebar"_s, u"ゴミ箱"_s));
    ASSERT_TRUE(reaches(u"ゴミ箱"_s)) << title().toStdString();
    QJsonObject chips;
    const auto lastChip = [&] {
        const int count = widget(u"pathChip"_s).value(u"count"_s).toInt();
        return widget(u"pathChip"_s, count - 1);
    };
    EXPECT_TRUE(waitForWidget(
        lastChip, [](const QJsonObject& a) { return a.value(u"text"_s) == u"ゴミ箱"_s; }, chips))
        << probeReport(chips);
    QJsonObject tab;
    EXPECT_TRUE(waitForWidget(
        [&] { return widget(u"tabButton"_s); },
        [](const QJsonObject& a) { return a.value(u"accessibleName"_s) == u"タブ: ゴミ箱"_s; }, tab))
        << probeReport(tab);

    ASSERT_NO_FATAL_FAILURE(clickItem(u"fileTable"_s, u"old.txt"_s, 0, 3));
    QJsonObject menu;
    ASSERT_TRUE(waitForWidget([&] { return widget(u"fileContextMenu"_s); },
                              [](const QJsonObject& a) { return a.value(u"found"_s).toBool(); }, menu))
        << "no item menu";
    screenshot(u"trash-item-menu"_s);
    QStringList entries;
    for (const QJsonValue& item : menu.value(u"items"_s).toArray())
        entries.append(item.toObject().value(u"name"_s).toString());
    EXPECT_TRUE(entries.contains(u"openAction"_s)) << entries.join(u", "_s).toStdString();
    EXPECT_FALSE(entries.contains(u"moveToTrashAction"_s)) << entries.join(u", "_s).toStdString();
    ASSERT_NO_FATAL_FAILURE(pressInto(u"fileContextMenu"_s, {u"Escape"_s}));
}

// A volume mounted elsewhere on the machine, outside what the road made, is not in the program's mount
// table: a local disk there that does not answer is never called, and the Trash lists the home trash
// without naming it.
TEST_F(EndToEnd, AVolumeMountedElsewhereOnTheMachineNeverReachesTheProgram) {
    home.write(u"old.txt"_s, "old");
    ASSERT_TRUE(Trash::trashItem(home.path(u"old.txt"_s)).has_value());
    const QTemporaryDir elsewhere;
    BlockingMount other;
    if (const std::optional<QString> refused = other.mount(elsewhere.path(), BlockingMount::Kind::disk))
        GTEST_SKIP() << refused->toStdString();
    other.block();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(clickItem(u"sidebar"_s, u"ゴミ箱"_s));
    ASSERT_TRUE(reaches(u"ゴミ箱"_s)) << title().toStdString();
    QJsonObject list;
    EXPECT_TRUE(waitForWidget(
        [&] { return widget(u"fileTable"_s); },
        [](const QJsonObject& a) { return probeTexts(a.value(u"items"_s)) == QStringList{u"old.txt"_s}; },
        list))
        << probeReport(list);
    EXPECT_FALSE(widget(u"errorBannerText"_s).value(u"found"_s).toBool())
        << probeReport(widget(u"errorBannerText"_s));
    // Other processes of the machine may look at the volume too: a caller is the program's when it is one
    // of its threads, which stay held there while the volume is stopped.
    for (const qint64 caller : other.callersWhileStopped()) {
        QFile status(u"/proc/%1/status"_s.arg(caller));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        EXPECT_FALSE(
            status.readAll().contains("\nTgid:\t" + QByteArray::number(m_program.processId()) + '\n'))
            << "the program called a volume of the machine: " << other.heldPaths().join(u' ').toStdString();
    }
    // The program ends before the volume answers again: nothing of it may wait there.
    m_program.kill();
    m_program.waitForFinished(10000);
}

// The texts Qt's own widgets make are Japanese like the rest: a text field's context menu.
TEST_F(EndToEnd, QtsOwnTextsAreJapanese) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(clickWidget(u"searchField"_s, 0, 3));
    QString popup;
    ASSERT_TRUE(waitUntil([&] { return !(popup = openPopup()).isEmpty(); }, 20000)) << "no menu opened";
    QStringList texts;
    for (const QJsonValue& item : widget(popup).value(u"items"_s).toArray())
        texts.append(item.toObject().value(u"text"_s).toString());
    screenshot(u"text-field-menu"_s);
    ASSERT_NO_FATAL_FAILURE(pressInto(popup, {u"Escape"_s}));
    const QString shown = texts.join(u" | "_s);
    EXPECT_TRUE(shown.contains(u"元に戻す"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"貼り付け"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"すべてを選択"_s)) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u"Undo"_s)) << shown.toStdString();
}

// A laptop's screen, 1366 × 768.
class SmallScreenEndToEnd : public EndToEnd {
protected:
    SmallScreenEndToEnd() { m_screen = u"1366x768x24"_s; }
};

// Two panes at the default window size fit such a screen and share the room beside the sidebar equally,
// each path chip at its full width and the lists wide enough for their names; and a window made narrower
// than two panes need grows back to hold them.
TEST_F(SmallScreenEndToEnd, TwoPanesAtTheDefaultSizeShareTheirRoomAndStayReadable) {
    home.create({u"Documents/"_s, u"Pictures/"_s, u"Projects 2026/"_s});
    home.write(u"議事録 2026年12月 第3四半期の振り返り.txt"_s, "notes");
    ASSERT_NO_FATAL_FAILURE(start());
    const QString homeName = QFileInfo(home.root()).fileName();
    const auto homeChipWidth = [&](const QString& pane) {
        const int count = widget(u"pathChip"_s, 0, pane).value(u"count"_s).toInt();
        for (int i = 0; i < count; ++i) {
            const QJsonObject chip = widget(u"pathChip"_s, i, pane);
            if (chip.value(u"text"_s) == homeName)
                return probeRectOf(chip.value(u"geometry"_s)).width();
        }
        return 0;
    };
    const auto contentWidth = [&](const QString& pane) {
        return probeRectOf(widget(u"paneContent"_s, 0, pane).value(u"geometry"_s)).width();
    };
    int fullWidth = 0;
    ASSERT_TRUE(waitUntil([&] { return (fullWidth = homeChipWidth(u"pane-primary"_s)) > 0; }, 20000));

    ASSERT_NO_FATAL_FAILURE(splitAtTheDefaultSize(u"Documents"_s));
    const auto shareEqually = [&] {
        return waitUntil([&] {
            const int first = contentWidth(u"pane-primary"_s);
            return first > 0 && std::abs(first - contentWidth(u"pane-secondary"_s)) <= 1;
        });
    };
    EXPECT_TRUE(shareEqually()) << contentWidth(u"pane-primary"_s) << " and "
                                << contentWidth(u"pane-secondary"_s);
    for (const QString& pane : {u"pane-primary"_s, u"pane-secondary"_s}) {
        EXPECT_EQ(homeChipWidth(pane), fullWidth) << pane.toStdString();
        // Beside the preview pane, which gives way first.
        EXPECT_GE(probeRectOf(widget(u"fileTable"_s, 0, pane).value(u"geometry"_s)).width(), 300)
            << pane.toStdString();
    }
    screenshot(u"two-panes-1366x768"_s);

    // One pane in a window made 800 wide, then two again: the window grows to hold both panes at their
    // least readable widths, and they share the room as before.
    ASSERT_NO_FATAL_FAILURE(clickWidget(u"paneLayoutMenu"_s));
    ASSERT_NO_FATAL_FAILURE(clickOpenMenuEntry(u"showSinglePane"_s));
    ASSERT_TRUE(waitUntil([&] { return !widget(u"pane-secondary"_s).value(u"found"_s).toBool(); }, 20000));
    tool(u"xdotool"_s, {u"windowsize"_s, u"--sync"_s, m_window, u"800"_s, u"680"_s});
    ASSERT_NO_FATAL_FAILURE(clickMenuEntryOfRelaidButton(u"paneLayoutMenu"_s, u"showSideBySidePanes"_s));
    const auto fits = [&] {
        const QRect secondary = probeRectOf(widget(u"pane-secondary"_s).value(u"geometry"_s));
        const QRect content = probeRectOf(widget(u"contentView"_s).value(u"geometry"_s));
        return secondary.width() >= 460 && secondary.right() <= content.right() &&
               probeRectOf(widget(u"fileTable"_s, 1).value(u"geometry"_s)).width() >= 300;
    };
    EXPECT_TRUE(waitUntil([&] { return fits() && shareEqually(); }, 20000))
        << tool(u"xdotool"_s, {u"getwindowgeometry"_s, m_window}).toStdString();
    screenshot(u"two-panes-from-800"_s);
    for (const QString& pane : {u"pane-primary"_s, u"pane-secondary"_s})
        EXPECT_EQ(homeChipWidth(pane), fullWidth) << pane.toStdString();
}

// The first window, 1,280 × 680 with its preview pane, shows every default column inside its list with
// no sideways scroll bar; and so does the window as wide as a 1,366-pixel screen.
TEST_F(SmallScreenEndToEnd, TheDefaultColumnsLieInsideTheListOfTheFirstWindow) {
    home.create({u"Documents/"_s, u"議事録 2026年12月 第3四半期の振り返り.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(focusedViewListing(u"Documents"_s));
    const QString geometry = tool(u"xdotool"_s, {u"getwindowgeometry"_s, m_window});
    EXPECT_TRUE(geometry.contains(u"1280x680"_s)) << geometry.toStdString();
    EXPECT_TRUE(widget(u"previewPaneSlot"_s).value(u"visible"_s).toBool());
    const QStringList titles{u"名前"_s, u"変更日"_s, u"サイズ"_s, u"種類"_s, u"タグ"_s};
    const auto columnsInside = [&](std::string& report) {
        const QJsonObject table = widget(u"fileTable"_s);
        const QJsonObject header = widget(u"fileTableHeader"_s);
        report = probeReport(table.value(u"viewport"_s).toObject()) + probeReport(header);
        const QRect viewport = probeRectOf(table.value(u"viewport"_s));
        if (viewport.isEmpty() || table.value(u"scrollsSideways"_s).toBool() ||
            probeTexts(header.value(u"sections"_s)) != titles)
            return false;
        for (const QJsonValue& section : header.value(u"sections"_s).toArray()) {
            const QRect rect = probeRectOf(section.toObject().value(u"rect"_s));
            if (rect.left() < viewport.left() || rect.right() > viewport.right())
                return false;
        }
        return true;
    };
    std::string report;
    EXPECT_TRUE(waitUntil([&] { return columnsInside(report); }, 20000)) << report;
    const int firstWidth = probeRectOf(widget(u"fileTable"_s).value(u"viewport"_s)).width();
    screenshot(u"default-columns-1280"_s);

    tool(u"xdotool"_s, {u"windowsize"_s, u"--sync"_s, m_window, u"1366"_s, u"740"_s});
    EXPECT_TRUE(waitUntil(
        [&] {
            return probeRectOf(widget(u"fileTable"_s).value(u"viewport"_s)).width() > firstWidth &&
                   columnsInside(report);
        },
        20000))
        << report;
    screenshot(u"default-columns-1366"_s);
}

// A folder opens with its names in view: in a window too narrow for every column, the list scrolled
// sideways to its end shows another folder, opened from the sidebar, from its start.
TEST_F(EndToEnd, AFolderOpensWithItsNamesInViewAfterTheListWasScrolledSideways) {
    home.create({u"Documents/ドキュメント.txt"_s, u"notes.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(focusedViewListing(u"Documents"_s));
    tool(u"xdotool"_s, {u"windowsize"_s, u"--sync"_s, m_window, u"800"_s, u"680"_s});
    QJsonObject table;
    ASSERT_TRUE(waitForWidget([&] { return widget(u"fileTable"_s); },
                              [](const QJsonObject& a) { return a.value(u"scrollsSideways"_s).toBool(); },
                              table))
        << probeReport(table);
    // The wheel's sideways buttons over the list, until it has scrolled.
    const QPoint over = probeCentre(table.value(u"viewport"_s));
    tool(u"xdotool"_s, {u"mousemove"_s, QString::number(over.x()), QString::number(over.y())});
    ASSERT_TRUE(waitUntil(
        [&] {
            tool(u"xdotool"_s, {u"click"_s, u"--repeat"_s, u"10"_s, u"7"_s});
            return widget(u"fileTable"_s).value(u"horizontalOffset"_s).toInt() > 100;
        },
        20000))
        << probeReport(widget(u"fileTable"_s));
    screenshot(u"scrolled-sideways"_s);

    ASSERT_NO_FATAL_FAILURE(clickItem(u"sidebar"_s, u"書類"_s));
    ASSERT_TRUE(reaches(u"Documents"_s)) << title().toStdString();
    EXPECT_TRUE(
        waitForWidget([&] { return widget(u"fileTable"_s); },
                      [](const QJsonObject& a) {
                          const std::optional<QJsonValue> row = probeItemRect(a, u"ドキュメント.txt"_s);
                          return row && a.value(u"horizontalOffset"_s).toInt() == 0 &&
                                 probeRectOf(*row).left() >= probeRectOf(a.value(u"viewport"_s)).left();
                      },
                      table))
        << probeReport(table);
    screenshot(u"opened-with-names-in-view"_s);
}

// A ZIP made in a window as narrow as two panes can be: each pane's status bar shows the running
// operation's text with its figures whole, inside the pane, and once the operation has ended each path
// chip takes back the room the counts leave. The file is 64 MB that does not compress, so that the operation
// lasts while the test looks.
TEST_F(EndToEnd, TwoNarrowPanesShowARunningOperationsFiguresWhole) {
    const QString name = u"2026年12月17日_バックアップ_最終版.bin"_s;
    home.create({u"big/"_s});
    {
        QFile file(home.path(u"big/"_s + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        quint64 state = 0x9E3779B97F4A7C15u;
        for (int written = 0; written < 64; ++written) {
            for (qsizetype at = 0; at + 8 <= chunk.size(); at += 8) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                std::memcpy(chunk.data() + at, &state, 8);
            }
            ASSERT_EQ(file.write(chunk), chunk.size());
        }
    }
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(openByKeys(u"big"_s)) << title().toStdString();
    ASSERT_TRUE(focusedViewListing(name));
    tool(u"xdotool"_s, {u"windowsize"_s, u"--sync"_s, m_window, u"800"_s, u"680"_s});
    // The window grows to hold both panes.
    ASSERT_NO_FATAL_FAILURE(clickMenuEntryOfRelaidButton(u"paneLayoutMenu"_s, u"showSideBySidePanes"_s));
    const QStringList panes{u"pane-primary"_s, u"pane-secondary"_s};
    ASSERT_TRUE(
        waitUntil([&] { return widget(u"fileTable"_s, 0, panes[1]).value(u"found"_s).toBool(); }, 20000));

    ASSERT_NO_FATAL_FAILURE(clickItem(u"fileTable"_s, name, 0, 3));
    ASSERT_NO_FATAL_FAILURE(clickOpenMenuEntry(u"compressAction"_s));
    for (const QString& pane : panes) {
        QJsonObject text;
        EXPECT_TRUE(waitForWidget([&] { return widget(u"fileOperationStatusText"_s, 0, pane); },
                                  [&](const QJsonObject& a) {
                                      const QRect shown = probeRectOf(a.value(u"geometry"_s));
                                      const QRect paneRect = probeRectOf(widget(pane).value(u"geometry"_s));
                                      return a.value(u"text"_s).toString().contains(u"残り"_s) &&
                                             a.value(u"textWidth"_s).toInt() <= shown.width() &&
                                             paneRect.contains(shown);
                                  },
                                  text))
            << pane.toStdString() << ": " << probeReport(text) << " in " << probeReport(widget(pane));
    }
    screenshot(u"operation-two-narrow-panes"_s);

    ASSERT_TRUE(waitUntil(
        [&] {
            return !widget(u"fileOperationStatusText"_s, 0, panes[0]).value(u"found"_s).toBool(true) &&
                   !widget(u"fileOperationStatusText"_s, 0, panes[1]).value(u"found"_s).toBool(true);
        },
        60000))
        << "the ZIP did not end";
    // The counts ask only for their text's room, and the chip takes the rest.
    for (const QString& pane : panes) {
        QJsonObject count;
        EXPECT_TRUE(waitForWidget([&] { return widget(u"statusCountText"_s, 0, pane); },
                                  [&](const QJsonObject& a) {
                                      const QRect counts = probeRectOf(a.value(u"geometry"_s));
                                      const QRect chip = probeRectOf(
                                          widget(u"copyCurrentPathButton"_s, 0, pane).value(u"geometry"_s));
                                      return counts.width() <= a.value(u"textWidth"_s).toInt() + 4 &&
                                             chip.left() <= counts.right() + 9;
                                  },
                                  count))
            << pane.toStdString() << ": " << probeReport(count) << " beside "
            << probeReport(widget(u"copyCurrentPathButton"_s, 0, pane));
    }
}

// The quick preview opens without the keyboard, which stays in the browser window: Escape there closes
// the preview as Space does, and Space opens it again.
TEST_F(EndToEnd, EscapeInTheBrowserWindowClosesTheQuickPreview) {
    home.create({u"メモ.txt"_s, u"other.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(selectByKeys(u"メモ.txt"_s));
    press(u"space"_s);
    ASSERT_TRUE(showsWindow(u"メモ.txt"_s)) << title().toStdString();
    screenshot(u"quick-preview"_s);
    press(u"Escape"_s);
    EXPECT_TRUE(closedWindow(u"メモ.txt"_s)) << "Escape left the preview open";
    // Escape took nothing else: the file stays selected, and Space previews it again.
    press(u"space"_s);
    EXPECT_TRUE(showsWindow(u"メモ.txt"_s)) << title().toStdString();
}

// The settings window, the workspace-settings window and the folder-size window, opened by their key,
// their toolbar button and the item menu, each close with Escape and with Ctrl+W: without a window
// manager there is no other way out of them. The browser window behind keeps its tab and gets the
// keyboard back.
TEST_F(EndToEnd, TheSettingsWindowsCloseWithEscapeAndTheCloseKey) {
    home.create({u"folder/a.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    struct Window {
        QString title;
        QString name;
        std::function<void()> open;
    };
    const Window windows[] = {
        {u"設定"_s, u"settingsView"_s, [&] { press(u"ctrl+comma"_s); }},
        {u"ワークスペースの設定"_s, u"workspaceSettingsView"_s,
         [&] { ASSERT_NO_FATAL_FAILURE(clickWidget(u"workspaceSettingsButton"_s)); }},
        {u"容量を計算"_s, u"directorySizeCalculationWindow"_s,
         [&] {
             ASSERT_NO_FATAL_FAILURE(clickItem(u"fileTable"_s, u"folder"_s, 0, 3));
             ASSERT_NO_FATAL_FAILURE(clickOpenMenuEntry(u"calculateSizeAction"_s));
         }},
    };
    for (const Window& window : windows) {
        for (const QString& key : {u"Escape"_s, u"ctrl+w"_s}) {
            SCOPED_TRACE((window.title + u" "_s + key).toStdString());
            focusMainWindow();
            ASSERT_NO_FATAL_FAILURE(window.open());
            ASSERT_TRUE(showsWindow(window.title));
            focusWindow(windowsTitled(window.title).first());
            ASSERT_NO_FATAL_FAILURE(pressInto(window.name, {key}));
            EXPECT_TRUE(closedWindow(window.title)) << "the window stayed open";
            // With no window manager, the program itself gives the browser window the keyboard back.
            EXPECT_TRUE(mainWindowTakesTheKeyboard()) << "the browser window did not get the keyboard back";
        }
    }
    ASSERT_TRUE(shownTabs(1));
    EXPECT_EQ(m_program.state(), QProcess::Running);
}

// Escape in an open drop-down of the settings window closes the drop-down only; the next Escape closes
// the window.
TEST_F(EndToEnd, EscapeInADropDownOfTheSettingsWindowClosesOnlyTheDropDown) {
    ASSERT_NO_FATAL_FAILURE(start());
    press(u"ctrl+comma"_s);
    ASSERT_TRUE(showsWindow(u"設定"_s));
    const QString settings = windowsTitled(u"設定"_s).first();
    focusWindow(settings);
    // Whether the settings window and a drop-down's list are shown, in one answer of the program.
    const auto shown = [&](bool& window, bool& dropDown) {
        window = dropDown = false;
        for (const QJsonValue& value : m_probe.ask({{u"windows"_s, true}}).value(u"windows"_s).toArray()) {
            const QJsonObject shownWindow = value.toObject();
            window = window || shownWindow.value(u"name"_s).toString() == u"settingsView"_s;
            dropDown = dropDown || shownWindow.value(u"class"_s).toString() == u"QComboBoxPrivateContainer"_s;
        }
    };
    bool window = false, dropDown = false;
    ASSERT_NO_FATAL_FAILURE(clickNamedOnTop(m_probe, settings, u"fileInfoPresentationPicker"_s));
    ASSERT_TRUE(waitUntil([&] { return shown(window, dropDown), dropDown; }, 20000)) << "no drop-down opened";
    screenshot(u"settings-drop-down"_s);
    ASSERT_NO_FATAL_FAILURE(pressInto(u"QComboBoxPrivateContainer"_s, {u"Escape"_s}));
    ASSERT_TRUE(waitUntil([&] { return shown(window, dropDown), !dropDown; }, 20000))
        << "the drop-down stayed";
    EXPECT_TRUE(window) << "Escape closed the settings window with its drop-down";
    ASSERT_NO_FATAL_FAILURE(pressInto(u"settingsView"_s, {u"Escape"_s}));
    EXPECT_TRUE(closedWindow(u"設定"_s)) << "the second Escape left the window open";
}

// Without a window manager, the browser window's keys work again at once after another window or a
// sheet of the program closes, with no click into the window: the settings key after the settings
// window closed, the quit key after the naming prompt was dismissed.
TEST_F(EndToEnd, TheBrowserWindowsKeysWorkWithoutAClickAfterAWindowOrASheetCloses) {
    home.create({u"a.txt"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    press(u"ctrl+comma"_s);
    ASSERT_TRUE(showsWindow(u"設定"_s));
    focusWindow(windowsTitled(u"設定"_s).first());
    ASSERT_NO_FATAL_FAILURE(pressInto(u"settingsView"_s, {u"Escape"_s}));
    ASSERT_TRUE(closedWindow(u"設定"_s));
    ASSERT_TRUE(mainWindowTakesTheKeyboard()) << "the browser window did not get the keyboard back";
    ASSERT_NO_FATAL_FAILURE(pressInto(u"browserWindow"_s, {u"ctrl+comma"_s}));
    ASSERT_TRUE(showsWindow(u"設定"_s)) << "the settings key went nowhere";
    focusWindow(windowsTitled(u"設定"_s).first());
    ASSERT_NO_FATAL_FAILURE(pressInto(u"settingsView"_s, {u"Escape"_s}));
    ASSERT_TRUE(closedWindow(u"設定"_s));

    ASSERT_TRUE(mainWindowTakesTheKeyboard());
    ASSERT_TRUE(focusedViewListing(u"a.txt"_s));
    ASSERT_TRUE(commandIsOn(u"fileMenu"_s, u"newFolder"_s));
    ASSERT_NO_FATAL_FAILURE(pressInto(u"browserWindow"_s, {u"ctrl+shift+n"_s}));
    focusIsOn(u"namingPromptField"_s);
    ASSERT_NO_FATAL_FAILURE(pressInto(u"namingPromptSheet"_s, {u"Escape"_s}));
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() == 1; }, 20000)) << "the prompt stayed open";
    ASSERT_TRUE(mainWindowTakesTheKeyboard()) << "the browser window did not get the keyboard back";
    ASSERT_NO_FATAL_FAILURE(pressInto(u"browserWindow"_s, {u"ctrl+q"_s}));
    EXPECT_TRUE(m_program.waitForFinished(30000)) << "the quit key went nowhere";
}

// Quitting after a quick preview was shown and closed: the preview window has ended with the browser
// window that opened it, before the application object went. Qt itself is not built with the sanitizer,
// so its reads of freed memory go unseen there, and the sanitizer's allocator keeps freed blocks intact
// for a while: the run fills every freed block, so that a widget used after it was freed crashes here
// as it does in the optimised build.
TEST_F(EndToEnd, QuitsCleanlyAfterAQuickPreview) {
    home.create({u"書類/メモ.txt"_s});
    m_extraEnvironment.insert(u"ASAN_OPTIONS"_s, freedMemoryFilled());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(openByKeys(u"書類"_s)) << title().toStdString();
    ASSERT_TRUE(selectByKeys(u"メモ.txt"_s));
    press(u"space"_s);
    ASSERT_TRUE(showsWindow(u"メモ.txt"_s)) << title().toStdString();
    press(u"space"_s);
    ASSERT_TRUE(closedWindow(u"メモ.txt"_s));
    press(u"ctrl+q"_s);
    ASSERT_TRUE(m_program.waitForFinished(30000));
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
}

namespace {

// The program with a network mount that stops answering: a FUSE mount at home/aa/share, listed as a
// network file system, with a favourite inside it. The mount answers until block() or deafen(). Whatever
// a road does, no main thread of the program makes a call on the stopped mount.
class DeadMountEndToEnd : public EndToEnd {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        home.create({m_mountFolder + u'/', u"b/"_s, u"c/メモ.txt"_s});
        home.write(u"c/メモ.txt"_s, "memo");
        if (const std::optional<QString> refused = m_mount.mount(home.path(m_mountFolder), m_kind))
            GTEST_SKIP() << refused->toStdString();
        Result<std::unique_ptr<SqliteDefaultsStore>> defaults =
            SqliteDefaultsStore::open(home.root() + u"/.config/sorvandel/defaults.sqlite3"_s, u"EndToEnd"_s);
        ASSERT_TRUE(defaults);
        (*defaults)->set(u"SidebarFavorites.v1"_s,
                         QStringList{PathCodec::fileUrlString(home.path(m_mountFolder + u"/bookmarked"_s))});
    }

    void TearDown() override {
        // The program goes first: its calls on the mount end with it.
        EndToEnd::TearDown();
        const QList<qint64> callers = m_mount.callersWhileStopped();
        m_mount.unmount();
        // A call on the stopped mount holds its thread: never the window's. The main thread of a process
        // has the process's id.
        for (const qint64 program : std::as_const(m_programs))
            EXPECT_FALSE(callers.contains(program)) << "the main thread called the stopped mount";
    }

    // Starts the program and notes its main thread.
    void startAndNote(const QStringList& arguments = {}) {
        ASSERT_NO_FATAL_FAILURE(start(arguments));
        m_programs.append(m_program.processId());
        focusMainWindow();
    }

    // Once the program holds a call on the stopped mount, its window still answers.
    void expectAnswersWhileHeld() const {
        EXPECT_FALSE(m_probe.ask({{u"windows"_s, true}}).isEmpty())
            << "the window did not answer while a call on the mount was held\n"
            << mainThreadStack().toStdString();
    }

    // Opens the settings window with its key, a shortcut of the main window (given the keyboard first);
    // asking again only brings the same window forward.
    bool openSettings() const {
        press(u"ctrl+comma"_s);
        const bool opened = showsWindow(u"設定"_s);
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

    // Quits with the quit key, a shortcut of the main window (given the keyboard first). Quitting with a
    // call held takes its grace; a program that ended meanwhile has quit (waitForFinished answers false
    // for a process already seen to end).
    bool quitsFocusingTheMainWindow() {
        press(u"ctrl+q"_s);
        return m_program.state() == QProcess::NotRunning || m_program.waitForFinished(30000);
    }

    // The first pane browses into the share while it answers.
    void browseIntoTheShare() const {
        ASSERT_TRUE(openByKeys(u"aa"_s)) << title().toStdString();
        ASSERT_TRUE(openByKeys(u"share"_s)) << title().toStdString();
    }

    // With the share stopped, opens its folder "docs" (listed while the share answered): the tab waits
    // for the listing.
    void openDocsOnTheStoppedShare() {
        ASSERT_TRUE(selectByKeys(u"docs"_s));
        press(u"Right"_s);
        ASSERT_TRUE(m_mount.waitUntilHeld()) << "the program did not reach the mount";
        expectAnswersWhileHeld();
    }

    // Copies the folder "aa", which holds the share, into "b" with the share stopped: the copy starts and
    // stays under way, held on the share, until the test releases the mount. Nothing before the copy's
    // job looks inside "aa", so the job itself is what waits.
    void copyTheFolderHoldingTheStoppedShare() {
        ASSERT_TRUE(selectByKeys(u"aa"_s));
        press(u"ctrl+c"_s);
        ASSERT_TRUE(openByKeys(u"b"_s)) << title().toStdString();
        m_mount.block();
        pressWhenOn(u"editMenu"_s, u"paste"_s, u"ctrl+v"_s);
        ASSERT_TRUE(m_mount.waitUntilHeld()) << "the copy did not reach the mount";
    }

    // Opens the operation list with its toolbar button, and waits until it shows.
    void openTheOperationList() const {
        focusMainWindow();
        ASSERT_NO_FATAL_FAILURE(clickWidget(u"fileOperationManagerButton"_s));
        ASSERT_TRUE(
            waitUntil([&] { return widget(u"fileOperationList"_s).value(u"found"_s).toBool(); }, 20000))
            << "the operation list did not open";
    }

    // The progress window and the operation list of a copy held on the mount, each opened with its own
    // button, lie whole on the screen side by side, neither covering the other nor covered by the browser
    // window; once the mount lets the copy go, the copy ends, the progress window goes and the list says
    // the copy is done.
    void theProgressWindowAndTheOperationListStandSideBySide(const QString& picture) {
        const QString listTitle = u"ファイル操作"_s;
        const QString progressTitle = u"ファイル操作の進行状況"_s;
        ASSERT_NO_FATAL_FAILURE(startAndNote());
        ASSERT_NO_FATAL_FAILURE(copyTheFolderHoldingTheStoppedShare());
        // The status bar's operation opens the progress window (which also comes up by itself once the
        // copy has been under way a moment); the list, a sheet of the browser window, opens after it, as
        // the sheet takes the browser window's clicks while it is up.
        ASSERT_NO_FATAL_FAILURE(clickWidget(u"showFileTransferProgressWindowButton"_s));
        ASSERT_TRUE(showsWindow(progressTitle)) << windowsReport();
        ASSERT_NO_FATAL_FAILURE(openTheOperationList());
        ASSERT_TRUE(showsWindow(listTitle)) << windowsReport();
        // The list's card says what the copy does.
        QJsonObject state;
        const auto cardSays = [&](const QString& word) {
            return waitForWidget([&] { return widget(u"fileOperationState"_s); },
                                 [&](const QJsonObject& a) { return a.value(u"text"_s).toString() == word; },
                                 state);
        };
        EXPECT_TRUE(cardSays(u"実行中"_s)) << "the copy is not under way: " << probeReport(state);

        const QRect screen = screenArea();
        const auto text = [](const QRect& r) {
            return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
                   "x" + std::to_string(r.height());
        };
        std::string report;
        // Read from the X server: the windows' places with their frames, and the window the pointer finds
        // in the middle of each.
        const auto standSideBySide = [&] {
            const QStringList lists = windowsTitled(listTitle);
            const QStringList progresses = windowsTitled(progressTitle);
            if (lists.size() != 1 || progresses.size() != 1) {
                report = windowsReport();
                return false;
            }
            const QRect list = windowFrame(lists.first());
            const QRect progress = windowFrame(progresses.first());
            report =
                "list " + text(list) + ", progress window " + text(progress) + ", screen " + text(screen);
            const bool beside = list.right() < progress.left() || progress.right() < list.left();
            if (list.isEmpty() || progress.isEmpty() || !screen.contains(list) ||
                !screen.contains(progress) || !beside)
                return false;
            const bool listOnTop = showsOnTopAt(lists.first(), list.center());
            const bool progressOnTop = showsOnTopAt(progresses.first(), progress.center());
            report += std::string(", on top in its middle: ") + (listOnTop ? "the list" : "not the list") +
                      ", " + (progressOnTop ? "the progress window" : "not the progress window");
            return listOnTop && progressOnTop;
        };
        EXPECT_TRUE(waitUntil(standSideBySide, 20000)) << report;
        screenshot(picture);

        m_mount.release();
        // The share's tree copied whole, as it reads once it answers.
        ASSERT_TRUE(waitUntil(
            [&] {
                return home.read(u"b/aa/share/docs/note.txt"_s) == "note\n" &&
                       home.read(u"b/aa/share/bookmarked/inside.txt"_s) == "inside\n";
            },
            30000))
            << "the copy did not end: " << entries(u"b/aa/share"_s).join(u' ').toStdString();
        EXPECT_TRUE(cardSays(u"完了"_s)) << probeReport(state);
        EXPECT_TRUE(closedWindow(progressTitle)) << windowsReport();
        EXPECT_EQ(windowsTitled(listTitle).size(), 1) << windowsReport();
        ASSERT_NO_FATAL_FAILURE(pressInto(u"fileOperationManagerPopover"_s, {u"Escape"_s}));
        ASSERT_TRUE(closedWindow(listTitle)) << windowsReport();
        ASSERT_TRUE(quitsFocusingTheMainWindow()) << "the program did not quit\n"
                                                  << mainThreadStack().toStdString();
        EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_program.exitCode(), 0);
    }

    // What the mount passes for, and where in the home it stands; a fixture sets them before SetUp.
    BlockingMount::Kind m_kind = BlockingMount::Kind::network;
    QString m_mountFolder = u"aa/share"_s;
    BlockingMount m_mount;
    // The process ids of the programs the test started.
    QList<qint64> m_programs;
};

} // namespace

TEST_F(DeadMountEndToEnd, AMountThatStopsAnsweringNeverFreezesTheWindow) {
    ASSERT_NO_FATAL_FAILURE(startAndNote());
    const QString homeName = QFileInfo(home.root()).fileName();

    // Two panes on the home folder; the first gets a second tab, which goes into the share (a pane's only
    // tab cannot be closed, and the test closes the one that waits on the mount).
    ASSERT_NO_FATAL_FAILURE(clickWidget(u"paneLayoutMenu"_s));
    ASSERT_NO_FATAL_FAILURE(clickOpenMenuEntry(u"showSideBySidePanes"_s));
    ASSERT_TRUE(waitUntil([&] { return storedTabs() == 2; }, 20000)) << storedTabs();
    press(u"ctrl+t"_s);
    ASSERT_TRUE(waitUntil([&] { return storedTabs() == 3; }, 20000)) << storedTabs();
    ASSERT_NO_FATAL_FAILURE(browseIntoTheShare());

    // The server stops answering; the tab opens a folder on it and stays waiting for the listing.
    m_mount.block();
    ASSERT_NO_FATAL_FAILURE(openDocsOnTheStoppedShare());
    screenshot(u"dead-mount-loading"_s);

    // The other pane lists, navigates and copies meanwhile.
    ASSERT_NO_FATAL_FAILURE(focusPane(1)) << mainThreadStack().toStdString();
    ASSERT_TRUE(reaches(homeName)) << title().toStdString() << mainThreadStack().toStdString();
    ASSERT_TRUE(openByKeys(u"c"_s)) << title().toStdString();
    ASSERT_TRUE(selectByKeys(u"メモ.txt"_s));
    press(u"ctrl+c"_s);
    press(u"Left"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();
    ASSERT_TRUE(focusedViewListing(u"c"_s));
    pressWhenOn(u"editMenu"_s, u"paste"_s, u"ctrl+v"_s);
    ASSERT_TRUE(waitUntil([&] { return home.exists(u"メモ.txt"_s); }, 30000)) << "nothing was pasted";
    EXPECT_EQ(home.read(u"メモ.txt"_s), "memo");

    // A menu of the menu bar opens and closes.
    ASSERT_NO_FATAL_FAILURE(clickItem(u"menuBar"_s, u"Sorvandel"_s));
    ASSERT_TRUE(waitUntil([&] { return !openPopup().isEmpty(); }, 20000)) << "no menu opened";
    ASSERT_NO_FATAL_FAILURE(pressInto(u"applicationMenu"_s, {u"Escape"_s}));
    ASSERT_TRUE(waitUntil([&] { return openPopup().isEmpty(); }, 20000));

    // The settings window opens.
    ASSERT_TRUE(openSettings()) << "no Settings window; " << windowsReport();
    screenshot(u"dead-mount-settings"_s);
    tool(u"xdotool"_s, {u"windowclose"_s, windowsTitled(u"設定"_s).first()});
    ASSERT_TRUE(closedWindow(u"設定"_s));

    // The tab waiting on the mount closes: its pane shows its other tab, on the home folder.
    ASSERT_NO_FATAL_FAILURE(focusPane(0));
    ASSERT_TRUE(waitUntil([&] { return title() != homeName; }, 20000)) << title().toStdString();
    press(u"ctrl+w"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();

    // The server answers again: what was waiting completes or is dropped, and the program goes on.
    m_mount.release();
    ASSERT_TRUE(openByKeys(u"c"_s)) << title().toStdString();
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
    ASSERT_NO_FATAL_FAILURE(openDocsOnTheStoppedShare());

    press(u"ctrl+q"_s);
    ASSERT_TRUE(m_program.waitForFinished(30000))
        << "quitting waited for the mount; held: " << m_mount.heldPaths().join(u' ').toStdString() << "\n"
        << mainThreadStack().toStdString();
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
}

// The operation list shows every card whole inside what it shows, with no scroll bar for cards that fit:
// while a copy runs (its source on the mount, held there until the test lets it go), after the copy ended
// with the list open, and when the list is opened again after that.
TEST_F(DeadMountEndToEnd, TheOperationListShowsItsCardsWholeWhileACopyRunsAndAfterItEnded) {
    ASSERT_NO_FATAL_FAILURE(startAndNote());
    const QString homeName = QFileInfo(home.root()).fileName();
    ASSERT_NO_FATAL_FAILURE(browseIntoTheShare());
    ASSERT_TRUE(openByKeys(u"docs"_s)) << title().toStdString();
    ASSERT_TRUE(selectByKeys(u"note.txt"_s));
    press(u"ctrl+c"_s);
    for (const QString& up : {u"share"_s, u"aa"_s, homeName}) {
        pressWhenOn(u"goMenu"_s, u"goUp"_s, u"ctrl+Up"_s);
        ASSERT_TRUE(reaches(up)) << title().toStdString();
    }
    m_mount.block();
    pressWhenOn(u"editMenu"_s, u"paste"_s, u"ctrl+v"_s);
    ASSERT_TRUE(m_mount.waitUntilHeld()) << "the copy did not reach the mount";

    std::string report;
    // The one card lies whole inside the list's viewport, which shows no scroll bar, and says one of
    // `states`.
    const auto showsTheCardWhole = [&](const QStringList& states) {
        const QJsonObject list = widget(u"fileOperationList"_s);
        const QJsonObject card = widget(u"fileOperationCard"_s);
        const QJsonObject word = widget(u"fileOperationState"_s);
        report = "list " + probeReport(list) + "\ncard " + probeReport(card) + "\nstate " + probeReport(word);
        const QRect viewport = probeRectOf(list.value(u"viewport"_s));
        return card.value(u"count"_s).toInt() == 1 && !list.value(u"scrollsDown"_s).toBool(true) &&
               viewport.contains(probeRectOf(card.value(u"geometry"_s))) &&
               states.contains(word.value(u"text"_s).toString());
    };

    ASSERT_NO_FATAL_FAILURE(openTheOperationList());
    // Under way: waiting while its source is looked at, which the mount holds.
    EXPECT_TRUE(waitUntil([&] { return showsTheCardWhole({u"待機中"_s, u"実行中"_s}); }, 20000)) << report;
    screenshot(u"operation-list-running"_s);

    // The copy ends while the list is open.
    m_mount.release();
    ASSERT_TRUE(waitUntil([&] { return home.exists(u"note.txt"_s); }, 30000)) << "nothing was copied";
    EXPECT_TRUE(waitUntil([&] { return showsTheCardWhole({u"完了"_s}); }, 20000)) << report;
    screenshot(u"operation-list-ended"_s);

    // Closed and opened again. The list keeps the keyboard all along, even when the progress window came
    // up after it (a loaded machine) and went as the copy ended.
    ASSERT_NO_FATAL_FAILURE(pressInto(u"fileOperationManagerPopover"_s, {u"Escape"_s}));
    ASSERT_TRUE(
        waitUntil([&] { return !widget(u"fileOperationList"_s).value(u"found"_s).toBool(true); }, 20000))
        << "the operation list stayed open";
    ASSERT_NO_FATAL_FAILURE(openTheOperationList());
    EXPECT_TRUE(waitUntil([&] { return showsTheCardWhole({u"完了"_s}); }, 20000)) << report;
    screenshot(u"operation-list-reopened"_s);
}

TEST_F(DeadMountEndToEnd, TheProgressWindowAndTheOperationListOfARunningCopyStandSideBySide) {
    ASSERT_NO_FATAL_FAILURE(theProgressWindowAndTheOperationListStandSideBySide(u"progress-beside-list"_s));
}

namespace {

// A 13-inch laptop's screen at twice the scale, 1,128 × 752 logical pixels, with the stopping share.
class ScaledLaptopDeadMountEndToEnd : public DeadMountEndToEnd {
protected:
    ScaledLaptopDeadMountEndToEnd() { m_screen = u"1128x752x24"_s; }
};

// The same screen under a window manager (openbox), which frames and maps the windows, as on a desktop.
class ManagedScaledLaptopDeadMountEndToEnd : public ScaledLaptopDeadMountEndToEnd {
protected:
    ManagedScaledLaptopDeadMountEndToEnd() { m_managesWindows = true; }
};

} // namespace

TEST_F(ScaledLaptopDeadMountEndToEnd, TheProgressWindowAndTheOperationListOfARunningCopyStandSideBySide) {
    ASSERT_NO_FATAL_FAILURE(
        theProgressWindowAndTheOperationListStandSideBySide(u"progress-beside-list-1128x752"_s));
}

TEST_F(ManagedScaledLaptopDeadMountEndToEnd,
       TheProgressWindowAndTheOperationListOfARunningCopyStandSideBySide) {
    ASSERT_NO_FATAL_FAILURE(
        theProgressWindowAndTheOperationListStandSideBySide(u"progress-beside-list-1128x752-openbox"_s));
}

// A server that answers nothing at all keeps a call in the kernel, past any kill, and with it the process
// and every descriptor it has: the quit key still takes every window of the program off the X server while
// the call is held, and the process ends once the server lets the call go.
TEST_F(DeadMountEndToEnd, QuittingWhileAServerAnswersNothingTakesTheWindowsOffTheDisplay) {
    ASSERT_NO_FATAL_FAILURE(startAndNote());
    ASSERT_NO_FATAL_FAILURE(browseIntoTheShare());
    m_mount.deafen();
    ASSERT_NO_FATAL_FAILURE(openDocsOnTheStoppedShare());
    const QString program = QString::number(m_program.processId());
    // Shown or not.
    const auto windowsOnTheServer = [&] { return tool(u"xdotool"_s, {u"search"_s, u"--pid"_s, program}); };
    ASSERT_FALSE(windowsOnTheServer().isEmpty());

    press(u"ctrl+q"_s);
    ASSERT_TRUE(waitUntil([&] { return windowsOnTheServer().isEmpty(); }, 20000))
        << "windows left: " << windowsOnTheServer().toStdString();
    EXPECT_EQ(m_program.state(), QProcess::Running) << "the call on the mount was not held to the end";
    m_mount.release();
    ASSERT_TRUE(m_program.waitForFinished(30000)) << "the process outlived its held call";
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
}

TEST_F(DeadMountEndToEnd, ASessionOnAMountThatStoppedAnsweringStartsWithoutWaitingForIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(browseIntoTheShare());
    ASSERT_TRUE(openByKeys(u"docs"_s)) << title().toStdString();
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
    ASSERT_TRUE(focusedViewListing(u"bookmarked"_s));
    m_mount.block();
    // A right click on the folder "bookmarked" selects it and asks for its menu.
    ASSERT_NO_FATAL_FAILURE(clickItem(u"fileTable"_s, u"bookmarked"_s, 0, 3));
    ASSERT_TRUE(waitUntil([&] { return openPopup() == u"fileContextMenu"_s; }, 20000))
        << "no item menu; " << windowsReport() << "\n"
        << mainThreadStack().toStdString();
    // Its open-with entry opens the submenu.
    ASSERT_NO_FATAL_FAILURE(clickItem(u"fileContextMenu"_s, u"openWithAction"_s));
    ASSERT_TRUE(waitUntil([&] { return widget(u"openWithMenu"_s).value(u"found"_s).toBool(); }, 20000))
        << "no open-with submenu; " << windowsReport() << "\n"
        << mainThreadStack().toStdString();
    screenshot(u"dead-mount-open-with"_s);
    ASSERT_NO_FATAL_FAILURE(pressInto(u"openWithMenu"_s, {u"Escape"_s, u"Escape"_s}));
    ASSERT_TRUE(waitUntil([&] { return openPopup().isEmpty(); }, 20000)) << windowsReport();
    ASSERT_TRUE(openSettings()) << "no Settings window; " << windowsReport() << "\n"
                                << mainThreadStack().toStdString();
    ASSERT_TRUE(quitsFocusingTheMainWindow()) << "quitting waited for the mount\n"
                                              << mainThreadStack().toStdString();
    EXPECT_EQ(m_program.exitCode(), 0);
}

// A tab waiting for a folder of the stopped mount (it still shows the share's folder) is left with the key
// that goes up: the folder holding the mount lists at once.
TEST_F(DeadMountEndToEnd, ATabWaitingForAStoppedFolderGoesUpWithItsKey) {
    ASSERT_NO_FATAL_FAILURE(startAndNote());
    ASSERT_NO_FATAL_FAILURE(browseIntoTheShare());
    m_mount.block();
    ASSERT_NO_FATAL_FAILURE(openDocsOnTheStoppedShare());
    ASSERT_TRUE(commandIsOn(u"goMenu"_s, u"goUp"_s)) << "going up is off while the folder loads";
    press(u"ctrl+Up"_s);
    ASSERT_TRUE(reaches(u"aa"_s)) << title().toStdString() << mainThreadStack().toStdString();
    ASSERT_TRUE(focusedViewListing(u"share"_s));
    screenshot(u"dead-mount-gone-up"_s);
    ASSERT_TRUE(quitsFocusingTheMainWindow()) << "the program did not quit\n"
                                              << mainThreadStack().toStdString();
    EXPECT_EQ(m_program.exitCode(), 0);
}

// The favourite editor of a favourite on the stopped mount: a path on the mount cannot be checked, and the
// sheet says why "保存" waits; the quit key still quits, sheet and all.
TEST_F(DeadMountEndToEnd, TheFavouriteEditorSaysWhySaveWaitsOnAStoppedMountAndQuitClosesIt) {
    ASSERT_NO_FATAL_FAILURE(startAndNote());
    m_mount.block();
    ASSERT_NO_FATAL_FAILURE(favouriteMenu(m_probe, u"bookmarked"_s, u"editFavorite"_s));
    const auto focus = [&] { return m_probe.ask({{u"focus"_s, true}}); };
    QJsonObject field;
    ASSERT_TRUE(waitForWidget(
        focus, [](const QJsonObject& a) { return a.value(u"name"_s).toString() == u"favoriteNameField"_s; },
        field))
        << "no favourite editor: " << probeReport(field);
    // To the path field, and one letter off its end: a folder on the mount, checked there.
    ASSERT_NO_FATAL_FAILURE(pressInto(u"favoriteNameField"_s, {u"Tab"_s, u"Tab"_s}));
    ASSERT_TRUE(waitForWidget(
        focus, [](const QJsonObject& a) { return a.value(u"name"_s).toString() == u"favoritePathField"_s; },
        field))
        << probeReport(field);
    ASSERT_NO_FATAL_FAILURE(pressInto(u"favoritePathField"_s, {u"End"_s, u"BackSpace"_s}));
    QJsonObject checking;
    ASSERT_TRUE(waitForWidget([&] { return widget(u"favoritePathCheckingLabel"_s); },
                              [](const QJsonObject& a) { return a.value(u"found"_s).toBool(); }, checking))
        << "the sheet did not say why saving waits: " << probeReport(checking);
    screenshot(u"dead-mount-favourite-checking"_s);
    EXPECT_FALSE(widget(u"saveFavoriteButton"_s).value(u"enabled"_s).toBool());

    ASSERT_NO_FATAL_FAILURE(pressInto(u"favoriteEditorView"_s, {u"ctrl+q"_s}));
    ASSERT_TRUE(m_program.state() == QProcess::NotRunning || m_program.waitForFinished(30000))
        << "the quit key did nothing while the sheet was open; " << windowsReport();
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
    ASSERT_TRUE(openByKeys(u"docs"_s)) << title().toStdString();
    ASSERT_TRUE(selectByKeys(u"note.txt"_s));
    press(u"ctrl+c"_s);
    for (const QString& up : {u"share"_s, u"aa"_s, homeName}) {
        press(u"Left"_s);
        ASSERT_TRUE(reaches(up)) << title().toStdString();
    }

    m_mount.block();
    // The share's parent lists, and the healthy folder beside the share opens.
    ASSERT_TRUE(openByKeys(u"aa"_s)) << title().toStdString() << mainThreadStack().toStdString();
    ASSERT_TRUE(m_mount.waitUntilHeld()) << "the listing did not look at the mount";
    expectAnswersWhileHeld();
    screenshot(u"dead-mount-parent"_s);
    ASSERT_TRUE(openByKeys(u"zz-sibling"_s)) << title().toStdString();
    press(u"Left"_s);
    ASSERT_TRUE(reaches(u"aa"_s)) << title().toStdString();
    press(u"Left"_s);
    ASSERT_TRUE(reaches(homeName)) << title().toStdString();

    // The paste of the note waits for the mount.
    ASSERT_TRUE(focusedViewListing(u"aa"_s));
    pressWhenOn(u"editMenu"_s, u"paste"_s, u"ctrl+v"_s);
    screenshot(u"dead-mount-paste-waiting"_s);

    // The favourite on the mount gets another name.
    ASSERT_NO_FATAL_FAILURE(renameFavourite(m_probe, u"bookmarked"_s, u"Stopped"_s)) << windowsReport();
    EXPECT_TRUE(waitUntil(
        [&] { return storedValue(home.root(), u"SidebarFavorites.v1.metadata.v2"_s).contains("Stopped"); },
        20000))
        << storedValue(home.root(), u"SidebarFavorites.v1.metadata.v2"_s).toStdString();

    // A search through the subfolders of the home folder reaches the mount and waits there.
    press(u"ctrl+shift+f"_s);
    focusIsOn(u"searchField"_s);
    type(u"note"_s);
    ASSERT_TRUE(fieldHolds(u"note"_s));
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

namespace {

// The program with a local disk that stops answering: the FUSE mount at home/disk passes for exFAT through
// FUSE from a /dev source, and its tree holds this user's trash (.Trash-UID/files/stuck.txt). The home
// trash holds old.txt. A network share that answers is mounted at home/share, as a machine often has one:
// the window's questions on a path must still not walk the disk.
class StuckDiskEndToEnd : public DeadMountEndToEnd {
protected:
    StuckDiskEndToEnd() {
        m_kind = BlockingMount::Kind::disk;
        m_mountFolder = u"disk"_s;
    }

    void SetUp() override {
        home.create({u".local/share/Trash/files/old.txt"_s, u".local/share/Trash/info/old.txt.trashinfo"_s});
        home.write(u".local/share/Trash/info/old.txt.trashinfo"_s,
                   "[Trash Info]\nPath=/old.txt\nDeletionDate=2026-01-02T03:04:05\n");
        DeadMountEndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        home.create({u"share/"_s});
        if (const std::optional<QString> refused = m_share.mount(home.path(u"share"_s)))
            GTEST_SKIP() << refused->toStdString();
    }

    // Waits until the list shows exactly `names` (sorted) under the banner's note `note` ("" for no banner).
    bool showsItemsAndNote(const QStringList& names, const QString& note) const {
        QJsonObject list;
        QJsonObject banner;
        const bool shown = waitUntil(
            [&] {
                list = widget(u"fileTable"_s);
                banner = widget(u"errorBannerText"_s);
                QStringList listed = probeTexts(list.value(u"items"_s));
                listed.sort();
                // The label breaks a long note into lines.
                const QString shownNote = banner.value(u"found"_s).toBool()
                                              ? banner.value(u"text"_s).toString().remove(u'\n')
                                              : QString();
                return !list.isEmpty() && listed == names && shownNote == note;
            },
            20000);
        if (!shown)
            ADD_FAILURE() << "not " << names.join(u", "_s).toStdString() << " under \"" << note.toStdString()
                          << "\": list " << probeReport(list) << "\nbanner " << probeReport(banner);
        return shown;
    }

    // Clicks the item `name` of the list and waits until it alone is selected.
    void clickAndSelect(const QString& name) const {
        ASSERT_NO_FATAL_FAILURE(clickItem(u"fileTable"_s, name));
        QJsonObject list;
        ASSERT_TRUE(waitForWidget(
            [&] { return widget(u"fileTable"_s); },
            [&](const QJsonObject& a) { return probeTexts(a.value(u"selected"_s)) == QStringList{name}; },
            list))
            << "the click did not select " << name.toStdString() << ": " << probeReport(list);
    }

    BlockingMount m_share;
    // The note of a Trash listed without the disk's trash.
    const QString m_unansweredNote =
        u"ボリューム「disk」が応答しないため、そのゴミ箱の項目を表示していません。"_s;
};

} // namespace

// A local disk whose server stops answering never holds the window: a click on an item of a folder there,
// or on its item in the Trash, leaves every call on the disk to other threads. The Trash, opened or listed
// again meanwhile, shows the home trash's item and names the disk that does not answer; once the disk
// answers, its item lists again without a reload.
TEST_F(StuckDiskEndToEnd, AClickOnAnItemOfAStoppedDiskLeavesTheWindowAnsweringAndTheTrashNamesTheDisk) {
    ASSERT_NO_FATAL_FAILURE(startAndNote());

    // A folder of the disk, listed while it answers; the disk stops, and its item is clicked.
    ASSERT_TRUE(openByKeys(u"disk"_s)) << title().toStdString();
    ASSERT_TRUE(openByKeys(u"docs"_s)) << title().toStdString();
    ASSERT_TRUE(focusedViewListing(u"note.txt"_s));
    m_mount.block();
    ASSERT_NO_FATAL_FAILURE(clickAndSelect(u"note.txt"_s)) << mainThreadStack().toStdString();
    ASSERT_TRUE(m_mount.waitUntilHeld()) << "nothing looked at the clicked item";
    expectAnswersWhileHeld();
    screenshot(u"stuck-disk-folder"_s);

    // The Trash opens meanwhile: the home trash's item, and the disk named.
    ASSERT_NO_FATAL_FAILURE(clickItem(u"sidebar"_s, u"ゴミ箱"_s));
    ASSERT_TRUE(reaches(u"ゴミ箱"_s)) << title().toStdString() << mainThreadStack().toStdString();
    ASSERT_TRUE(showsItemsAndNote({u"old.txt"_s}, m_unansweredNote));
    screenshot(u"stuck-disk-trash"_s);

    // The disk answers: the Trash lists its item too by itself, and the note goes.
    m_mount.release();
    ASSERT_TRUE(showsItemsAndNote({u"old.txt"_s, u"stuck.txt"_s}, {}));

    // The disk stops again, and its item in the Trash is clicked; the next click selects the other item.
    m_mount.block();
    ASSERT_NO_FATAL_FAILURE(clickAndSelect(u"stuck.txt"_s)) << mainThreadStack().toStdString();
    ASSERT_TRUE(m_mount.waitUntilHeld()) << "nothing looked at the clicked item";
    expectAnswersWhileHeld();
    ASSERT_NO_FATAL_FAILURE(clickAndSelect(u"old.txt"_s)) << mainThreadStack().toStdString();
    ASSERT_NO_FATAL_FAILURE(clickWidget(u"reloadButton"_s));
    ASSERT_TRUE(showsItemsAndNote({u"old.txt"_s}, m_unansweredNote));
    screenshot(u"stuck-disk-trash-again"_s);

    m_mount.release();
    ASSERT_NO_FATAL_FAILURE(clickWidget(u"reloadButton"_s));
    ASSERT_TRUE(showsItemsAndNote({u"old.txt"_s, u"stuck.txt"_s}, {}));
    ASSERT_TRUE(quitsFocusingTheMainWindow()) << "the program did not quit\n"
                                              << mainThreadStack().toStdString();
    EXPECT_EQ(m_program.exitCode(), 0);
}

// A 13-inch laptop's screen at twice the scale: 1,128 × 752 logical pixels.
class ScaledLaptopEndToEnd : public EndToEnd {
protected:
    ScaledLaptopEndToEnd() { m_screen = u"1128x752x24"_s; }
};

// The first window, whose default size is wider than such a screen, lies inside it, and so do the
// toolbar's search field and the status bar's zoom controls at its right edge.
TEST_F(ScaledLaptopEndToEnd, TheFirstWindowLiesInsideTheScreen) {
    home.create({u"Documents/"_s});
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(focusedViewListing(u"Documents"_s));
    const QRect screen(0, 0, 1128, 752);
    const QRegularExpression numbers(u"Position: (\\d+),(\\d+).*Geometry: (\\d+)x(\\d+)"_s,
                                     QRegularExpression::DotMatchesEverythingOption);
    const QString geometry = tool(u"xdotool"_s, {u"getwindowgeometry"_s, m_window});
    const QRegularExpressionMatch match = numbers.match(geometry);
    ASSERT_TRUE(match.hasMatch()) << geometry.toStdString();
    const QRect window(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                       match.captured(4).toInt());
    EXPECT_TRUE(screen.contains(window)) << geometry.toStdString();
    const QJsonObject content = widget(u"contentView"_s);
    EXPECT_TRUE(screen.contains(probeRectOf(content.value(u"geometry"_s)))) << probeReport(content);
    screenshot(u"first-window-1128x752"_s);
}
