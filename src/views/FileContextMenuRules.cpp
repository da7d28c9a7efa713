/*
 * Boils a set of items down to the facts an item menu needs and builds the submenu of OneDrive
 * folder colours. ItemFacts::of() walks the items once, and the rules that take facts read only
 * those flags. The free functions that take items repeat that walk on each call, so a caller
 * asking several questions does better to keep one ItemFacts. The metadata and cloud-content
 * lookups are passed in as functions, with defaults here that ask the shared OneDrive services.
 */
#include "views/FileContextMenuRules.h"

#include "browser/BrowserCommandTable.h"
#include "browser/OneDriveColorEditing.h"
#include "cloud/OneDriveFolderCloudStatusCache.h"
#include "cloud/OneDriveFolderColorService.h"
#include "platform/Trash.h"
#include "platform/TrashLocations.h"
#include "views/FileItemStyling.h"

#include <QMenu>
#include <algorithm>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace FileContextMenuRules {

MetadataLookup standardMetadataLookup() {
    return [](const QString& path) { return OneDriveFolderColorService::shared().metadata(path); };
}

// Answers only from what is cached. The completion is empty, so a scan that finishes later does
// not change a menu already built.
CloudContentQuestion standardCloudContentQuestion() {
    return [](const FileItem& folder) -> std::optional<bool> {
        // The request handle is dropped: the question only starts or joins the scan for next time.
        return OneDriveFolderCloudStatusCache::shared()
            ->hasUndownloadedContent(folder.url, folder.modificationDate, [](bool) {})
            .cached;
    };
}

bool canEditOneDriveColors(const QList<FileItem>& items, const MetadataLookup& lookup) {
    return OneDriveColorEditing::canEdit(items, lookup);
}

ItemFacts ItemFacts::of(const FileItemSubset& items) {
    ItemFacts facts;
    facts.count = items.size();
    Trash::Locations trash;
    // Each flag stays true once set, and the short circuit then skips its test: after the first
    // trashed item no further path is checked against the Trash.
    for (const FileItem& item : items) {
        facts.hasNavigable = facts.hasNavigable || item.canNavigate();
        facts.hasArchive = facts.hasArchive || item.isCompressedArchive();
        facts.hasTrashed = facts.hasTrashed || trash.contains(item.url);
        facts.hasOneDriveItem = facts.hasOneDriveItem || item.isInOneDrive;
        facts.hasEvictableCloudItem =
            facts.hasEvictableCloudItem || BrowserCommandTable::isEvictableCloudItem(item);
    }
    return facts;
}

// With no items the folder decides. Otherwise a single trashed item among five is enough to
// withhold the entry.
bool ItemFacts::offersMoveToTrash(const QString& currentDirectory) const {
    if (count == 0)
        return !Trash::isInTrash(currentDirectory);
    return !hasTrashed;
}

bool offersMoveToTrash(const FileItemSubset& items, const QString& currentDirectory) {
    return ItemFacts::of(items).offersMoveToTrash(currentDirectory);
}

bool canCompress(const FileItemSubset& items) {
    return ItemFacts::of(items).canCompress();
}

bool canKeepOnDevice(const QList<FileItem>& items, const CloudContentQuestion& question) {
    for (const FileItem& item : items) {
        if (item.isDirectory) {
            // An unknown answer counts as content still to download, so the command is not
            // withheld while a scan runs. Only a definite false moves on to the next item.
            if (!question || question(item).value_or(true))
                return true;
        } else if (item.cloudState.kind == CloudItemState::Kind::notDownloaded || item.cloudState.isError()) {
            return true;
        }
    }
    return false;
}

} // namespace FileContextMenuRules

namespace OneDriveColorMenu {

QAction* make(const QList<FileItem>& items, bool allowsChanges,
              const std::function<void(OneDriveFolderColor)>& action, QObject* parent,
              const FileContextMenuRules::MetadataLookup& lookup) {
    const QString title = u"OneDriveのフォルダーの色"_s;
    auto* menu = new QMenu(title, qobject_cast<QWidget*>(parent));
    // A QMenu can only be parented to a widget, so another parent frees it through its destroyed
    // signal. With the menu as context, the connection ends if the menu goes first, which prevents
    // a second delete.
    if (!qobject_cast<QWidget*>(parent))
        QObject::connect(parent, &QObject::destroyed, menu, [menu] { delete menu; });
    menu->setObjectName(u"oneDriveColorMenu"_s);
    const bool canEdit = allowsChanges && FileContextMenuRules::canEditOneDriveColors(items, lookup);
    for (OneDriveFolderColor colour : OneDriveFolderColors::allCases()) {
        QAction* entry = menu->addAction(FileItemStyling::swatch(FileItemStyling::oneDriveColor(colour)),
                                         OneDriveFolderColors::title(colour));
        entry->setEnabled(canEdit);
        entry->setCheckable(true);
        entry->setData(OneDriveFolderColors::toRawValue(colour));
        qsizetype count = 0;
        for (const FileItem& item : items)
            count += item.oneDriveFolderColor == colour ? 1 : 0;
        // Of three items, three blue ones check blue, while two make it "mixed" and italic.
        // Testing count > 0 keeps an empty list from checking every colour.
        entry->setChecked(count > 0 && count == items.size());
        if (count > 0 && count < items.size()) {
            entry->setProperty("mixed", true);
            QFont font = entry->font();
            font.setItalic(true);
            entry->setFont(font);
        }
        QObject::connect(entry, &QAction::triggered, menu, [action, colour] {
            if (action)
                action(colour);
        });
    }
    QAction* item = menu->menuAction();
    item->setEnabled(canEdit);
    if (!canEdit) {
        bool hasShortcuts = false;
        for (const FileItem& entry : items)
            hasShortcuts = hasShortcuts || entry.isOneDriveShortcutsFolder;
        // The first matching reason wins: disallowed changes are reported even when a Shortcuts
        // folder is also selected.
        if (!allowsChanges)
            item->setToolTip(
                u"読み取り専用です。色を変更するには、設定の「一般」でOneDriveへのサインインを有効にしてください。"_s);
        else if (hasShortcuts)
            item->setToolTip(u"Shortcutsフォルダの色はOneDriveで変更できません。"_s);
        else
            item->setToolTip(u"OneDrive上の場所が確認できるフォルダだけを選択してください。"_s);
    }
    return item;
}

} // namespace OneDriveColorMenu

} // namespace sorvandel
