/*
 * Checks the parent page's address, the folder name, the page's "id" path and the account's kind
 * in turn, and builds the target only when all of them hold. Any failure gives nothing, so no
 * half-checked target exists.
 */
#include "OneDriveColorWriteTarget.h"

#include "cloud/OneDriveHosts.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// The percent-decoded value of the first query item named "id"; nothing when there is none or it is
// written without "=".
std::optional<QString> firstIdValue(const QUrl& page) {
    if (!page.hasQuery())
        return std::nullopt;
    // The query is split while still encoded, so an "%26" inside a value is not taken for a
    // separator between items.
    const QByteArray query = page.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray& item : query.split('&')) {
        const qsizetype equals = item.indexOf('=');
        const QByteArray name = equals < 0 ? item : item.left(equals);
        if (QUrl::fromPercentEncoding(name) != u"id"_s)
            continue;
        // The first "id" decides; a later one is not looked at, even when the first has no value.
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(equals + 1));
    }
    return std::nullopt;
}

} // namespace

std::optional<OneDriveColorWriteTarget>
OneDriveColorWriteTarget::make(const QUrl& pageURL, const QString& folderName,
                               const std::optional<OneDriveAccountIdentity>& account) {
    const OneDriveHosts& hosts = OneDriveHosts::standard();
    if (!pageURL.isValid() || pageURL.scheme() != u"https"_s || !pageURL.userName().isEmpty() ||
        !pageURL.password().isEmpty())
        return std::nullopt;
    const QString host = pageURL.host();
    const bool consumer = host == hosts.consumerWebHost;
    if (!consumer && !host.endsWith(hosts.businessPersonalSiteSuffix))
        return std::nullopt;
    // The name is appended to the server path, where a "/" or a dot name would point to a
    // different folder.
    if (folderName.isEmpty() || folderName == u"."_s || folderName == u".."_s || folderName.contains(u'/'))
        return std::nullopt;
    const auto id = firstIdValue(pageURL);
    if (!id)
        return std::nullopt;
    // "/personal/site1/Documents/Plans" splits into four pieces, and pieces[1], "site1", names the
    // site. With folder name "Photos" the target's folder path is
    // "/personal/site1/Documents/Plans/Photos".
    const QStringList pieces = id->split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() <= 2 || pieces[0] != u"personal"_s || pieces[2] != u"Documents"_s)
        return std::nullopt;
    for (const QString& piece : pieces) {
        if (piece == u"."_s || piece == u".."_s)
            return std::nullopt;
    }
    // consumerCID is set for personal accounts only, so it must be present exactly when the host
    // is the consumer one. Without an account this test is passed over.
    if (account && account->consumerCID.has_value() != consumer)
        return std::nullopt;
    return OneDriveColorWriteTarget{pageURL, u"/personal/"_s + pieces[1], *id + u'/' + folderName, account};
}

} // namespace sorvandel
