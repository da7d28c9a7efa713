#pragma once

#include "cloud/OneDriveFolderMetadata.h"
#include "files/FileItem.h"
#include "views/FileItemSubset.h"

#include <QAction>
#include <QList>
#include <functional>
#include <optional>

class QObject;

namespace sorvandel {

// When the item menus offer compressing, keeping cloud items on the device and editing OneDrive folder
// colours. Evaluated every time a menu is built; never waits (an unanswered folder scan counts as having
// cloud-only content). Main thread.
namespace FileContextMenuRules {

using MetadataLookup = std::function<std::optional<OneDriveFolderMetadata>(const QString& path)>;
// Whether a folder holds cloud-only content: true, false, or none while the scan runs.
using CloudContentQuestion = std::function<std::optional<bool>(const FileItem& folder)>;

// The process-wide OneDrive colour service's cached metadata / status cache.
MetadataLookup standardMetadataLookup();
CloudContentQuestion standardCloudContentQuestion();

// Every item is a OneDrive folder (not the Shortcuts folder) whose metadata names a web page and an
// account. False for none.
bool canEditOneDriveColors(const QList<FileItem>& items,
                           const MetadataLookup& lookup = standardMetadataLookup());
// What the rules and the menu read of the items, found in one walk over them: a large selection is
// looked at once per selection, and its menu reads only these.
struct ItemFacts {
    qsizetype count = 0;
    // Some item opens into a folder (FileItem::canNavigate).
    bool hasNavigable = false;
    // Some item is an archive file (FileItem::isCompressedArchive).
    bool hasArchive = false;
    // Some item is in a trash (Trash::isInTrash).
    bool hasTrashed = false;
    bool hasOneDriveItem = false;
    // Some item's space in the cloud can be freed (BrowserCommandTable::isEvictableCloudItem).
    bool hasEvictableCloudItem = false;

    static ItemFacts of(const FileItemSubset& items);
    // canCompress() and offersMoveToTrash() below, for the items these facts are of.
    bool canCompress() const { return count > 0 && !hasArchive; }
    bool offersMoveToTrash(const QString& currentDirectory) const;
    friend bool operator==(const ItemFacts&, const ItemFacts&) = default;
};

// No item is an archive file (folders always pass). False for none.
bool canCompress(const FileItemSubset& items);
// Whether the menu offers "ゴミ箱に入れる": not for items that are in a trash already (nor, with no items,
// in a trash folder itself), where the trash cannot take them.
bool offersMoveToTrash(const FileItemSubset& items, const QString& currentDirectory);
// Some file is online-only or in error, or some folder has (or may have) cloud-only content. False for
// none.
bool canKeepOnDevice(const QList<FileItem>& items,
                     const CloudContentQuestion& question = standardCloudContentQuestion());

} // namespace FileContextMenuRules

// The OneDrive folder-colour submenu "OneDriveのフォルダーの色": sixteen colours with swatches, each
// checked when every item has that colour (a colour some items have is marked with the "mixed" property
// and an italic title), enabled only when changes are allowed and the rule passes; when disabled, its
// tool tip says why. The returned action carries the submenu; both belong to `parent`.
namespace OneDriveColorMenu {
QAction*
make(const QList<FileItem>& items, bool allowsChanges, const std::function<void(OneDriveFolderColor)>& action,
     QObject* parent,
     const FileContextMenuRules::MetadataLookup& lookup = FileContextMenuRules::standardMetadataLookup());
} // namespace OneDriveColorMenu

} // namespace sorvandel
