#include "views/FileTableView.h"

#include "DropEvents.h"
#include "InstantLazyServices.h"
#include "operations/FileDragDrop.h"
#include "support/HeldVolume.h"
#include "support/QtPrinters.h"
#include "support/RecordingDispatcher.h"
#include "support/RecordingViewRequests.h"
#include "support/TempTree.h"
#include "views/FileDragSelection.h"
#include "views/FileListDelegate.h"
#include "views/FileListModel.h"
#include "views/FilenameEditSelection.h"
#include "views/InlineFilenameEditor.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;
using sorvandel::testing::instantLazyServices;
using namespace std::chrono_literals;

namespace {

FileItem tableFileItem(const QString& name, bool folder = false) {
    FileItem item;
    item.url = u"/d/"_s + name;
    item.name = name;
    item.isDirectory = folder;
    if (folder)
        item.navigationURL = item.url;
    else
        item.fileSize = 100;
    item.modificationDate = QDateTime(QDate(2024, 3, 5), QTime(9, 5), QTimeZone::utc());
    item.kindDescription = folder ? u"フォルダ"_s : u"ファイル"_s;
    return item;
}

// Everything the view reported, in order.
// The pane's requests, and the commands run through the dispatcher by name.
struct TableReports : sorvandel::testing::RecordingViewRequests {
    QStringList calls;
};

class FileTableViewTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    TableReports reports;
    // The window offers the commands the test looks at.
    sorvandel::testing::RecordingDispatcher dispatcher{
        reports.calls,
        {BrowserCommand::rename, BrowserCommand::open, BrowserCommand::quickLook, BrowserCommand::showInfo}};
    std::unique_ptr<FileTableView> view;
    QList<QMenu*> shownMenus;
    QStringList shownMenuTitles;
    QList<std::pair<QList<QString>, bool>> drags;
    QList<QSet<QString>> dragFolders; // of each drag

    void SetUp() override {
        view = std::make_unique<FileTableView>(scheduler, nullptr, instantLazyServices());
        view->controller().setDispatcher(&dispatcher);
        view->controller().setRequests(&reports);
        view->controller().setMenuLookups(sorvandel::testing::quietMenuLookups());
        reports.windowSelection = &current.selection;
        view->resize(1100, 400);
        view->setMenuPresenter([this](QMenu& menu, const QPoint&) {
            QStringList titles;
            for (QAction* action : menu.actions())
                titles.append(action->text());
            shownMenuTitles = titles;
            shownMenus.append(&menu);
        });
        view->setDragRunner(
            [this](QWidget*, const QList<QString>& paths, const QSet<QString>& folders, bool right) {
                drags.append({paths, right});
                dragFolders.append(folders);
            });
    }

    FileItemViewInputs inputs(const QList<FileItem>& items) {
        FileItemViewInputs in;
        in.items = items;
        in.reloadRevision = 1;
        in.currentDirectory = u"/d"_s;
        in.isActive = true;
        return in;
    }

    FileItemViewInputs current;

    void apply(const FileItemViewInputs& in) {
        current = in;
        view->setInputs(current);
    }

    void show() {
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    QList<FileItem> fiveItems() {
        return {tableFileItem(u"a"_s, true), tableFileItem(u"b.txt"_s), tableFileItem(u"c.txt"_s),
                tableFileItem(u"d.txt"_s), tableFileItem(u"report.txt"_s)};
    }

    // The inline rename field once it is open and focused and `ready` holds for it; null if it never is.
    InlineFilenameEditor*
    openRenameField(const std::function<bool(const InlineFilenameEditor&)>& ready = {}) {
        InlineFilenameEditor* found = nullptr;
        const bool opened = QTest::qWaitFor([&] {
            found = view->findChild<InlineFilenameEditor*>(u"inlineRenameField"_s);
            return found && !found->hasFinished() && found->hasFocus() && (!ready || ready(*found));
        });
        return opened ? found : nullptr;
    }

    QList<int> selectedRows() const {
        QList<int> rows;
        for (const QModelIndex& index : view->selectionModel()->selectedRows())
            rows.append(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // A point in the viewport: the middle of a column in a row.
    QPoint cell(int row, FileListColumn column) const {
        return view->visualRect(view->model()->index(row, ListColumns::section(column))).center();
    }
    bool drop(const QList<QString>& paths, const QPoint& point, Qt::KeyboardModifiers modifiers,
              Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction) {
        return sorvandel::testing::dropFiles(view->viewport(), paths, point, modifiers, possible);
    }
    QPoint nameText(int row) const {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        return QPoint(rect.left() + 24 + 14, rect.center().y());
    }
};

} // namespace

TEST(FilenameEditSelection, SelectsTheBaseNameInUtf16Units) {
    const std::tuple<QString, bool, int> cases[] = {
        {u"report.txt"_s, false, 6}, {u"archive.tar.gz"_s, false, 11},
        {u"README"_s, false, 6},     {u"report.txt"_s, true, 10},
        {QString(), false, 0},       {u"写真.jpeg"_s, false, 2},
        {u"😀a.txt"_s, false, 3},     {u".profile"_s, false, 8},
    };
    for (const auto& [name, selectsExtension, length] : cases) {
        const FilenameEditSelection::Range range = FilenameEditSelection::range(name, selectsExtension);
        EXPECT_EQ(range.location, 0) << name.toStdString();
        EXPECT_EQ(range.length, length) << name.toStdString();
    }
}

TEST(InlineFilenameEditor, ReportsExactlyOnce) {
    struct Case {
        const char* what;
        std::function<void(InlineFilenameEditor&)> act;
        QStringList commits;
        int cancels;
    };
    const QList<Case> cases = {
        {"escape, then focus loss",
         [](InlineFilenameEditor& editor) {
             QTest::keyClick(&editor, Qt::Key_Escape);
             editor.clearFocus();
             editor.commit();
         },
         {},
         1},
        {"return with the name unchanged, then escape",
         [](InlineFilenameEditor& editor) {
             QTest::keyClick(&editor, Qt::Key_Return);
             QTest::keyClick(&editor, Qt::Key_Escape);
         },
         {u"report.txt"_s},
         0},
        {"typed text, then return twice",
         [](InlineFilenameEditor& editor) {
             editor.selectAll();
             editor.insert(u"新しい名前"_s);
             QTest::keyClick(&editor, Qt::Key_Return);
             QTest::keyClick(&editor, Qt::Key_Return);
         },
         {u"新しい名前"_s},
         0},
    };
    for (const Case& c : cases) {
        InlineFilenameEditor editor(u"report.txt"_s, false);
        QStringList commits;
        int cancels = 0;
        QObject::connect(&editor, &InlineFilenameEditor::committed,
                         [&](const QString& text) { commits.append(text); });
        QObject::connect(&editor, &InlineFilenameEditor::cancelled, [&] { ++cancels; });
        c.act(editor);
        EXPECT_EQ(commits, c.commits) << c.what;
        EXPECT_EQ(cancels, c.cancels) << c.what;
    }
}

TEST(FileDragSelectionResolver, CarriesTheSelectionOnlyWhenThePressedItemIsInIt) {
    const QList<QString> ordered{u"/d/a"_s, u"/d/b"_s, u"/d/c"_s};
    EXPECT_EQ(FileDragSelectionResolver::draggedURLs(u"/d/b/"_s, {u"/d/c"_s, u"/d/b"_s}, ordered),
              (QList<QString>{u"/d/b"_s, u"/d/c"_s}));
    EXPECT_EQ(FileDragSelectionResolver::draggedURLs(u"/d/a"_s, {u"/d/c"_s}, ordered),
              (QList<QString>{u"/d/a"_s}));
}

TEST_F(FileTableViewTest, SelectionFollowsTheBindingAndTheUserWithoutEcho) {
    FileItemViewInputs in = inputs(fiveItems());
    in.selection = {u"/d/b.txt"_s};
    apply(in);
    show();
    EXPECT_EQ(selectedRows(), QList<int>{1});
    EXPECT_TRUE(reports.selections.isEmpty());

    // A click in the blank part of a row selects it; the binding hears it once.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell(3, FileListColumn::kind));
    EXPECT_EQ(selectedRows(), QList<int>{3});
    ASSERT_EQ(reports.selections.size(), 1);
    EXPECT_EQ(reports.selections.last(), QSet<QString>{u"/d/d.txt"_s});

    // The window hands the same selection back: nothing is written again.
    apply(current);
    EXPECT_EQ(reports.selections.size(), 1);
}

// Scrolled sideways, the list keeps its offset while its folder's listing changes, and another folder
// opens with its names in view.
TEST_F(FileTableViewTest, AnotherFolderOpensWithItsNamesInView) {
    view->resize(450, 400);
    apply(inputs(fiveItems()));
    show();
    QScrollBar* sideways = view->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0);
    sideways->setValue(sideways->maximum());
    const int scrolled = sideways->value();
    const auto nameInView = [&](int row) {
        const QRect name =
            view->visualRect(view->model()->index(row, ListColumns::section(FileListColumn::name)));
        return view->viewport()->rect().contains(name.topLeft());
    };
    ASSERT_FALSE(nameInView(0));

    QList<FileItem> patched = fiveItems();
    patched.append(tableFileItem(u"e.txt"_s));
    current.items = patched;
    current.reloadRevision = 2;
    apply(current);
    EXPECT_EQ(sideways->value(), scrolled);

    FileItemViewInputs other = inputs({tableFileItem(u"ドキュメント"_s, true), tableFileItem(u"x.txt"_s)});
    other.currentDirectory = u"/e"_s;
    apply(other);
    QCoreApplication::processEvents();
    EXPECT_EQ(sideways->value(), 0);
    EXPECT_TRUE(nameInView(0));
}

TEST_F(FileTableViewTest, ARenameInTheListingIsARowChangeThatKeepsTheSelection) {
    FileItemViewInputs in = inputs(fiveItems());
    in.selection = {u"/d/d.txt"_s};
    apply(in);
    QSignalSpy resets(view->model(), &QAbstractItemModel::modelReset);
    QList<FileItem> renamed = fiveItems();
    renamed[1] = tableFileItem(u"b2.txt"_s);
    current.items = renamed;
    current.reloadRevision = 2;
    apply(current);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(selectedRows(), QList<int>{3});
    EXPECT_TRUE(reports.selections.isEmpty());
}

TEST_F(FileTableViewTest, HeaderClicksReportTheSortAndNeverSort) {
    apply(inputs(fiveItems()));
    show();
    QHeaderView* header = view->horizontalHeader();
    const int x = header->sectionViewportPosition(ListColumns::section(FileListColumn::fileSize)) + 20;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    ASSERT_EQ(reports.sorts.size(), 1);
    EXPECT_EQ(reports.sorts[0], std::make_pair(FileSortOption::fileSize, true));
    EXPECT_EQ(view->listModel()->item(0)->name, u"a"_s);

    // The model's sorted list comes back with the new sort: no echo, and the rows take its order.
    QList<FileItem> sorted = fiveItems();
    std::reverse(sorted.begin(), sorted.end());
    current.items = sorted;
    current.sortOption = FileSortOption::fileSize;
    apply(current);
    EXPECT_EQ(reports.sorts.size(), 1);
    EXPECT_EQ(view->listModel()->item(0)->name, u"report.txt"_s);

    // A column that does not sort keeps the indicator where it was.
    const int tags = header->sectionViewportPosition(ListColumns::section(FileListColumn::tags)) + 20;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(tags, header->height() / 2));
    EXPECT_EQ(reports.sorts.size(), 1);
    EXPECT_EQ(header->sortIndicatorSection(), ListColumns::section(FileListColumn::fileSize));
}

TEST_F(FileTableViewTest, OpensByDoubleClickAndRight) {
    apply(inputs(fiveItems()));
    show();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell(2, FileListColumn::kind));
    EXPECT_EQ(reports.opened, QStringList{u"/d/c.txt"_s});
    EXPECT_EQ(selectedRows(), QList<int>{2});

    // Right on a file, or on several items, is not used by the list and leaves the selection as it is
    // (so do Shift+Left and Home); on a folder it opens the folder.
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_TRUE(reports.openedDirectories.isEmpty());
    current.selection = {u"/d/b.txt"_s, u"/d/c.txt"_s};
    apply(current);
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Right, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_Left, Qt::KeyboardModifiers(Qt::ShiftModifier)},
                                         std::pair{Qt::Key_Home, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_End, Qt::KeyboardModifiers()}}) {
        QTest::keyClick(view.get(), key, modifiers);
        EXPECT_EQ(selectedRows(), (QList<int>{1, 2})) << key;
    }
    EXPECT_TRUE(reports.openedDirectories.isEmpty());
    current.selection = {u"/d/a"_s};
    apply(current);
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(reports.openedDirectories, QStringList{u"/d/a"_s});

    // A double click below the rows goes up.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(200, view->viewport()->height() - 5));
    EXPECT_EQ(reports.calls, QStringList{u"goUp"_s});
    EXPECT_EQ(reports.opened.size(), 1);
}

TEST_F(FileTableViewTest, KeysOfTheList) {
    apply(inputs(fiveItems()));
    show();
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(selectedRows(), QList<int>{4});
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(selectedRows(), QList<int>{4});
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(selectedRows(), QList<int>{3});
    QTest::keyClick(view.get(), Qt::Key_Return);
    QTest::keyClick(view.get(), Qt::Key_Space);
    QTest::keyClick(view.get(), Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_EQ(reports.calls,
              (QStringList{u"rename"_s, u"quickLook"_s, u"showInfo"_s, u"goBack"_s, u"goUp"_s}));

    reports.calls.clear();
    current.renameShortcutChoice = ShortcutChoice::alternate;
    apply(current);
    QTest::keyClick(view.get(), Qt::Key_Return);
    QTest::keyClick(view.get(), Qt::Key_F2);
    EXPECT_EQ(reports.calls, (QStringList{u"open"_s, u"rename"_s}));
}

TEST_F(FileTableViewTest, InlineRenameSelectsTheBaseNameAndReportsOnce) {
    FileItemViewInputs in = inputs(fiveItems());
    in.renamingURL = u"/d/report.txt"_s;
    apply(in);
    show();
    // The base name is selected one turn after the editor is placed.
    InlineFilenameEditor* editor = openRenameField(
        [](const InlineFilenameEditor& field) { return field.selectedText() == u"report"_s; });
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), u"report.txt"_s);
    // A further update while editing leaves the editor alone.
    apply(current);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->findChildren<InlineFilenameEditor*>().size(), 1);
    QTest::keyClicks(editor, u"summary"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(reports.commits, QStringList{u"summary.txt"_s});
    EXPECT_EQ(reports.cancels, 0);

    // Escape cancels once, although the editing then ends.
    current.renamingURL = u"/d/a"_s;
    apply(current);
    editor =
        openRenameField([](const InlineFilenameEditor& field) { return field.selectedText() == u"a"_s; });
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.cancels, 1);
    EXPECT_EQ(reports.commits.size(), 1);
}

// Rows rebuilt while a name is typed (the folder changed, the order changed) must not end the edit as
// confirmed: Qt hides the row's editor, and the focus it loses would rename the file to half a name.
TEST_F(FileTableViewTest, AnInlineRenameOutlivesARebuildOfItsRowsAndEndsWhenItsItemGoes) {
    FileItemViewInputs in = inputs(fiveItems());
    in.renamingURL = u"/d/report.txt"_s;
    apply(in);
    show();
    InlineFilenameEditor* editor = openRenameField();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->selectedText() == u"report"_s; }));
    QTest::keyClicks(editor, u"sum"_s);

    // The order turns round: every row is rebuilt.
    FileItemViewInputs reversed = current;
    QList<FileItem> items = fiveItems();
    std::reverse(items.begin(), items.end());
    reversed.items = items;
    reversed.sortsAscending = false;
    reversed.reloadRevision = 2;
    apply(reversed);
    editor = openRenameField();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(reports.commits, QStringList());
    EXPECT_EQ(editor->text(), u"sum.txt"_s);
    QTest::keyClicks(editor, u"mary"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(reports.commits, QStringList{u"summary.txt"_s});

    // The item removed while its name is typed: the rename ends as cancelled, nothing is renamed.
    FileItemViewInputs again = current;
    again.renamingURL = u"/d/c.txt"_s;
    apply(again);
    editor = openRenameField();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, u"half"_s);
    FileItemViewInputs without = current;
    items.removeIf([](const FileItem& item) { return item.name == u"c.txt"_s; });
    without.items = items;
    without.reloadRevision = 3;
    apply(without);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.cancels == 1; }));
    EXPECT_EQ(reports.commits, QStringList{u"summary.txt"_s});
}

// Many scattered rows going at once (a trash of every other file) move the rows that stay in one step:
// their selection and a name typed in one of them stay, and the rename ends when its own row goes.
TEST_F(FileTableViewTest, ManyScatteredRowsGoingAtOnceKeepTheSelectionAndTheRenameOfRowsThatStay) {
    QList<FileItem> items;
    for (int i = 0; i < 40; ++i)
        items.append(tableFileItem(u"f%1.txt"_s.arg(i, 2, 10, QChar(u'0'))));
    FileItemViewInputs in = inputs(items);
    for (int i = 0; i < 40; i += 3)
        in.selection.insert(items.at(i).url);
    in.renamingURL = u"/d/f11.txt"_s;
    apply(in);
    show();
    InlineFilenameEditor* editor =
        openRenameField([](const InlineFilenameEditor& field) { return field.selectedText() == u"f11"_s; });
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, u"eleven"_s);
    QSignalSpy removals(view->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy layouts(view->model(), &QAbstractItemModel::layoutChanged);
    // Shows `listing` without the files whose number `goes` picks, and returns what is shown.
    const auto showWithout = [&](QList<FileItem> listing, bool (*goes)(int)) {
        listing.removeIf([goes](const FileItem& item) { return goes(item.name.mid(1, 2).toInt()); });
        FileItemViewInputs next = current;
        next.items = listing;
        apply(next);
        return listing;
    };

    // The even files go.
    const QList<FileItem> odd = showWithout(items, [](int number) { return number % 2 == 0; });
    EXPECT_EQ(removals.count(), 0);
    EXPECT_EQ(layouts.count(), 1);
    QStringList selectedNames;
    for (const int row : selectedRows())
        selectedNames.append(view->model()->index(row, 0).data().toString());
    EXPECT_EQ(selectedNames, (QStringList{u"f03.txt"_s, u"f09.txt"_s, u"f15.txt"_s, u"f21.txt"_s,
                                          u"f27.txt"_s, u"f33.txt"_s, u"f39.txt"_s}));
    editor =
        openRenameField([](const InlineFilenameEditor& field) { return field.text() == u"eleven.txt"_s; });
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(reports.commits, QStringList());
    EXPECT_EQ(reports.cancels, 0);

    // Every other odd file goes, the renamed one among them: the rename ends as cancelled.
    showWithout(odd, [](int number) { return number % 4 == 3; });
    EXPECT_EQ(removals.count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.cancels == 1; }));
    EXPECT_EQ(reports.commits, QStringList());
}

TEST_F(FileTableViewTest, RenamingAnItemThatIsNotListedStartsNothing) {
    FileItemViewInputs in = inputs(fiveItems());
    in.renamingURL = u"/d/elsewhere"_s;
    apply(in);
    show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->findChild<InlineFilenameEditor*>(), nullptr);
}

TEST_F(FileTableViewTest, SlowSecondClickOnTheOnlySelectedNameRenames) {
    FileItemViewInputs in = inputs(fiveItems());
    in.selection = {u"/d/c.txt"_s};
    apply(in);
    show();
    const auto interval = std::chrono::milliseconds(QApplication::styleHints()->mouseDoubleClickInterval());

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, nameText(2));
    EXPECT_TRUE(view->hasPendingRename());
    scheduler.advance(interval);
    EXPECT_EQ(reports.calls.count(u"rename"_s), 1);

    // A click on the blank part of the row never renames; neither does a click on another row.
    reports.calls.clear();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell(2, FileListColumn::kind));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, nameText(3));
    scheduler.advance(interval);
    EXPECT_FALSE(reports.calls.contains(u"rename"_s));

    // A key press cancels a scheduled rename.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, nameText(3));
    ASSERT_TRUE(view->hasPendingRename());
    QTest::keyClick(view.get(), Qt::Key_Down);
    scheduler.advance(interval);
    EXPECT_FALSE(reports.calls.contains(u"rename"_s));
}

TEST_F(FileTableViewTest, RubberBandStartsFromTheBlankPartsOfRows) {
    FileItemViewInputs in = inputs(fiveItems());
    apply(in);
    show();
    const QPoint start = cell(0, FileListColumn::kind);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(view->viewport(), start + QPoint(0, 3));
    EXPECT_TRUE(selectedRows().isEmpty());
    EXPECT_FALSE(view->marqueeRect());
    QTest::mouseMove(view->viewport(), cell(2, FileListColumn::kind));
    EXPECT_EQ(selectedRows(), (QList<int>{0, 1, 2}));
    EXPECT_TRUE(view->marqueeRect());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, cell(2, FileListColumn::kind));
    EXPECT_FALSE(view->marqueeRect());
    EXPECT_EQ(reports.selections.last(), (QSet<QString>{u"/d/a"_s, u"/d/b.txt"_s, u"/d/c.txt"_s}));

    // With Ctrl the band adds to what was selected; a Ctrl click in a blank part toggles.
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::ControlModifier, cell(4, FileListColumn::kind));
    QTest::mouseMove(view->viewport(), cell(4, FileListColumn::kind) + QPoint(0, 5));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::ControlModifier, cell(4, FileListColumn::kind));
    EXPECT_EQ(selectedRows(), (QList<int>{0, 1, 2, 4}));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, cell(1, FileListColumn::kind));
    EXPECT_EQ(selectedRows(), (QList<int>{0, 2, 4}));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, cell(3, FileListColumn::fileSize));
    EXPECT_EQ(selectedRows(), (QList<int>{0, 1, 2, 3}));
}

TEST_F(FileTableViewTest, ClicksBelowTheRowsClearOnlyInTheActivePane) {
    FileItemViewInputs in = inputs(fiveItems());
    in.selection = {u"/d/a"_s};
    in.isActive = false;
    apply(in);
    show();
    const QPoint below(200, view->viewport()->height() - 5);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(selectedRows(), QList<int>{0});
    current.isActive = true;
    apply(current);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, below);
    EXPECT_TRUE(selectedRows().isEmpty());
}

// A busy window system merges the moves of a quick drag into one: that one move past the drag distance
// starts the drag of the pressed row, as several small ones do.
TEST_F(FileTableViewTest, OneMovePastTheDragDistanceStartsTheDrag) {
    apply(inputs(fiveItems()));
    show();
    const QPoint point = nameText(1);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, point);
    const QPoint far = point + QPoint(0, 3 * QApplication::startDragDistance());
    QMouseEvent move(QEvent::MouseMove, QPointF(far), view->viewport()->mapToGlobal(far), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, far);
    ASSERT_EQ(drags.size(), 1);
    EXPECT_EQ(drags[0], std::make_pair(QList<QString>{u"/d/b.txt"_s}, false));
}

// The drag-or-menu decision itself is the controller's (FileItemViewControllerTest); the list selects the
// pressed row and builds the menu of its selection.
TEST_F(FileTableViewTest, TheRightButtonSelectsThePressedRowForItsMenuOrDrag) {
    apply(inputs(fiveItems()));
    show();
    const QPoint point = cell(1, FileListColumn::kind);
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, point);
    EXPECT_EQ(selectedRows(), QList<int>{1});
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, point);
    EXPECT_EQ(shownMenus.size(), 1);

    QTest::mousePress(view->viewport(), Qt::RightButton, {}, point);
    QMouseEvent move(QEvent::MouseMove, QPointF(point + QPoint(4, 0)), view->viewport()->mapToGlobal(point),
                     Qt::NoButton, Qt::RightButton, {});
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, point + QPoint(4, 0));
    ASSERT_EQ(drags.size(), 1);
    EXPECT_EQ(drags[0], std::make_pair(QList<QString>{u"/d/b.txt"_s}, true));

    // On empty space: the menu at once, with the selection cleared.
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, QPoint(200, view->viewport()->height() - 5));
    EXPECT_EQ(shownMenus.size(), 2);
    EXPECT_TRUE(selectedRows().isEmpty());
}

TEST_F(FileTableViewTest, DropsGoIntoFolderRowsOrTheShownFolder) {
    apply(inputs(fiveItems()));
    show();
    const QList<QString> dragged{u"/e/x"_s};
    // The view that takes a drop takes the keyboard focus from the drag's source.
    view->clearFocus();
    EXPECT_TRUE(drop(dragged, cell(0, FileListColumn::kind), {}));
    EXPECT_TRUE(view->hasFocus());
    EXPECT_TRUE(drop(dragged, cell(2, FileListColumn::name), Qt::ControlModifier));
    EXPECT_TRUE(drop(dragged, QPoint(200, view->viewport()->height() - 5), {}));
    ASSERT_EQ(dispatcher.drops.size(), 3);
    EXPECT_EQ(dispatcher.drops[0], std::make_tuple(dragged, u"/d/a"_s, FileTransferOperation::move));
    EXPECT_EQ(dispatcher.drops[1], std::make_tuple(dragged, u"/d"_s, FileTransferOperation::copy));
    EXPECT_EQ(dispatcher.drops[2], std::make_tuple(dragged, u"/d"_s, FileTransferOperation::move));

    // A right-button drag leaves the choice to the menu; cancelling it drops nothing.
    std::optional<FileTransferOperation> answer = FileTransferOperation::copy;
    int asked = 0;
    view->setDropMenuPresenter([&](QWidget*, const QPoint&, int count, const QString& destination) {
        ++asked;
        EXPECT_EQ(count, 1);
        EXPECT_EQ(destination, u"/d/a"_s);
        return answer;
    });
    FileRightDragSession::setActive(true);
    EXPECT_TRUE(drop(dragged, cell(0, FileListColumn::kind), {}));
    answer.reset();
    EXPECT_TRUE(drop(dragged, cell(0, FileListColumn::kind), {}));
    FileRightDragSession::setActive(false);
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(dispatcher.drops.size(), 4);
    EXPECT_EQ(dispatcher.drops[3], std::make_tuple(dragged, u"/d/a"_s, FileTransferOperation::copy));
}

// The window answers a header click by sorting the tab, which hands the view new inputs while the request
// runs: the view comes out of the call with them and shows the sort it asked for. (The requests every
// view shares are tested once in FileItemViewControllerTest.)
TEST_F(FileTableViewTest, ASortRequestThatReplacesTheInputsDuringItsCallEndsWithTheNewInputs) {
    apply(inputs(fiveItems()));
    show();
    reports.answer = [this] {
        FileItemViewInputs next = inputs(fiveItems());
        next.sortOption = FileSortOption::fileSize;
        apply(next);
    };
    QHeaderView* header = view->horizontalHeader();
    const int x = header->sectionViewportPosition(ListColumns::section(FileListColumn::fileSize)) + 20;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    ASSERT_FALSE(reports.sorts.isEmpty());
    EXPECT_EQ(reports.sorts.first().first, FileSortOption::fileSize);
    EXPECT_EQ(view->inputs().sortOption, FileSortOption::fileSize);
    EXPECT_EQ(header->sortIndicatorSection(), ListColumns::section(FileListColumn::fileSize));
}

TEST_F(FileTableViewTest, AHoveredFolderRowIsOutlinedUntilTheDragLeavesOrDrops) {
    apply(inputs(fiveItems()));
    show();
    std::unique_ptr<QMimeData> data = FileDragDrop::mimeData({u"/e/x"_s});
    auto hover = [&](const QPoint& point) {
        QDragMoveEvent move(point, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &move);
        return view->dropTargetOutline();
    };
    auto enter = [&] {
        QDragEnterEvent event(cell(0, FileListColumn::kind), Qt::CopyAction | Qt::MoveAction, data.get(),
                              Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &event);
    };
    enter();
    const QRect folderRow = hover(cell(0, FileListColumn::kind));
    EXPECT_TRUE(folderRow.contains(cell(0, FileListColumn::name)));
    EXPECT_TRUE(folderRow.contains(cell(0, FileListColumn::kind)));
    EXPECT_FALSE(folderRow.contains(cell(1, FileListColumn::name)));
    EXPECT_TRUE(hover(cell(2, FileListColumn::name)).isEmpty()) << "a file row is not a target";
    EXPECT_FALSE(hover(cell(0, FileListColumn::name)).isEmpty());
    QDragLeaveEvent leave;
    QApplication::sendEvent(view->viewport(), &leave);
    EXPECT_TRUE(view->dropTargetOutline().isEmpty());

    enter();
    EXPECT_FALSE(hover(cell(0, FileListColumn::name)).isEmpty());
    QDropEvent drop(QPointF(cell(0, FileListColumn::name)), Qt::CopyAction | Qt::MoveAction, data.get(),
                    Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &drop);
    EXPECT_TRUE(view->dropTargetOutline().isEmpty());
}

// The folders among them are told as the listing found them: the drag's picture asks nothing of the disk.
TEST_F(FileTableViewTest, DragsCarryTheSelectionInRowOrderAndItsFoldersAsListed) {
    FileItemViewInputs in = inputs(fiveItems());
    in.selection = {u"/d/d.txt"_s, u"/d/a"_s, u"/d/b.txt"_s};
    apply(in);
    show();
    const QPoint start = nameText(3);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
    const QPoint far = start + QPoint(QApplication::startDragDistance() + 5, 0);
    // The first move past the distance enters the dragging state, the next one starts the drag.
    for (int i = 0; i < 2; ++i) {
        QMouseEvent move(QEvent::MouseMove, QPointF(far + QPoint(i, 0)), view->viewport()->mapToGlobal(far),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &move);
    }
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, far);
    ASSERT_EQ(drags.size(), 1);
    EXPECT_EQ(drags[0], std::make_pair(QList<QString>{u"/d/a"_s, u"/d/b.txt"_s, u"/d/d.txt"_s}, false));
    EXPECT_EQ(dragFolders.value(0), QSet<QString>{u"/d/a"_s});
}

// Every item view's drag shows the dragged items' icons fanned out from the pointer, the first 64 only.
TEST(FileItemViewHooks, TheDragPictureFansTheItemsOutFromThePointer) {
    QPoint hotSpot(-1, -1);
    EXPECT_TRUE(FileItemViewHooks::dragPicture({}, {}, hotSpot).isNull());
    EXPECT_EQ(hotSpot, QPoint());
    const QPixmap three =
        FileItemViewHooks::dragPicture({u"/d/a.txt"_s, u"/d/b.txt"_s, u"/d/c.txt"_s}, {}, hotSpot);
    EXPECT_EQ(three.size(), QSize(36, 36));
    EXPECT_EQ(hotSpot, QPoint(16, 20));
    QList<QString> many;
    for (int i = 0; i < 1000; ++i)
        many.append(u"/d/%1.txt"_s.arg(i));
    const QPixmap capped = FileItemViewHooks::dragPicture(many, {}, hotSpot);
    EXPECT_EQ(capped.size(), QSize(32 + 2 * 63, 32 + 2 * 63));
    EXPECT_EQ(hotSpot, QPoint(16, 16 + 2 * 63));
}

// The picture takes the folders among the items from the listing: a volume that stopped answering is not
// asked on the main thread.
TEST(FileItemViewHooks, TheDragPictureAsksNothingOfAStoppedVolume) {
    test::TempTree tree{{u"folder/"_s, u"file.txt"_s}};
    test::HeldVolume stopped(tree.root());
    stopped.hold();
    QPoint hotSpot;
    const QPixmap picture = FileItemViewHooks::dragPicture({tree.path(u"folder"_s), tree.path(u"file.txt"_s)},
                                                           {tree.path(u"folder"_s)}, hotSpot);
    EXPECT_EQ(picture.size(), QSize(34, 34));
    EXPECT_TRUE(test::HeldVolume::mainThreadAnswers()) << "the window stopped answering";
    EXPECT_EQ(stopped.mainThreadPaths(), QStringList()) << "the main thread called the stopped volume";
}

namespace {

// Where the painted content of a cell begins and ends in a row (the first and last columns of pixels
// unlike the row's background, from `from` on); none for a blank cell.
std::optional<std::pair<int, int>> inkSpan(const QImage& image, const QRect& cell, int from) {
    const QColor background = image.pixelColor(cell.left(), cell.center().y());
    std::optional<std::pair<int, int>> span;
    for (int x = std::max(from, cell.left()); x <= cell.right(); ++x) {
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            const QColor colour = image.pixelColor(x, y);
            const int difference = std::abs(colour.red() - background.red()) +
                                   std::abs(colour.green() - background.green()) +
                                   std::abs(colour.blue() - background.blue());
            if (difference > 60) {
                span = std::pair(span ? span->first : x, x);
                break;
            }
        }
    }
    return span;
}

} // namespace

TEST_F(FileTableViewTest, CellsKeepTheSpacingBetweenColumnsAndAreHitWhereTheyAreDrawn) {
    FileItemViewInputs in = inputs(fiveItems());
    in.renamingURL = u"/d/report.txt"_s;
    apply(in);
    show();
    const QImage image = view->viewport()->grab().toImage();
    constexpr int half = ListColumns::intercellWidth / 2;
    const auto section = [&](FileListColumn column) {
        return view->visualRect(view->model()->index(1, ListColumns::section(column)));
    };

    // Text starts 2 points into its cell and ends at least 4 before the cell's end; the cell keeps half
    // the spacing clear on either side of its section. The size is right-aligned, so 4 + 12 + 2 points
    // part its text from the kind's.
    for (const FileListColumn column :
         {FileListColumn::modificationDate, FileListColumn::fileSize, FileListColumn::kind}) {
        const QRect rect = section(column);
        const auto ink = inkSpan(image, rect, rect.left());
        ASSERT_TRUE(ink) << int(column);
        EXPECT_GE(ink->first, rect.left() + half + 2 - 1) << int(column);
        EXPECT_LE(ink->second, rect.right() - half - 4 + 1) << int(column);
    }
    // Give or take the letters' own side bearings.
    const QRect sizeRect = section(FileListColumn::fileSize);
    const QRect kindRect = section(FileListColumn::kind);
    EXPECT_NEAR(inkSpan(image, sizeRect, 0)->second, sizeRect.right() - half - 4, 3);
    EXPECT_NEAR(inkSpan(image, kindRect, 0)->first, kindRect.left() + half + 2, 3);

    // The name's icon and text are hit where they are drawn (with 3 points to spare) and nowhere else.
    const QModelIndex name = view->model()->index(1, 0);
    const QRect nameRect = section(FileListColumn::name);
    const auto icon = inkSpan(image, nameRect, 0);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->first, nameRect.left() + half + 2);
    const int textStart = nameRect.left() + half + 2 + 24 + 1;
    const auto text = inkSpan(image, nameRect, textStart);
    ASSERT_TRUE(text);
    QStyleOptionViewItem option;
    option.rect = nameRect;
    const int y = nameRect.center().y();
    const auto hits = [&](int x) { return view->listDelegate()->hitsContent(option, name, QPoint(x, y)); };
    EXPECT_TRUE(hits(icon->first - 3));
    EXPECT_FALSE(hits(icon->first - 5));
    EXPECT_TRUE(hits(text->first));
    EXPECT_TRUE(hits(text->second));
    EXPECT_FALSE(hits(text->second + 6));

    // The rename editor lies over the text of its row, within the cell.
    InlineFilenameEditor* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        editor = view->findChild<InlineFilenameEditor*>(u"inlineRenameField"_s);
        return editor && editor->isVisible();
    }));
    EXPECT_GE(editor->geometry().left(), text->first - 6);
    EXPECT_LE(editor->geometry().left(), text->first - 2);
    EXPECT_EQ(editor->geometry().right(), view->visualRect(view->model()->index(4, 0)).right() - half - 4);
}

// A double click on the divider after 名前 fits the column to its longest name as the row draws it, icon,
// badge and spaces included: the name then shows whole, as wide as in a column with room to spare.
TEST_F(FileTableViewTest, ADoubleClickOnTheNamesDividerFitsTheLongestNameWhole) {
    const QString longName = u"これはとても長いファイル名の例で一覧表示で名前の幅を確かめる.txt"_s;
    FileItem inCloud = tableFileItem(u"クラウドにある長いファイル名の例で一覧表示で幅を確かめる.txt"_s);
    inCloud.isInOneDrive = true;
    inCloud.cloudState.kind = CloudItemState::Kind::notDownloaded;
    // The badge stands at the cell's trailing end, 4 points in and 14 wide; the name's ink is looked for
    // before it.
    const struct {
        const char* what;
        FileItem item;
        int badge;
    } cases[] = {{"a local file", tableFileItem(longName), 0}, {"a file with a badge", inCloud, 4 + 14 + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        apply(inputs({tableFileItem(u"a.txt"_s), c.item}));
        show();
        QHeaderView* header = view->horizontalHeader();
        const auto nameInk = [&] {
            const QImage image = view->viewport()->grab().toImage();
            const QRect name = view->visualRect(view->model()->index(1, 0));
            const int textStart = name.left() + ListColumns::intercellWidth / 2 + 2 + 24 + 1;
            const int cellEnd = ListColumns::intercellWidth - ListColumns::intercellWidth / 2;
            const auto ink = inkSpan(image, name.adjusted(0, 0, -cellEnd - c.badge, 0), textStart);
            return ink ? ink->second - ink->first : 0;
        };
        header->resizeSection(0, 1000);
        QCoreApplication::processEvents();
        const int whole = nameInk();
        ASSERT_GT(whole, 300);

        header->resizeSection(0, 200);
        QCoreApplication::processEvents();
        ASSERT_LT(nameInk(), whole);
        const int divider = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(divider, header->height() / 2));
        QCoreApplication::processEvents();
        EXPECT_GT(header->sectionSize(0), 200);
        EXPECT_EQ(nameInk(), whole) << "the name column is " << header->sectionSize(0) << " wide";
    }
}
