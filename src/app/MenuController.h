#pragma once

#include "browser/BrowserCommandDispatcher.h"
#include "preferences/FileSortOption.h"
#include "window/BrowserCommandActions.h"

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <functional>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QWidget;

namespace sorvandel {

// What the menus show beyond the window's command state, read from the workspace on every relay. Values
// of the selected tab of the active pane unless said otherwise.
struct MenuState {
    // The titles of the active pane's tabs in pane order.
    QStringList activePaneTabTitles;
    FileSortOption sortOption = FileSortOption::name;
    bool sortsAscending = true;
    bool canCheckForUpdates = false;

    friend bool operator==(const MenuState&, const MenuState&) = default;
};

// The application's own items, which are no rows of the command table. Each runs on the main thread when
// its item is activated.
struct MenuCommands {
    std::function<void()> checkForUpdates, showSettings, quit;
};

// The browser window's menus: the application menu, ファイル, 編集, 表示, タブ and 移動. The items of
// the rows that take no argument are the window's shared actions (BrowserCommandActions: their titles,
// keys, enabled states and the text-field routing of the editing commands come from there); the menus make
// their own items only for the rows they run with an argument (the open-with submenu, filled when it opens
// with the applications found off the main thread; the sort choices; the numbered tabs), for the tab
// menu's second close item, which has no key, and for the application's own items. Their own items run
// their rows through the window's dispatcher and are enabled by the rows over the shared actions' state;
// they and the checks follow every setState() and every state the shared actions are given. Actions carry
// stable English objectNames. Main thread only.
class MenuController final : public QObject {
    Q_OBJECT
public:
    // `actions` (and its dispatcher) outlive the menus.
    MenuController(QMenuBar* menuBar, BrowserCommandActions& actions, MenuCommands commands,
                   QObject* parent = nullptr);

    void setState(const MenuState& state);
    const MenuState& state() const { return m_state; }

    // The action with that objectName in the menus, or nullptr.
    QAction* action(const QString& name) const;
    // Every action the menus hold now.
    QList<QAction*> actions() const;
    // The items of command table rows, with their commands.
    QList<std::pair<QAction*, BrowserCommand>> commandItems() const;
    QMenu* menu(const QString& name) const;

    // "2: Documents"
    static QString numberedTabTitle(int n, const QString& title);

private:
    QAction* add(QMenu* menu, const QString& name, const QString& text, std::function<void()> handler,
                 const QKeySequence& key = {});
    // The shared action of a row in `menu`.
    QAction* addShared(QMenu* menu, BrowserCommand command);
    // An own item of a row that runs it with `argument`.
    QAction* addOwn(QMenu* menu, const QString& name, const QString& text, BrowserCommand command,
                    decltype(CommandContext::argument) argument, const QKeySequence& key = {});
    void buildMenus(QMenuBar* menuBar);
    void rebuildTabItems();
    void rebuildOpenWith();
    void fillOpenWith(QMenu& openWith, const QList<OpenWithApplication>& applications);
    void refresh();

    BrowserCommandActions& m_shared;
    BrowserCommandDispatcher& m_dispatcher;
    MenuCommands m_commands;
    MenuState m_state;
    // The items with objectNames the menus made or took, by name (the numbered tabs aside).
    QHash<QString, QAction*> m_actions;
    // The items of the command table's rows.
    QList<std::pair<QAction*, BrowserCommand>> m_commandItems;
    QHash<QString, QMenu*> m_menus;
    // The numbered tab items and their separator (own), then the shared last-tab item while shown.
    QList<QAction*> m_tabItems;
    QActionGroup* m_sortGroup = nullptr;
    QActionGroup* m_directionGroup = nullptr;
    // The open-with submenu's latest filling: an older answer arriving late is dropped.
    int m_openWithRequest = 0;
};

} // namespace sorvandel
