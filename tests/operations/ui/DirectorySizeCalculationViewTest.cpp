/*
 * Runs a real size calculation over a small temporary tree and checks what the view shows before,
 * during and after it. The view is built on the manager, so the test starts the work on the
 * manager and reads the outcome from the view's widgets, found by object name or by their visible
 * text.
 */
#include "operations/ui/DirectorySizeCalculationView.h"
#include "operations/DirectorySizeCalculationManager.h"

#include "support/TempTree.h"
#include "support/VisibleTexts.h"
#include "support/WaitUntil.h"
#include "window/AppWindowIdentifiers.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// The value shown beside a row's label in the details grid.
QString rowValue(const QWidget& view, const QString& label) {
    const auto* details = view.findChild<QWidget*>(u"directorySizeCalculationDetails"_s);
    const auto* grid = qobject_cast<QGridLayout*>(details->layout());
    for (int row = 0; row < grid->rowCount(); ++row) {
        // A cell can be empty or hold something other than a QLabel, so both cases are skipped. A
        // row whose label matches must have a QLabel in column 1.
        const QLayoutItem* item = grid->itemAtPosition(row, 0);
        const auto* name = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        if (name && name->text() == label)
            return qobject_cast<QLabel*>(grid->itemAtPosition(row, 1)->widget())->text();
    }
    return {};
}

} // namespace

TEST(DirectorySizeCalculationView, ShowsTheRunningCountAndTheFinalTotals) {
    // Folders: photos itself and photos/a; files: photos/b, photos/c and photos/a/x.jpg.
    test::TempTree tree({u"photos/a/"_s, u"photos/b"_s, u"photos/c"_s});
    // 1536 is 1.5 times 1024, and the total expected below is 1.5 KB.
    tree.write(u"photos/a/x.jpg"_s, QByteArray(1536, 'x'));
    DirectorySizeCalculationManager manager;
    DirectorySizeCalculationView view(&manager);
    const AppWindowDescriptor window = AppWindowIdentifiers::directorySizeCalculationWindow();
    view.setWindowTitle(window.title);
    view.resize(window.defaultSize);
    view.show();
    // The completed text already shows before the first run, so the wait below goes by isRunning()
    // and not by this text.
    EXPECT_TRUE(test::visibleTexts(view).contains(u"計算が完了しました"_s));
    EXPECT_FALSE(view.findChild<QToolButton*>(u"cancelDirectorySizeCalculationButton"_s)->isVisibleTo(&view));

    manager.start({tree.path(u"photos"_s)}, u"photos"_s);
    // Nothing waits between start() and these checks: the running state must show at once.
    EXPECT_TRUE(test::visibleTexts(view).contains(u"容量を計算中…"_s));
    EXPECT_TRUE(view.findChild<QProgressBar*>(u"directorySizeCalculationProgressBar"_s)->isVisibleTo(&view));
    EXPECT_TRUE(view.findChild<QToolButton*>(u"cancelDirectorySizeCalculationButton"_s)->isVisibleTo(&view));
    view.grab().save(u"/tmp/sorvandel-directory-size-running.png"_s);

    ASSERT_TRUE(test::waitUntil([&] { return !manager.isRunning(); }));
    const QStringList shown = test::visibleTexts(view);
    EXPECT_TRUE(shown.contains(u"計算が完了しました"_s));
    EXPECT_EQ(rowValue(view, u"ファイル数"_s), u"3個"_s);
    EXPECT_EQ(rowValue(view, u"フォルダ数"_s), u"2個"_s);
    EXPECT_EQ(rowValue(view, u"合計容量"_s), u"1.5 KB"_s);
    EXPECT_FALSE(view.findChild<QProgressBar*>(u"directorySizeCalculationProgressBar"_s)->isVisibleTo(&view));
    view.grab().save(u"/tmp/sorvandel-directory-size-done.png"_s);
}
