#include "NetworkShareAddress.h"

#include <QUrl>

#include "cloud/ShareURLComponents.h"

namespace sorvandel::NetworkShareAddress {

using namespace Qt::StringLiterals;

std::optional<QString> normalizedURL(const QString& text) {
    QString address = text.trimmed();
    if (address.isEmpty())
        return std::nullopt;
    if (!address.contains(u"://"_s))
        address.prepend(u"smb://"_s);
    auto parts = ShareURLComponents::parse(address);
    if (!parts)
        return std::nullopt;
    parts->scheme = parts->scheme.toLower();
    static const QStringList schemes{u"smb"_s, u"afp"_s, u"nfs"_s, u"sftp"_s, u"ftp"_s, u"dav"_s, u"davs"_s};
    if (!schemes.contains(parts->scheme) || !parts->hasAuthority || parts->host.isEmpty())
        return std::nullopt;
    return parts->toString();
}

QString displayName(const QString& url) {
    const auto parts = ShareURLComponents::parse(url);
    if (!parts)
        return url;
    const QStringList pieces = parts->path.split(u'/', Qt::SkipEmptyParts);
    if (!pieces.isEmpty()) {
        const QString name = QUrl::fromPercentEncoding(pieces.last().toUtf8());
        if (!name.isEmpty())
            return name;
    }
    if (parts->hasAuthority && !parts->host.isEmpty())
        return QUrl::fromPercentEncoding(parts->host.toUtf8());
    return url;
}

QString shareAndHostName(const QString& url) {
    const auto parts = ShareURLComponents::parse(url);
    if (!parts || !parts->hasAuthority || parts->host.isEmpty())
        return displayName(url);
    const QString host = QUrl::fromPercentEncoding(parts->host.toUtf8());
    const QString share = displayName(url);
    if (parts->path.split(u'/', Qt::SkipEmptyParts).isEmpty() || share == host)
        return host;
    return share + u"（"_s + host + u"）"_s;
}

} // namespace sorvandel::NetworkShareAddress
