#pragma once

#include "cloud/OneDriveFolderColor.h"
#include "files/FileItem.h"
#include "files/FinderTag.h"
#include "preferences/OneDriveDefaultFolderAppearance.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <optional>

namespace sorvandel {

// The badge drawn on OneDrive folders: the Shortcuts folder and shared folders.
enum class FileIconBadge { shortcuts, shared };

// One tint-and-badge rule for every item view and the toolbar: an item's icon takes the colour of its
// OneDrive folder colour (inside OneDrive) or of its first coloured Finder tag (elsewhere), drawn as a
// one-colour silhouette, except a picture's thumbnail, which stays whole with the colour as a disc on
// its corner; OneDrive Shortcuts and shared folders carry a badge. Main thread.
namespace FileItemStyling {

// The short text of a cloud state: none for local items, "最新", "ダウンロード済み", "ダウンロード中",
// "クラウド上", or "エラー" whatever the error's message.
QString cloudStateText(const CloudItemState& state);
// The colour drawn for a Finder tag colour (`none` is a faint grey).
QColor tagColor(FinderTagColor color);
// A OneDrive folder colour as an opaque sRGB colour.
QColor oneDriveColor(OneDriveFolderColor color);
// A 12 x 12 disc in `color`: the swatch of colour menus, painted once per colour. Main thread.
QIcon swatch(const QColor& color);

std::optional<QColor> iconTintColor(const FileItem& item, OneDriveDefaultFolderAppearance oneDriveDefault);

// Everything the styling adds to an item's plain icon: two items of one look get the same picture from
// the same plain icon, so a styled icon kept for an item holds exactly while its look does.
struct IconLook {
    std::optional<QColor> tint;
    std::optional<FileIconBadge> badge;
    // The plain icon shows the item's content (an image file's thumbnail): a silhouette of it would be a
    // block of colour, so the tint marks it instead. Set only with a tint.
    bool picture = false;
    bool operator==(const IconLook&) const = default;
};
IconLook iconLook(const FileItem& item, OneDriveDefaultFolderAppearance oneDriveDefault);

// A silhouette of `image` (its alpha kept) filled with `color`.
QImage tinted(const QImage& image, const QColor& color);
// `image` unchanged but for a disc of `color`, ringed in white, over its lower trailing corner.
QImage marked(const QImage& image, const QColor& color);
// `image` with the badge's symbol drawn over its lower middle.
QImage badged(const QImage& image, FileIconBadge badge, const std::optional<QColor>& tint);
// The icon to show for `item`, made from its plain icon.
QImage styledIcon(const FileItem& item, const QImage& icon, OneDriveDefaultFolderAppearance oneDriveDefault);
QImage styledIcon(const IconLook& look, const QImage& icon);

} // namespace FileItemStyling

} // namespace sorvandel
