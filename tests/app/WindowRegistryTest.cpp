#include "app/WindowRegistry.h"

#include "platform/DefaultsStore.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"
#include "views/WindowPlacement.h"

#include <QScreen>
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
