#pragma once

#include "cloud/NetworkShare.h"
#include "files/SavedSearch.h"
#include "sidebar/SidebarLocation.h"

#include <QList>
#include <QString>
#include <optional>

namespace sorvandel {

class SidebarModel;

// A place of the frequently used section: a folder (or the virtual Applications folder), its title and
// the symbol drawn beside it. Identified by its URL.
struct QuickLocation {
    QString url;
    QString title;
    QString systemImage;

    friend bool operator==(const QuickLocation&, const QuickLocation&) = default;
};

// The separators next to one favourite within its group.
struct FavoriteSeparatorAdjacency {
    std::optional<QString> above;
    std::optional<QString> below;
    bool isTrailing = false; // `below` is the last entry of the group

    friend bool operator==(const FavoriteSeparatorAdjacency&, const FavoriteSeparatorAdjacency&) = default;
};

// Where a separator line is drawn on a favourite's row.
enum class SeparatorEdge { none, top, bottom };

// The rules of the sidebar list that need no widget: the frequently used places, separator adjacency,
// the add rule and the rows of the whole list. Main thread (they read the sidebar model).
namespace SidebarPlaces {

// The fixed places, hidden ones included: home, Documents, Desktop, Trash, the startup volume, Downloads,
// Applications, the iCloud place when there is one, then the OneDrive folders.
QList<QuickLocation> allFrequentlyUsedLocations(const SidebarModel& sidebar);
// The places shown, in the user's order, without the hidden ones.
QList<QuickLocation> frequentlyUsedLocations(const SidebarModel& sidebar);

// The separators directly before and after `location` among the entries of its group.
FavoriteSeparatorAdjacency adjacentFavoriteSeparators(const SidebarLocation& location,
                                                      const QList<SidebarLocation>& entries);
SeparatorEdge separatorEdge(const FavoriteSeparatorAdjacency& adjacency);

// Whether the folder shown (standardized, as the browser keeps it) can be added to the favourites: it is
// no entry of them yet (in any group).
bool canAddCurrentFolderToFavorites(const SidebarModel& sidebar, const QString& currentFolder);

} // namespace SidebarPlaces

// The sections of the list, in their order.
enum class SidebarSection { frequentlyUsed, favorites, savedSearches, places, network };

// One row of the sidebar list. Rows whose `url` is set carry it as their selection value: a location in
// Location::standardized form, as the sidebar model keeps its places, favourites, volumes and shares.
struct SidebarRow {
    enum class Kind {
        sectionHeader,       // "よく使う項目", "保存済み検索", "場所"
        place,               // a frequently used place
        favoriteGroupHeader, // a group's name and its add button
        favorite,
        savedSearch,
        volume,
        networkHeader,     // "ネットワーク" and the connect button
        connectedShare,    // selectable, at its mount folder
        disconnectedShare, // a button that connects
    };

    Kind kind = Kind::sectionHeader;
    SidebarSection section = SidebarSection::favorites;
    QString title;
    QString systemImage;
    // The selection value: the row's folder (places, favourites, volumes, connected shares), else empty.
    QString url;
    // The accessibility identifier (objectName of the row's widgets), where the row has one.
    QString identifier;
    // Position of the row among the movable rows of its section: the visible places, or favoriteRows().
    int sectionOffset = -1;

    bool isPrimaryGroup = false;           // group header: the first group
    bool canAdd = false;                   // group header: the add button is enabled
    SidebarLocation favorite;              // favourite
    FavoriteSeparatorAdjacency separators; // favourite
    SavedSearch search;                    // saved search
    NetworkShare share;                    // shares

    bool isSelectable() const { return !url.isEmpty(); }
    // A stable identity across rebuilds: the kind and what the row stands for.
    QString id() const;
    friend bool operator==(const SidebarRow&, const SidebarRow&) = default;
};

// What the list is built from besides the sidebar model.
struct SidebarRowInputs {
    bool showsFrequentlyUsed = true;
    QList<SavedSearch> savedSearches;
    // The folder of the workspace's selected tab (the add buttons' rule).
    QString currentFolder;
};

// The five sections in order: the frequently used places (only while shown), the favourites with their
// group headers, the saved searches and the external volumes (each only when there is one), and the
// network section (always, also with no share).
QList<SidebarRow> sidebarRows(const SidebarModel& sidebar, const SidebarRowInputs& inputs);

} // namespace sorvandel
