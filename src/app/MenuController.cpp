/*
 * Builds the window's menus once and then keeps them in step with two sources: the MenuState given
 * to setState() and the command state held by the shared actions. Items of command rows are listed
 * with their command in m_commandItems, which refresh() walks to enable the menus' own items. An
 * own item runs its row through the dispatcher with the argument fixed when it was made. Only the
 * numbered tabs and the open-with submenu are rebuilt later, the first when the tab titles change,
 * the second each time it opens.
 */
#include "app/MenuController.h"

#include "preferences/KeyTable.h"
#include "views/KeyRouter.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// One sort item: the option it sets, the title shown and the objectName, which is also the key by
// which refresh() finds the item to check.
struct SortChoice {
    FileSortOption option;
    const char16_t* title;
    const char16_t* name;
};
// buildMenus() makes the items from this table and refresh() checks them from it, so a row added
// here is covered by both.
constexpr SortChoice sortChoices[] = {
    {FileSortOption::name, u"名前", u"sortByName"},
    {FileSortOption::modificationDate, u"変更日", u"sortByModificationDate"},
    {FileSortOption::fileSize, u"サイズ", u"sortBySize"},
    {FileSortOption::kind, u"種類", u"sortByKind"},
};

// A spin box takes the focus in place of its inner line edit, so it has to be tested by itself.
// With no focused widget the casts of a null pointer give null and the answer is false.
bool isTextField(QWidget* widget) {
    return qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
           qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget);
}

// Adds each item before the contents of its submenu, so the result follows menu order. Separators
// and the items that open submenus are included.
void collectActions(const QMenu& menu, QList<QAction*>& into) {
    for (QAction* action : menu.actions()) {
        into.append(action);
        if (QMenu* submenu = action->menu())
            collectActions(*submenu, into);
    }
}

} // namespace

MenuController::MenuController(QMenuBar* menuBar, BrowserCommandActions& actions, MenuCommands commands,
                               QObject* parent)
    : QObject(parent)
    , m_shared(actions)
    , m_dispatcher(actions.dispatcher())
    , m_commands(std::move(commands)) {
    // Comes first: the loop below connects the menus it puts in m_menus, and refresh()
    // dereferences items it looks up by name.
    buildMenus(menuBar);
    connect(&m_shared, &BrowserCommandActions::stateChanged, this, [this] { refresh(); });
    // A text field's undo history changes without a signal: the menus look again as they open.
    for (QMenu* menu : std::as_const(m_menus))
        connect(menu, &QMenu::aboutToShow, &m_shared, &BrowserCommandActions::refresh);
    // A focused text field takes Ctrl+Z and Ctrl+Shift+Z itself even with nothing to undo; then the
    // file history gets them.
    KeyRouter::instance().addHandler(this, KeyRouter::editingFallback, [this](QKeyEvent* event, QObject*) {
        const QKeySequence pressed(event->keyCombination());
        const bool undo = pressed == KeyTable::undo;
        if (!undo && pressed != KeyTable::redo)
            return false;
        // Outside a text field this fallback leaves the key alone.
        if (!isTextField(QApplication::focusWidget()))
            return false;
        // A text target for the command means the key belongs to the text, so the file history is
        // not touched.
        if (BrowserCommandActions::textTarget(undo ? u"undo"_s : u"redo"_s))
            return false;
        // The shared state may be older than the key press; it is brought up to date before
        // isEnabled() is asked.
        m_shared.refresh();
        QAction* item = m_shared.action(undo ? BrowserCommand::undo : BrowserCommand::redo);
        if (item->isEnabled())
            item->trigger();
        // True even when the item was disabled and nothing ran.
        return true;
    });
    refresh();
}

// Makes an item owned by its menu and files it under its name in m_actions. An empty handler is
// allowed: activating the item then does nothing.
QAction* MenuController::add(QMenu* menu, const QString& name, const QString& text,
                             std::function<void()> handler, const QKeySequence& key) {
    auto* action = new QAction(text, menu);
    action->setObjectName(name);
    if (!key.isEmpty())
        action->setShortcut(key);
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] {
        if (handler)
            handler();
    });
    menu->addAction(action);
    m_actions.insert(name, action);
    return action;
}

// Adding an action to a menu does not pass ownership, so the menu shows the same object the window
// uses. It must not be deleted from here.
QAction* MenuController::addShared(QMenu* menu, BrowserCommand command) {
    QAction* action = m_shared.action(command);
    menu->addAction(action);
    m_actions.insert(action->objectName(), action);
    m_commandItems.append({action, command});
    return action;
}

// The argument is stored in the handler and copied into each run, so an item whose argument
// changes has to be made anew, as the numbered tabs are. The entry in m_commandItems lets
// refresh() set its enabled state.
QAction* MenuController::addOwn(QMenu* menu, const QString& name, const QString& text, BrowserCommand command,
                                decltype(CommandContext::argument) argument, const QKeySequence& key) {
    QAction* action = add(
        menu, name, text,
        [this, command, argument = std::move(argument)] {
            m_dispatcher.run(command, {.argument = argument});
        },
        key);
    m_commandItems.append({action, command});
    return action;
}

// Searches the menus as they stand instead of m_actions, which lacks the submenus' own items and
// the applications listed under open-with. The first match in menu order wins.
QAction* MenuController::action(const QString& name) const {
    for (QAction* action : actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

QList<QAction*> MenuController::actions() const {
    QList<QAction*> all;
    // The names are spelled out because a hash has no order, and because m_menus also holds the
    // open-with submenu, which the walk through the edit menu reaches already. All six menus must
    // exist, since the looked-up pointer is dereferenced.
    for (const char16_t* name :
         {u"applicationMenu", u"fileMenu", u"editMenu", u"viewMenu", u"tabMenu", u"goMenu"})
        collectActions(*m_menus.value(QString::fromUtf16(name)), all);
    return all;
}

QList<std::pair<QAction*, BrowserCommand>> MenuController::commandItems() const {
    return m_commandItems;
}

QMenu* MenuController::menu(const QString& name) const {
    return m_menus.value(name);
}

void MenuController::buildMenus(QMenuBar* menuBar) {
    auto makeMenu = [&](const QString& name, const QString& title) {
        QMenu* menu = menuBar->addMenu(title);
        menu->setObjectName(name);
        m_menus.insert(name, menu);
        return menu;
    };
    const MenuCommands& c = m_commands;
    using C = BrowserCommand;
    // The shared items of a menu in order; nullopt is a separator.
    const auto addCommands = [this](QMenu* menu,
                                    std::initializer_list<std::optional<BrowserCommand>> commands) {
        for (const std::optional<BrowserCommand>& command : commands) {
            if (command)
                addShared(menu, *command);
            else
                menu->addSeparator();
        }
    };
    const std::nullopt_t separator = std::nullopt;

    QMenu* app = makeMenu(u"applicationMenu"_s, u"Sorvandel"_s);
    add(app, u"checkForUpdates"_s, u"アップデートを確認..."_s, c.checkForUpdates);
    app->addSeparator();
    // NoRole stops Qt from moving an item to another menu on the strength of its text, as it does
    // on macOS.
    add(app, u"settings"_s, u"設定..."_s, c.showSettings, KeyTable::settings)->setMenuRole(QAction::NoRole);
    app->addSeparator();
    add(app, u"quit"_s, u"Sorvandelを終了"_s, c.quit, KeyTable::quit)->setMenuRole(QAction::NoRole);

    QMenu* file = makeMenu(u"fileMenu"_s, u"ファイル"_s);
    addCommands(file, {C::newFolder, C::newFile, separator, C::newTab, separator, C::closeTab});

    QMenu* edit = makeMenu(u"editMenu"_s, u"編集"_s);
    addCommands(edit, {C::undo, C::redo, separator, C::copy, C::cut, C::paste, C::pasteAsMove, separator,
                       C::open, C::duplicate, separator});
    QMenu* openWith = edit->addMenu(QString::fromUtf16(BrowserCommandTable::row(C::openWith).title));
    openWith->setObjectName(u"openWithMenu"_s);
    openWith->menuAction()->setObjectName(QString::fromUtf16(BrowserCommandTable::row(C::openWith).name));
    m_menus.insert(u"openWithMenu"_s, openWith);
    // The submenu's own action stands for the row, so refresh() enables or disables the whole
    // submenu like any other own item.
    m_commandItems.append({openWith->menuAction(), C::openWith});
    connect(openWith, &QMenu::aboutToShow, this, [this] { rebuildOpenWith(); });
    addCommands(edit, {C::quickLook, C::showInfo, C::rename, separator, C::moveToTrash, C::revealInFinder,
                       C::openInTerminal, separator, C::searchCurrentFolder, C::searchSubfolders});

    QMenu* view = makeMenu(u"viewMenu"_s, u"表示"_s);
    QMenu* sort = view->addMenu(u"並び替え"_s);
    sort->setObjectName(u"sortMenu"_s);
    // An action group is exclusive by default, so checking one sort item unchecks the others.
    m_sortGroup = new QActionGroup(sort);
    for (const SortChoice& choice : sortChoices) {
        QAction* item = addOwn(sort, QString::fromUtf16(choice.name), QString::fromUtf16(choice.title),
                               C::setSortOption, choice.option);
        item->setCheckable(true);
        m_sortGroup->addAction(item);
    }
    QMenu* direction = view->addMenu(u"順序"_s);
    direction->setObjectName(u"sortDirectionMenu"_s);
    m_directionGroup = new QActionGroup(direction);
    for (const SortOrder order : {SortOrder::ascending, SortOrder::descending}) {
        const bool ascending = order == SortOrder::ascending;
        QAction* item = addOwn(direction, ascending ? u"sortAscending"_s : u"sortDescending"_s,
                               ascending ? u"昇順"_s : u"降順"_s, C::setSortsAscending, order);
        item->setCheckable(true);
        m_directionGroup->addAction(item);
    }
    addCommands(view, {separator, C::toggleHiddenFiles, separator, C::resetZoom});

    QMenu* tabs = makeMenu(u"tabMenu"_s, u"タブ"_s);
    addCommands(tabs, {C::duplicateTab, C::reopenClosedTab, C::openSelectedDirectoriesInNewTabs,
                       C::openSelectedDirectoriesInNewWindows});
    // The tab menu's own item of the same command has no key: the file menu's holds it.
    addOwn(tabs, u"closeTabFromTabMenu"_s, QString::fromUtf16(BrowserCommandTable::row(C::closeTab).title),
           C::closeTab, {});
    addCommands(tabs, {separator, C::previousTab, C::nextTab});

    QMenu* go = makeMenu(u"goMenu"_s, u"移動"_s);
    addCommands(go, {C::goToFolder, separator, C::goBack, C::goForward, C::goUp});
}

void MenuController::setState(const MenuState& state) {
    // Compared before the assignment, which overwrites the old titles. The rebuild comes after it
    // because rebuildTabItems() reads m_state, and refresh() comes last so that new items get
    // their enabled state at once.
    const bool tabsChanged = state.activePaneTabTitles != m_state.activePaneTabTitles;
    m_state = state;
    if (tabsChanged)
        rebuildTabItems();
    refresh();
}

QString MenuController::numberedTabTitle(int n, const QString& title) {
    return QString::number(n) + u": "_s + title;
}

void MenuController::rebuildTabItems() {
    QMenu* tabs = m_menus.value(u"tabMenu"_s);
    QAction* last = m_shared.action(BrowserCommand::lastTab);
    // Must run while m_tabItems is still filled, as it is the test for what to drop. Entries left
    // behind would have refresh() use deleted items.
    m_commandItems.removeIf([&](const auto& entry) { return m_tabItems.contains(entry.first); });
    for (QAction* item : std::as_const(m_tabItems)) {
        tabs->removeAction(item);
        m_actions.remove(item->objectName());
        // The shared item stays the window's; the numbered ones were the menu's own.
        if (item != last)
            item->deleteLater();
    }
    m_tabItems.clear();
    const QStringList& titles = m_state.activePaneTabTitles;
    // A single tab leaves nothing to choose, so neither the separator nor the last-tab item is
    // shown.
    if (titles.size() < 2)
        return;
    m_tabItems.append(tabs->addSeparator());
    // Titles and keys count from 1, positions from 0: with five tabs, item 5 has Ctrl+5 and
    // TabPosition 4. With twelve tabs the items stop at 8, and the last-tab item below reaches the
    // twelfth.
    for (int n = 1; n <= std::min<int>(8, int(titles.size())); ++n) {
        m_tabItems.append(addOwn(tabs, u"selectTab%1"_s.arg(n), numberedTabTitle(n, titles.at(n - 1)),
                                 BrowserCommand::selectTab, TabPosition{n - 1}, KeyTable::numberedTab(n)));
    }
    m_tabItems.append(addShared(tabs, BrowserCommand::lastTab));
}

void MenuController::rebuildOpenWith() {
    QMenu* openWith = m_menus.value(u"openWithMenu"_s);
    openWith->clear();
    // The submenu opens at once; the applications fill it when they arrive.
    QAction* waiting = openWith->addAction(u"読み込み中…"_s);
    waiting->setObjectName(u"openWithLoading"_s);
    waiting->setEnabled(false);
    // Each opening takes a new number. If the submenu opens twice, the answer to request 1 finds
    // the counter at 2 and is dropped, so it cannot overwrite the newer list.
    const int request = ++m_openWithRequest;
    // The answer may come after the menu is gone; the guarded pointer is then null.
    const QPointer<QMenu> menu(openWith);
    m_dispatcher.openWithApplications({}, this,
                                      [this, menu, request](const QList<OpenWithApplication>& found) {
                                          if (menu && request == m_openWithRequest)
                                              fillOpenWith(*menu, found);
                                      });
}

void MenuController::fillOpenWith(QMenu& openWith, const QList<OpenWithApplication>& applications) {
    // Clearing deletes the items the menu owns, the loading item among them. None of them is kept
    // in m_actions or m_commandItems, so no stale pointer remains there.
    openWith.clear();
    if (applications.isEmpty()) {
        openWith.addAction(u"対応するアプリケーションがありません"_s)->setEnabled(false);
        return;
    }
    for (const OpenWithApplication& application : applications) {
        QAction* item = openWith.addAction(application.name);
        item->setObjectName(application.id);
        // The application is captured by value because the list is only borrowed for this call,
        // while the item can be activated later.
        connect(item, &QAction::triggered, this, [this, application] {
            m_dispatcher.run(BrowserCommand::openWith, {.argument = application});
        });
    }
}

// Safe to repeat, as it only derives enabled states and checks from the current state. It runs at
// the end of construction, on every change of the shared state and on every setState().
void MenuController::refresh() {
    const BrowserCommandState& s = m_shared.state();
    for (const auto& [item, command] : std::as_const(m_commandItems)) {
        // The shared items follow their own state.
        if (item != m_shared.action(command))
            item->setEnabled(m_dispatcher.isEnabled(command, {.state = s}));
    }
    // A name missing from m_actions would give a null pointer here, so renaming an item in
    // buildMenus() means changing it here too.
    m_actions.value(u"checkForUpdates"_s)->setEnabled(m_state.canCheckForUpdates);
    // Settings depends on its handler being given, not on the state.
    m_actions.value(u"settings"_s)->setEnabled(bool(m_commands.showSettings));
    for (const SortChoice& choice : sortChoices)
        m_actions.value(QString::fromUtf16(choice.name))->setChecked(choice.option == m_state.sortOption);
    m_actions.value(u"sortAscending"_s)->setChecked(m_state.sortsAscending);
    m_actions.value(u"sortDescending"_s)->setChecked(!m_state.sortsAscending);
}

} // namespace sorvandel
