#include "views/FileItemViewController.h"

#include "InstantLazyServices.h"
#include "support/QtPrinters.h"
#include "support/RecordingDispatcher.h"
#include "support/RecordingViewRequests.h"
#include "views/FileListModel.h"

#include <QApplication>
#include <QStyleHints>
#include <gtest/gtest.h>
#include <memory>

using namespace sorvandel;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A view of items in one row of 10-point cells from x = 0, each path under /d; the folder "a" first.
// It selects, shows menus and drags by recording what it was asked.
class FakeSurface final : public FileItemViewSurface {
public:
    QList<QString> items{u"/d/a"_s, u"/d/b.txt"_s, u"/d/c.txt"_s};
    QList<int> selected;
    QList<int> menus; // the item of each menu shown (-1: the empty space)
    QList<std::pair<QList<QString>, bool>> drags;
    int focusTaken = 0;
    std::unique_ptr<QObject> alive = std::make_unique<QObject>();

    QObject* lifetime() override { return alive.get(); }
    int itemIndexAt(const QPoint& point) const override {
        const int index = point.x() / 10;
        return point.x() >= 0 && index < items.size() ? index : -1;
    }
    int selectedCount() const override { return int(selected.size()); }
    QList<QString> pressItem(int item) override {
        if (!selected.contains(item))
            selected = {item};
        QList<QString> paths;
        for (int index : selected)
            paths.append(items[index]);
        return paths;
    }
    FileDropPlace dropPlace(const QPoint& point) const override {
        const int item = itemIndexAt(point);
        if (item == 0)
            return {items[0], QRect(0, 0, 10, 10)};
        return {u"/d"_s, {}};
    }
    void showContextMenu(int item, const QPoint&) override { menus.append(item); }
    void runDrag(const QList<QString>& paths, bool rightButton) override {
        drags.append({paths, rightButton});
    }
    void takeFocus() override { ++focusTaken; }
};

class FakeRenameSurface final : public FileItemRenameSurface {
public:
    QSet<QString> shown{u"/d/a"_s, u"/d/b.txt"_s};
    bool open = false;
    bool draft = false;
    QStringList begun;

    bool showsItem(const QString& path) const override { return shown.contains(path); }
    bool isRenaming() const override { return open; }
    void beginRename(const QString& path) override {
        begun.append(path);
        open = true;
        draft = false;
    }
    bool dropRenameDraft() override { return std::exchange(draft, false); }
    bool holdsRenameDraft() const override { return draft; }
};

FileItem itemAt(const QString& path) {
    FileItem item;
    item.url = path;
    return item;
}

QPoint onItem(int item) {
    return QPoint(item * 10 + 5, 5);
}

class FileItemViewControllerTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    FileItemViewController controller{scheduler};
    FakeSurface surface;
    QStringList calls;
    sorvandel::testing::RecordingDispatcher dispatcher{calls};
    sorvandel::testing::RecordingViewRequests requests{&calls};

    FileItemViewControllerTest() {
        controller.setDispatcher(&dispatcher);
        controller.setRequests(&requests);
    }
    const std::chrono::milliseconds doubleClick{QApplication::styleHints()->mouseDoubleClickInterval()};

    FileItemViewInputs inputs() {
        FileItemViewInputs in;
        in.items = {FileItem{}};
        in.currentDirectory = u"/d"_s;
        in.isActive = true;
        in.commands.pane = BrowserPaneID::primary();
        return in;
    }
};

} // namespace

TEST_F(FileItemViewControllerTest, NewInputsSayWhatTheyChange) {
    using Changes = FileItemViewController::Changes;
    FileItemViewInputs base = inputs();
    base.items = {itemAt(u"/d/a"_s)};
    const Changes first = controller.setInputs(base);
    EXPECT_TRUE(first.first && first.becameActive && first.itemsChanged && first.folderChanged &&
                first.selectionChanged && first.sortChanged && first.reloaded && first.relocated &&
                first.previewChanged);

    struct Case {
        const char* name;
        std::function<void(FileItemViewInputs&)> change;
        QStringList raised;
    };
    const Case cases[] = {
        {"the same inputs", [](FileItemViewInputs&) {}, {}},
        {"an equal list of items", [](FileItemViewInputs& in) { in.items = {itemAt(u"/d/a"_s)}; }, {}},
        {"other items", [](FileItemViewInputs& in) { in.items.append(itemAt(u"/d/b"_s)); }, {u"items"_s}},
        {"another folder", [](FileItemViewInputs& in) { in.currentDirectory = u"/e"_s; }, {u"folder"_s}},
        {"another selection", [](FileItemViewInputs& in) { in.selection = {u"/d/a"_s}; }, {u"selection"_s}},
        {"the other order", [](FileItemViewInputs& in) { in.sortsAscending = false; }, {u"sort"_s}},
        {"a reload", [](FileItemViewInputs& in) { in.reloadRevision = 7; }, {u"reloaded"_s}},
        {"a relocation", [](FileItemViewInputs& in) { in.columns.relocationRevision = 2; }, {u"relocated"_s}},
        {"another preview",
         [](FileItemViewInputs& in) { in.columns.previewURLs = {u"/d/a"_s}; },
         {u"preview"_s}},
    };
    const auto raised = [](const Changes& c) {
        QStringList names;
        const std::pair<bool, QString> flags[] = {{c.first, u"first"_s},
                                                  {c.becameActive, u"active"_s},
                                                  {c.itemsChanged, u"items"_s},
                                                  {c.folderChanged, u"folder"_s},
                                                  {c.selectionChanged, u"selection"_s},
                                                  {c.sortChanged, u"sort"_s},
                                                  {c.reloaded, u"reloaded"_s},
                                                  {c.relocated, u"relocated"_s},
                                                  {c.previewChanged, u"preview"_s}};
        for (const auto& [raised, name] : flags) {
            if (raised)
                names.append(name);
        }
        return names;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.setInputs(base);
        FileItemViewInputs next = base;
        c.change(next);
        EXPECT_EQ(raised(controller.setInputs(next)), c.raised);
    }

    // Only the step from inactive to active counts.
    base.isActive = false;
    EXPECT_FALSE(controller.setInputs(base).becameActive);
    base.isActive = true;
    EXPECT_TRUE(controller.setInputs(base).becameActive);
    EXPECT_FALSE(controller.setInputs(base).becameActive);
}

TEST_F(FileItemViewControllerTest, SideButtonsMakeThePaneActiveThenGoBackOrForward) {
    controller.setInputs(inputs());
    EXPECT_TRUE(controller.handleSideButton(Qt::BackButton));
    EXPECT_TRUE(controller.handleSideButton(Qt::ForwardButton));
    EXPECT_FALSE(controller.handleSideButton(Qt::MiddleButton));
    EXPECT_FALSE(controller.handleSideButton(Qt::LeftButton));
    EXPECT_EQ(calls, (QStringList{u"activate"_s, u"goBack"_s, u"activate"_s, u"goForward"_s}));
}

TEST_F(FileItemViewControllerTest, ASlowSecondClickOnTheOnlySelectedItemRenames) {
    struct Case {
        const char* name;
        bool wasSole;
        bool isSole;
        bool renaming;
        std::function<void()> between; // what happens before the interval has passed
        bool renames;
    };
    const Case cases[] = {
        {"a slow second click", true, true, false, [] {}, true},
        {"the first click", false, true, false, [] {}, false},
        {"a click that changes the selection", true, false, false, [] {}, false},
        {"a click while a name is edited", true, true, true, [] {}, false},
        {"a key", true, true, false, [this] { controller.cancelSlowRename(); }, false},
        {"a double click", true, true, false, [this] { controller.doubleClick(); }, false},
        {"another press", true, true, false, [this] { controller.leftPress(onItem(2)); }, false},
        {"a move within the drag distance", true, true, false,
         [this] { controller.pointerMove(onItem(1) + QPoint(3, 0), Qt::LeftButton); }, true},
        {"a move past the drag distance", true, true, false,
         [this] { controller.pointerMove(onItem(1) + QPoint(4, 0), Qt::LeftButton); }, false},
        {"a drag", true, true, false, [this] { controller.startDrag(surface, 1); }, false},
        {"a selection grown meanwhile", true, true, false,
         [this] {
             surface.selected = {1, 2};
         },
         false},
        {"the view gone", true, true, false, [this] { surface.alive.reset(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        surface.selected = {1};
        surface.alive = std::make_unique<QObject>();
        FileItemViewInputs in = inputs();
        if (c.renaming)
            in.renamingURL = u"/d/b.txt"_s;
        controller.setInputs(in);
        calls.clear();
        controller.leftPress(onItem(1));
        controller.leftPressOnItem(surface, c.wasSole, c.isSole);
        c.between();
        scheduler.advance(doubleClick - 1ms);
        EXPECT_FALSE(calls.contains(u"rename"_s));
        scheduler.advance(1ms);
        EXPECT_EQ(calls.count(u"rename"_s), c.renames ? 1 : 0);
        EXPECT_FALSE(controller.hasPendingRename());
        EXPECT_EQ(calls.first(), u"activate"_s) << "a press makes the pane active first";
    }
}

TEST_F(FileItemViewControllerTest, TheRightButtonShowsTheMenuOrDragsAndNeverBoth) {
    controller.setInputs(inputs());
    surface.selected = {2};
    const QPoint press = onItem(1);

    // Released early: the menu of the pressed item, which is selected alone first.
    controller.rightPress(surface, press, {});
    EXPECT_EQ(surface.selected, QList<int>{1});
    EXPECT_EQ(surface.focusTaken, 1);
    EXPECT_EQ(calls, QStringList{u"activate"_s});
    scheduler.advance(349ms);
    EXPECT_TRUE(surface.menus.isEmpty());
    controller.rightRelease();
    EXPECT_EQ(surface.menus, QList<int>{1});

    // Held still: the menu after 0.35 s; the release shows no second one.
    controller.rightPress(surface, press, {});
    scheduler.advance(350ms);
    controller.rightRelease();
    EXPECT_EQ(surface.menus, (QList<int>{1, 1}));

    // Moved less than 4 points the press waits; 4 points drag the selection with the right button.
    surface.selected = {0, 1};
    controller.rightPress(surface, press, {});
    EXPECT_TRUE(controller.pointerMove(press + QPoint(3, 0), Qt::RightButton));
    EXPECT_TRUE(surface.drags.isEmpty());
    EXPECT_TRUE(controller.pointerMove(press + QPoint(4, 0), Qt::RightButton));
    scheduler.advance(400ms);
    controller.rightRelease();
    EXPECT_EQ(surface.menus.size(), 2);
    ASSERT_EQ(surface.drags.size(), 1);
    EXPECT_EQ(surface.drags[0], std::make_pair(QList<QString>{u"/d/a"_s, u"/d/b.txt"_s}, true));
    EXPECT_FALSE(controller.pointerMove(press, Qt::RightButton)) << "nothing pending takes the move";

    // The empty space: the folder's menu at once.
    controller.rightPress(surface, QPoint(200, 5), {});
    EXPECT_EQ(surface.menus.last(), -1);

    // A view gone before the decision shows nothing and drags nothing.
    const qsizetype menus = surface.menus.size();
    controller.rightPress(surface, press, {});
    surface.alive.reset();
    controller.rightRelease();
    surface.alive = std::make_unique<QObject>();
    EXPECT_EQ(surface.menus.size(), menus);
    EXPECT_EQ(surface.drags.size(), 1);
}

TEST_F(FileItemViewControllerTest, DragsCarryWhatTheSurfaceSaysAndDropsGoWhereItPoints) {
    controller.setInputs(inputs());
    controller.startDrag(surface, -1);
    EXPECT_TRUE(surface.drags.isEmpty());
    surface.selected = {1, 2};
    controller.startDrag(surface, 2);
    ASSERT_EQ(surface.drags.size(), 1);
    EXPECT_EQ(surface.drags[0], std::make_pair(QList<QString>{u"/d/b.txt"_s, u"/d/c.txt"_s}, false));

    struct Case {
        const char* name;
        QList<QString> paths;
        QPoint point;
        Qt::DropActions possible;
        Qt::KeyboardModifiers modifiers;
        std::optional<Qt::DropAction> action;
        QString destination;
    };
    const QList<QString> outside{u"/e/x"_s};
    const Qt::DropActions both = Qt::CopyAction | Qt::MoveAction;
    const Case cases[] = {
        {"onto a folder item", outside, onItem(0), both, {}, Qt::MoveAction, u"/d/a"_s},
        {"onto a file item", outside, onItem(2), both, {}, Qt::MoveAction, u"/d"_s},
        {"with Ctrl", outside, QPoint(200, 5), both, Qt::ControlModifier, Qt::CopyAction, u"/d"_s},
        {"a folder onto itself", {u"/d/a"_s}, onItem(0), both, {}, std::nullopt, u"/d/a"_s},
        {"copy asked, only move offered", outside, onItem(0), Qt::MoveAction, Qt::ControlModifier,
         std::nullopt, u"/d/a"_s},
        {"only copy offered", outside, onItem(0), Qt::CopyAction, {}, Qt::CopyAction, u"/d/a"_s},
        {"only a link offered", outside, onItem(0), Qt::LinkAction, {}, std::nullopt, u"/d/a"_s},
        {"nothing dragged", {}, onItem(0), both, {}, std::nullopt, u"/d/a"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileDropPlace place;
        EXPECT_EQ(controller.dropAction(surface, c.paths, c.point, c.possible, c.modifiers, &place),
                  c.action);
        EXPECT_EQ(place.destination, c.destination);
    }
}

TEST_F(FileItemViewControllerTest, TheNameFieldOpensOncePerRequestAndItsEndIsReported) {
    FakeRenameSurface field;
    FileItemViewInputs in = inputs();
    controller.setInputs(in);
    field.draft = true;
    controller.synchronizeRename(field);
    EXPECT_FALSE(field.draft) << "no request: a kept draft goes";
    EXPECT_TRUE(calls.isEmpty());

    in.renamingURL = u"/d/./b.txt"_s;
    controller.setInputs(in);
    controller.synchronizeRename(field);
    controller.synchronizeRename(field);
    EXPECT_EQ(field.begun, QStringList{u"/d/b.txt"_s}) << "an open field is left alone";

    // The field ended (Return) before the window took the request back: it is not opened again, unless
    // a rebuild of the rows closed it with a draft to continue.
    field.open = false;
    controller.synchronizeRename(field);
    EXPECT_EQ(field.begun.size(), 1);
    field.draft = true;
    controller.synchronizeRename(field);
    EXPECT_EQ(field.begun.size(), 2);

    // The request taken back and made again opens a new field.
    field.open = false;
    in.renamingURL.reset();
    controller.setInputs(in);
    in.renamingURL = u"/d/b.txt"_s;
    controller.setInputs(in);
    controller.synchronizeRename(field);
    EXPECT_EQ(field.begun.size(), 3);

    // The item went: with a draft of its name kept the rename ends as cancelled, else nothing happens.
    field.open = false;
    in.renamingURL = u"/d/gone"_s;
    controller.setInputs(in);
    controller.synchronizeRename(field);
    EXPECT_TRUE(calls.isEmpty());
    field.draft = true;
    controller.synchronizeRename(field);
    EXPECT_EQ(calls, QStringList{u"cancel"_s});
    EXPECT_EQ(field.begun.size(), 3);

    calls.clear();
    controller.renameEnded(u"新しい名前"_s);
    controller.renameEnded(std::nullopt);
    EXPECT_EQ(calls, (QStringList{u"commit 新しい名前"_s, u"cancel"_s}));
}

TEST_F(FileItemViewControllerTest, TheSelectionIsWrittenOnlyWhenItDiffers) {
    FileItemViewInputs in = inputs();
    in.selection = {u"/d/a"_s};
    controller.setInputs(in);
    EXPECT_FALSE(controller.publishSelection({u"/d/a"_s}));
    EXPECT_TRUE(controller.publishSelection({u"/d/b.txt"_s}));
    EXPECT_FALSE(controller.publishSelection({u"/d/b.txt"_s}));
    EXPECT_EQ(controller.inputs().selection, QSet<QString>{u"/d/b.txt"_s});
    EXPECT_EQ(calls, QStringList{u"select"_s});
}

// The pane answers most requests by handing the view new inputs (a pane made active, a selection taken,
// a rename ended) while the request runs: what the view passes must still hold once the inputs it came
// from are gone, and the view must come out of the call with the new inputs.
TEST_F(FileItemViewControllerTest, ARequestThatReplacesTheInputsDuringItsCallSeesWhatTheViewPassed) {
    FileItemViewInputs first = inputs();
    first.items = {itemAt(u"/d/a"_s)};
    first.selection = {u"/d/a"_s};
    first.renamingURL = u"/d/a"_s;
    // Every request hands the view other inputs, which drop those the arguments may have come from.
    requests.answer = [this] {
        FileItemViewInputs next = inputs();
        next.items = {itemAt(u"/d/z"_s)};
        controller.setInputs(std::move(next));
    };
    struct Case {
        const char* name;
        std::function<void()> trigger;
        QString recorded;
    };
    const Case cases[] = {
        {"a selection is published",
         [this] {
             controller.publishSelection(QSet<QString>{controller.inputs().items.first().url + u"x"_s});
         },
         u"select"_s},
        {"an item of the inputs opens", [this] { controller.open(controller.inputs().items.first()); },
         u"open"_s},
        {"a rename is committed", [this] { controller.renameEnded(controller.inputs().renamingURL); },
         u"commit /d/a"_s},
        {"a rename is cancelled", [this] { controller.renameEnded(std::nullopt); }, u"cancel"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.setInputs(first);
        calls.clear();
        c.trigger();
        EXPECT_EQ(calls, QStringList{c.recorded});
        EXPECT_EQ(controller.inputs().items.first().url, u"/d/z"_s);
    }
    EXPECT_EQ(requests.selections.last(), QSet<QString>{u"/d/ax"_s});
    EXPECT_EQ(requests.opened.last(), u"/d/a"_s);

    // A side button and a slow second click run their commands through the window's dispatcher,
    // which new inputs do not replace.
    const auto replaceInputs = [this] { controller.setInputs(inputs()); };
    dispatcher.answers[BrowserCommand::goBack] = replaceInputs;
    dispatcher.answers[BrowserCommand::rename] = replaceInputs;
    controller.setInputs(inputs());
    calls.clear();
    controller.handleSideButton(Qt::BackButton);
    surface.selected = {1};
    controller.leftPressOnItem(surface, true, true);
    scheduler.advance(doubleClick);
    EXPECT_EQ(calls, (QStringList{u"activate"_s, u"goBack"_s, u"activate"_s, u"rename"_s}));
}

namespace {

// A view over a real model of the rows a (folder), b.txt, c.txt and d.txt under /d, which selects as a
// view does: a change of its selection is reported to the keeper, which writes the binding.
class FakeSelectionView final : public FileItemSelectionSurface {
public:
    explicit FakeSelectionView(FileItemViewController& controller)
        : m_controller(controller) {
        model.apply(rows({u"a"_s, u"b.txt"_s, u"c.txt"_s, u"d.txt"_s}), 1);
    }

    static QList<FileItem> rows(const QStringList& names) {
        QList<FileItem> items;
        for (const QString& name : names) {
            FileItem item = itemAt(u"/d/"_s + name);
            item.name = name;
            item.isDirectory = !name.contains(u'.');
            if (item.isDirectory)
                item.navigationURL = item.url;
            items.append(item);
        }
        return items;
    }

    FileListModel model{sorvandel::testing::instantLazyServices()};
    QList<int> selected;
    int selections = 0; // how many times the selection was set
    std::unique_ptr<QObject> alive = std::make_unique<QObject>();

    const FileListModel& itemModel() const override { return model; }
    QList<int> selectedItemNumbers() const override { return selected; }
    bool isItemSelected(int row) const override { return selected.contains(row); }
    void selectItems(const QList<int>& next) override {
        ++selections;
        if (std::exchange(selected, next) != next)
            m_controller.selection().viewSelectionChanged(*this);
    }
    QObject* lifetime() override { return alive.get(); }
    int itemIndexAt(const QPoint&) const override { return -1; }
    int selectedCount() const override { return int(selected.size()); }
    QList<QString> pressItem(int row) override { return m_controller.selection().press(*this, row); }
    FileDropPlace dropPlace(const QPoint&) const override { return {}; }
    void showContextMenu(int, const QPoint&) override {}
    void runDrag(const QList<QString>&, bool) override {}
    void takeFocus() override {}

private:
    FileItemViewController& m_controller;
};

class FileItemSelectionKeeperTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    FileItemViewController controller{scheduler};
    FakeSelectionView view{controller};
    FileItemSelectionKeeper& keeper = controller.selection();
    sorvandel::testing::RecordingViewRequests requests;
    QList<QSet<QString>>& written = requests.selections;
    QList<QSet<QString>>& kept = requests.listedSelections;
    FileItemViewInputs current;

    FileItemSelectionKeeperTest() { controller.setRequests(&requests); }

    // The window hands the view `selection` (and, as it does, takes back what the view wrote).
    bool hand(const QSet<QString>& selection, bool rowsChanged = false) {
        current.currentDirectory = u"/d"_s;
        current.selection = selection;
        controller.setInputs(current);
        return keeper.follow(view, rowsChanged);
    }
    QStringList urls(const FileItemSubset& items) const { return items.urls(); }
};

} // namespace

// The binding's selection is shown by the listed paths; what is not listed is written back without them
// one turn later (unless the window changed the selection meanwhile); the view's own selecting is never
// written back, and a selection handed in again selects nothing anew.
TEST_F(FileItemSelectionKeeperTest, TheBindingsSelectionIsShownAndWhatIsNotListedGoesATurnLater) {
    struct Case {
        const char* name;
        QSet<QString> handed;
        bool rowsChanged;
        QList<int> shown;
        bool changed;              // the view's selection changed
        QList<QSet<QString>> told; // what the binding is told to keep, a turn later
    };
    const Case cases[] = {
        {"listed paths", {u"/d/b.txt"_s, u"/d/d.txt"_s}, true, {1, 3}, true, {}},
        {"the same again", {u"/d/b.txt"_s, u"/d/d.txt"_s}, false, {1, 3}, false, {}},
        {"the same over new rows", {u"/d/b.txt"_s, u"/d/d.txt"_s}, true, {1, 3}, false, {}},
        {"a path not listed", {u"/d/gone"_s, u"/d/a"_s}, false, {0}, true, {{u"/d/a"_s}}},
        {"nothing listed", {u"/d/gone"_s}, false, {}, true, {QSet<QString>{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kept.clear();
        const int selections = view.selections;
        EXPECT_EQ(hand(c.handed, c.rowsChanged), c.changed);
        EXPECT_EQ(view.selected, c.shown);
        EXPECT_EQ(view.selections - selections, c.changed ? 1 : 0);
        EXPECT_TRUE(kept.isEmpty()) << "not while the window updates the view";
        QCoreApplication::processEvents();
        EXPECT_EQ(kept, c.told);
        EXPECT_TRUE(written.isEmpty()) << "the user selected nothing";
    }

    // The window changes the selection before the turn: nothing is written over it.
    kept.clear();
    hand({u"/d/gone"_s, u"/d/c.txt"_s});
    hand({u"/d/c.txt"_s});
    QCoreApplication::processEvents();
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_EQ(view.selected, QList<int>{2});

    // The view gone before the turn: nothing is written.
    hand({u"/d/gone"_s});
    view.alive.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(kept.isEmpty());
}

TEST_F(FileItemSelectionKeeperTest, TheUsersSelectionIsWrittenOnlyWhenItDiffers) {
    hand({u"/d/a"_s}, true);
    view.selectItems({0});
    EXPECT_TRUE(written.isEmpty()) << "the binding holds it";
    view.selectItems({1, 2});
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0], (QSet<QString>{u"/d/b.txt"_s, u"/d/c.txt"_s}));
    keeper.viewSelectionChanged(view);
    EXPECT_EQ(written.size(), 1);

    // Changes while quiet (a rebuild of the rows) are not reported.
    {
        const auto quiet = keeper.quietly();
        view.selectItems({3});
    }
    EXPECT_EQ(written.size(), 1);

    // Reports for the next turn are written once, as the view then stands.
    keeper.viewSelectionChanged(view, FileItemSelectionKeeper::Publish::nextTurn);
    view.selected = {};
    keeper.viewSelectionChanged(view, FileItemSelectionKeeper::Publish::nextTurn);
    EXPECT_EQ(written.size(), 1);
    QCoreApplication::processEvents();
    ASSERT_EQ(written.size(), 2);
    EXPECT_TRUE(written[1].isEmpty());
}

// The item menu acts on the selected items in row order when the clicked row is among them, else on the
// clicked row alone (the empty space: on nothing), and leaves the binding holding exactly them: it is
// written only when it differs from what the view shows.
TEST_F(FileItemSelectionKeeperTest, TheMenuTakesTheSelectedRowsOrThePressedRow) {
    const QSet<QString> every{u"/d/a"_s, u"/d/b.txt"_s, u"/d/c.txt"_s, u"/d/d.txt"_s};
    const QStringList all{u"/d/a"_s, u"/d/b.txt"_s, u"/d/c.txt"_s, u"/d/d.txt"_s};
    struct Case {
        const char* name;
        std::optional<QSet<QString>> handed; // the window's selection handed in before the click
        int row;
        QStringList items;
        QList<QSet<QString>> told;
    };
    const Case cases[] = {
        {"every row", every, 2, all, {}},
        {"in two pieces",
         QSet<QString>{u"/d/a"_s, u"/d/c.txt"_s, u"/d/d.txt"_s},
         3,
         QStringList{u"/d/a"_s, u"/d/c.txt"_s, u"/d/d.txt"_s},
         {}},
        {"a path not listed",
         QSet<QString>{u"/d/gone"_s, u"/d/c.txt"_s, u"/d/b.txt"_s},
         1,
         QStringList{u"/d/b.txt"_s, u"/d/c.txt"_s},
         {{u"/d/b.txt"_s, u"/d/c.txt"_s}}},
        {"an unselected row", std::nullopt, 0, {u"/d/a"_s}, {{u"/d/a"_s}}},
        {"the empty space", std::nullopt, -1, {}, {QSet<QString>{}}},
    };
    hand({}, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.handed)
            hand(*c.handed);
        written.clear();
        const FileContextMenuContext context = keeper.menuContext(view, c.row);
        EXPECT_EQ(urls(context.items), c.items);
        EXPECT_EQ(context.currentDirectory, u"/d"_s);
        EXPECT_EQ(written, c.told);
        QCoreApplication::processEvents(); // a reduction still pending writes nothing new
        EXPECT_EQ(written, c.told);
    }

    // The menu's items are the rows as they were taken: a change of the rows afterwards leaves them.
    hand({u"/d/b.txt"_s, u"/d/d.txt"_s});
    const FileContextMenuContext context = keeper.menuContext(view, 1);
    view.model.apply(FakeSelectionView::rows({u"a"_s, u"b2.txt"_s, u"c.txt"_s, u"d.txt"_s}), 2);
    EXPECT_EQ(urls(context.items), (QStringList{u"/d/b.txt"_s, u"/d/d.txt"_s}));
}

// The menu's item facts are kept while the same rows of the same listing are selected, and follow every
// change: of the selection, and of the rows under an unchanged selection (new items at the same places).
TEST_F(FileItemSelectionKeeperTest, TheMenusItemFactsFollowTheSelectionAndTheRows) {
    using Facts = FileContextMenuRules::ItemFacts;
    const auto factsAt = [this](int row) {
        const FileContextMenuContext context = keeper.menuContext(view, row);
        EXPECT_TRUE(context.itemFacts.has_value());
        EXPECT_EQ(context.itemFacts.value_or(Facts{}), Facts::of(context.items));
        return context.itemFacts.value_or(Facts{});
    };
    hand({u"/d/a"_s, u"/d/b.txt"_s}, true);
    Facts facts = factsAt(0);
    EXPECT_EQ(facts.count, 2);
    EXPECT_TRUE(facts.hasNavigable);
    EXPECT_FALSE(facts.hasArchive);
    EXPECT_EQ(factsAt(1), facts) << "asked again of the same selection";

    hand({u"/d/b.txt"_s, u"/d/c.txt"_s});
    facts = factsAt(2);
    EXPECT_EQ(facts.count, 2);
    EXPECT_FALSE(facts.hasNavigable);

    // The same rows stay selected while the listing under them changes, before the window hands anything.
    view.model.apply(FakeSelectionView::rows({u"a"_s, u"b.zip"_s, u"c"_s, u"d.txt"_s}), 2);
    facts = factsAt(2);
    EXPECT_TRUE(facts.hasArchive);
    EXPECT_TRUE(facts.hasNavigable);

    // The press on an unselected row selects it alone.
    facts = factsAt(3);
    EXPECT_EQ(facts, (Facts{.count = 1}));
}

// A press selects the pressed item alone unless it is selected (the binding hears it at once), and a
// drag from it carries the selection in row order; a double click selects the item alone and opens it.
TEST_F(FileItemSelectionKeeperTest, APressOrADoubleClickSelectsThePressedItem) {
    const QStringList& opened = requests.opened;
    hand({u"/d/b.txt"_s, u"/d/d.txt"_s}, true);
    EXPECT_EQ(keeper.press(view, 3), (QList<QString>{u"/d/b.txt"_s, u"/d/d.txt"_s}));
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(keeper.press(view, 2), QList<QString>{u"/d/c.txt"_s});
    EXPECT_EQ(written, QList<QSet<QString>>{{u"/d/c.txt"_s}});
    EXPECT_TRUE(keeper.press(view, 9).isEmpty());

    keeper.open(view, 0);
    EXPECT_EQ(view.selected, QList<int>{0});
    EXPECT_EQ(written.last(), QSet<QString>{u"/d/a"_s});
    EXPECT_EQ(opened, QStringList{u"/d/a"_s});
}
