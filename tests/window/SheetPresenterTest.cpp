/*
 * Presents bare dialogs through a SheetPresenter and checks that they take turns over one window,
 * and that an action registered with it still fires from inside a sheet. Closing the current
 * dialog, by accept or reject alike, brings up the next.
 */
#include "window/SheetPresenter.h"

#include <QAction>
#include <QDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvandel;

TEST(SheetPresenter, ShowsOneWindowModalDialogAtATimeInOrder) {
    QWidget window;
    window.show();
    SheetPresenter sheets(&window);
    QSignalSpy busy(&sheets, &SheetPresenter::busyChanged);

    QPointer<QDialog> first = new QDialog;
    QPointer<QDialog> second = new QDialog;
    QPointer<QDialog> dropped = new QDialog;
    QPointer<QDialog> third = new QDialog;
    sheets.present(first);
    sheets.present(second);
    sheets.present(dropped);
    sheets.present(third);
    EXPECT_TRUE(sheets.isBusy());
    EXPECT_EQ(sheets.currentSheet(), first.data());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(second->isVisible());
    // Four were presented and one is on show, so three wait.
    EXPECT_EQ(sheets.queuedCount(), 3);

    first->reject();
    EXPECT_EQ(sheets.currentSheet(), second.data());
    EXPECT_TRUE(second->isVisible());
    // Deleted while still waiting: closing the second sheet must pass over it to the third.
    delete dropped.data();
    second->accept();
    EXPECT_EQ(sheets.currentSheet(), third.data());
    third->reject();
    EXPECT_FALSE(sheets.isBusy());
    // One signal on turning busy, one on turning idle; handovers between sheets add none.
    EXPECT_EQ(busy.count(), 2);
    // No event loop runs here, so the closed sheet's deferred deletion has to be delivered by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

// The window's shortcuts do not reach a modal sheet: an action kept available (the quit key) works there.
TEST(SheetPresenter, ASheetTakesTheKeyOfAnActionKeptAvailable) {
    QWidget window;
    auto* quit = new QAction(&window);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    window.addAction(quit);
    window.show();
    SheetPresenter sheets(&window);
    sheets.keepAvailableInSheets(quit);
    QSignalSpy triggered(quit, &QAction::triggered);

    QPointer<QDialog> sheet = new QDialog;
    sheets.present(sheet);
    sheet->activateWindow();
    // Qt matches shortcuts against the active window, so the key must wait for the sheet's
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(triggered.count(), 1);
    sheet->reject();
}
