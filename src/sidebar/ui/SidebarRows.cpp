/*
 * Turns the sidebar model's state and a few inputs into the flat list of rows the sidebar shows,
 * without touching a widget. sidebarRows() runs one append function per section, and the order of
 * those calls is the order on screen. The favourites draw on the place rules: which separator
 * belongs to which row, and whether the current folder may still be added. Nothing is kept between
 * calls, so unchanged data gives equal rows, which a caller can compare with the last ones to skip
 * work.
 */
#include "sidebar/ui/SidebarRows.h"

#include "browser/BrowserModel.h"
#include "files/VirtualLocation.h"
#include "platform/Trash.h"
#include "sidebar/SidebarModel.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace SidebarPlaces {

QList<QuickLocation> allFrequentlyUsedLocations(const SidebarModel& sidebar) {
    // The image names are keys of the table in SidebarSymbols; a name missing there shows as a
    // plain folder.
    QList<QuickLocation> places{
        {sidebar.homeURL(), sidebar.userDisplayName(), u"house"_s},
        {sidebar.documentsURL(), u"書類"_s, u"doc.text"_s},
        {sidebar.desktopURL(), u"デスクトップ"_s, u"desktopcomputer"_s},
        {sidebar.trashURL(), Trash::displayName, u"trash"_s},
        {sidebar.rootVolumeURL(), sidebar.rootVolumeDisplayName(), u"internaldrive"_s},
        {sidebar.downloadsURL(), u"ダウンロード"_s, u"arrow.down.circle"_s},
        {VirtualLocation::applicationsURL(), u"アプリケーション"_s, u"square.grid.2x2"_s},
    };
    if (const auto cloud = sidebar.iCloudRootLocation())
        places.append({cloud->url, cloud->name, cloud->systemImage});
    for (const CloudLocation& location : sidebar.oneDriveLocations())
        places.append({location.url, location.name, location.systemImage});
    return places;
}

// The model orders bare URLs, so the places are reduced to URLs, ordered, and matched back to
// their titles and images. A returned URL that matches no place is dropped.
QList<QuickLocation> frequentlyUsedLocations(const SidebarModel& sidebar) {
    const QList<QuickLocation> all = allFrequentlyUsedLocations(sidebar);
    QList<QString> urls;
    for (const QuickLocation& place : all)
        urls.append(place.url);
    QList<QuickLocation> shown;
    for (const QString& url : sidebar.orderedFrequentlyUsedLocationURLs(urls)) {
        for (const QuickLocation& place : all) {
            if (place.url == url) {
                if (!sidebar.isFrequentlyUsedLocationHidden(place.url))
                    shown.append(place);
                // The first place with this URL settles it, whether it was shown or hidden.
                break;
            }
        }
    }
    return shown;
}

// Separators are entries of the same list as the favourites, so neighbours are found by position.
// Filtering by group first means that entries of another group lying in between do not count.
// `group` holds pointers into `entries`; the result copies the URLs it needs.
FavoriteSeparatorAdjacency adjacentFavoriteSeparators(const SidebarLocation& location,
                                                      const QList<SidebarLocation>& entries) {
    QList<const SidebarLocation*> group;
    for (const SidebarLocation& entry : entries) {
        if (entry.group == location.group)
            group.append(&entry);
    }
    qsizetype at = -1;
    for (qsizetype i = 0; i < group.size() && at < 0; ++i) {
        if (group.at(i)->url == location.url)
            at = i;
    }
    FavoriteSeparatorAdjacency adjacency;
    // A location that is not in its group has no neighbours: the result stays empty.
    if (at < 0)
        return adjacency;
    if (at > 0 && group.at(at - 1)->isSeparator)
        adjacency.above = group.at(at - 1)->url;
    if (at + 1 < group.size() && group.at(at + 1)->isSeparator) {
        adjacency.below = group.at(at + 1)->url;
        // In the group [A, separator], A is at 0 and 0 + 2 equals the size 2, so the separator is
        // trailing. In [A, separator, B] the size is 3, so it is not.
        adjacency.isTrailing = at + 2 == group.size();
    }
    return adjacency;
}

// A separator between two favourites is drawn by the lower row, or both rows would draw it: for
// [A, separator, B], A gets none and B gets top. A trailing separator has no row beneath it, so
// the row above draws it at its bottom.
SeparatorEdge separatorEdge(const FavoriteSeparatorAdjacency& adjacency) {
    if (adjacency.above)
        return SeparatorEdge::top;
    if (adjacency.isTrailing)
        return SeparatorEdge::bottom;
    return SeparatorEdge::none;
}

bool canAddCurrentFolderToFavorites(const SidebarModel& sidebar, const QString& currentFolder) {
    for (const SidebarLocation& entry : sidebar.favorites()) {
        // A plain string comparison: the same folder written in another form would count as new.
        if (entry.url == currentFolder)
            return false;
    }
    return true;
}

} // namespace SidebarPlaces

// The prefix keeps kinds apart, so a folder that is both a place and a favourite has two ids.
// SidebarView finds the row of a clicked widget by this value.
QString SidebarRow::id() const {
    switch (kind) {
    case Kind::sectionHeader:
        return u"header:"_s + title;
    case Kind::place:
        return u"place:"_s + url;
    case Kind::favoriteGroupHeader:
        return u"group:"_s + title;
    case Kind::favorite:
        return u"favorite:"_s + favorite.url;
    case Kind::savedSearch:
        return u"search:"_s + search.id.toString(QUuid::WithoutBraces);
    case Kind::volume:
        return u"volume:"_s + url;
    case Kind::networkHeader:
        return u"network"_s;
    case Kind::connectedShare:
    // Both states of a share give the same id, so the row keeps its identity when the share is
    // mounted or unmounted.
    case Kind::disconnectedShare:
        return u"share:"_s + share.remoteURL;
    }
    return {};
}

namespace {

SidebarRow header(SidebarSection section, const QString& title) {
    SidebarRow row;
    row.kind = SidebarRow::Kind::sectionHeader;
    row.section = section;
    row.title = title;
    return row;
}

void appendFrequentlyUsed(QList<SidebarRow>& rows, const SidebarModel& sidebar) {
    rows.append(header(SidebarSection::frequentlyUsed, u"よく使う項目"_s));
    int offset = 0;
    for (const QuickLocation& place : SidebarPlaces::frequentlyUsedLocations(sidebar)) {
        SidebarRow row;
        row.kind = SidebarRow::Kind::place;
        row.section = SidebarSection::frequentlyUsed;
        row.title = place.title;
        row.systemImage = place.systemImage;
        row.url = place.url;
        // Counts visible places only, from 0; the header keeps -1. Drags carry this number, and it
        // is what the controller is given for a move.
        row.sectionOffset = offset++;
        rows.append(row);
    }
}

// This section has no header row of its own; the group headers take that part.
void appendFavorites(QList<SidebarRow>& rows, const SidebarModel& sidebar, const QString& currentFolder) {
    const QStringList groups = sidebar.favoriteGroups();
    const QString firstGroup = groups.isEmpty() ? SidebarLocations::defaultGroupName() : groups.constFirst();
    // Worked out once for all group headers, because a folder that is in one group may not be
    // added to another either.
    const bool canAdd = SidebarPlaces::canAddCurrentFolderToFavorites(sidebar, currentFolder);
    int offset = 0;
    for (const FavoriteRow& entry : sidebar.favoriteRows()) {
        SidebarRow row;
        row.section = SidebarSection::favorites;
        // Group headers are counted too: a group with two favourites takes 0, 1 and 2, and the
        // next header is 3. Drop positions rely on this numbering.
        row.sectionOffset = offset++;
        if (entry.kind == FavoriteRow::Kind::groupHeader) {
            row.kind = SidebarRow::Kind::favoriteGroupHeader;
            row.title = entry.groupName;
            row.isPrimaryGroup = entry.groupName == firstGroup;
            row.canAdd = canAdd;
            row.identifier =
                row.isPrimaryGroup ? u"addFavoriteButton"_s : u"addFavoriteButton."_s + entry.groupName;
        } else {
            row.kind = SidebarRow::Kind::favorite;
            row.favorite = entry.favorite;
            row.title = entry.favorite.name;
            row.systemImage = u"folder"_s;
            row.url = entry.favorite.url;
            row.separators = SidebarPlaces::adjacentFavoriteSeparators(entry.favorite, sidebar.favorites());
        }
        rows.append(row);
    }
}

void appendSavedSearches(QList<SidebarRow>& rows, const QList<SavedSearch>& searches) {
    if (searches.isEmpty())
        return;
    rows.append(header(SidebarSection::savedSearches, u"保存済み検索"_s));
    for (const SavedSearch& search : searches) {
        SidebarRow row;
        row.kind = SidebarRow::Kind::savedSearch;
        row.section = SidebarSection::savedSearches;
        row.title = search.name;
        row.systemImage = u"bookmark"_s;
        // `url` stays empty, so the row is not selectable; a click works through the stored search
        // instead.
        row.search = search;
        rows.append(row);
    }
}

void appendVolumes(QList<SidebarRow>& rows, const SidebarModel& sidebar) {
    if (sidebar.externalVolumes().isEmpty())
        return;
    rows.append(header(SidebarSection::places, u"場所"_s));
    for (const SidebarLocation& volume : sidebar.externalVolumes()) {
        SidebarRow row;
        row.kind = SidebarRow::Kind::volume;
        row.section = SidebarSection::places;
        row.title = volume.name;
        row.systemImage = u"externaldrive"_s;
        row.url = volume.url;
        rows.append(row);
    }
}

void appendNetwork(QList<SidebarRow>& rows, const SidebarModel& sidebar) {
    SidebarRow head;
    head.kind = SidebarRow::Kind::networkHeader;
    head.section = SidebarSection::network;
    head.title = u"ネットワーク"_s;
    head.identifier = u"connectNetworkShareButton"_s;
    rows.append(head);
    for (const NetworkShare& share : sidebar.networkShares()) {
        SidebarRow row;
        row.section = SidebarSection::network;
        row.share = share;
        row.title = share.name;
        row.identifier = u"networkShare."_s + share.name;
        // A mount path is what makes a share connected. Without one the row gets no `url` and is
        // shown as a widget with a connect button.
        if (share.mountPath) {
            row.kind = SidebarRow::Kind::connectedShare;
            row.systemImage = u"network"_s;
            row.url = *share.mountPath;
        } else {
            row.kind = SidebarRow::Kind::disconnectedShare;
            row.systemImage = u"network.slash"_s;
        }
        rows.append(row);
    }
}

} // namespace

QList<SidebarRow> sidebarRows(const SidebarModel& sidebar, const SidebarRowInputs& inputs) {
    QList<SidebarRow> rows;
    if (inputs.showsFrequentlyUsed)
        appendFrequentlyUsed(rows, sidebar);
    appendFavorites(rows, sidebar, inputs.currentFolder);
    appendSavedSearches(rows, inputs.savedSearches);
    appendVolumes(rows, sidebar);
    appendNetwork(rows, sidebar);
    return rows;
}

} // namespace sorvandel
