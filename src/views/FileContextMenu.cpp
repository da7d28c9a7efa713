#include "views/FileContextMenu.h"

#include "cloud/OneDriveOnlineMenu.h"
#include "cloud/OneDrivePathKeys.h"
#include "files/SharedFileIconCache.h"
#include "platform/DesktopWords.h"
#include "views/FileColumnView.h"
#include "views/FileItemStyling.h"

#include <QPixmap>
#include <QPointer>

namespace sorvandel::FileContextMenu {

using namespace Qt::StringLiterals;

namespace {

using Argument = decltype(CommandContext::argument);

// Runs a window command of the menu with its argument: through the dispatcher, or a column's menu
// through its column.
std::function<void()> commandRun(const FileContextMenuContext& context, BrowserCommand command,
                                 Argument argument = {}) {
    CommandContext commandContext = context.commands.context();
    commandContext.argument = std::move(argument);
    if (context.column)
        return [column = *context.column, command, commandContext] {
            if (column.view)
                column.view->runOnColumnItems(column.items, column.folder, column.index, command,
                                              commandContext);
        };
    return [dispatcher = context.dispatcher, command, commandContext] {
        if (dispatcher)
            dispatcher->run(command, commandContext);
    };
}

// Whether the window command is enabled in the menu: the row's item-menu rule over `state`, asked of the
// window's dispatcher.
bool isOffered(const FileContextMenuContext& context, BrowserCommand command,
               const BrowserCommandState& state) {
    return context.dispatcher && context.dispatcher->isEnabled(
                                     command, {.surface = BrowserCommandSurface::itemMenu, .state = state});
}

// An entry for a window command: its row's title unless the menu words it otherwise, enabled when the
// row is over `state` and the menu's own condition `also` holds. It carries the row's command in its
// "browserCommand" property.
QAction* addCommand(QMenu& menu, const char* objectName, BrowserCommand command,
                    const FileContextMenuContext& context, const BrowserCommandState& state, bool also = true,
                    const QString& title = {}) {
    QAction* action =
        menu.addAction(title.isEmpty() ? QString::fromUtf16(BrowserCommandTable::row(command).title) : title);
    action->setObjectName(QString::fromLatin1(objectName));
    action->setEnabled(also && isOffered(context, command, state));
    action->setProperty("browserCommand", int(command));
    QObject::connect(action, &QAction::triggered, &menu, commandRun(context, command));
    return action;
}

// A submenu's entry for a window command, as addCommand() makes it.
void markCommand(QAction* parent, BrowserCommand command, const FileContextMenuContext& context,
                 const BrowserCommandState& state, bool also) {
    parent->setEnabled(also && isOffered(context, command, state));
    parent->setProperty("browserCommand", int(command));
}

QList<FileItem> oneDriveItemsOf(const FileItemSubset& items) {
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

void fillOpenWithMenu(QMenu* submenu, const QList<OpenWithApplication>& applications,
                      const FileContextMenuContext& context) {
    submenu->clear();
    for (const OpenWithApplication& application : applications) {
        QAction* entry = submenu->addAction(application.name);
        entry->setData(application.url);
        QObject::connect(entry, &QAction::triggered, submenu,
                         commandRun(context, BrowserCommand::openWith, application));
        const QPointer<QAction> guard(entry);
        const QString asked = application.url;
        auto arrived = [guard, asked](const FileIconImage& image) {
            // The menu may be gone, or the entry may stand for another application by now.
            if (guard && guard->data().toString() == asked)
                guard->setIcon(iconOf(image));
        };
        FileIconLoad load = context.lookups.applicationIcon
                                ? context.lookups.applicationIcon(application.url, arrived)
                                : SharedFileIconCache::shared()->icon(application.url, false, std::nullopt,
                                                                      QSizeF(16, 16), false, arrived);
        entry->setIcon(iconOf(load.image));
    }
    if (applications.isEmpty())
        submenu->addAction(u"対応するアプリケーションがありません"_s)->setEnabled(false);
}

// The submenu shows at once; its applications are found off the main thread (every item is looked at,
// and an item on a mount that stopped answering would hold the window) and fill it when they arrive.
void addOpenWithMenu(QMenu& menu, const FileContextMenuContext& context, const BrowserCommandState& state) {
    auto* submenu =
        new QMenu(QString::fromUtf16(BrowserCommandTable::row(BrowserCommand::openWith).title), &menu);
    submenu->setObjectName(u"openWithMenu"_s);
    QAction* parent = submenu->menuAction();
    parent->setObjectName(u"openWithAction"_s);
    markCommand(parent, BrowserCommand::openWith, context, state, true);
    menu.addAction(parent);
    if (!parent->isEnabled()) {
        fillOpenWithMenu(submenu, {}, context);
        return;
    }
    QAction* waiting = submenu->addAction(u"読み込み中…"_s);
    waiting->setObjectName(u"openWithLoading"_s);
    waiting->setEnabled(false);
    CommandContext asked = context.commands.context();
    asked.items = context.items.urls();
    const QPointer<QMenu> guard(submenu);
    // The answer is filled in with the window's part and the icons; the items stay behind, so that the
    // shown menu holds no share of the pane's listing.
    const FileContextMenuContext filling{.dispatcher = context.dispatcher,
                                         .commands = context.commands,
                                         .column = context.column,
                                         .lookups = {.applicationIcon = context.lookups.applicationIcon}};
    context.dispatcher->openWithApplications(
        asked, submenu, [guard, filling](const QList<OpenWithApplication>& applications) {
            if (guard)
                fillOpenWithMenu(guard, applications, filling);
        });
}

void addLabelMenu(QMenu& menu, const FileContextMenuContext& context, const BrowserCommandState& state,
                  const FileContextMenuRules::ItemFacts& facts) {
    if (facts.hasOneDriveItem) {
        const auto setColour =
            [context = FileContextMenuContext{.dispatcher = context.dispatcher,
                                              .commands = context.commands,
                                              .column = context.column}](OneDriveFolderColor colour) {
                commandRun(context, BrowserCommand::setOneDriveColor, colour)();
            };
        QAction* colours =
            OneDriveColorMenu::make(context.items.toList(), context.commands.allowsOneDriveColorChanges,
                                    setColour, &menu, context.lookups.metadataLookup);
        colours->setObjectName(u"oneDriveColorAction"_s);
        // The submenu says in its tooltip why it is off.
        markCommand(colours, BrowserCommand::setOneDriveColor, context, state, colours->isEnabled());
        menu.addAction(colours);
        return;
    }
    auto* submenu =
        new QMenu(QString::fromUtf16(BrowserCommandTable::row(BrowserCommand::setLabelColor).title), &menu);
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
        QObject::connect(entry, &QAction::triggered, submenu,
                         commandRun(context, BrowserCommand::setLabelColor, colour));
    }
    QAction* parent = submenu->menuAction();
    parent->setObjectName(u"labelAction"_s);
    markCommand(parent, BrowserCommand::setLabelColor, context, state, true);
    menu.addAction(parent);
}

void addOneDriveBlock(QMenu& menu, const FileContextMenuContext& context, const BrowserCommandState& state) {
    menu.addSeparator();
    // Its own OneDrive rule (commandState()), busy or not.
    addCommand(menu, "keepOnDeviceAction", BrowserCommand::downloadCloudItems, context, state,
               state.hasDownloadableCloudSelection, u"このデバイス上で常に保持する"_s);
    addCommand(menu, "freeUpSpaceAction", BrowserCommand::freeUpSpace, context, state);
    addCommand(menu, "shareAction", BrowserCommand::share, context, state);
}

// "オンラインで開く" where the items (or the folder) are in a OneDrive container; its title and whether
// it can open come from the OneDrive rules, the opening from the command's row.
void addOnlineItem(QMenu& menu, const FileContextMenuContext& context, const BrowserCommandState& state,
                   const FileContextMenuRules::ItemFacts& facts) {
    // Most menus are outside OneDrive: the paths of a large selection are listed only when one is in it.
    // A listed item knows that already (the listing marks the items in a OneDrive container), so a large
    // selection's paths are not searched on every right-click.
    const bool inOneDrive = context.items.isEmpty()
                                ? OneDrivePathKeys::containerName(context.currentDirectory).has_value()
                                : facts.hasOneDriveItem;
    if (!inOneDrive && !context.lookups.makeOnlineItem)
        return;
    QStringList paths = context.items.urls();
    if (paths.isEmpty() && !context.currentDirectory.isEmpty())
        paths.append(context.currentDirectory);
    QAction* online = nullptr;
    if (context.lookups.makeOnlineItem) {
        online = context.lookups.makeOnlineItem(paths, &menu);
        if (online)
            menu.addAction(online);
    } else if (const std::optional<OneDriveOnlineMenu::Item> item = OneDriveOnlineMenu::item(paths)) {
        online = addCommand(menu, "openOnlineAction", BrowserCommand::openOnline, context, state,
                            item->enabled, item->title);
        online->setToolTip(item->toolTip);
    }
    if (online) {
        online->setObjectName(u"openOnlineAction"_s);
        online->setProperty("browserCommand", int(BrowserCommand::openOnline));
    }
}

FileContextMenuRules::ItemFacts factsOf(const FileContextMenuContext& context) {
    return context.itemFacts ? *context.itemFacts : FileContextMenuRules::ItemFacts::of(context.items);
}

BrowserCommandState commandState(const FileContextMenuContext& context,
                                 const FileContextMenuRules::ItemFacts& facts) {
    const FileItemSubset& items = context.items;
    BrowserCommandState state = context.commands.state;
    state.selectionCount = int(items.size());
    state.hasSelectedDirectories = facts.hasNavigable;
    state.selectionIsOneZIP = items.size() == 1 && BrowserCommandTable::isZIPPath(items.first().url);
    // Only OneDrive items can be kept on the device: a selection without one is not walked again.
    state.hasDownloadableCloudSelection =
        facts.hasOneDriveItem &&
        FileContextMenuRules::canKeepOnDevice(oneDriveItemsOf(items), context.lookups.cloudContentQuestion);
    state.hasEvictableCloudSelection = facts.hasEvictableCloudItem;
    return state;
}

} // namespace

BrowserCommandState commandState(const FileContextMenuContext& context) {
    return commandState(context, factsOf(context));
}

std::unique_ptr<QMenu> make(const FileContextMenuContext& context) {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(u"fileContextMenu"_s);
    // A disabled OneDrive colour entry says why in its tooltip.
    menu->setToolTipsVisible(true);
    const FileItemSubset& items = context.items;
    const bool hasSelection = !items.isEmpty();
    const FileContextMenuRules::ItemFacts facts = factsOf(context);
    const BrowserCommandState state = commandState(context, facts);
    using C = BrowserCommand;

    addCommand(*menu, "openAction", C::open, context, state, true, u"開く"_s);
    addCommand(*menu, "openInNewTabAction", C::openSelectedDirectoriesInNewTabs, context, state, true,
               u"新規タブで開く"_s);
    addCommand(*menu, "openInNewWindowAction", C::openSelectedDirectoriesInNewWindows, context, state, true,
               u"新規ウィンドウで開く"_s);
    addOpenWithMenu(*menu, context, state);
    addCommand(*menu, "quickLookAction", C::quickLook, context, state);
    addCommand(*menu, "showInfoAction", C::showInfo, context, state);
    addCommand(*menu, "calculateSizeAction", C::calculateSize, context, state);
    addCommand(*menu, "renameAction", C::rename, context, state, true, u"名前を変更..."_s);
    addLabelMenu(*menu, context, state, facts);
    menu->addSeparator();
    // The window's copy and cut stay enabled for a focused text field; the menu has nothing to copy
    // without items, and pastes only what can be pasted now.
    addCommand(*menu, "copyAction", C::copy, context, state, hasSelection);
    addCommand(*menu, "cutAction", C::cut, context, state, hasSelection, u"移動用にカット"_s);
    addCommand(*menu, "pasteAction", C::paste, context, state, context.commands.canPaste);
    if (facts.canCompress())
        addCommand(*menu, "compressAction", C::createZIP, context, state, true, u"圧縮"_s);
    menu->addSeparator();
    if (facts.offersMoveToTrash(context.currentDirectory))
        addCommand(*menu, "moveToTrashAction", C::moveToTrash, context, state);
    menu->addSeparator();
    addCommand(*menu, "revealInFinderAction", C::revealInFinder, context, state, true,
               DesktopWords::revealInFileManager);
    addOnlineItem(*menu, context, state, facts);
    addCommand(*menu, "openInTerminalAction", C::openInTerminal, context, state);
    addCommand(*menu, "addToFavoritesAction", C::addToFavorites, context, state);
    if (facts.hasOneDriveItem)
        addOneDriveBlock(*menu, context, state);
    menu->addSeparator();
    addCommand(*menu, "newFolderAction", C::newFolder, context, state, true, u"新規フォルダ..."_s);
    addCommand(*menu, "newFileAction", C::newFile, context, state, true, u"新規ファイル..."_s);
    return menu;
}

} // namespace sorvandel::FileContextMenu
