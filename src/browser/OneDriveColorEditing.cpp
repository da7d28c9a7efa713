/*
 * Checks the items one by one and refuses the whole selection at the first that does not qualify,
 * asking for metadata only after the item's own flags pass.
 */
#include "OneDriveColorEditing.h"

namespace sorvandel::OneDriveColorEditing {

bool canEdit(const QList<FileItem>& items, const MetadataLookup& lookup) {
    if (items.isEmpty())
        return false;
    for (const FileItem& item : items) {
        if (!item.isInOneDrive || !item.isDirectory || item.isOneDriveShortcutsFolder)
            return false;
        // An empty lookup counts as no metadata; calling it would throw std::bad_function_call.
        const std::optional<OneDriveFolderMetadata> metadata = lookup ? lookup(item.url) : std::nullopt;
        if (!metadata || !metadata->editorURL || !metadata->account)
            return false;
    }
    return true;
}

} // namespace sorvandel::OneDriveColorEditing
