/*
 * Reduces each address to one canonical text and uses that text as the key of a hash that points
 * into the result list. Remembered addresses go in first and mounted shares second, and this order
 * is what lets a mounted share win. Sorting comes last, because the hash holds list positions that
 * a sort would make stale.
 */
#include "NetworkShareCatalog.h"

#include <QCollator>
#include <QHash>
#include <algorithm>

#include "cloud/NetworkShareAddress.h"
#include "cloud/ShareURLComponents.h"
#include "platform/PathCodec.h"

namespace sorvandel::NetworkShareCatalog {

using namespace Qt::StringLiterals;

namespace {

// Comparison of names for display: case ignored, digit runs by value, in the program's locale.
const QCollator& displayCollator() {
    // Each thread builds its own collator on first use, so concurrent calls share no collator
    // object.
    thread_local const QCollator collator = [] {
        QCollator c{QLocale()};
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

} // namespace

QString normalizedRemoteURL(const QString& url) {
    auto parts = ShareURLComponents::parse(url);
    if (!parts)
        return url;
    parts->scheme = parts->scheme.toLower();
    parts->host = parts->host.toLower();
    parts->password.reset();
    // The size test keeps a bare "/" as it is. One slash goes, so "/Team/" becomes "/Team" and
    // "/Team//" becomes "/Team/".
    if (parts->path.size() > 1 && parts->path.endsWith(u'/'))
        parts->path.chop(1);
    return parts->toString();
}

QList<NetworkShare> merged(const QStringList& remembered, const QList<NetworkShare>& mounted) {
    QList<NetworkShare> shares;
    QHash<QString, qsizetype> indexOf;
    const auto store = [&](NetworkShare share) {
        const auto it = indexOf.constFind(share.remoteURL);
        if (it != indexOf.cend()) {
            // A repeated address is overwritten in place and keeps its first position.
            shares[*it] = std::move(share);
        } else {
            indexOf.insert(share.remoteURL, shares.size());
            shares.append(std::move(share));
        }
    };
    for (const QString& url : remembered) {
        const QString canonical = normalizedRemoteURL(url);
        store({canonical, std::nullopt, NetworkShareAddress::shareAndHostName(canonical)});
    }
    for (const NetworkShare& share : mounted) {
        const auto mountPath =
            share.mountPath ? std::optional<QString>(PathCodec::standardize(*share.mountPath)) : std::nullopt;
        store({normalizedRemoteURL(share.remoteURL), mountPath, share.name});
    }
    const QCollator& collator = displayCollator();
    // The sort is stable so that names the collator finds equal, such as "team" and "Team", stay
    // in the order they were stored.
    std::stable_sort(shares.begin(), shares.end(), [&](const NetworkShare& a, const NetworkShare& b) {
        if (a.isConnected() != b.isConnected())
            return a.isConnected();
        return collator.compare(a.name, b.name) < 0;
    });
    return shares;
}

} // namespace sorvandel::NetworkShareCatalog
