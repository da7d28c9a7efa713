#include "app/MenuController.h"

#include "platform/StoredCallback.h"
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
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

struct SortChoice {
    FileSortOption option;
    const char16_t* title;
    const char16_t* name;
};
constexpr SortChoice sortChoices[] = {
    {FileSortOption::name, u"名前", u"sortByName"},
    {FileSortOption::modificationDate, u"変更日", u"sortByModificationDate"},
    {FileSortOption::fileSize, u"サイズ", u"sortBySize"},
    {FileSortOption::kind, u"種類", u"sortByKind"},
};

QLineEdit* lineEditOf(QWidget* widget) {
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return line;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        return spin->findChild<QLineEdit*>();
    return nullptr;
}

} // namespace

MenuController::MenuController(QMenuBar* menuBar, AppPreferences& preferences, MenuCommands commands,
                               QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_commands(std::move(commands)) {
    buildMenus(menuBar);
    connect(&m_preferences, &AppPreferences::changed, this, [this] { refresh(); });
    // Undo and redo follow the focused text field too.
    connect(qApp, &QApplication::focusChanged, this, [this] { refresh(); });
    for (QMenu* menu : std::as_const(m_menus))
        connect(menu, &QMenu::aboutToShow, this, [this] { refresh(); });
    // A focused text field takes Ctrl+Z and Ctrl+Shift+Z itself even with nothing to undo; then the
    // file history gets them.
    KeyRouter::instance().addHandler(this, KeyRouter::editingFallback, [this](QKeyEvent* event, QObject*) {
        const QKeySequence pressed(event->keyCombination());
        const bool undo = pressed == KeyTable::undo;
        if (!undo && pressed != KeyTable::redo)
            return false;
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !(qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                        qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus)))
            return false;
        if (textTarget(undo ? u"undo"_s : u"redo"_s))
            return false;
        refresh();
        QAction* item = m_actions.value(undo ? u"undo"_s : u"redo"_s);
        if (item->isEnabled())
            item->trigger();
        return true;
    });
    refresh();
}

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

QAction* MenuController::action(const QString& name) const {
    return m_actions.value(name);
}

QList<QAction*> MenuController::actions() const {
    QList<QAction*> all = m_actions.values();
    all.append(m_tabItems);
    return all;
}

QMenu* MenuController::menu(const QString& name) const {
    return m_menus.value(name);
}

QAction* MenuController::addCommand(QMenu* menu, BrowserCommand command, const QString& name) {
    const BrowserCommandRow& row = BrowserCommandTable::row(command);
    std::function<void()> handler = [this, command] { runCommand(command); };
    // A focused text field takes the editing commands first.
    if (command == BrowserCommand::copy || command == BrowserCommand::cut ||
        command == BrowserCommand::paste || command == BrowserCommand::undo ||
        command == BrowserCommand::redo) {
        const QString operation = QString::fromUtf16(row.name);
        handler = [this, command, operation] {
            sendToText(operation, [this, command] { runCommand(command); });
        };
    }
    QAction* action = add(menu, name.isEmpty() ? QString::fromUtf16(row.name) : name,
                          QString::fromUtf16(row.title), std::move(handler), row.key);
    m_commandItems.append({action, command});
    return action;
}

void MenuController::runCommand(BrowserCommand command) const {
    if (m_commands.run)
        m_commands.run(command);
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
    // The command items of a menu in order; nullopt is a separator.
    const auto addCommands = [this](QMenu* menu,
                                    std::initializer_list<std::optional<BrowserCommand>> commands) {
        for (const std::optional<BrowserCommand>& command : commands) {
            if (command)
                addCommand(menu, *command);
            else
                menu->addSeparator();
        }
    };
    const std::nullopt_t separator = std::nullopt;

    QMenu* app = makeMenu(u"applicationMenu"_s, u"Sorvandel"_s);
    add(app, u"checkForUpdates"_s, u"アップデートを確認..."_s, c.checkForUpdates);
    app->addSeparator();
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
    m_commandItems.append({openWith->menuAction(), C::openWith});
    connect(openWith, &QMenu::aboutToShow, this, [this] { rebuildOpenWith(); });
    addCommands(edit, {C::quickLook, C::showInfo});
    // Return and F2 rename only inside the item views (through the window's key monitor): the item
    // shows its key but takes it only while its own menu has the focus.
    addCommand(edit, C::rename)->setShortcutContext(Qt::WidgetShortcut);
    addCommands(edit, {separator, C::moveToTrash, C::revealInFinder, C::openInTerminal, separator,
                       C::searchCurrentFolder, C::searchSubfolders});

    QMenu* view = makeMenu(u"viewMenu"_s, u"表示"_s);
    QMenu* sort = view->addMenu(u"並び替え"_s);
    sort->setObjectName(u"sortMenu"_s);
    m_sortGroup = new QActionGroup(sort);
    for (const SortChoice& choice : sortChoices) {
        QAction* item =
            add(sort, QString::fromUtf16(choice.name), QString::fromUtf16(choice.title), [this, choice] {
                if (m_commands.setSortOption)
                    m_commands.setSortOption(choice.option);
            });
        item->setCheckable(true);
        m_sortGroup->addAction(item);
        m_commandItems.append({item, C::setSortOption});
    }
    QMenu* direction = view->addMenu(u"順序"_s);
    direction->setObjectName(u"sortDirectionMenu"_s);
    m_directionGroup = new QActionGroup(direction);
    for (const bool ascending : {true, false}) {
        QAction* item = add(direction, ascending ? u"sortAscending"_s : u"sortDescending"_s,
                            ascending ? u"昇順"_s : u"降順"_s, [this, ascending] {
                                if (m_commands.setSortsAscending)
                                    m_commands.setSortsAscending(ascending);
                            });
        item->setCheckable(true);
        m_directionGroup->addAction(item);
        m_commandItems.append({item, C::setSortsAscending});
    }
    view->addSeparator();
    addCommand(view, C::toggleHiddenFiles, u"hiddenFiles"_s)->setCheckable(true);
    view->addSeparator();
    addCommand(view, C::resetZoom);

    QMenu* tabs = makeMenu(u"tabMenu"_s, u"タブ"_s);
    addCommands(tabs, {C::duplicateTab, C::reopenClosedTab, C::openSelectedDirectoriesInNewTabs,
                       C::openSelectedDirectoriesInNewWindows});
    // The tab menu's own item of the same command has no key: the file menu's holds it.
    addCommand(tabs, C::closeTab, u"closeTabFromTabMenu"_s)->setShortcut({});
    addCommands(tabs, {separator, C::previousTab, C::nextTab});

    QMenu* go = makeMenu(u"goMenu"_s, u"移動"_s);
    addCommands(go, {C::goToFolder, separator, C::goBack, C::goForward, C::goUp});
}

void MenuController::setState(const MenuState& state) {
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
    m_commandItems.removeIf([this](const auto& entry) { return m_tabItems.contains(entry.first); });
    for (QAction* item : std::as_const(m_tabItems)) {
        tabs->removeAction(item);
        item->deleteLater();
    }
    m_tabItems.clear();
    const QStringList& titles = m_state.activePaneTabTitles;
    if (titles.size() < 2)
        return;
    auto addItem = [&](const QString& name, const QString& text, const QKeySequence& key,
                       std::function<void()> run) {
        auto* item = new QAction(text, tabs);
        item->setObjectName(name);
        item->setShortcut(key);
        connect(item, &QAction::triggered, this, [run = std::move(run)] {
            if (run)
                run();
        });
        tabs->addAction(item);
        m_tabItems.append(item);
    };
    m_tabItems.append(tabs->addSeparator());
    for (int n = 1; n <= std::min<int>(8, int(titles.size())); ++n) {
        addItem(u"selectTab%1"_s.arg(n), numberedTabTitle(n, titles.at(n - 1)), KeyTable::numberedTab(n),
                [this, n] {
                    if (m_commands.selectTab)
                        m_commands.selectTab(n - 1);
                });
        m_commandItems.append({m_tabItems.last(), BrowserCommand::selectTab});
    }
    const BrowserCommandRow& last = BrowserCommandTable::row(BrowserCommand::lastTab);
    addItem(QString::fromUtf16(last.name), QString::fromUtf16(last.title), last.key,
            [this] { runCommand(BrowserCommand::lastTab); });
    m_commandItems.append({m_tabItems.last(), BrowserCommand::lastTab});
}

void MenuController::rebuildOpenWith() {
    QMenu* openWith = m_menus.value(u"openWithMenu"_s);
    openWith->clear();
    if (!m_commands.openWithApplications) {
        openWith->addAction(u"対応するアプリケーションがありません"_s)->setEnabled(false);
        return;
    }
    // The submenu opens at once; the applications fill it when they arrive.
    QAction* waiting = openWith->addAction(u"読み込み中…"_s);
    waiting->setObjectName(u"openWithLoading"_s);
    waiting->setEnabled(false);
    const int request = ++m_openWithRequest;
    const QPointer<QMenu> menu(openWith);
    callStored(m_commands.openWithApplications, this,
               [this, menu, request](const QList<MenuApplication>& applications) {
                   if (menu && request == m_openWithRequest)
                       fillOpenWith(*menu, applications);
               });
}

void MenuController::fillOpenWith(QMenu& openWith, const QList<MenuApplication>& applications) {
    openWith.clear();
    if (applications.isEmpty()) {
        openWith.addAction(u"対応するアプリケーションがありません"_s)->setEnabled(false);
        return;
    }
    for (const MenuApplication& application : applications) {
        QAction* item = openWith.addAction(application.name);
        item->setObjectName(application.identifier);
        connect(item, &QAction::triggered, this,
                [this, application] { callStored(m_commands.openWith, application); });
    }
}

QString MenuController::undoTitle(bool textCanUndo, const std::optional<QString>& fileActionName) {
    if (textCanUndo || !fileActionName)
        return u"取り消す"_s;
    return *fileActionName + u"を取り消す"_s;
}

QString MenuController::redoTitle(bool textCanRedo, const std::optional<QString>& fileActionName) {
    if (textCanRedo || !fileActionName)
        return u"やり直す"_s;
    return *fileActionName + u"をやり直す"_s;
}

QWidget* MenuController::textTarget(const QString& operation) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return nullptr;
    const bool changes = operation != u"copy"_s;
    if (QLineEdit* line = lineEditOf(focus)) {
        if (changes && line->isReadOnly())
            return nullptr;
        if (operation == u"undo"_s)
            return line->isUndoAvailable() ? line : nullptr;
        if (operation == u"redo"_s)
            return line->isRedoAvailable() ? line : nullptr;
        return line;
    }
    if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        if (changes && text->isReadOnly())
            return nullptr;
        if (operation == u"undo"_s)
            return text->document()->isUndoAvailable() ? text : nullptr;
        if (operation == u"redo"_s)
            return text->document()->isRedoAvailable() ? text : nullptr;
        return text;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        if (changes && plain->isReadOnly())
            return nullptr;
        if (operation == u"undo"_s)
            return plain->document()->isUndoAvailable() ? plain : nullptr;
        if (operation == u"redo"_s)
            return plain->document()->isRedoAvailable() ? plain : nullptr;
        return plain;
    }
    return nullptr;
}

void MenuController::sendToText(const QString& operation, const std::function<void()>& otherwise) {
    if (QWidget* text = textTarget(operation)) {
        QMetaObject::invokeMethod(text, operation.toLatin1().constData());
        return;
    }
    if (otherwise)
        otherwise();
}

void MenuController::applyConfigurableKeys() {
    for (const auto& [item, command] : std::as_const(m_commandItems)) {
        const BrowserCommandRow& row = BrowserCommandTable::row(command);
        if (row.configurableKey)
            item->setShortcut(
                BrowserCommandTable::key(row, m_preferences.shortcutChoice(*row.configurableKey)));
    }
}

void MenuController::refresh() {
    applyConfigurableKeys();
    const BrowserCommandState& s = m_state.commands;
    for (const auto& [item, command] : std::as_const(m_commandItems))
        item->setEnabled(BrowserCommandTable::isEnabled(command, s));
    m_actions.value(u"checkForUpdates"_s)->setEnabled(m_state.canCheckForUpdates);
    m_actions.value(u"settings"_s)->setEnabled(bool(m_commands.showSettings));

    const bool textUndo = textTarget(u"undo"_s) != nullptr;
    const bool textRedo = textTarget(u"redo"_s) != nullptr;
    QAction* undo = m_actions.value(u"undo"_s);
    undo->setText(undoTitle(textUndo, s.fileUndoActionName));
    undo->setEnabled(textUndo || BrowserCommandTable::isEnabled(BrowserCommand::undo, s));
    QAction* redo = m_actions.value(u"redo"_s);
    redo->setText(redoTitle(textRedo, s.fileRedoActionName));
    redo->setEnabled(textRedo || BrowserCommandTable::isEnabled(BrowserCommand::redo, s));

    for (const SortChoice& choice : sortChoices)
        m_actions.value(QString::fromUtf16(choice.name))->setChecked(choice.option == m_state.sortOption);
    m_actions.value(u"sortAscending"_s)->setChecked(m_state.sortsAscending);
    m_actions.value(u"sortDescending"_s)->setChecked(!m_state.sortsAscending);
    m_actions.value(u"hiddenFiles"_s)->setChecked(m_preferences.showsHiddenFiles());
}

} // namespace sorvandel
