#include "app/WindowRegistry.h"

#include "platform/DefaultsStore.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"
#include "views/WindowPlacement.h"
#include "window/SheetPresenter.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMoveEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// The browser window's default size, its frame fitted into its screen's available area.
QSize firstSize(const QWidget* window) {
    const QMargins frame = window->windowHandle()->frameMargins();
    return QSize(1280, 680).boundedTo(window->screen()->availableGeometry().size().shrunkBy(frame));
}

} // namespace

TEST(WindowRegistry, EachIdentifierIsOneWindowThatReopeningRaises) {
    WindowRegistry registry;
    int built = 0;
    registry.declare(AppWindowIdentifiers::mainWindow(), [&] {
        ++built;
        return new QWidget;
    });
    registry.declare(AppWindowIdentifiers::directorySizeCalculationWindow(), [&] {
        auto* window = new QWidget;
        new QVBoxLayout(window);
        return window;
    });
    registry.declare(AppWindowIdentifiers::workspaceSettingsWindow(), {});

    EXPECT_EQ(registry.window(AppWindowIdentifiers::main), nullptr);
    QWidget* main = registry.open(AppWindowIdentifiers::main);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->windowTitle(), u"Sorvandel"_s);
    EXPECT_EQ(main->size(), firstSize(main));
    EXPECT_TRUE(main->screen()->availableGeometry().contains(main->frameGeometry()));

    main->close();
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(registry.open(AppWindowIdentifiers::main), main);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(built, 1);

    QWidget* size = registry.open(AppWindowIdentifiers::directorySizeCalculation);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->layout()->sizeConstraint(), QLayout::SetMinAndMaxSize);
    registry.dismiss(AppWindowIdentifiers::directorySizeCalculation);
    EXPECT_FALSE(size->isVisible());

    // Not buildable yet, or not declared at all: nothing opens.
    EXPECT_EQ(registry.open(AppWindowIdentifiers::workspaceSettings), nullptr);
    EXPECT_EQ(registry.open(u"nonexistent"_s), nullptr);
    EXPECT_EQ(registry.identifiers(),
              (QStringList{u"main"_s, u"directory-size-calculation"_s, u"workspace-settings"_s}));
}

TEST(WindowRegistry, EachResizableWindowReopensWithTheSizeAndPlaceItWasLeftAt) {
    InMemoryDefaultsStore frames;
    const QRect moved(QPoint(40, 30), QSize(700, 500)); // within the offscreen screen
    {
        WindowRegistry registry;
        registry.rememberFramesIn(&frames);
        registry.declare(AppWindowIdentifiers::mainWindow(), [] { return new QWidget; });
        QWidget* main = registry.open(AppWindowIdentifiers::main);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->size(), firstSize(main)); // nothing stored yet
        main->setGeometry(moved);
        ASSERT_TRUE(waitUntil([&] { return main->geometry() == moved; }));
        main->close(); // hidden: its frame is stored
        EXPECT_TRUE(frames.data(WindowRegistry::frameKey(AppWindowIdentifiers::main)));
        EXPECT_EQ(registry.open(AppWindowIdentifiers::main), main);
        main->resize(720, 520);
        ASSERT_TRUE(waitUntil([&] { return main->size() == QSize(720, 520); }));
    } // the registry ends with the window open: its last frame is stored
    WindowRegistry next;
    next.rememberFramesIn(&frames);
    next.declare(AppWindowIdentifiers::mainWindow(), [] { return new QWidget; });
    QWidget* main = next.open(AppWindowIdentifiers::main);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->size(), QSize(720, 520));
    EXPECT_EQ(main->geometry().topLeft(), moved.topLeft());

    // Without a store nothing is remembered.
    WindowRegistry forgetful;
    forgetful.declare(AppWindowIdentifiers::mainWindow(), [] { return new QWidget; });
    QWidget* first = forgetful.open(AppWindowIdentifiers::main);
    EXPECT_EQ(first->size(), firstSize(first));
}

// A further browser window of the program opens a step down and to the right of the frame the other one
// stored, not exactly over it; the first window opens where it was left.
TEST(WindowRegistry, AFurtherBrowserWindowOpensCascadedFromTheStoredFrame) {
    InMemoryDefaultsStore frames;
    const QRect left(QPoint(40, 30), QSize(700, 500)); // within the offscreen screen
    {
        WindowRegistry first;
        first.rememberFramesIn(&frames);
        first.declare(AppWindowIdentifiers::mainWindow(), [] { return new QWidget; });
        QWidget* main = first.open(AppWindowIdentifiers::main);
        main->setGeometry(left);
        ASSERT_TRUE(waitUntil([&] { return main->geometry() == left; }));
    }
    WindowRegistry further;
    further.rememberFramesIn(&frames);
    further.setCascadesMainWindow(true);
    further.declare(AppWindowIdentifiers::mainWindow(), [] { return new QWidget; });
    QWidget* main = further.open(AppWindowIdentifiers::main);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->geometry(), left.translated(WindowPlacement::cascadeStep, WindowPlacement::cascadeStep));
}

// The other windows stay above the browser window when it is clicked: each has it as its transient
// parent, at its first opening and at the next.
TEST(WindowRegistry, TheOtherWindowsHaveTheBrowserWindowAsTransientParent) {
    WindowRegistry registry;
    registry.declare(AppWindowIdentifiers::mainWindow(), [] { return new QWidget; });
    for (const AppWindowDescriptor& descriptor :
         {AppWindowIdentifiers::workspaceSettingsWindow(), AppWindowIdentifiers::fileTransferProgressWindow(),
          AppWindowIdentifiers::settingsWindow()})
        registry.declare(descriptor, [] { return new QWidget; });
    QWidget* main = registry.open(AppWindowIdentifiers::main);
    ASSERT_NE(main, nullptr);
    for (const QString& identifier :
         {AppWindowIdentifiers::workspaceSettings, AppWindowIdentifiers::fileTransferProgress,
          AppWindowIdentifiers::settings}) {
        SCOPED_TRACE(identifier.toStdString());
        for (int opening = 0; opening < 2; ++opening) {
            QWidget* window = registry.open(identifier);
            ASSERT_NE(window, nullptr);
            ASSERT_NE(window->windowHandle(), nullptr);
            EXPECT_EQ(window->windowHandle()->transientParent(), main->windowHandle());
            // A window manager is told of a transient parent only for a dialog-type window.
            EXPECT_EQ(window->windowType(), Qt::Dialog);
            EXPECT_TRUE(window->isVisible());
            window->close();
        }
    }
    EXPECT_EQ(main->windowHandle()->transientParent(), nullptr);
}

namespace {

// Counts the moves of a window as the window system confirms them.
class MoveCounter final : public QObject {
public:
    int moves = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move)
            ++moves;
        return false;
    }
};

} // namespace

// The half of the next test that runs on an X server: the offscreen platform gives the keyboard to every
// window it shows, whatever the window asks. Skipped when run by itself.
TEST(WindowRegistryOnX, AWindowOpenedInTheBackgroundLeavesTheKeyboardToTheSheetInFront) {
    if (QGuiApplication::platformName() != u"xcb"_s)
        GTEST_SKIP() << "runs on an X server, started by the test below";
    WindowRegistry registry;
    registry.declare(AppWindowIdentifiers::mainWindow(), [] {
        auto* browser = new QWidget;
        auto* fileTable = new QLineEdit(browser);
        fileTable->setObjectName(u"fileTable"_s);
        return browser;
    });
    registry.declare(AppWindowIdentifiers::fileTransferProgressWindow(), [] { return new QWidget; });
    QWidget* browser = registry.open(AppWindowIdentifiers::main);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == browser; }));

    // A window-modal sheet of the browser window (the operation list) has the keyboard.
    SheetPresenter sheets(browser);
    auto* list = new QDialog;
    auto* field = new QLineEdit(list);
    sheets.present(list);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == list && field->hasFocus(); }));

    // The progress window comes up by itself.
    QWidget* progress = registry.openInBackground(AppWindowIdentifiers::fileTransferProgress);
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(waitUntil([&] { return progress->windowHandle()->isExposed(); }));
    // Whatever focus requests the showing made reach the server before these moves, and their answers
    // come back before the moves' (the server keeps the order): a few round trips settle them.
    MoveCounter counter;
    list->installEventFilter(&counter);
    for (int trip = 1; trip <= 3; ++trip) {
        list->move(list->pos() + QPoint(1, 0));
        ASSERT_TRUE(waitUntil([&] { return counter.moves >= trip; }));
    }
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), list);
    EXPECT_EQ(QApplication::focusWidget(), field);
    delete list;
}

TEST(WindowRegistry, AWindowOpenedInTheBackgroundLeavesTheKeyboardToTheSheetInFront) {
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty())
        GTEST_SKIP() << "Xvfb is needed (scripts/install-deps installs it)";
    QProcess server;
    server.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1280x1024x24"_s, u"-nolisten"_s,
                             u"tcp"_s});
    ASSERT_TRUE(waitUntil([&] { return server.canReadLine() || server.state() == QProcess::NotRunning; }));
    const QByteArray number = server.readLine().trimmed();
    ASSERT_FALSE(number.isEmpty()) << "Xvfb did not start";

    QProcess half;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"DISPLAY"_s, u":"_s + QString::fromLatin1(number));
    half.setProcessEnvironment(environment);
    half.setProcessChannelMode(QProcess::MergedChannels);
    half.start(
        QCoreApplication::applicationFilePath(),
        {u"--gtest_filter=WindowRegistryOnX.AWindowOpenedInTheBackgroundLeavesTheKeyboardToTheSheetInFront"_s});
    ASSERT_TRUE(waitUntil([&] { return half.state() == QProcess::NotRunning; }));
    const QString output = QString::fromLocal8Bit(half.readAll());
    server.kill();
    server.waitForFinished();
    EXPECT_EQ(half.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(half.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(u"[  PASSED  ] 1 test"_s)) << output.toStdString();
}
