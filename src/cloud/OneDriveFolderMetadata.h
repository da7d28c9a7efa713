#pragma once

#include <QUrl>
#include <optional>

#include "cloud/OneDriveAccountIdentity.h"
#include "cloud/OneDriveFolderColor.h"

namespace sorvandel {

// What the sync client records about one synced folder.
struct OneDriveFolderMetadata {
    std::optional<OneDriveFolderColor> color; // absent when the stored number is out of range
    bool isShortcutsFolder = false;           // the client's Shortcuts folder
    bool isSharedRoot = false;                // shared, and its parent is not: the top of a shared folder
    std::optional<QUrl> editorURL;            // the web page listing the folder (its parent's page)
    std::optional<OneDriveAccountIdentity> account;

    friend bool operator==(const OneDriveFolderMetadata&, const OneDriveFolderMetadata&) = default;
};

} // namespace sorvandel
