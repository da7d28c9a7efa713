#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

namespace sorvandel {

// One sidebar entry: a favourite folder, a favourites separator or a mounted external volume.
//
// `url` is the entry's identity: a folder's standardized absolute path (the program's one key of a local
// folder), or for a separator "sorvandel-favorite-separator://" followed by an upper-case UUID text.
struct SidebarLocation {
    QString url;
    QString name; // "" for a separator
    QString group;
    bool hasCustomName = false;
    bool isSeparator = false;

    const QString& id() const { return url; }
    friend bool operator==(const SidebarLocation&, const SidebarLocation&) = default;
};

inline size_t qHash(const SidebarLocation& location, size_t seed = 0) {
    return qHashMulti(seed, location.url, location.name, location.group, location.hasCustomName,
                      location.isSeparator);
}

// One row of the grouped favourites list: a group's header, or a favourite (never a separator).
struct FavoriteRow {
    enum class Kind { groupHeader, favorite };

    Kind kind = Kind::groupHeader;
    QString groupName;        // for a header
    SidebarLocation favorite; // for a favourite

    static FavoriteRow header(const QString& name) { return {Kind::groupHeader, name, {}}; }
    static FavoriteRow favoriteRow(const SidebarLocation& location) { return {Kind::favorite, {}, location}; }

    // "group:" and the name, or "favorite:" and the favourite's URL as an absolute string.
    QString id() const;
    friend bool operator==(const FavoriteRow&, const FavoriteRow&) = default;
};

namespace SidebarLocations {

inline constexpr QStringView separatorScheme = u"sorvandel-favorite-separator";
// The group of new entries while nothing else is stored, and of restored entries without a group.
QString defaultGroupName();
// The group of external volumes.
QString volumesGroupName();

bool isSeparatorURL(const QString& url);
// A new separator address with a fresh UUID.
QString newSeparatorURL();
// The URL text under which an entry is stored and shown as an absolute string: the canonical file URL of
// a folder, a separator's address as it is.
QString absoluteString(const QString& url);

} // namespace SidebarLocations

} // namespace sorvandel
