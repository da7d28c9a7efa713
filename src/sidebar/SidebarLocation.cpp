/*
 * Builds and recognises the texts that identify sidebar entries: prefixed row ids, separator
 * addresses, and the absolute form in which a path starting with a slash becomes a file URL.
 */
#include "SidebarLocation.h"

#include <QUuid>

#include "platform/PathCodec.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

QString FavoriteRow::id() const {
    if (kind == Kind::groupHeader)
        return u"group:"_s + groupName;
    return u"favorite:"_s + SidebarLocations::absoluteString(favorite.url);
}

namespace SidebarLocations {

QString defaultGroupName() {
    return u"お気に入り"_s;
}

QString volumesGroupName() {
    return u"場所"_s;
}

// Needs the colon right after the scheme, so a longer scheme with the same beginning is not taken
// for a separator.
bool isSeparatorURL(const QString& url) {
    return url.startsWith(separatorScheme) && url.mid(separatorScheme.size()).startsWith(u':');
}

QString newSeparatorURL() {
    return separatorScheme.toString() + u"://"_s +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString absoluteString(const QString& url) {
    if (url.startsWith(u'/'))
        return PathCodec::fileUrlString(url);
    return url;
}

} // namespace SidebarLocations

} // namespace sorvandel
