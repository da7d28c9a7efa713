#pragma once

#include "cloud/OneDriveFolderMetadata.h"
#include "files/FileItem.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace sorvandel {

// Which items may be given a OneDrive folder colour: shared by the workspace's colour command and the
// menus that offer it, so that both agree. Pure; any thread.
namespace OneDriveColorEditing {

using MetadataLookup = std::function<std::optional<OneDriveFolderMetadata>(const QString& path)>;

// Every item is a OneDrive folder (not the Shortcuts folder) whose metadata names a web page and an
// account. False for no items.
bool canEdit(const QList<FileItem>& items, const MetadataLookup& lookup);

} // namespace OneDriveColorEditing

} // namespace sorvandel
