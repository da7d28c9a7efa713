/*
 * Drives the size calculation window through idle, running and finished against a small real
 * folder tree, checking only what a user could see. The view is built on the manager, so starting
 * the manager alone must change what the view shows. A picture is saved in the running and in the
 * finished state.
 */
#include "operations/ui/DirectorySizeCalculationView.h"
#include "operations/DirectorySizeCalculationManager.h"

#include "app/AppWindowIdentifiers.h"
#include "support/TempTree.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// Leaves out hidden and empty labels, so a text that is set but not shown does not count as
// displayed.
QStringList texts(const QWidget& widget) {
    QStringList result;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (label->isVisibleTo(&widget) && !label->text().isEmpty())
            result.append(label->text());
    return result;
}

} // namespace

TEST(DirectorySizeCalculationView, ShowsTheRunningCountAndTheFinalTotals) {
    test::TempTree tree({u"photos/a/"_s, u"photos/b"_s});
    tree.write(u"photos/a/x.jpg"_s, QByteArray(1536, 'x'));
    DirectorySizeCalculationManager manager;
    DirectorySizeCalculationView view(&manager);
    const AppWindowDescriptor window = AppWindowIdentifiers::directorySizeCalculationWindow();
    view.setWindowTitle(window.title);
    view.resize(window.defaultSize);
    view.show();
    // Before any start the view already carries the finished text, with no cancel button.
    EXPECT_TRUE(texts(view).contains(u"計算が完了しました"_s));
    EXPECT_FALSE(view.findChild<QToolButton*>(u"cancelDirectorySizeCalculationButton"_s)->isVisibleTo(&view));

    manager.start({tree.path(u"photos"_s)}, u"photos"_s);
    // No event loop runs between start() and these checks, so the running state has to appear
    // synchronously.
    EXPECT_TRUE(texts(view).contains(u"容量を計算中…"_s));
    EXPECT_TRUE(view.findChild<QProgressBar*>(u"directorySizeCalculationProgressBar"_s)->isVisibleTo(&view));
    EXPECT_TRUE(view.findChild<QToolButton*>(u"cancelDirectorySizeCalculationButton"_s)->isVisibleTo(&view));
    view.grab().save(u"/tmp/sorvandel-directory-size-running.png"_s);

    // Waits up to ten seconds while events are processed, which lets the calculation finish.
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isRunning(), 10000);
    const QStringList shown = texts(view);
    EXPECT_TRUE(shown.contains(u"計算が完了しました"_s));
    EXPECT_TRUE(shown.contains(u"2個"_s)) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(u"3個"_s));
    // 1536 bytes / 1024 = 1.5; the other file is empty and adds nothing.
    EXPECT_TRUE(shown.contains(u"1.5 KB"_s));
    EXPECT_FALSE(view.findChild<QProgressBar*>(u"directorySizeCalculationProgressBar"_s)->isVisibleTo(&view));
    view.grab().save(u"/tmp/sorvandel-directory-size-done.png"_s);
}
