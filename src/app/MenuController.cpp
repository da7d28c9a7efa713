#include "app/MenuController.h"

#include "app/KeyRouter.h"
#include "app/KeyTable.h"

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

void MenuController::buildMenus(QMenuBar* menuBar) {
    auto makeMenu = [&](const QString& name, const QString& title) {
        QMenu* menu = menuBar->addMenu(title);
        menu->setObjectName(name);
        m_menus.insert(name, menu);
        return menu;
    };
    const MenuCommands& c = m_commands;

    QMenu* app = makeMenu(u"applicationMenu"_s, u"Sorvandel"_s);
    add(app, u"checkForUpdates"_s, u"アップデートを確認..."_s, c.checkForUpdates);
    app->addSeparator();
    add(app, u"settings"_s, u"設定..."_s, c.showSettings, KeyTable::settings)->setMenuRole(QAction::NoRole);
    app->addSeparator();
    add(app, u"quit"_s, u"Sorvandelを終了"_s, c.quit, KeyTable::quit)->setMenuRole(QAction::NoRole);

    QMenu* file = makeMenu(u"fileMenu"_s, u"ファイル"_s);
    add(file, u"newFolder"_s, u"新規フォルダ"_s, c.newFolder);
    add(file, u"newFile"_s, u"新規ファイル"_s, c.newFile);
    file->addSeparator();
    add(file, u"newTab"_s, u"新規タブ"_s, c.newTab, KeyTable::newTab);
    file->addSeparator();
    add(file, u"closeTab"_s, u"タブを閉じる"_s, c.closeTab, KeyTable::closeTab);

    QMenu* edit = makeMenu(u"editMenu"_s, u"編集"_s);
    add(
        edit, u"undo"_s, u"取り消す"_s,
        [this] {
            if (QWidget* text = textTarget(u"undo"_s))
                QMetaObject::invokeMethod(text, "undo");
            else if (m_commands.undoFileOperation)
                m_commands.undoFileOperation();
        },
        KeyTable::undo);
    add(
        edit, u"redo"_s, u"やり直す"_s,
        [this] {
            if (QWidget* text = textTarget(u"redo"_s))
                QMetaObject::invokeMethod(text, "redo");
            else if (m_commands.redoFileOperation)
                m_commands.redoFileOperation();
        },
        KeyTable::redo);
    edit->addSeparator();
    add(
        edit, u"copy"_s, u"コピー"_s, [this] { sendToText(u"copy"_s, m_commands.copyFiles); },
        KeyTable::copy);
    add(
        edit, u"cut"_s, u"カット"_s, [this] { sendToText(u"cut"_s, m_commands.cutFiles); }, KeyTable::cut);
    add(
        edit, u"paste"_s, u"ペースト"_s, [this] { sendToText(u"paste"_s, m_commands.pasteFiles); },
        KeyTable::paste);
    add(edit, u"pasteAsMove"_s, u"移動してペースト"_s, c.pasteFilesAsMove, KeyTable::pasteAsMove);
    edit->addSeparator();
    add(edit, u"open"_s, u"開く"_s, c.open, KeyTable::open);
    add(edit, u"duplicate"_s, u"複製"_s, c.duplicate, KeyTable::duplicate);
    edit->addSeparator();
    QMenu* openWith = edit->addMenu(u"このアプリケーションで開く"_s);
    openWith->setObjectName(u"openWithMenu"_s);
    m_menus.insert(u"openWithMenu"_s, openWith);
    connect(openWith, &QMenu::aboutToShow, this, [this] { rebuildOpenWith(); });
    add(edit, u"quickLook"_s, u"クイックルック"_s, c.quickLook);
    add(edit, u"showInfo"_s, u"情報を見る"_s, c.showInfo);
    // Return and F2 rename only inside the item views (through the window's key monitor): the item
    // shows its key but takes it only while its own menu has the focus.
    add(edit, u"rename"_s, u"名前を変更"_s, c.rename)->setShortcutContext(Qt::WidgetShortcut);
    edit->addSeparator();
    add(edit, u"moveToTrash"_s, u"ゴミ箱に入れる"_s, c.moveToTrash, KeyTable::moveToTrash);
    add(edit, u"revealInFinder"_s, u"Finderで表示"_s, c.revealInFinder);
    add(edit, u"openInTerminal"_s, u"ターミナルで開く"_s, c.openInTerminal);
    edit->addSeparator();
    add(edit, u"searchCurrentFolder"_s, u"ファイル名を検索"_s, c.searchCurrentFolder);
    add(edit, u"searchSubfolders"_s, u"サブフォルダを含む検索"_s, c.searchSubfolders,
        KeyTable::searchSubfolders);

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
    }
    view->addSeparator();
    QAction* hidden = add(view, u"hiddenFiles"_s, u"隠しファイルを表示"_s, {});
    hidden->setCheckable(true);
    connect(hidden, &QAction::triggered, this,
            [this](bool checked) { m_preferences.setShowsHiddenFiles(checked); });
    view->addSeparator();
    add(view, u"resetZoom"_s, u"表示倍率を100%に戻す"_s, c.resetZoom, KeyTable::resetZoom);

    QMenu* tabs = makeMenu(u"tabMenu"_s, u"タブ"_s);
    add(tabs, u"duplicateTab"_s, u"タブを複製"_s, c.duplicateTab);
    add(tabs, u"reopenClosedTab"_s, u"閉じたタブを再度開く"_s, c.reopenClosedTab, KeyTable::reopenClosedTab);
    add(tabs, u"openSelectedDirectoriesInNewTabs"_s, u"選択したフォルダを新規タブで開く"_s,
        c.openSelectedDirectoriesInNewTabs);
    add(tabs, u"openSelectedDirectoriesInNewWindows"_s, u"選択したフォルダを新規ウィンドウで開く"_s,
        c.openSelectedDirectoriesInNewWindows);
    add(tabs, u"closeTabFromTabMenu"_s, u"タブを閉じる"_s, c.closeTab);
    tabs->addSeparator();
    add(tabs, u"previousTab"_s, u"前のタブ"_s, c.previousTab, KeyTable::previousTab);
    add(tabs, u"nextTab"_s, u"次のタブ"_s, c.nextTab, KeyTable::nextTab);

    QMenu* go = makeMenu(u"goMenu"_s, u"移動"_s);
    add(go, u"goToFolder"_s, u"フォルダへ移動..."_s, c.goToFolder);
    go->addSeparator();
    add(go, u"goBack"_s, u"戻る"_s, c.goBack, KeyTable::back);
    add(go, u"goForward"_s, u"進む"_s, c.goForward, KeyTable::forward);
    add(go, u"goUp"_s, u"親フォルダへ移動"_s, c.goUp, KeyTable::up);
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
    for (int n = 1; n <= std::min<int>(8, int(titles.size())); ++n)
        addItem(u"selectTab%1"_s.arg(n), numberedTabTitle(n, titles.at(n - 1)), KeyTable::numberedTab(n),
                [this, n] {
                    if (m_commands.selectTab)
                        m_commands.selectTab(n - 1);
                });
    addItem(u"lastTab"_s, u"最後のタブ"_s, KeyTable::lastTab, m_commands.lastTab);
}

void MenuController::rebuildOpenWith() {
    QMenu* openWith = m_menus.value(u"openWithMenu"_s);
    openWith->clear();
    const QList<MenuApplication> applications =
        m_commands.openWithApplications ? m_commands.openWithApplications() : QList<MenuApplication>();
    if (applications.isEmpty()) {
        openWith->addAction(u"対応するアプリケーションがありません"_s)->setEnabled(false);
        return;
    }
    for (const MenuApplication& application : applications) {
        QAction* item = openWith->addAction(application.name);
        item->setObjectName(application.identifier);
        connect(item, &QAction::triggered, this, [this, identifier = application.identifier] {
            if (m_commands.openWith)
                m_commands.openWith(identifier);
        });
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
    const auto key = [this](ShortcutAction a) {
        return KeyTable::configurableKey(a, m_preferences.shortcutChoice(a));
    };
    m_actions.value(u"newFolder"_s)->setShortcut(key(ShortcutAction::newFolder));
    m_actions.value(u"searchCurrentFolder"_s)->setShortcut(key(ShortcutAction::search));
    m_actions.value(u"showInfo"_s)->setShortcut(key(ShortcutAction::info));
    m_actions.value(u"rename"_s)->setShortcut(key(ShortcutAction::rename));
    m_actions.value(u"goToFolder"_s)->setShortcut(key(ShortcutAction::path));
    m_actions.value(u"hiddenFiles"_s)->setShortcut(key(ShortcutAction::hiddenFiles));
}

void MenuController::refresh() {
    applyConfigurableKeys();
    const MenuState& s = m_state;
    const bool empty = s.selectionCount == 0;
    auto enable = [this](const QString& name, bool enabled) { m_actions.value(name)->setEnabled(enabled); };
    enable(u"checkForUpdates"_s, s.canCheckForUpdates);
    enable(u"settings"_s, bool(m_commands.showSettings));
    enable(u"newFolder"_s, !s.isBusy);
    enable(u"newFile"_s, !s.isBusy);
    enable(u"closeTab"_s, s.canCloseSelectedTab);
    enable(u"closeTabFromTabMenu"_s, s.canCloseSelectedTab);
    enable(u"reopenClosedTab"_s, s.hasClosedTabs);
    enable(u"openSelectedDirectoriesInNewTabs"_s, s.hasSelectedDirectories);
    enable(u"openSelectedDirectoriesInNewWindows"_s, s.hasSelectedDirectories);
    enable(u"pasteAsMove"_s, s.canPastePayload && !s.isBusy);
    enable(u"open"_s, !empty);
    enable(u"duplicate"_s, !empty && !s.isBusy);
    m_menus.value(u"openWithMenu"_s)->setEnabled(!empty);
    enable(u"quickLook"_s, !empty);
    enable(u"showInfo"_s, !empty);
    enable(u"rename"_s, s.selectionCount == 1);
    enable(u"moveToTrash"_s, !empty && !s.isBusy);
    enable(u"goBack"_s, s.canGoBack && !s.isLoading);
    enable(u"goForward"_s, s.canGoForward && !s.isLoading);
    enable(u"goUp"_s, s.canGoUp && !s.isLoading);

    const bool textUndo = textTarget(u"undo"_s) != nullptr;
    const bool textRedo = textTarget(u"redo"_s) != nullptr;
    QAction* undo = m_actions.value(u"undo"_s);
    undo->setText(undoTitle(textUndo, s.fileUndoActionName));
    undo->setEnabled(textUndo || (s.fileUndoActionName && !s.isBusy));
    QAction* redo = m_actions.value(u"redo"_s);
    redo->setText(redoTitle(textRedo, s.fileRedoActionName));
    redo->setEnabled(textRedo || (s.fileRedoActionName && !s.isBusy));

    for (const SortChoice& choice : sortChoices)
        m_actions.value(QString::fromUtf16(choice.name))->setChecked(choice.option == s.sortOption);
    m_actions.value(u"sortAscending"_s)->setChecked(s.sortsAscending);
    m_actions.value(u"sortDescending"_s)->setChecked(!s.sortsAscending);
    m_actions.value(u"hiddenFiles"_s)->setChecked(m_preferences.showsHiddenFiles());
}

} // namespace sorvandel
