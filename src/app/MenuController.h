#pragma once

#include "browser/BrowserCommandTable.h"
#include "preferences/AppPreferences.h"
#include "preferences/FileSortOption.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QWidget;

namespace sorvandel {

// One application the selection can be opened with.
struct MenuApplication {
    QString identifier;
    QString name;
};

// What the menus show, read from the workspace on every relay. Values of the selected tab of the
// active pane unless said otherwise.
struct MenuState {
    // What the command table's enabled tests read.
    BrowserCommandState commands;
    // The titles of the active pane's tabs in pane order.
    QStringList activePaneTabTitles;
    FileSortOption sortOption = FileSortOption::name;
    bool sortsAscending = true;
    bool canCheckForUpdates = false;

    friend bool operator==(const MenuState&, const MenuState&) = default;
};

// What the menu items do beyond the command table. Each runs on the main thread when its item is
// activated and acts on the state of that moment.
struct MenuCommands {
    // Runs a row of the command table (the items of the table's commands call nothing else).
    std::function<void(BrowserCommand)> run;
    std::function<void()> checkForUpdates, showSettings, quit;
    // Run the rows that take an argument: a numbered tab, the sort key and the order.
    std::function<void(int index)> selectTab;
    // Finds the applications that open every selected item off the main thread; `done` gets them on the
    // main thread unless `receiver` is gone by then.
    std::function<void(QObject* receiver, std::function<void(QList<MenuApplication>)> done)>
        openWithApplications;
    // Opens the selection with the application (through the command table's row).
    std::function<void(const MenuApplication& application)> openWith;
    std::function<void(FileSortOption)> setSortOption;
    std::function<void(bool ascending)> setSortsAscending;
};

// The browser window's menus: the application menu, ファイル, 編集, 表示, タブ and 移動. The items of
// the window's commands are made from the command table's rows (title, keys, enabled test) and run
// their row (the open-with submenu too, filled when it opens with the applications found off the main
// thread; the sort choices and the numbered tabs with their argument); the application's own items are
// the only others. Enabled states, checks, titles and keys are recomputed from the state on every setState()
// and on every change the settings object announces (the configurable keys and the hidden-files switch), so
// keys honour disabled states. Copy, cut, paste, undo and redo first go to a focused text field that can take
// them. Actions carry stable English objectNames. Main thread only.
class MenuController final : public QObject {
    Q_OBJECT
public:
    MenuController(QMenuBar* menuBar, AppPreferences& preferences, MenuCommands commands,
                   QObject* parent = nullptr);

    void setState(const MenuState& state);
    const MenuState& state() const { return m_state; }

    // The action with that objectName, or nullptr.
    QAction* action(const QString& name) const;
    QList<QAction*> actions() const;
    // The items made from command table rows, with their commands (the numbered tab items aside).
    const QList<std::pair<QAction*, BrowserCommand>>& commandItems() const { return m_commandItems; }
    QMenu* menu(const QString& name) const;

    // The focused editable text widget of the active window that can take `operation` ("copy", "cut",
    // "paste", "undo", "redo"), or nullptr.
    static QWidget* textTarget(const QString& operation);
    static QString undoTitle(bool textCanUndo, const std::optional<QString>& fileActionName);
    static QString redoTitle(bool textCanRedo, const std::optional<QString>& fileActionName);
    // "2: Documents"
    static QString numberedTabTitle(int n, const QString& title);

private:
    QAction* add(QMenu* menu, const QString& name, const QString& text, std::function<void()> handler,
                 const QKeySequence& key = {});
    // The item of a command table row; `name` replaces the row's name for a second item of one command.
    QAction* addCommand(QMenu* menu, BrowserCommand command, const QString& name = {});
    void runCommand(BrowserCommand command) const;
    void buildMenus(QMenuBar* menuBar);
    void rebuildTabItems();
    void rebuildOpenWith();
    void fillOpenWith(QMenu& openWith, const QList<MenuApplication>& applications);
    void refresh();
    void applyConfigurableKeys();
    void sendToText(const QString& operation, const std::function<void()>& otherwise);

    AppPreferences& m_preferences;
    MenuCommands m_commands;
    MenuState m_state;
    QHash<QString, QAction*> m_actions;
    // The items of the command table's rows.
    QList<std::pair<QAction*, BrowserCommand>> m_commandItems;
    QHash<QString, QMenu*> m_menus;
    QList<QAction*> m_tabItems;
    QActionGroup* m_sortGroup = nullptr;
    QActionGroup* m_directionGroup = nullptr;
    // The open-with submenu's latest filling: an older answer arriving late is dropped.
    int m_openWithRequest = 0;
};

} // namespace sorvandel
