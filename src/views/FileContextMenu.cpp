#include "views/FileContextMenu.h"

#include "cloud/ui/MenuItemAction.h"
#include "files/SharedFileIconCache.h"
#include "platform/DesktopWords.h"
#include "views/FileItemStyling.h"

#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace sorvandel::FileContextMenu {

using namespace Qt::StringLiterals;

bool shareByMail(const QStringList& files);

namespace {

QAction* addEntry(QMenu& menu, const QString& title, const char* objectName, bool enabled,
                  std::function<void()> run) {
    QAction* action = menu.addAction(title);
    action->setObjectName(QString::fromLatin1(objectName));
    // A command the window does not offer (yet) is shown but cannot be chosen.
    action->setEnabled(enabled && bool(run));
    QObject::connect(action, &QAction::triggered, &menu, [run = std::move(run)] {
        if (run)
            run();
    });
    return action;
}

// An entry for a window command: enabled when its row is over `state` and the menu's own condition
// `also` holds.
QAction* addCommand(QMenu& menu, const QString& title, const char* objectName, BrowserCommand command,
                    const BrowserCommandState& state, std::function<void()> run, bool also = true) {
    QAction* action = addEntry(menu, title, objectName,
                               also && BrowserCommandTable::isEnabled(command, state), std::move(run));
    action->setProperty("browserCommand", int(command));
    return action;
}

QList<FileItem> oneDriveItemsOf(const QList<FileItem>& items) {
    QList<FileItem> result;
    for (const FileItem& item : items) {
        if (item.isInOneDrive)
            result.append(item);
    }
    return result;
}

QIcon iconOf(const FileIconImage& image) {
    QImage bitmap = image.bitmap;
    if (!bitmap.isNull() && image.size.width() > 0)
        bitmap.setDevicePixelRatio(bitmap.width() / image.size.width());
    return QIcon(QPixmap::fromImage(bitmap));
}

void addOpenWithMenu(QMenu& menu, bool enabled, const FileContextMenuContext& context) {
    const FileBrowserActions& actions = context.actions;
    auto* submenu = new QMenu(u"このアプリケーションで開く"_s, &menu);
    submenu->setObjectName(u"openWithMenu"_s);
    QStringList items;
    for (const FileItem& item : context.items)
        items.append(item.url);
    const QList<OpenWithApplication> applications =
        enabled ? FileBrowserActions::call(actions.openWithApplications, items)
                : QList<OpenWithApplication>{};
    for (const OpenWithApplication& application : applications) {
        QAction* entry = submenu->addAction(application.name);
        entry->setData(application.url);
        QObject::connect(entry, &QAction::triggered, submenu, [open = actions.openWith, application] {
            if (open)
                open(application);
        });
        const QPointer<QAction> guard(entry);
        const QString asked = application.url;
        auto arrived = [guard, asked](const FileIconImage& image) {
            // The menu may be gone, or the entry may stand for another application by now.
            if (guard && guard->data().toString() == asked)
                guard->setIcon(iconOf(image));
        };
        FileIconLoad load = context.applicationIcon
                                ? context.applicationIcon(application.url, arrived)
                                : SharedFileIconCache::shared()->icon(application.url, false, std::nullopt,
                                                                      QSizeF(16, 16), false, arrived);
        entry->setIcon(iconOf(load.image));
    }
    if (applications.isEmpty())
        submenu->addAction(u"対応するアプリケーションがありません"_s)->setEnabled(false);
    QAction* parent = submenu->menuAction();
    parent->setObjectName(u"openWithAction"_s);
    parent->setEnabled(enabled && actions.openWith);
    menu.addAction(parent);
}

void addLabelMenu(QMenu& menu, bool enabled, const FileContextMenuContext& context) {
    const bool anyInOneDrive = std::any_of(context.items.begin(), context.items.end(),
                                           [](const FileItem& item) { return item.isInOneDrive; });
    if (anyInOneDrive) {
        QAction* colours =
            OneDriveColorMenu::make(context.items, context.actions.allowsOneDriveColorChanges,
                                    context.actions.setOneDriveColor, &menu, context.metadataLookup);
        colours->setObjectName(u"oneDriveColorAction"_s);
        menu.addAction(colours);
        return;
    }
    auto* submenu = new QMenu(u"ラベル"_s, &menu);
    submenu->setObjectName(u"labelMenu"_s);
    const std::pair<FinderTagColor, QString> labels[] = {
        {FinderTagColor::none, u"なし"_s},      {FinderTagColor::gray, u"グレイ"_s},
        {FinderTagColor::green, u"グリーン"_s}, {FinderTagColor::purple, u"パープル"_s},
        {FinderTagColor::blue, u"ブルー"_s},    {FinderTagColor::yellow, u"イエロー"_s},
        {FinderTagColor::red, u"レッド"_s},     {FinderTagColor::orange, u"オレンジ"_s},
    };
    for (const auto& [colour, title] : labels) {
        QAction* entry = submenu->addAction(title);
        if (colour != FinderTagColor::none)
            entry->setIcon(FileItemStyling::swatch(FileItemStyling::tagColor(colour)));
        QObject::connect(entry, &QAction::triggered, submenu, [set = context.actions.setLabelColor, colour] {
            if (set)
                set(colour);
        });
    }
    QAction* parent = submenu->menuAction();
    parent->setObjectName(u"labelAction"_s);
    parent->setEnabled(enabled && context.actions.setLabelColor);
    menu.addAction(parent);
}

void addOneDriveBlock(QMenu& menu, const FileContextMenuContext& context, const BrowserCommandState& state) {
    const QList<FileItem> oneDriveItems = oneDriveItemsOf(context.items);
    if (oneDriveItems.isEmpty())
        return;
    const FileBrowserActions& actions = context.actions;
    menu.addSeparator();
    addCommand(menu, u"このデバイス上で常に保持する"_s, "keepOnDeviceAction",
               BrowserCommand::downloadCloudItems, state, actions.keepOnDevice);
    const bool canFree = std::any_of(oneDriveItems.begin(), oneDriveItems.end(), [](const FileItem& item) {
        return item.isDirectory || item.cloudState.kind == CloudItemState::Kind::current ||
               item.cloudState.kind == CloudItemState::Kind::downloaded;
    });
    addEntry(menu, u"空き領域を増やす"_s, "freeUpSpaceAction", canFree, actions.freeUpSpace);
    QStringList files;
    for (const FileItem& item : context.items)
        files.append(item.url);
    std::function<bool(const QStringList&)> share = context.share;
    if (!share)
        share = [](const QStringList& paths) { return shareByMail(paths); };
    const bool canShare = context.share ? true : canShareByMail();
    addEntry(menu, u"共有…"_s, "shareAction", canShare && !files.isEmpty(), [share, files] { share(files); });
}

} // namespace

bool canShareByMail() {
    return !QStandardPaths::findExecutable(u"xdg-email"_s).isEmpty();
}

bool shareByMail(const QStringList& files) {
    const QString program = QStandardPaths::findExecutable(u"xdg-email"_s);
    if (program.isEmpty() || files.isEmpty())
        return false;
    QStringList arguments;
    for (const QString& file : files)
        arguments << u"--attach"_s << file;
    return QProcess::startDetached(program, arguments);
}

BrowserCommandState commandState(const FileContextMenuContext& context) {
    const QList<FileItem>& items = context.items;
    BrowserCommandState state = context.actions.commandState;
    state.selectionCount = int(items.size());
    state.hasSelectedDirectories =
        std::any_of(items.begin(), items.end(), [](const FileItem& item) { return item.canNavigate(); });
    state.selectionIsOneZIP = items.size() == 1 && BrowserCommandTable::isZIPPath(items.first().url);
    state.hasDownloadableCloudSelection =
        FileContextMenuRules::canKeepOnDevice(oneDriveItemsOf(items), context.cloudContentQuestion);
    return state;
}

std::unique_ptr<QMenu> make(const FileContextMenuContext& context) {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(u"fileContextMenu"_s);
    // A disabled OneDrive colour entry says why in its tooltip.
    menu->setToolTipsVisible(true);
    const QList<FileItem>& items = context.items;
    const FileBrowserActions& actions = context.actions;
    const bool hasSelection = !items.isEmpty();
    const bool hasFolder =
        std::any_of(items.begin(), items.end(), [](const FileItem& item) { return item.isDirectory; });
    const bool anyInOneDrive =
        std::any_of(items.begin(), items.end(), [](const FileItem& item) { return item.isInOneDrive; });
    const BrowserCommandState state = commandState(context);
    using C = BrowserCommand;

    addCommand(*menu, u"開く"_s, "openAction", C::open, state, actions.open);
    addCommand(*menu, u"新規タブで開く"_s, "openInNewTabAction", C::openSelectedDirectoriesInNewTabs, state,
               actions.openInNewTab);
    addCommand(*menu, u"新規ウィンドウで開く"_s, "openInNewWindowAction",
               C::openSelectedDirectoriesInNewWindows, state, actions.openInNewWindow);
    addOpenWithMenu(*menu, hasSelection, context);
    addCommand(*menu, u"クイックルック"_s, "quickLookAction", C::quickLook, state, actions.quickLook);
    addCommand(*menu, u"情報を見る"_s, "showInfoAction", C::showInfo, state, actions.showInfo);
    addEntry(*menu, u"容量を計算する"_s, "calculateSizeAction", hasFolder, actions.calculateSize);
    addCommand(*menu, u"名前を変更..."_s, "renameAction", C::rename, state, actions.rename);
    addLabelMenu(*menu, hasSelection, context);
    menu->addSeparator();
    // The window's copy and cut stay enabled for a focused text field; the menu has nothing to copy
    // without items, and pastes only what can be pasted now.
    addCommand(*menu, u"コピー"_s, "copyAction", C::copy, state, actions.copy, hasSelection);
    addCommand(*menu, u"移動用にカット"_s, "cutAction", C::cut, state, actions.cut, hasSelection);
    addCommand(*menu, u"ペースト"_s, "pasteAction", C::paste, state, actions.paste, actions.canPaste);
    if (FileContextMenuRules::canCompress(items))
        addCommand(*menu, u"圧縮"_s, "compressAction", C::createZIP, state, actions.compress);
    menu->addSeparator();
    addCommand(*menu, u"ゴミ箱に入れる"_s, "moveToTrashAction", C::moveToTrash, state, actions.moveToTrash);
    menu->addSeparator();
    addCommand(*menu, DesktopWords::revealInFileManager, "revealInFinderAction", C::revealInFinder, state,
               actions.revealInFinder);
    QStringList onlinePaths;
    for (const FileItem& item : items)
        onlinePaths.append(item.url);
    if (onlinePaths.isEmpty() && !context.currentDirectory.isEmpty())
        onlinePaths.append(context.currentDirectory);
    QAction* online = context.makeOnlineItem
                          ? context.makeOnlineItem(onlinePaths, menu.get())
                          : makeMenuItemAction(OneDriveOnlineMenu::item(onlinePaths), menu.get());
    if (online) {
        online->setObjectName(u"openOnlineAction"_s);
        menu->addAction(online);
    }
    addCommand(*menu, u"ターミナルで開く"_s, "openInTerminalAction", C::openInTerminal, state,
               actions.openInTerminal);
    addEntry(*menu, u"お気に入りに追加"_s, "addToFavoritesAction", state.hasSelectedDirectories,
             actions.addToFavorites);
    if (anyInOneDrive)
        addOneDriveBlock(*menu, context, state);
    menu->addSeparator();
    addCommand(*menu, u"新規フォルダ..."_s, "newFolderAction", C::newFolder, state, actions.newFolder);
    addCommand(*menu, u"新規ファイル..."_s, "newFileAction", C::newFile, state, actions.newFile);
    return menu;
}

} // namespace sorvandel::FileContextMenu
