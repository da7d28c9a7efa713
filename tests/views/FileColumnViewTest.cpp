#include "views/FileColumnView.h"

#include "InstantLazyServices.h"
#include "browser/BrowserTestSupport.h"
#include "operations/FileDragDrop.h"
#include "panels/PermanentPreviewPane.h"
#include "platform/DefaultsStore.h"
#include "preferences/FileColumnWidthPreferencesStore.h"
#include "support/QtPrinters.h"
#include "support/RecordingDispatcher.h"
#include "support/RecordingViewRequests.h"
#include "views/FileColumnList.h"
#include "views/FileColumnResizeHandle.h"
#include "views/FileColumnRowDelegate.h"
#include "views/InlineFilenameEditor.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <cerrno>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;
using sorvandel::test::flushTurns;
using sorvandel::test::ManualDirectoryService;
using sorvandel::testing::instantLazyServices;

namespace {

FileItem columnFileItem(const QString& path, bool folder = false) {
    FileItem item;
    item.url = path;
    item.name = path.section(u'/', -1);
    item.isDirectory = folder;
    if (folder)
        item.navigationURL = path;
    else
        item.fileSize = 10;
    item.kindDescription = folder ? u"フォルダ"_s : u"ファイル"_s;
    return item;
}

QList<FileItem> listing(const QString& folder, const QStringList& names) {
    QList<FileItem> items;
    for (const QString& name : names)
        items.append(columnFileItem(folder + u"/"_s + name, !name.contains(u'.')));
    return items;
}

// The pane's requests, and the commands run through the dispatcher by name.
struct ColumnReports : sorvandel::testing::RecordingViewRequests {
    QStringList calls;
};

class FileColumnViewTest : public ::testing::Test {
protected:
    InMemoryDefaultsStore defaults;
    FileColumnWidthPreferencesStore widths{defaults};
    std::shared_ptr<ManualDirectoryService> loader = std::make_shared<ManualDirectoryService>();
    ManualScheduler scheduler;
    ColumnReports reports;
    // The window offers the commands the test looks at.
    sorvandel::testing::RecordingDispatcher dispatcher{reports.calls,
                                                       {BrowserCommand::rename, BrowserCommand::open,
                                                        BrowserCommand::quickLook, BrowserCommand::copy,
                                                        BrowserCommand::newFolder}};
    std::unique_ptr<FileColumnView> view;
    FileItemViewInputs current;
    QStringList menuTitles;
    QList<QAction*> menuActions;
    QList<std::pair<QList<QString>, bool>> drags;

    void SetUp() override {
        view = std::make_unique<FileColumnView>(&widths, loader, scheduler, nullptr, instantLazyServices());
        view->controller().setDispatcher(&dispatcher);
        view->controller().setRequests(&reports);
        view->controller().setMenuLookups(sorvandel::testing::quietMenuLookups());
        view->resize(902, 400);
        view->setMenuPresenter([this](QMenu& menu, const QPoint&) {
            menuTitles.clear();
            for (QAction* action : menu.actions()) {
                if (!action->isSeparator())
                    menuTitles.append(action->text() + (action->isEnabled() ? u""_s : u" (off)"_s));
            }
            // Runs the entry the test asked for, as a user choosing it would.
            for (QAction* action : menu.actions()) {
                if (action->text() == chosenEntry)
                    action->trigger();
            }
        });
        view->setDragRunner([this](QWidget*, const QList<QString>& paths, const QSet<QString>&, bool right) {
            drags.append({paths, right});
        });
    }

    void TearDown() override {
        view.reset();
        loader->completeAll(AppError::cancelled());
        sorvandel::test::settleBackgroundWork();
    }

    QString chosenEntry;

    FileItemViewInputs inputs() {
        FileItemViewInputs in;
        in.items = listing(u"/r"_s, {u"a"_s, u"b"_s, u"c.txt"_s, u"d.txt"_s, u"e.txt"_s});
        in.currentDirectory = u"/r"_s;
        in.isActive = true;
        return in;
    }

    void apply(const FileItemViewInputs& in) {
        current = in;
        view->setInputs(current);
    }

    void show() {
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        flushTurns();
    }

    // Shows the view active with `in` and opens the first column's name field of `path` at once, with no
    // turn of the event loop in between; the field, or null when none took the focus.
    InlineFilenameEditor* openNameField(const FileItemViewInputs& in, const QString& path) {
        apply(in);
        show();
        view->activateWindow();
        if (!QTest::qWaitForWindowActive(view.get()))
            return nullptr;
        view->columnList(0)->beginRename(path);
        return qobject_cast<InlineFilenameEditor*>(QApplication::focusWidget());
    }

    // Opens /r/a as the second column and lists it.
    void openFirstFolder(const QStringList& names = {u"x"_s, u"y.txt"_s}) {
        view->handleSelection({u"/r/a"_s}, 0);
        ASSERT_EQ(loader->calls.size(), 1u);
        loader->complete(0, listing(u"/r/a"_s, names));
        ASSERT_TRUE(sorvandel::test::waitUntil([&] { return !view->state().columns[1].isLoading; }));
    }

    QStringList columnFolders() const {
        QStringList folders;
        for (const auto& column : view->state().columns)
            folders.append(column.directoryURL);
        return folders;
    }

    bool key(int key, Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return view->handleKey(&event);
    }

    QPoint rowCentre(int column, int row) const {
        FileColumnList* list = view->columnList(column);
        return list->visualRect(list->model()->index(row, 0)).center();
    }
};

} // namespace

TEST_F(FileColumnViewTest, ChildListingsLandOnlyInTheColumnStillWaitingForThem) {
    apply(inputs());
    view->handleSelection({u"/r/a"_s}, 0);
    ASSERT_EQ(loader->calls.size(), 1u);
    EXPECT_EQ(loader->calls[0]->path, u"/r/a"_s);
    EXPECT_EQ(view->columnCount(), 2);
    EXPECT_EQ(view->columnPane(1)->overlayKind(), u"loading"_s);

    // Moving on to /r/b before /r/a is listed cancels the first listing; its late result is dropped.
    view->handleSelection({u"/r/b"_s}, 0);
    ASSERT_EQ(loader->calls.size(), 2u);
    EXPECT_TRUE(loader->calls[0]->token->isCancelled());
    EXPECT_EQ(view->pendingListingCount(), 1);
    loader->complete(0, listing(u"/r/a"_s, {u"stale.txt"_s}));
    flushTurns();
    EXPECT_EQ(columnFolders(), (QStringList{u"/r"_s, u"/r/b"_s}));
    EXPECT_TRUE(view->state().columns[1].isLoading);

    loader->complete(1, listing(u"/r/b"_s, {u"z.txt"_s, u"m"_s, u"k.txt"_s}));
    ASSERT_TRUE(sorvandel::test::waitUntil([&] { return !view->state().columns[1].isLoading; }));
    QStringList names;
    for (const FileItem& item : view->state().columns[1].items)
        names.append(item.name);
    EXPECT_EQ(names, (QStringList{u"m"_s, u"k.txt"_s, u"z.txt"_s})) << "sorted like the tab, folders first";
    EXPECT_EQ(view->columnList(1)->model()->rowCount(), 3);
    EXPECT_EQ(view->columnPane(1)->overlayKind(), u""_s);
    EXPECT_EQ(view->pendingListingCount(), 0);

    // The selection went to the tab with the column's folder.
    ASSERT_FALSE(reports.activations.isEmpty());
    EXPECT_EQ(reports.activations.last(), std::make_pair(QSet<QString>{u"/r/b"_s}, u"/r"_s));
}

TEST_F(FileColumnViewTest, FailedAndEmptyListingsSayWhyInTheColumn) {
    apply(inputs());
    view->handleSelection({u"/r/a"_s}, 0);
    loader->complete(0, std::unexpected(AppError::posix(EACCES, u"/r/a"_s)));
    ASSERT_TRUE(sorvandel::test::waitUntil([&] { return !view->state().columns[1].isLoading; }));
    EXPECT_EQ(view->columnPane(1)->overlayKind(), u"error"_s);
    EXPECT_TRUE(view->columnPane(1)->overlayText().startsWith(u"フォルダを読み込みできませんでした。"_s))
        << view->columnPane(1)->overlayText().toStdString();

    view->handleSelection({u"/r/b"_s}, 0);
    loader->complete(1, QList<FileItem>{});
    ASSERT_TRUE(sorvandel::test::waitUntil([&] { return !view->state().columns[1].isLoading; }));
    EXPECT_EQ(view->columnPane(1)->overlayText(), u"このフォルダは空です"_s);

    // A cancelled listing leaves the column as it was.
    view->handleSelection({u"/r/a"_s}, 0);
    loader->complete(2, std::unexpected(AppError::cancelled()));
    flushTurns();
    EXPECT_TRUE(view->state().columns[1].isLoading);
}

// A column listing a network mount awaiting details (its server had not answered) shows it at once and
// lists its folder again, in place, once the mount answers.
TEST_F(FileColumnViewTest, AMountAwaitingDetailsIsFilledInOnceItAnswers) {
    apply(inputs());
    view->handleSelection({u"/r/a"_s}, 0);
    FileItem waiting = columnFileItem(u"/r/a/share"_s, true);
    waiting.isAwaitingDetails = true;
    loader->complete(0, QList<FileItem>{waiting});
    // The fake answers at once: the folder is listed again.
    ASSERT_TRUE(sorvandel::test::waitUntil([&] { return loader->calls.size() == 2; }));
    EXPECT_EQ(loader->calls[1]->path, u"/r/a"_s);
    EXPECT_FALSE(view->state().columns[1].isLoading);
    EXPECT_EQ(view->state().columns[1].items, QList<FileItem>{waiting});

    FileItem answered = columnFileItem(u"/r/a/share"_s, true);
    answered.modificationDate = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    loader->complete(1, QList<FileItem>{answered});
    ASSERT_TRUE(sorvandel::test::waitUntil(
        [&] { return view->state().columns[1].items == QList<FileItem>{answered}; }));
    EXPECT_EQ(columnFolders(), (QStringList{u"/r"_s, u"/r/a"_s}));
    flushTurns();
    EXPECT_EQ(loader->calls.size(), 2u);
}

TEST_F(FileColumnViewTest, TheTabMovingIntoAColumnKeepsTheColumnsAndReloadsTheOthers) {
    FileItemViewInputs in = inputs();
    apply(in);
    openFirstFolder();
    view->handleSelection({u"/r/a/x"_s}, 1);
    ASSERT_EQ(loader->calls.size(), 2u);

    in.currentDirectory = u"/r/a"_s;
    in.items = listing(u"/r/a"_s, {u"x"_s, u"y.txt"_s, u"new.txt"_s});
    in.reloadRevision = 1;
    apply(in);
    EXPECT_EQ(columnFolders(), (QStringList{u"/r"_s, u"/r/a"_s, u"/r/a/x"_s}));
    EXPECT_EQ(view->state().focusedColumnIndex, 1);
    EXPECT_EQ(view->state().columns[1].items.size(), 3);
    // The first listing of /r/a/x is superseded by the reload; /r is listed again too.
    ASSERT_EQ(loader->calls.size(), 4u);
    EXPECT_TRUE(loader->calls[1]->token->isCancelled());
    EXPECT_EQ(loader->calls[2]->path, u"/r"_s);
    EXPECT_EQ(loader->calls[3]->path, u"/r/a/x"_s);
    EXPECT_EQ(view->columnPane(0)->overlayKind(), u"loading"_s);
    EXPECT_EQ(view->state().columns[0].items.size(), 5) << "the old rows stay while reloading";

    // A navigation to an unrelated folder leaves one column.
    in.currentDirectory = u"/elsewhere"_s;
    in.items = listing(u"/elsewhere"_s, {u"q.txt"_s});
    apply(in);
    EXPECT_EQ(columnFolders(), QStringList{u"/elsewhere"_s});
    EXPECT_EQ(view->pendingListingCount(), 0);
}

TEST_F(FileColumnViewTest, AnOpenFolderRenamedKeepsItsColumnUnderTheNewName) {
    FileItemViewInputs in = inputs();
    apply(in);
    openFirstFolder();
    view->handleSelection({u"/r/a/x"_s}, 1);
    ASSERT_EQ(loader->calls.size(), 2u);
    loader->complete(1, listing(u"/r/a/x"_s, {u"z.txt"_s}));
    ASSERT_TRUE(sorvandel::test::waitUntil([&] { return !view->state().columns[2].isLoading; }));

    // /r/a is renamed to /r/renamed: the tab announces it and lists /r again.
    in.columns.relocations = {{u"/r/a"_s, u"/r/renamed"_s}};
    in.columns.relocationRevision = 1;
    in.items = listing(u"/r"_s, {u"b"_s, u"c.txt"_s, u"d.txt"_s, u"e.txt"_s, u"renamed"_s});
    in.selection = {u"/r/renamed"_s};
    in.reloadRevision = 1;
    apply(in);
    EXPECT_EQ(columnFolders(), (QStringList{u"/r"_s, u"/r/renamed"_s, u"/r/renamed/x"_s}));
    EXPECT_EQ(view->state().columns[1].pathItemURL, u"/r/renamed"_s);
    EXPECT_EQ(view->state().columns[1].selection, QSet<QString>{u"/r/renamed/x"_s});
    EXPECT_TRUE(view->state().isPathSelection(u"/r/renamed"_s, 0));
    // Only the new paths are listed; every listing of an old path had ended or was cancelled.
    for (const auto& call : loader->calls) {
        if (call->result || call->token->isCancelled())
            continue;
        EXPECT_TRUE(call->path == u"/r/renamed"_s || call->path == u"/r/renamed/x"_s)
            << call->path.toStdString();
    }
    for (std::size_t i = 2; i < loader->calls.size(); ++i) {
        const QString path = loader->calls[i]->path;
        if (!loader->calls[i]->token->isCancelled() && !loader->calls[i]->result)
            loader->complete(i, listing(path, path.endsWith(u"/x"_s) ? QStringList{u"z.txt"_s}
                                                                     : QStringList{u"x"_s, u"y.txt"_s}));
    }
    ASSERT_TRUE(sorvandel::test::waitUntil(
        [&] { return !view->state().columns[1].isLoading && !view->state().columns[2].isLoading; }));
    EXPECT_EQ(columnFolders(), (QStringList{u"/r"_s, u"/r/renamed"_s, u"/r/renamed/x"_s}));
    for (int index = 1; index < 3; ++index) {
        EXPECT_FALSE(view->state().columns[index].errorMessage);
        EXPECT_EQ(view->columnPane(index)->overlayKind(), QString());
    }
    EXPECT_EQ(view->columnList(1)->listModel()->items().first().url, u"/r/renamed/x"_s);
    EXPECT_EQ(view->columnList(2)->listModel()->items().first().url, u"/r/renamed/x/z.txt"_s);

    // The folder then vanishes (removed): its column and the one to its right close without an error.
    in.reloadRevision = 2;
    apply(in);
    const std::size_t reloads = loader->calls.size();
    ASSERT_EQ(loader->calls[reloads - 2]->path, u"/r/renamed"_s);
    loader->complete(reloads - 2, std::unexpected(AppError::posix(ENOENT, u"/r/renamed"_s)));
    ASSERT_TRUE(sorvandel::test::waitUntil([&] { return view->columnCount() == 1; }));
    EXPECT_EQ(columnFolders(), QStringList{u"/r"_s});
    EXPECT_EQ(view->state().focusedColumnIndex, 0);
    EXPECT_EQ(view->columnPane(0)->overlayKind(), QString());
}

TEST_F(FileColumnViewTest, ArrowKeysAndSpaceFollowTheKeyTable) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool taken;
    };
    const Case cases[] = {
        {"down", Qt::Key_Down, {}, true},
        {"up", Qt::Key_Up, {}, true},
        {"left", Qt::Key_Left, {}, true},
        {"right", Qt::Key_Right, {}, true},
        {"keypad flag does not count", Qt::Key_Down, Qt::KeypadModifier, true},
        {"shift arrow passes to the list", Qt::Key_Down, Qt::ShiftModifier, false},
        {"ctrl arrow passes", Qt::Key_Right, Qt::ControlModifier, false},
        {"alt arrow passes", Qt::Key_Up, Qt::AltModifier, false},
        {"space", Qt::Key_Space, {}, true},
        {"shift space", Qt::Key_Space, Qt::ShiftModifier, true},
        {"ctrl space passes", Qt::Key_Space, Qt::ControlModifier, false},
        {"letters pass", Qt::Key_A, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view = std::make_unique<FileColumnView>(&widths, loader, scheduler, nullptr, instantLazyServices());
        view->controller().setDispatcher(&dispatcher);
        view->controller().setRequests(&reports);
        view->controller().setMenuLookups(sorvandel::testing::quietMenuLookups());
        apply(inputs());
        EXPECT_EQ(key(c.key, c.modifiers), c.taken);
    }
    reports.calls.clear();
    EXPECT_TRUE(key(Qt::Key_Space, Qt::ShiftModifier));
    EXPECT_EQ(reports.calls, QStringList{u"quickLook"_s});
}

TEST_F(FileColumnViewTest, UpDownLeftAndRightWalkTheColumns) {
    apply(inputs());
    // Down with nothing selected selects the first row, a folder, and opens it.
    key(Qt::Key_Down);
    EXPECT_EQ(view->state().columns[0].selection, QSet<QString>{u"/r/a"_s});
    ASSERT_EQ(loader->calls.size(), 1u);
    loader->complete(0, listing(u"/r/a"_s, {u"x"_s, u"y.txt"_s}));
    ASSERT_TRUE(sorvandel::test::waitUntil([&] { return !view->state().columns[1].isLoading; }));
    const int requests = view->focusRequest()->generation;

    // Right into a column without selection selects its first item (a folder: its column opens).
    key(Qt::Key_Right);
    EXPECT_EQ(view->state().focusedColumnIndex, 1);
    EXPECT_EQ(view->state().columns[1].selection, QSet<QString>{u"/r/a/x"_s});
    EXPECT_EQ(view->focusRequest()->columnIndex, 1);
    EXPECT_GT(view->focusRequest()->generation, requests);
    ASSERT_EQ(loader->calls.size(), 2u);
    EXPECT_EQ(view->columnCount(), 3);

    // Right into a column still loading publishes an empty selection for its folder.
    reports.activations.clear();
    key(Qt::Key_Right);
    EXPECT_EQ(view->state().focusedColumnIndex, 2);
    ASSERT_EQ(reports.activations.size(), 1);
    EXPECT_EQ(reports.activations[0], std::make_pair(QSet<QString>{}, u"/r/a/x"_s));
    // No column beyond: nothing, not even a focus request.
    const int before = view->focusRequest()->generation;
    key(Qt::Key_Right);
    EXPECT_EQ(view->focusRequest()->generation, before);

    // Left publishes the left column's selection again and keeps the columns.
    key(Qt::Key_Left);
    EXPECT_EQ(view->state().focusedColumnIndex, 1);
    EXPECT_EQ(view->columnCount(), 3);
    EXPECT_EQ(reports.activations.last(), std::make_pair(QSet<QString>{u"/r/a/x"_s}, u"/r/a"_s));
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    EXPECT_EQ(view->state().focusedColumnIndex, 0) << "nothing happens in the leftmost column";

    // Down moves on from the selection; at the end it stays.
    key(Qt::Key_Up);
    EXPECT_EQ(view->state().columns[0].selection, QSet<QString>{u"/r/a"_s});
    for (int i = 0; i < 6; ++i)
        key(Qt::Key_Down);
    EXPECT_EQ(view->state().columns[0].selection, QSet<QString>{u"/r/e.txt"_s});
    EXPECT_EQ(view->columnCount(), 1) << "a file opens no column";
}

TEST_F(FileColumnViewTest, ClicksSelectToggleExtendOpenAndRenameSlowly) {
    apply(inputs());
    const FileItem c = columnFileItem(u"/r/c.txt"_s);
    const FileItem e = columnFileItem(u"/r/e.txt"_s);
    const FileItem a = columnFileItem(u"/r/a"_s, true);
    const auto interval = std::chrono::milliseconds(QApplication::styleHints()->mouseDoubleClickInterval());

    view->handleColumnClick(c, 0, 1, {});
    EXPECT_EQ(view->state().columns[0].selection, QSet<QString>{c.url});
    EXPECT_FALSE(view->hasPendingRename());
    // The second plain click on the sole selected row renames one interval later.
    view->handleColumnClick(c, 0, 1, {});
    EXPECT_TRUE(view->hasPendingRename());
    scheduler.advance(interval);
    EXPECT_EQ(reports.calls.count(u"rename"_s), 1);

    // A double click cancels it and opens through the window instead.
    view->handleColumnClick(c, 0, 1, {});
    view->handleColumnClick(c, 0, 2, {});
    scheduler.advance(interval * 2);
    EXPECT_EQ(reports.calls.count(u"rename"_s), 1);
    EXPECT_EQ(reports.columnOpens, (QList<std::pair<QString, QString>>{{c.url, u"/r"_s}}));

    // Shift extends from the anchor, both ends included.
    view->handleColumnClick(e, 0, 1, Qt::ShiftModifier);
    EXPECT_EQ(view->state().columns[0].selection, (QSet<QString>{c.url, u"/r/d.txt"_s, e.url}));
    // A plain click on one of several selected rows selects just it, without a rename.
    view->handleColumnClick(e, 0, 1, {});
    EXPECT_EQ(view->state().columns[0].selection, QSet<QString>{e.url});
    EXPECT_FALSE(view->hasPendingRename());
    // Ctrl toggles; toggling the only selected row off leaves nothing.
    view->handleColumnClick(e, 0, 1, Qt::ControlModifier);
    EXPECT_TRUE(view->state().columns[0].selection.isEmpty());
    // Shift without an anchor is a plain click.
    view->handleColumnClick(c, 0, 1, Qt::ShiftModifier);
    EXPECT_EQ(view->state().columns[0].selection, QSet<QString>{c.url});
    // Ctrl-clicking a folder so that it is the only selected item opens its column.
    view->handleColumnClick(c, 0, 1, Qt::ControlModifier);
    view->handleColumnClick(a, 0, 1, Qt::ControlModifier);
    EXPECT_EQ(view->columnCount(), 2);
}

TEST_F(FileColumnViewTest, WidthsComeFromTheStoreAndNeverGoBelowTheMinimum) {
    apply(inputs());
    openFirstFolder({u"a-rather-long-file-name-that-needs-room.txt"_s});
    const double available = 902;
    EXPECT_EQ(view->defaultWidth(available), 300);
    EXPECT_EQ(view->defaultWidth(500), 220);
    EXPECT_EQ(view->columnWidth(0, available), 300);

    // A drag far to the left stops at 220 and is remembered for that folder only.
    view->resizeColumn(0, available, -10, {});
    view->resizeColumn(0, available, -400, Qt::ControlModifier); // Ctrl is read at the start only
    view->endResize();
    EXPECT_EQ(widths.width(u"/r"_s, 0), 220);
    EXPECT_FALSE(widths.sharedWidth());
    EXPECT_EQ(view->columnPane(0)->width(), 221) << "220 and the divider";

    // With Ctrl held at the start, the width goes to every column and forgets the others; Alt (which
    // window managers take for moving the window) does not.
    view->resizeColumn(1, available, 0, Qt::AltModifier);
    view->endResize();
    EXPECT_FALSE(widths.sharedWidth());
    view->resizeColumn(1, available, 40, Qt::ControlModifier);
    view->endResize();
    EXPECT_EQ(widths.sharedWidth(), 340);
    EXPECT_EQ(widths.width(u"/r"_s, 0), 340);

    // Fitting: the widest name with what its row puts around it (a file's icon, spaces and insets, 48
    // points) and the grip beside the list (12), at least 220.
    QFont font = QApplication::font();
    font.setPixelSize(18);
    font.setWeight(QFont::Medium);
    const double name =
        std::ceil(QFontMetricsF(font).horizontalAdvance(u"a-rather-long-file-name-that-needs-room.txt"_s));
    EXPECT_DOUBLE_EQ(view->fittedWidth(1), std::max(name + 48 + 12, 220.0));
    view->handleSelection({u"/r/b"_s}, 0);
    loader->complete(1, QList<FileItem>{});
    ASSERT_TRUE(sorvandel::test::waitUntil([&] { return !view->state().columns[1].isLoading; }));
    view->autoFitColumn(1, available, {});
    EXPECT_EQ(widths.width(u"/r/b"_s, 0), 220) << "an empty column";
    view->handleSelection({u"/r/a"_s}, 0);
    loader->complete(2, listing(u"/r/a"_s, {u"a-rather-long-file-name-that-needs-room.txt"_s}));
    ASSERT_TRUE(sorvandel::test::waitUntil([&] { return !view->state().columns[1].isLoading; }));
    view->autoFitColumn(0, available, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(*widths.sharedWidth(), std::max(name + 48 + 12, 220.0));
    EXPECT_EQ(widths.width(u"/r/b"_s, -1), *widths.sharedWidth());

    // Columns wider together than the view lie side by side and scroll.
    widths.setSharedWidth(500);
    show();
    EXPECT_EQ(view->columnPane(1)->x(), view->columnPane(0)->geometry().right() + 1);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 501 + 500 - view->viewport()->width());
}

// A column wider than a narrow pane opens with its leading edge in view, where its folder's names start,
// both when the view first shows it (as after a restart) and when it opens as the last column; the view
// scrolls right only as far as that edge allows.
TEST_F(FileColumnViewTest, AColumnWiderThanTheViewOpensFromItsLeadingEdge) {
    view->resize(520, 400);
    widths.setSharedWidth(300);
    widths.setWidth(859, u"/r/a"_s);
    QScrollBar* bar = view->horizontalScrollBar();
    const auto settlesAt = [&](int offset) {
        flushTurns();
        return sorvandel::test::waitUntil([&] {
            flushTurns();
            return bar->value() == offset && view->columnPane(view->columnCount() - 1)->x() == offset;
        });
    };

    // The last column opened: its trailing edge lies 859 points past the view's.
    apply(inputs());
    show();
    openFirstFolder();
    ASSERT_EQ(view->columnCount(), 2);
    EXPECT_TRUE(settlesAt(301)) << "the scroll bar stands at " << bar->value();

    // Shown anew with that folder as its first column.
    view = std::make_unique<FileColumnView>(&widths, loader, scheduler, nullptr, instantLazyServices());
    view->resize(520, 400);
    bar = view->horizontalScrollBar();
    FileItemViewInputs in = inputs();
    in.items = listing(u"/r/a"_s, {u"x"_s, u"y.txt"_s});
    in.currentDirectory = u"/r/a"_s;
    apply(in);
    show();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_TRUE(settlesAt(0)) << "the scroll bar stands at " << bar->value();
}

TEST_F(FileColumnViewTest, TheGripReportsItsDragFromTheStart) {
    apply(inputs());
    show();
    FileColumnResizeHandle* handle = view->columnPane(0)->resizeHandle();
    const QPoint middle(6, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, middle);
    QTest::mouseMove(handle, middle - QPoint(30, 0));
    // The grip followed the pointer: the release comes at its middle again.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, middle);
    EXPECT_EQ(widths.width(u"/r"_s, 0), 270) << "300 dragged 30 points to the left";

    // A release with no move before it (a busy window folds the moves into it) still ends there.
    QTest::mousePress(handle, Qt::LeftButton, {}, middle);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, middle + QPoint(50, 0));
    EXPECT_EQ(widths.width(u"/r"_s, 0), 320) << "270 dragged 50 points to the right";
}

// A double click on a grip comes as a press, a release, the second press (as a double click) and its
// release: the fit stands through that last release, for the column alone or, with Ctrl, for every column.
TEST_F(FileColumnViewTest, ADoubleClickOnAGripFitsAndTheFitOutlastsItsRelease) {
    apply(inputs());
    openFirstFolder({u"a-rather-long-file-name-that-needs-room.txt"_s});
    show();
    const double fitted = view->fittedWidth(1);
    ASSERT_GT(fitted, view->columnWidth(1, view->availableWidth()) + 40) << "the names need more room";
    // The pointer stays where it is while the fitted column moves its grip away under it.
    const auto doubleClick = [](FileColumnResizeHandle* handle, Qt::KeyboardModifiers modifiers) {
        const QPoint pointer = handle->mapToGlobal(QPoint(6, handle->height() / 2));
        const auto at = [&] { return handle->mapFromGlobal(pointer); };
        QTest::mousePress(handle, Qt::LeftButton, modifiers, at());
        QTest::mouseRelease(handle, Qt::LeftButton, modifiers, at());
        QTest::mouseDClick(handle, Qt::LeftButton, modifiers, at());
        QTest::mouseRelease(handle, Qt::LeftButton, modifiers, at());
    };
    FileColumnResizeHandle* second = view->columnPane(1)->resizeHandle();
    doubleClick(second, {});
    EXPECT_EQ(widths.width(u"/r/a"_s, 0), fitted);
    EXPECT_FALSE(widths.sharedWidth());
    // The fitted column shows its name whole.
    FileColumnList* list = view->columnPane(1)->list();
    const auto* rows = qobject_cast<FileColumnRowDelegate*>(list->itemDelegate());
    ASSERT_TRUE(rows);
    ASSERT_TRUE(sorvandel::test::waitUntil([&] { return view->columnPane(1)->width() >= int(fitted); }))
        << view->columnPane(1)->width() << " for " << fitted;
    EXPECT_FALSE(rows->isNameCut(u"a-rather-long-file-name-that-needs-room.txt"_s,
                                 list->visualRect(list->model()->index(0, 0, list->rootIndex())), false));

    // Ctrl on the first column's grip: its own names are short, the widest fit is the second column's.
    FileColumnResizeHandle* first = view->columnPane(0)->resizeHandle();
    doubleClick(first, Qt::ControlModifier);
    EXPECT_EQ(widths.sharedWidth(), fitted);
    EXPECT_EQ(widths.width(u"/r/a"_s, 0), fitted) << "the folder's own width is forgotten";

    // A drag after the fit goes on from the fitted width.
    QTest::mousePress(second, Qt::LeftButton, {}, QPoint(6, second->height() / 2));
    QTest::mouseRelease(second, Qt::LeftButton, {}, QPoint(6 - 20, second->height() / 2));
    EXPECT_EQ(widths.width(u"/r/a"_s, 0), fitted - 20);
}

TEST_F(FileColumnViewTest, DropsGoIntoFolderRowsOrTheColumnsFolder) {
    apply(inputs());
    show();
    openFirstFolder();
    FileColumnList* list = view->columnList(1);
    auto drop = [&](FileColumnList* target, const QList<QString>& paths, const QPoint& point,
                    Qt::KeyboardModifiers modifiers,
                    Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction) {
        std::unique_ptr<QMimeData> data = FileDragDrop::mimeData(paths);
        QDragEnterEvent enter(point, possible, data.get(), Qt::LeftButton, modifiers);
        QApplication::sendEvent(target->viewport(), &enter);
        QDragMoveEvent move(point, possible, data.get(), Qt::LeftButton, modifiers);
        QApplication::sendEvent(target->viewport(), &move);
        if (!move.isAccepted())
            return false;
        QDropEvent event(QPointF(point), possible, data.get(), Qt::LeftButton, modifiers);
        QApplication::sendEvent(target->viewport(), &event);
        EXPECT_EQ(event.dropAction(), Qt::CopyAction); // the source never deletes
        return true;
    };
    const QList<QString> dragged{u"/elsewhere/f.txt"_s};
    const QPoint below(20, list->viewport()->height() - 5);
    EXPECT_TRUE(drop(list, dragged, rowCentre(1, 0), {}));
    EXPECT_TRUE(drop(list, dragged, rowCentre(1, 1), {}));
    EXPECT_TRUE(drop(list, dragged, below, Qt::ControlModifier));
    EXPECT_TRUE(drop(view->columnList(0), dragged, rowCentre(0, 1), {}, Qt::CopyAction));
    ASSERT_EQ(dispatcher.drops.size(), 4);
    EXPECT_EQ(dispatcher.drops[0], std::make_tuple(dragged, u"/r/a/x"_s, FileTransferOperation::move));
    EXPECT_EQ(dispatcher.drops[1], std::make_tuple(dragged, u"/r/a"_s, FileTransferOperation::move));
    EXPECT_EQ(dispatcher.drops[2], std::make_tuple(dragged, u"/r/a"_s, FileTransferOperation::copy));
    EXPECT_EQ(dispatcher.drops[3], std::make_tuple(dragged, u"/r/b"_s, FileTransferOperation::copy));
}

TEST_F(FileColumnViewTest, MouseOnRowsDragsPastTheStartDistanceAndBlankSpaceClears) {
    apply(inputs());
    show();
    FileColumnList* list = view->columnList(0);
    QWidget* viewport = list->viewport();
    // A press and a move of less than the start distance start nothing.
    QTest::mousePress(viewport, Qt::LeftButton, {}, rowCentre(0, 2));
    QTest::mouseMove(viewport, rowCentre(0, 2) + QPoint(1, 0));
    EXPECT_TRUE(drags.isEmpty());
    QTest::mouseMove(viewport, rowCentre(0, 2) + QPoint(QApplication::startDragDistance() + 2, 0));
    ASSERT_EQ(drags.size(), 1);
    EXPECT_EQ(drags[0], std::make_pair(QList<QString>{u"/r/c.txt"_s}, false));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowCentre(0, 2));
    EXPECT_EQ(view->state().columns[0].selection, QSet<QString>{u"/r/c.txt"_s});

    // A press on the sole selected row schedules the slow-click rename; dragging from it cancels that.
    const auto interval = std::chrono::milliseconds(QApplication::styleHints()->mouseDoubleClickInterval());
    QTest::mousePress(viewport, Qt::LeftButton, {}, rowCentre(0, 2));
    EXPECT_TRUE(view->hasPendingRename());
    QTest::mouseMove(viewport, rowCentre(0, 2) + QPoint(0, QApplication::startDragDistance() + 2));
    EXPECT_EQ(drags.size(), 2);
    EXPECT_FALSE(view->hasPendingRename());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowCentre(0, 2));
    scheduler.advance(interval * 2);
    EXPECT_FALSE(reports.calls.contains(u"rename"_s));

    // Pressing and releasing leaves no pending drag behind.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(0, 3));
    const QPoint below(20, viewport->height() - 5);
    QTest::mousePress(viewport, Qt::LeftButton, {}, below);
    QTest::mouseMove(viewport, below - QPoint(0, 40));
    EXPECT_EQ(drags.size(), 2);
    EXPECT_TRUE(view->state().columns[0].selection.isEmpty()) << "a press below the rows clears";
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, below);
}

TEST_F(FileColumnViewTest, TheContextMenuActsOnTheClickedItemsInTheirColumnsFolder) {
    apply(inputs());
    show();
    openFirstFolder();
    FileColumnList* list = view->columnList(1);
    // Right press on an unselected row selects it alone; released at once, the menu opens.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, rowCentre(1, 1));
    EXPECT_EQ(view->state().columns[1].selection, QSet<QString>{u"/r/a/y.txt"_s});
    chosenEntry = u"コピー"_s;
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, rowCentre(1, 1));
    ASSERT_FALSE(menuTitles.isEmpty());
    EXPECT_EQ(menuTitles.first(), u"開く"_s);
    EXPECT_TRUE(menuTitles.contains(u"新規タブで開く (off)"_s)) << menuTitles.join(u", "_s).toStdString();
    EXPECT_EQ(reports.columnRuns.last(),
              std::make_tuple(QSet<QString>{u"/r/a/y.txt"_s}, u"/r/a"_s, BrowserCommand::copy));

    // Moved 4 points with the right button: a right-button drag, no menu.
    menuTitles.clear();
    chosenEntry.clear();
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, rowCentre(1, 0));
    QTest::mouseMove(list->viewport(), rowCentre(1, 0) + QPoint(3, 0));
    EXPECT_TRUE(drags.isEmpty());
    QTest::mouseMove(list->viewport(), rowCentre(1, 0) + QPoint(4, 0));
    ASSERT_EQ(drags.size(), 1);
    EXPECT_EQ(drags[0], std::make_pair(QList<QString>{u"/r/a/x"_s}, true));
    EXPECT_TRUE(menuTitles.isEmpty());

    // Below the rows: no targets; paste follows the bundle, new folder is offered.
    chosenEntry = u"新規フォルダ..."_s;
    const QPoint below(20, list->viewport()->height() - 5);
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, below);
    EXPECT_TRUE(menuTitles.contains(u"開く (off)"_s));
    EXPECT_TRUE(menuTitles.contains(u"ペースト (off)"_s));
    EXPECT_EQ(reports.columnRuns.last(),
              std::make_tuple(QSet<QString>{}, u"/r/a"_s, BrowserCommand::newFolder));
}

TEST_F(FileColumnViewTest, RowsShowTheirHighlightsAndLookRight) {
    FileItemViewInputs in = inputs();
    in.items[0].isHidden = true;
    apply(in);
    show();
    openFirstFolder({u"x"_s, u"y.txt"_s, u"a very long name that will not fit into the column at all.txt"_s});
    view->handleSelection({u"/r/a/y.txt"_s}, 1);
    flushTurns();
    FileColumnRowDelegate* delegate = view->columnList(0)->rowDelegate();
    EXPECT_EQ(delegate->rowHeight(), 25);
    EXPECT_EQ(delegate->iconSide(), 24);
    EXPECT_EQ(view->state().selectionHighlight(u"/r/a"_s, 0), FileColumnSelectionHighlight::path);
    EXPECT_EQ(view->state().selectionHighlight(u"/r/a/y.txt"_s, 1), FileColumnSelectionHighlight::current);
    in.fileFontSize = 24;
    in.uiZoomScale = 1.5;
    in.displayDensity = DisplayDensity::spacious;
    apply(in);
    EXPECT_EQ(delegate->iconSide(), 48);
    EXPECT_EQ(delegate->rowHeight(), 66);
    EXPECT_EQ(view->columnList(0)->listModel()->iconSize(), QSizeF(48, 48)) << "icons asked at that size";
    EXPECT_EQ(view->columnList(1)->listModel()->iconSize(), QSizeF(48, 48));

    // The OneDrive folder colour rule reaches every column, whose rows keep their selection.
    EXPECT_EQ(view->columnList(1)->listModel()->oneDriveDefaultAppearance(),
              in.commands.oneDriveDefaultFolderAppearance);
    in.commands.oneDriveDefaultFolderAppearance = OneDriveDefaultFolderAppearance::finder;
    apply(in);
    for (int column = 0; column < 2; ++column) {
        EXPECT_EQ(view->columnList(column)->listModel()->oneDriveDefaultAppearance(),
                  OneDriveDefaultFolderAppearance::finder);
        EXPECT_EQ(view->columnList(column)->selectionModel()->selectedIndexes().size(), 1) << column;
    }

    // Folders read as folders to assistive technology.
    const FileListModel* rows = view->columnList(0)->listModel();
    EXPECT_EQ(rows->data(rows->index(0, 0), Qt::AccessibleTextRole).toString(), u"フォルダ a"_s);
    EXPECT_EQ(rows->data(rows->index(2, 0), Qt::AccessibleTextRole).toString(), u"c.txt"_s);
    in.fileFontSize = 18;
    in.uiZoomScale = 1;
    in.displayDensity = DisplayDensity::standard;
    apply(in);
    flushTurns();
    const QString out = qEnvironmentVariable("SORVANDEL_SCREENSHOT_DIR");
    if (!out.isEmpty())
        view->grab().save(QDir(out).filePath(u"column-view.png"_s));
}

namespace {

// What assistive technology reads of a column's rows: name, then value ("カラム経路", "現在選択" or
// nothing), as "name: value".
QStringList accessibleRows(QWidget* list) {
    QStringList rows;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
    for (int i = 0; table && i < table->childCount(); ++i) {
        // The rows' name cells: the list shows only the model's first column.
        QAccessibleInterface* cell = table->child(i);
        QAccessibleTableCellInterface* place = cell ? cell->tableCellInterface() : nullptr;
        if (place && place->columnIndex() == 0)
            rows.append(cell->text(QAccessible::Name) + u": "_s + cell->text(QAccessible::Description));
    }
    return rows;
}

// The lightness of the row's highlight, taken between its name and its chevron.
int highlightLightness(FileColumnList* list, int row) {
    const QImage grab = list->grab().toImage();
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    return QColor(grab.pixel(rect.right() - 30, rect.center().y())).lightness();
}

} // namespace

TEST_F(FileColumnViewTest, ThePathRowTakesTheThemesSelectionGreyAndRowsSayWhereTheyStand) {
    apply(inputs());
    show();
    openFirstFolder();
    view->handleSelection({u"/r/a/y.txt"_s}, 1);
    flushTurns();
    EXPECT_EQ(accessibleRows(view->columnList(0)),
              (QStringList{u"フォルダ a: カラム経路"_s, u"フォルダ b: "_s, u"c.txt: "_s, u"d.txt: "_s,
                           u"e.txt: "_s}));
    EXPECT_EQ(accessibleRows(view->columnList(1)), (QStringList{u"フォルダ x: "_s, u"y.txt: 現在選択"_s}));

    // The list's base is transparent: the theme is told by its text, so a light theme's path row is a
    // light grey under dark text and a dark theme's a dark grey under light text. The desktop's theme
    // arrives as the application's palette.
    const QPalette original = QApplication::palette();
    QPalette light = original;
    light.setColor(QPalette::Text, QColor(20, 20, 20));
    light.setColor(QPalette::Base, QColor(255, 255, 255));
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    QPalette dark = light;
    dark.setColor(QPalette::Text, QColor(235, 235, 235));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    QApplication::setPalette(light);
    flushTurns();
    const int inLight = highlightLightness(view->columnList(0), 0);
    QApplication::setPalette(dark);
    flushTurns();
    const int inDark = highlightLightness(view->columnList(0), 0);
    QApplication::setPalette(original);
    EXPECT_GT(inLight, 190);
    EXPECT_LT(inDark, 100);
}

TEST_F(FileColumnViewTest, TheNamedItemIsRenamedInPlaceInItsColumn) {
    FileItemViewInputs in = inputs();
    apply(in);
    show();
    openFirstFolder({u"x"_s, u"notes.txt"_s});
    const QStringList& commits = reports.commits;
    in = current;
    in.renamingURL = u"/r/a/notes.txt"_s;
    apply(in);
    InlineFilenameEditor* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        editor = view->columnList(1)->findChild<InlineFilenameEditor*>(u"inlineRenameField"_s);
        return editor && editor->selectedText() == u"notes"_s;
    }));
    editor->setText(u"renamed.txt"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(commits, QStringList{u"renamed.txt"_s});
}

TEST_F(FileColumnViewTest, ATabArrivingInAShownColumnTakesTheSelectionItsNavigationBrings) {
    FileItemViewInputs in = inputs();
    apply(in);
    show();
    openFirstFolder({u"x"_s, u"y.txt"_s});
    // The tab follows into /r/a with y.txt selected, then goes back to /r in its history with a
    // selected; /r/a's column stays beside it.
    view->handleSelection({u"/r/a/y.txt"_s}, 1);
    in.currentDirectory = u"/r/a"_s;
    in.items = view->state().columns[1].items;
    in.selection = {u"/r/a/y.txt"_s};
    apply(in);
    in.currentDirectory = u"/r"_s;
    in.items = inputs().items;
    in.selection = {u"/r/a"_s};
    apply(in);
    ASSERT_EQ(view->state().focusedColumnIndex, 0);
    ASSERT_EQ(columnFolders(), (QStringList{u"/r"_s, u"/r/a"_s}));
    const auto shownRows = [&](int index) {
        QStringList rows;
        for (const QModelIndex& row : view->columnList(index)->selectionModel()->selectedIndexes())
            rows.append(view->columnList(index)->listModel()->item(row.row())->name);
        return rows;
    };

    struct Case {
        const char* name;
        QSet<QString> selection; // what the navigation into /r/a selects
    };
    const Case cases[] = {
        {"nothing (back or forward in history)", {}},
        {"another item", {u"/r/a/x"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in.currentDirectory = u"/r/a"_s;
        in.items = view->state().columns[1].items;
        in.selection = c.selection;
        apply(in);
        EXPECT_EQ(view->state().focusedColumnIndex, 1);
        EXPECT_EQ(view->state().columns[1].selection, c.selection);
        QStringList expected;
        for (const QString& url : c.selection)
            expected.append(url.section(u'/', -1));
        EXPECT_EQ(shownRows(1), expected);
        // And back to /r again, where a stays selected.
        in.currentDirectory = u"/r"_s;
        in.items = inputs().items;
        in.selection = {u"/r/a"_s};
        apply(in);
        EXPECT_EQ(view->state().focusedColumnIndex, 0);
        EXPECT_EQ(columnFolders(), (QStringList{u"/r"_s, u"/r/a"_s}));
    }

    // Taken to /r/a by a selection in its column, the tab arrives with nothing selected until the window
    // selects it again: the column keeps showing it meanwhile.
    view->handleSelection({u"/r/a/y.txt"_s}, 1);
    ASSERT_EQ(reports.activations.last(), std::make_pair(QSet<QString>{u"/r/a/y.txt"_s}, u"/r/a"_s));
    in.currentDirectory = u"/r/a"_s;
    in.items = view->state().columns[1].items;
    in.selection = {};
    apply(in);
    EXPECT_EQ(view->state().columns[1].selection, QSet<QString>{u"/r/a/y.txt"_s});
    EXPECT_EQ(shownRows(1), QStringList{u"y.txt"_s});
}

TEST_F(FileColumnViewTest, ALargeFoldersFirstEntriesShowWhileTheRestIsListed) {
    FileItemViewInputs in = inputs();
    apply(in);
    show();
    const auto rows = [&](int index) {
        QStringList names;
        for (int row = 0; row < view->columnList(index)->model()->rowCount(); ++row)
            names.append(view->columnList(index)->listModel()->item(row)->name);
        return names;
    };
    view->handleSelection({u"/r/a"_s}, 0);
    ASSERT_EQ(loader->calls.size(), 1u);
    ASSERT_TRUE(loader->calls[0]->firstBatch) << "the column takes early entries";

    // The first entries show sorted like the tab while the column still loads; a row of them can be
    // selected meanwhile.
    loader->deliverFirstBatch(0, listing(u"/r/a"_s, {u"q.txt"_s, u"b.txt"_s}));
    EXPECT_EQ(rows(1), (QStringList{u"b.txt"_s, u"q.txt"_s}));
    EXPECT_TRUE(view->state().columns[1].isLoading);
    EXPECT_EQ(view->columnPane(1)->overlayKind(), u"loading"_s);
    view->handleColumnClick(columnFileItem(u"/r/a/q.txt"_s), 1, 1, {});
    EXPECT_EQ(view->state().columns[1].selection, QSet<QString>{u"/r/a/q.txt"_s});

    // The whole listing replaces them and keeps that selection, shown.
    loader->complete(0, listing(u"/r/a"_s, {u"q.txt"_s, u"b.txt"_s, u"c.txt"_s, u"d"_s}));
    ASSERT_TRUE(sorvandel::test::waitUntil([&] { return !view->state().columns[1].isLoading; }));
    EXPECT_EQ(rows(1), (QStringList{u"d"_s, u"b.txt"_s, u"c.txt"_s, u"q.txt"_s}));
    EXPECT_EQ(view->state().columns[1].selection, QSet<QString>{u"/r/a/q.txt"_s});
    const QModelIndexList shown = view->columnList(1)->selectionModel()->selectedIndexes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].row(), 3);
    EXPECT_EQ(view->columnPane(1)->overlayKind(), u""_s);

    // A reloaded column keeps its rows until its whole listing lands.
    in = current;
    in.reloadRevision = 1;
    apply(in);
    ASSERT_EQ(loader->calls.size(), 2u);
    loader->deliverFirstBatch(1, listing(u"/r/a"_s, {u"q.txt"_s}));
    EXPECT_EQ(rows(1).size(), 4);

    // The batch of a listing whose column went away (or was listed anew) is dropped, even if its
    // listing was not cancelled yet.
    view->handleSelection({u"/r/b"_s}, 0);
    view->handleSelection({u"/r/a"_s}, 0);
    ASSERT_EQ(loader->calls.size(), 4u);
    loader->calls[2]->firstBatch(listing(u"/r/b"_s, {u"stale.txt"_s}));
    loader->calls[1]->firstBatch(listing(u"/r/a"_s, {u"stale.txt"_s}));
    EXPECT_TRUE(rows(1).isEmpty());
    loader->deliverFirstBatch(3, listing(u"/r/a"_s, {u"new.txt"_s}));
    EXPECT_EQ(rows(1), QStringList{u"new.txt"_s});
}

TEST_F(FileColumnViewTest, KeysTypedAsTheNameFieldOpensReplaceOnlyTheBaseName) {
    const QStringList& commits = reports.commits;
    // No turn of the event loop between the field opening and the keys, as when they were typed ahead.
    InlineFilenameEditor* editor = openNameField(inputs(), u"/r/c.txt"_s);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, u"renamed"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(commits, QStringList{u"renamed.txt"_s});
}

// The name field lies over the selected row with a background of its own: the extension it leaves
// unselected reads as text on the field, not on the row's highlight.
TEST_F(FileColumnViewTest, TheNameFieldHasItsOwnBackgroundOverTheSelectedRow) {
    FileItemViewInputs in = inputs();
    in.selection = {u"/r/c.txt"_s};
    InlineFilenameEditor* editor = openNameField(in, u"/r/c.txt"_s);
    ASSERT_NE(editor, nullptr);
    flushTurns();
    ASSERT_EQ(editor->selectedText(), u"c"_s);

    // Right of the name, inside the field.
    const QImage shot = view->grab().toImage();
    const int textEnd = editor->fontMetrics().horizontalAdvance(editor->text());
    const QPoint inField =
        editor->mapTo(view.get(), QPoint(std::min(textEnd + 12, editor->width() - 4), editor->height() / 2));
    const QColor base = QApplication::palette().color(QPalette::Base);
    const QColor shown = shot.pixelColor(inField * shot.devicePixelRatio());
    EXPECT_EQ(shown.rgb(), base.rgb()) << shown.name().toStdString() << " at " << inField.x();
    EXPECT_EQ(editor->palette().color(QPalette::Text).rgb(),
              QApplication::palette().color(QPalette::Text).rgb());
    const QString out = qEnvironmentVariable("SORVANDEL_SCREENSHOT_DIR");
    if (!out.isEmpty())
        shot.save(QDir(out).filePath(u"column-view-rename.png"_s));
}

TEST_F(FileColumnViewTest, ThePreviewColumnFollowsTheLastColumnAndASingleFileBringsItIntoView) {
    view->setPreviewMaker([](std::function<void()> onEditTags, QWidget* parent) -> SelectionPreview* {
        return new PermanentPreviewPane(
            std::move(onEditTags),
            {[](const QString&, QSize) { return QuickLookPreview{}; },
             [](const QString&) -> std::optional<FileItem> { return std::nullopt; }},
            parent);
    });
    apply(inputs());
    show();
    EXPECT_EQ(view->previewColumn(), nullptr) << "the setting is off";
    EXPECT_FALSE(view->columnPane(0)->showsDivider());

    FileItemViewInputs on = inputs();
    on.columns.showsPreviewColumn = true;
    apply(on);
    flushTurns();
    QWidget* preview = view->previewColumn();
    ASSERT_NE(preview, nullptr);
    auto* pane = qobject_cast<PermanentPreviewPane*>(view->previewPane());
    EXPECT_EQ(preview->objectName(), u"fileColumnPreview"_s);
    EXPECT_EQ(pane->parentWidget(), preview);
    EXPECT_TRUE(preview->findChildren<FileColumnResizeHandle*>().isEmpty()) << "no grip";
    EXPECT_TRUE(view->columnPane(0)->showsDivider()) << "a divider before the preview";
    const int available = view->viewport()->width();
    EXPECT_EQ(preview->width(), int(std::lround(std::max((available - 2) / 3.0, 220.0))));
    EXPECT_EQ(pane->width(), preview->width()) << "the pane's own fixed width gives way";
    EXPECT_EQ(preview->x(), view->columnPane(0)->geometry().right() + 1);

    // It stays after the last column, the same widget, and shows what the window hands it.
    openFirstFolder();
    flushTurns();
    EXPECT_EQ(view->previewColumn(), preview);
    EXPECT_EQ(preview->x(), view->columnPane(1)->geometry().right() + 1);
    view->handleSelection({u"/r/a/y.txt"_s}, 1);
    EXPECT_EQ(view->previewRevealRequest(), 1);
    on.columns.previewURLs = {u"/r/a/y.txt"_s};
    on.columns.previewItem = columnFileItem(u"/r/a/y.txt"_s);
    apply(on);
    EXPECT_EQ(view->previewPane(), pane);
    EXPECT_EQ(pane->accessibleDescription(), u"y.txt"_s);
    EXPECT_NE(pane->information(), nullptr) << "the listed item is shown at once";
    flushTurns();
    const QString out = qEnvironmentVariable("SORVANDEL_SCREENSHOT_DIR");
    if (!out.isEmpty())
        view->grab().save(QDir(out).filePath(u"column-view-preview.png"_s));

    // A shared width is the preview's width too.
    widths.setSharedWidth(400);
    flushTurns();
    EXPECT_EQ(preview->width(), 400);

    // A single file scrolls towards the preview's trailing edge, but only as far as the file's own column
    // still shows from its leading edge, where the names start: in a view narrower than the columns, the
    // file's column rather than the preview.
    view->resize(600, 400);
    flushTurns();
    QScrollBar* bar = view->horizontalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    ASSERT_EQ(view->columnCount(), 2);
    view->handleSelection({u"/r/a/y.txt"_s}, 1);
    EXPECT_EQ(view->previewRevealRequest(), 2);
    flushTurns();
    const int second = view->columnPane(1)->x();
    ASSERT_EQ(second, 401);
    ASSERT_GT(preview->geometry().right() + 1 - view->viewport()->width(), second)
        << "the preview's trailing edge lies further right";
    EXPECT_TRUE(sorvandel::test::waitUntil([&] { return bar->value() == second; }))
        << "the scroll bar stands at " << bar->value();

    // The same after (and over) the scroll to the last column that dropping column 1 asks for: the first
    // column shows from its start again, with as much of the preview as fits beside it.
    view->handleSelection({u"/r/c.txt"_s}, 0);
    EXPECT_EQ(view->previewRevealRequest(), 3);
    ASSERT_EQ(view->columnCount(), 1);
    flushTurns();
    EXPECT_EQ(preview->x(), 401) << "columns wider than the view scroll rather than overlap";
    EXPECT_TRUE(sorvandel::test::waitUntil([&] { return bar->value() == 0; }))
        << "the scroll bar stands at " << bar->value();

    // With room for both, the preview shows whole beside the file's column.
    view->resize(900, 400);
    flushTurns();
    view->handleSelection({u"/r/d.txt"_s}, 0);
    EXPECT_EQ(view->previewRevealRequest(), 4);
    flushTurns();
    EXPECT_TRUE(sorvandel::test::waitUntil([&] {
        return bar->value() == std::max(0, preview->geometry().right() + 1 - view->viewport()->width());
    })) << "the scroll bar stands at "
        << bar->value();
    EXPECT_GE(view->viewport()->width() + bar->value(), preview->geometry().right() + 1);

    // Folders, several items and nothing ask for no reveal.
    view->handleSelection({u"/r/b"_s}, 0);
    view->handleSelection({u"/r/c.txt"_s, u"/r/d.txt"_s}, 0);
    view->handleSelection({}, 0);
    EXPECT_EQ(view->previewRevealRequest(), 4);

    // Switched off, the preview column goes and a single file asks for nothing.
    apply(inputs());
    EXPECT_EQ(view->previewColumn(), nullptr);
    EXPECT_FALSE(view->columnPane(view->columnCount() - 1)->showsDivider());
    view->handleSelection({u"/r/e.txt"_s}, 0);
    EXPECT_EQ(view->previewRevealRequest(), 4);
}

TEST_F(FileColumnViewTest, TheListsOwnKeysSelectThroughTheColumnViewAndItsWritesAreNotEchoed) {
    apply(inputs());
    show();
    FileColumnList* list = view->columnList(0);
    list->setFocus();
    view->handleColumnClick(columnFileItem(u"/r/c.txt"_s), 0, 1, {});
    const qsizetype activations = reports.activations.size();

    // Shift with Down extends from the clicked row, again and back.
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view->state().columns[0].selection, (QSet<QString>{u"/r/c.txt"_s, u"/r/d.txt"_s}));
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view->state().columns[0].selection,
              (QSet<QString>{u"/r/c.txt"_s, u"/r/d.txt"_s, u"/r/e.txt"_s}));
    QTest::keyClick(list, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(view->state().columns[0].selection, (QSet<QString>{u"/r/c.txt"_s, u"/r/d.txt"_s}));
    ASSERT_EQ(reports.activations.size(), activations + 3);
    EXPECT_EQ(reports.activations.last(),
              std::make_pair(QSet<QString>{u"/r/c.txt"_s, u"/r/d.txt"_s}, u"/r"_s));
    EXPECT_EQ(reports.selections.last(), (QSet<QString>{u"/r/c.txt"_s, u"/r/d.txt"_s}));

    // End and Home select one row each; typing a folder's name selects it and opens its column.
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(view->state().columns[0].selection, QSet<QString>{u"/r/e.txt"_s});
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(view->state().columns[0].selection, QSet<QString>{u"/r/a"_s});
    QTest::keyClick(list, Qt::Key_B);
    EXPECT_EQ(view->state().columns[0].selection, QSet<QString>{u"/r/b"_s});
    EXPECT_EQ(columnFolders(), (QStringList{u"/r"_s, u"/r/b"_s}));

    // The selection the window sets, and keys that change nothing, report nothing back.
    const qsizetype reported = reports.activations.size();
    FileItemViewInputs in = current;
    in.selection = {u"/r/d.txt"_s};
    apply(in);
    EXPECT_EQ(view->state().columns[0].selection, QSet<QString>{u"/r/d.txt"_s});
    QTest::keyClick(list, Qt::Key_Shift);
    EXPECT_EQ(reports.activations.size(), reported);
}

TEST_F(FileColumnViewTest, TheOpenWithEntriesAreTheApplicationsOfTheMenusTargets) {
    FileItemViewInputs in = inputs();
    dispatcher.offered.insert(BrowserCommand::openWith);
    const QList<QStringList>& askedFor = dispatcher.askedApplicationsFor;
    apply(in);
    show();
    view->handleSelection({u"/r/c.txt"_s}, 0);
    // A menu on another, unselected row lists the applications for that row, not for the selection.
    FileColumnList* list = view->columnList(0);
    const std::unique_ptr<QMenu> menu = list->makeContextMenu(list->contextMenuTargets(rowCentre(0, 4)));
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(askedFor.isEmpty());
    EXPECT_EQ(askedFor.last(), QStringList{u"/r/e.txt"_s});
    EXPECT_EQ(view->state().columns[0].selection, QSet<QString>{u"/r/c.txt"_s}) << "nothing selected yet";
}
