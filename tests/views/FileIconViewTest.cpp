/*
 * Drives the icon grid as a window would, handing it inputs and then mouse, key, wheel, drop and
 * tooltip events, and checks what it shows and asks for. A test passes its inputs through a helper
 * that also keeps them as the window's state. Selections the view reports land in that same state,
 * so handing it back again does not undo a click. Menus and drags are recorded by callbacks
 * instead of being run. Time stands still unless a test moves the scheduler, and what the view
 * puts off to the next turn arrives when events are processed.
 */
#include "views/FileIconView.h"

#include "DropEvents.h"
#include "InstantLazyServices.h"
#include "operations/FileDragDrop.h"
#include "support/QtPrinters.h"
#include "support/RecordingDispatcher.h"
#include "support/RecordingViewRequests.h"
#include "views/FileDragSelection.h"
#include "views/FileIconDelegate.h"
#include "views/InlineFilenameEditor.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTimeZone>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;
using sorvandel::testing::instantLazyServices;
using namespace std::chrono_literals;

namespace {

// Builds one row under /d whose path follows from its name. Two calls with the same arguments give
// equal items, so a difference between two lists comes from what the test changed.
FileItem iconFileItem(const QString& name, bool folder = false) {
    FileItem item;
    item.url = u"/d/"_s + name;
    item.name = name;
    item.isDirectory = folder;
    // A folder gets a place to navigate to and no size, a file a size and no such place.
    if (folder)
        item.navigationURL = item.url;
    else
        item.fileSize = 100;
    // A fixed UTC time keeps the item the same on every machine and in every run.
    item.modificationDate = QDateTime(QDate(2024, 3, 5), QTime(9, 5), QTimeZone::utc());
    item.kindDescription = folder ? u"フォルダ"_s : u"ファイル"_s;
    return item;
}

// The pane's requests, and the commands run through the dispatcher by name.
struct IconReports : sorvandel::testing::RecordingViewRequests {
    // The dispatcher and the fixture share this list: a command the grid runs is appended here by
    // name, in the order it ran.
    QStringList calls;
};

// Counts the row changes and resets the grid receives.
struct ModelChanges {
    // These count signals, not rows: one dataChanged over several rows adds 1.
    int resets = 0;
    int removals = 0;
    int insertions = 0;
    int updates = 0;
};

// Each test gets a fresh view, wired to recorders before it sees its first inputs.
class FileIconViewTest : public ::testing::Test {
protected:
    // Declared before the view, as the recorders are: members are destroyed in reverse order, so
    // these are still there while the view goes.
    ManualScheduler scheduler;
    // Must stand above the dispatcher, which is given its `calls` list when it is constructed.
    IconReports reports;
    // The window offers the commands the test looks at.
    sorvandel::testing::RecordingDispatcher dispatcher{
        reports.calls,
        {BrowserCommand::rename, BrowserCommand::open, BrowserCommand::quickLook, BrowserCommand::showInfo}};
    std::unique_ptr<FileIconView> view;
    QStringList shownMenuTitles;
    int shownMenus = 0;
    // The dragged paths and whether the right button started the drag.
    QList<std::pair<QList<QString>, bool>> drags;
    // The window's side of the binding: the inputs last handed in, with the selection the view has
    // reported since.
    FileItemViewInputs current;
    ModelChanges changes;

    void SetUp() override {
        view = std::make_unique<FileIconView>(scheduler, nullptr, instantLazyServices());
        view->controller().setDispatcher(&dispatcher);
        view->controller().setRequests(&reports);
        view->controller().setMenuLookups(sorvandel::testing::quietMenuLookups());
        // Points into `current`, which `apply` assigns to without moving, so the pointer holds for
        // the whole test.
        reports.windowSelection = &current.selection;
        // Four 100-point items and their spacing fit in a row: 8 + 4 × 104 + 8 plus the scroll bar.
        view->resize(460, 420);
        // Stands in for popping up the menu, which would wait for a user. The titles are those of
        // the latest menu, while the count goes on over the test.
        view->setMenuPresenter([this](QMenu& menu, const QPoint&) {
            ++shownMenus;
            shownMenuTitles.clear();
            for (QAction* action : menu.actions())
                shownMenuTitles.append(action->text());
        });
        // Records the drag instead of running it, since a real one keeps its own event loop until
        // the drop.
        view->setDragRunner([this](QWidget*, const QList<QString>& paths, const QSet<QString>&, bool right) {
            drags.append({paths, right});
        });
        // Connected before any inputs are applied, so the first load is counted too. The
        // connections belong to the model the view has now; one set later would go uncounted.
        QAbstractItemModel* model = view->model();
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] { ++changes.resets; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, [this] { ++changes.removals; });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [this] { ++changes.insertions; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, [this] { ++changes.updates; });
    }

    // An active pane showing /d. What a test needs beyond that it sets on the returned copy before
    // applying it.
    FileItemViewInputs inputs(const QList<FileItem>& items) {
        FileItemViewInputs in;
        in.items = items;
        in.currentDirectory = u"/d"_s;
        in.isActive = true;
        return in;
    }

    // Stores the inputs before handing them over, so a test may also edit `current` and pass it
    // back, keeping the selection the view has written meanwhile.
    void apply(const FileItemViewInputs& in) {
        current = in;
        view->setInputs(current);
    }

    // Mouse tests need this first, so that they click on a laid-out, exposed window. A failed
    // assertion here leaves this helper, not the test that called it.
    void show() {
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QCoreApplication::processEvents();
    }

    // Seven items: a folder and six files, four to a row.
    static QList<FileItem> sevenItems() {
        return {iconFileItem(u"a"_s, true),   iconFileItem(u"b.txt"_s), iconFileItem(u"c.txt"_s),
                iconFileItem(u"d.txt"_s),     iconFileItem(u"e.txt"_s), iconFileItem(u"f.txt"_s),
                iconFileItem(u"report.txt"_s)};
    }

    // In viewport coordinates, which is why the tests send their mouse events to the viewport and
    // not to the view.
    QPoint centre(int item) const { return view->visualRect(view->model()->index(item, 0)).center(); }
    QList<int> selected() const { return view->selectedItemNumbers(); }
};

} // namespace

// The counters run on through the whole test, so each expectation builds on the steps before it:
// resets go 1, 1, 1, 1, 2, 3, 3, 4.
TEST_F(FileIconViewTest, BatchesOnlyPureRemovalsOrPureInsertions) {
    QList<FileItem> items = sevenItems();
    apply(inputs(items));
    EXPECT_EQ(changes.resets, 1) << "the first list reloads fully";
    EXPECT_EQ(view->model()->rowCount(), 7);

    apply(inputs(items));
    EXPECT_EQ(changes.resets, 1);
    EXPECT_EQ(changes.removals + changes.insertions + changes.updates, 0) << "the same items change nothing";

    // Dropping c.txt alone is a pure removal; putting it back below is a pure insertion.
    QList<FileItem> withoutOne = items;
    withoutOne.removeAt(2);
    apply(inputs(withoutOne));
    EXPECT_EQ(changes.resets, 1);
    EXPECT_EQ(changes.removals, 1);

    apply(inputs(items));
    EXPECT_EQ(changes.resets, 1);
    EXPECT_EQ(changes.insertions, 1);

    // c2.txt takes the place of c.txt under another path, so the old row goes and a new one comes
    // in the same step.
    QList<FileItem> renamed = items;
    renamed[2] = iconFileItem(u"c2.txt"_s);
    apply(inputs(renamed));
    EXPECT_EQ(changes.resets, 2) << "a removal with an insertion reloads";

    // The same seven paths with b.txt and d.txt exchanged: nothing is added or removed, yet it
    // cannot be told as a removal or an insertion.
    QList<FileItem> swapped = renamed;
    swapped.swapItemsAt(1, 3);
    apply(inputs(swapped));
    EXPECT_EQ(changes.resets, 3) << "a reordering reloads";

    // Same paths in the same order, with the size of e.txt going from 100 to 5: the row is updated
    // in place.
    QList<FileItem> updated = swapped;
    updated[4].fileSize = 5;
    // Earlier steps may have sent updates of their own, so only the growth from here is checked.
    const int updatesBefore = changes.updates;
    apply(inputs(updated));
    EXPECT_EQ(changes.resets, 3);
    EXPECT_GT(changes.updates, updatesBefore);

    // This is also a pure removal, but the empty list is an exception and resets.
    apply(inputs({}));
    EXPECT_EQ(changes.resets, 4) << "becoming empty reloads";
}

// The figures fit an icon side of 80 × zoom, with 20 added to the width and 52 to the height, and
// a cell 4 larger each way. At zoom 2 that is 160 + 20 = 180 by 160 + 52 = 212, in a cell of 184
// by 216. The location line adds 22 to the height: 234.
TEST_F(FileIconViewTest, GeometryFollowsZoomAndTheLocationLine) {
    FileItemViewInputs in = inputs(sevenItems());
    apply(in);
    EXPECT_EQ(view->iconDelegate()->itemSize(), QSizeF(100, 132));
    EXPECT_EQ(view->gridSize(), QSize(104, 136));
    in.icons.iconZoomScale = 2;
    apply(in);
    EXPECT_EQ(view->iconDelegate()->itemSize(), QSizeF(180, 212));
    EXPECT_EQ(view->gridSize(), QSize(184, 216));
    EXPECT_DOUBLE_EQ(view->iconDelegate()->iconSide(), 160);
    // Taken after the zoom, so the check holds whether or not zooming itself reloads.
    const int resets = changes.resets;
    in.showsRelativePath = true;
    apply(in);
    EXPECT_EQ(view->iconDelegate()->itemSize(), QSizeF(180, 234));
    EXPECT_EQ(changes.resets, resets + 1) << "turning the location line on reloads";
}

TEST_F(FileIconViewTest, SelectionFollowsTheBindingAndDeselectionsArriveOneTurnLater) {
    FileItemViewInputs in = inputs(sevenItems());
    in.selection = {u"/d/b.txt"_s};
    apply(in);
    EXPECT_EQ(selected(), QList<int>{1});
    // Showing the view also processes events, so a write put off to the next turn would have
    // arrived by the check below.
    show();
    EXPECT_TRUE(reports.selections.isEmpty()) << "the view's own restore is not written back";

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(3));
    // No events are processed between the click and this check: a selection that gains an item is
    // reported at once.
    ASSERT_EQ(reports.selections.size(), 1);
    EXPECT_EQ(reports.selections[0], QSet<QString>{u"/d/d.txt"_s});

    // Ctrl-clicking the selected item off deselects only: the binding hears of it on the next turn.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(3));
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_EQ(reports.selections.size(), 1);
    QCoreApplication::processEvents();
    ASSERT_EQ(reports.selections.size(), 2);
    EXPECT_TRUE(reports.selections[1].isEmpty());
}

// A busy window system merges the moves of a quick drag into one: that one move past the drag distance
// starts the drag of the pressed item, as several small ones do.
TEST_F(FileIconViewTest, OneMovePastTheDragDistanceStartsTheDrag) {
    apply(inputs(sevenItems()));
    show();
    const QPoint point = centre(1);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, point);
    // Three times the distance is clearly past it; where that is 10 points, the move is 30 and
    // still within the 100-point item.
    const QPoint far = point + QPoint(3 * QApplication::startDragDistance(), 0);
    // A move has no button of its own; the left one is named as held, which is what makes it part
    // of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(far), view->viewport()->mapToGlobal(far), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, far);
    ASSERT_EQ(drags.size(), 1);
    // False stands for the left button. Nothing was selected before, so the single path comes from
    // the press.
    EXPECT_EQ(drags[0].second, false);
    EXPECT_EQ(drags[0].first.size(), 1);
}

TEST_F(FileIconViewTest, PressOnEmptySpaceClearsTheSelectionAndDrawsNoBand) {
    FileItemViewInputs in = inputs(sevenItems());
    in.selection = {u"/d/b.txt"_s};
    apply(in);
    show();
    // Near the lower right corner, below the second row and beside its three items; the assertion
    // after it guards against a change of layout.
    const QPoint empty(view->viewport()->width() - 40, view->viewport()->height() - 10);
    ASSERT_FALSE(view->indexAt(empty).isValid());
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, empty);
    // A selection band pulled from the corner to the first item would pick up the items it
    // crosses, so an empty selection afterwards shows that there was none.
    QTest::mouseMove(view->viewport(), centre(0));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, centre(0));
    EXPECT_TRUE(selected().isEmpty());
    // Losing the selection reaches the binding a turn later, so events must run before `current`
    // is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(current.selection.isEmpty());
    EXPECT_TRUE(view->hasFocus());
}

// Two other items are selected beforehand, to show that the double click replaces them with the
// clicked one.
TEST_F(FileIconViewTest, DoubleClickOpensTheItemAloneAndDoesNothingOnEmptySpace) {
    FileItemViewInputs in = inputs(sevenItems());
    in.selection = {u"/d/b.txt"_s, u"/d/c.txt"_s};
    apply(in);
    show();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre(0));
    EXPECT_EQ(reports.opened, QStringList{u"/d/a"_s});
    EXPECT_EQ(selected(), QList<int>{0});
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                       QPoint(view->viewport()->width() - 40, view->viewport()->height() - 10));
    EXPECT_EQ(reports.opened.size(), 1);
}

TEST_F(FileIconViewTest, KeysOfTheGrid) {
    struct Case {
        ShortcutChoice choice;
        int key;
        Qt::KeyboardModifiers modifiers;
        QStringList calls;
    };
    // Return renames in the standard choice and opens in the alternate one, where F2 takes over
    // renaming. Going back and forward is expected although the fixture does not list those
    // commands among the ones offered.
    const Case cases[] = {
        {ShortcutChoice::standard, Qt::Key_Return, {}, {u"rename"_s}},
        {ShortcutChoice::standard, Qt::Key_Enter, Qt::KeypadModifier, {u"rename"_s}},
        {ShortcutChoice::standard, Qt::Key_F2, {}, {}},
        {ShortcutChoice::alternate, Qt::Key_Return, {}, {u"open"_s}},
        {ShortcutChoice::alternate, Qt::Key_F2, {}, {u"rename"_s}},
        {ShortcutChoice::disabled, Qt::Key_Return, {}, {}},
        {ShortcutChoice::standard, Qt::Key_Left, Qt::ControlModifier, {u"goBack"_s}},
        {ShortcutChoice::standard, Qt::Key_Right, Qt::ControlModifier, {u"goForward"_s}},
        {ShortcutChoice::standard, Qt::Key_Down, Qt::ControlModifier, {u"open"_s}},
        {ShortcutChoice::standard, Qt::Key_Space, {}, {u"quickLook"_s}},
        {ShortcutChoice::standard, Qt::Key_I, Qt::ControlModifier, {u"showInfo"_s}},
    };
    for (const Case& c : cases) {
        FileItemViewInputs in = inputs(sevenItems());
        in.selection = {u"/d/b.txt"_s};
        in.renameShortcutChoice = c.choice;
        apply(in);
        // Cleared after the inputs are applied, so that what is compared comes from the key alone.
        reports.calls.clear();
        QTest::keyClick(view.get(), Qt::Key(c.key), c.modifiers);
        EXPECT_EQ(reports.calls, c.calls) << int(c.choice) << " " << c.key;
    }
}

TEST_F(FileIconViewTest, LeftAndRightCrossRowEnds) {
    FileItemViewInputs in = inputs(sevenItems());
    in.selection = {u"/d/d.txt"_s};
    apply(in);
    show();
    // Four to a row: 0 1 2 3 / 4 5 6.
    ASSERT_EQ(view->itemFrame(3)->top(), view->itemFrame(0)->top());
    // The keys below mean something only if item 4 starts a new row, so the layout is asserted
    // first.
    ASSERT_GT(view->itemFrame(4)->top(), view->itemFrame(3)->top());
    // From the last item of the first row to the first of the second, and with Left back again.
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(selected(), QList<int>{4});
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_EQ(selected(), QList<int>{3});
    QTest::keyClick(view.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<int>{3, 4}));
    // Read without processing events: the extended selection has already been written to the
    // window's state.
    EXPECT_EQ(current.selection, (QSet<QString>{u"/d/d.txt"_s, u"/d/e.txt"_s}));
    // Within a row the grid moves as usual.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(1));
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(selected(), QList<int>{2});
}

TEST_F(FileIconViewTest, ControlWheelZoomsWithinBoundsAndNeverScrolls) {
    // Sixty items at four to a row make 15 rows of 136 points, about 2040 in all, so a 420-point
    // view has room to scroll.
    QList<FileItem> many;
    for (int i = 0; i < 60; ++i)
        many.append(iconFileItem(u"file%1.txt"_s.arg(i)));
    FileItemViewInputs in = inputs(many);
    apply(in);
    show();
    // One notch is 120 units; a negative count turns the wheel towards the user, which scrolls
    // down.
    auto wheel = [&](int notches, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(50, 50), view->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, 120 * notches), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    };
    wheel(1, Qt::ControlModifier);
    wheel(-1, Qt::ControlModifier);
    // Both steps start from zoom 1, because the requests are recorded but not handed back as
    // inputs: 1 + 0.1, then 1 − 0.1 and not 1.1 − 0.1.
    ASSERT_EQ(reports.zooms.size(), 2);
    EXPECT_NEAR(reports.zooms[0], 1.1, 1e-12);
    EXPECT_NEAR(reports.zooms[1], 0.9, 1e-12);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    // 4.0 is the upper bound and 0.4, further down, the lower one; a step outwards from either
    // makes no request.
    in.icons.iconZoomScale = 4.0;
    apply(in);
    wheel(1, Qt::ControlModifier);
    EXPECT_EQ(reports.zooms.size(), 2) << "a step at the bound calls nothing";
    in.icons.iconZoomScale = 0.4;
    apply(in);
    wheel(-1, Qt::ControlModifier);
    EXPECT_EQ(reports.zooms.size(), 2);
    in.icons.iconZoomScale = 1;
    apply(in);
    // Lets the layout and the scroll bar's range settle after the zoom changes, before the wheel
    // is expected to move it.
    QCoreApplication::processEvents();
    wheel(-3, {});
    EXPECT_GT(view->verticalScrollBar()->value(), 0) << "without Ctrl the wheel scrolls";
    EXPECT_EQ(reports.zooms.size(), 2);
}

// The drag-or-menu decision itself is the controller's (FileItemViewControllerTest).
TEST_F(FileIconViewTest, TheRightButtonSelectsThePressedItemForItsMenuOrDrag) {
    apply(inputs(sevenItems()));
    show();
    const QPoint point = centre(5);
    // The scheduler is not advanced in this test, so the menu of a held press cannot come up and
    // the release decides.
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, point);
    EXPECT_EQ(selected(), QList<int>{5}) << "the pressed item is selected alone";
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, point);
    EXPECT_EQ(shownMenus, 1);
    EXPECT_TRUE(shownMenuTitles.contains(u"情報を見る"_s));

    QTest::mousePress(view->viewport(), Qt::RightButton, {}, point);
    // Four points are enough for the right button to drag, whatever the platform's drag distance
    // is.
    QMouseEvent move(QEvent::MouseMove, QPointF(point + QPoint(4, 0)),
                     view->viewport()->mapToGlobal(QPointF(point + QPoint(4, 0))), Qt::NoButton,
                     Qt::RightButton, {});
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, point + QPoint(4, 0));
    EXPECT_EQ(shownMenus, 1) << "a drag shows no menu";
    ASSERT_EQ(drags.size(), 1);
    EXPECT_EQ(drags[0], std::make_pair(QList<QString>{u"/d/f.txt"_s}, true));

    // Empty space: the menu for the folder, nothing selected.
    QTest::mousePress(view->viewport(), Qt::RightButton, {},
                      QPoint(view->viewport()->width() - 40, view->viewport()->height() - 10));
    // Over empty space the press alone shows the menu; no release has been sent yet.
    EXPECT_EQ(shownMenus, 2);
    EXPECT_TRUE(selected().isEmpty());
}

TEST_F(FileIconViewTest, DropsGoIntoFolderItemsOrTheShownFolder) {
    apply(inputs(sevenItems()));
    show();
    auto drop = [&](const QList<QString>& paths, const QPoint& point, Qt::KeyboardModifiers modifiers,
                    Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction) {
        return sorvandel::testing::dropFiles(view->viewport(), paths, point, modifiers, possible);
    };
    // The path lies outside /d, so dropping it there is a real transfer.
    const QList<QString> dragged{u"/e/x"_s};
    const QPoint empty(view->viewport()->width() - 40, view->viewport()->height() - 10);
    EXPECT_TRUE(drop(dragged, centre(0), {}));
    EXPECT_TRUE(drop(dragged, centre(2), {}));
    EXPECT_TRUE(drop(dragged, empty, Qt::ControlModifier));
    ASSERT_EQ(dispatcher.drops.size(), 3);
    // Onto the folder the drop goes into it; onto the file c.txt, as onto empty space, into the
    // shown folder. Without a modifier it moves, with Ctrl it copies.
    EXPECT_EQ(dispatcher.drops[0], std::make_tuple(dragged, u"/d/a"_s, FileTransferOperation::move));
    EXPECT_EQ(dispatcher.drops[1], std::make_tuple(dragged, u"/d"_s, FileTransferOperation::move));
    EXPECT_EQ(dispatcher.drops[2], std::make_tuple(dragged, u"/d"_s, FileTransferOperation::copy));
}

TEST_F(FileIconViewTest, InlineRenameEditsTheNamedItemAndReportsTheOutcome) {
    FileItemViewInputs in = inputs(sevenItems());
    in.renamingURL = u"/d/report.txt"_s;
    apply(in);
    show();
    InlineFilenameEditor* editor = nullptr;
    // The field may need some turns of the event loop to get the focus and its selection. The name
    // is selected without its extension.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        editor = view->findChild<InlineFilenameEditor*>(u"inlineRenameField"_s);
        return editor && editor->hasFocus() && editor->selectedText() == u"report"_s;
    }));
    // Hands in the same rename request again while the field is open.
    apply(current);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->findChildren<InlineFilenameEditor*>().size(), 1) << "an edit under way is left alone";
    // Typing replaces the selected "report" and leaves ".txt", which gives "summary.txt".
    QTest::keyClicks(editor, u"summary"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(reports.commits, QStringList{u"summary.txt"_s});

    current.renamingURL = u"/d/a"_s;
    apply(current);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        editor = view->findChild<InlineFilenameEditor*>(u"inlineRenameField"_s);
        // The field of the first rename may still exist under the same name, so one that has
        // finished is passed over. A folder's name is selected whole.
        return editor && !editor->hasFinished() && editor->hasFocus() && editor->selectedText() == u"a"_s;
    }));
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    // At least one cancel is asked for, not exactly one; the commit count shows that Escape did
    // not commit.
    EXPECT_GE(reports.cancels, 1);
    EXPECT_EQ(reports.commits.size(), 1);

    // An item that is not listed starts nothing.
    current.renamingURL = u"/d/elsewhere"_s;
    apply(current);
    QCoreApplication::processEvents();
    // Fields from the renames above may still be waiting for deletion; what matters is that none
    // of them is open. With no fields left the loop passes as well.
    for (InlineFilenameEditor* left : view->findChildren<InlineFilenameEditor*>())
        EXPECT_TRUE(left->hasFinished());
}

TEST_F(FileIconViewTest, AccessibleTextAndTheLookOfTheGrid) {
    QList<FileItem> items = sevenItems();
    items[1].tags = {{u"仕事"_s, FinderTagColor::red}, {u"個人"_s, FinderTagColor::green}};
    items[2].cloudState = CloudItemState::of(CloudItemState::Kind::downloading);
    items[3].name = u"とても長い名前のファイルで二行には収まりきらないほど長い名前のテスト用ファイル.txt"_s;
    // The path was built from the old name, so it is set again to match the new one.
    items[3].url = u"/d/"_s + items[3].name;
    items[4].isHidden = true;
    FileItemViewInputs in = inputs(items);
    in.selection = {u"/d/a"_s};
    apply(in);
    show();
    const QModelIndex tagged = view->model()->index(1, 0);
    EXPECT_EQ(tagged.data(Qt::AccessibleTextRole).toString(), u"b.txt, タグ: 仕事, 個人"_s);
    EXPECT_EQ(view->model()->index(2, 0).data(Qt::AccessibleTextRole).toString(),
              u"c.txt, iCloud: ダウンロード中"_s);
    // The name's width is taken from one item and used for the others, as the cells are of equal
    // size.
    const int width = view->iconDelegate()->nameRect(view->visualRect(tagged)).width();
    EXPECT_TRUE(view->iconDelegate()->isNameCut(items[3].name, width));
    EXPECT_FALSE(view->iconDelegate()->isNameCut(u"b.txt"_s, width));
    // The cut falls inside the name: its beginning and its extension both stay readable.
    const QString shown = view->iconDelegate()->shownName(items[3].name, width);
    EXPECT_TRUE(shown.contains(u'…'));
    EXPECT_TRUE(shown.startsWith(u"とても"_s));
    EXPECT_TRUE(shown.endsWith(u".txt"_s));

    // Over a name drawn cut, the tooltip is the whole name; over one drawn whole, there is none.
    const auto toolTipOver = [&](int item) {
        const QRect name = view->iconDelegate()->nameRect(view->visualRect(view->model()->index(item, 0)));
        QHelpEvent event(QEvent::ToolTip, name.center(), view->viewport()->mapToGlobal(name.center()));
        QCoreApplication::sendEvent(view->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The name shown whole is asked first, while no tooltip is up, so one left from the cut name
    // cannot be taken for its own.
    EXPECT_EQ(toolTipOver(1), QString());
    EXPECT_EQ(toolTipOver(3), items[3].name);

    // With the variable set, the grid is also saved as a picture to look at; nothing is asserted
    // about it.
    const QString out = qEnvironmentVariable("SORVANDEL_SCREENSHOT_DIR");
    if (!out.isEmpty())
        view->grab().save(QDir(out).filePath(u"icon-view.png"_s));
}
