#pragma once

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
    bool isBusy = false;
    bool canCloseSelectedTab = false;
    bool hasClosedTabs = false;
    int selectionCount = 0;
    bool hasSelectedDirectories = false;
    // A payload to paste, nothing being prepared and no question open.
    bool canPastePayload = false;
    // The titles of the active pane's tabs in pane order.
    QStringList activePaneTabTitles;
    std::optional<QString> fileUndoActionName;
    std::optional<QString> fileRedoActionName;
    FileSortOption sortOption = FileSortOption::name;
    bool sortsAscending = true;
    bool canGoBack = false;
    bool canGoForward = false;
    bool canGoUp = false;
    bool isLoading = false;
    bool canCheckForUpdates = false;

    friend bool operator==(const MenuState&, const MenuState&) = default;
};

// What the menu items do. Each runs on the main thread when its item is activated and acts on the
// state of that moment; commands that await workspace work start it and return at once.
struct MenuCommands {
    std::function<void()> checkForUpdates, showSettings, quit;
    std::function<void()> newFolder, newFile, newTab, closeTab;
    std::function<void()> duplicateTab, reopenClosedTab, openSelectedDirectoriesInNewTabs,
        openSelectedDirectoriesInNewWindows, previousTab, nextTab, lastTab;
    std::function<void(int index)> selectTab;
    std::function<void()> searchCurrentFolder, searchSubfolders;
    std::function<void()> copyFiles, cutFiles, pasteFiles, pasteFilesAsMove;
    std::function<void()> open, duplicate, quickLook, showInfo, rename, moveToTrash, revealInFinder,
        openInTerminal;
    std::function<QList<MenuApplication>()> openWithApplications;
    std::function<void(const QString& identifier)> openWith;
    std::function<void()> undoFileOperation, redoFileOperation;
    std::function<void(FileSortOption)> setSortOption;
    std::function<void(bool ascending)> setSortsAscending;
    std::function<void()> resetZoom;
    std::function<void()> goToFolder, goBack, goForward, goUp;
};

// The browser window's menus: the application menu, ファイル, 編集, 表示, タブ and 移動. Enabled states,
// checks, titles and keys are recomputed from the state on every setState() and on every change the
// settings object announces (the configurable keys and the hidden-files switch), so keys honour
// disabled states. Copy, cut, paste, undo and redo first go to a focused text field that can take them.
// Actions carry stable English objectNames. Main thread only.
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
    void buildMenus(QMenuBar* menuBar);
    void rebuildTabItems();
    void rebuildOpenWith();
    void refresh();
    void applyConfigurableKeys();
    void sendToText(const QString& operation, const std::function<void()>& otherwise);

    AppPreferences& m_preferences;
    MenuCommands m_commands;
    MenuState m_state;
    QHash<QString, QAction*> m_actions;
    QHash<QString, QMenu*> m_menus;
    QList<QAction*> m_tabItems;
    QActionGroup* m_sortGroup = nullptr;
    QActionGroup* m_directionGroup = nullptr;
};

} // namespace sorvandel
