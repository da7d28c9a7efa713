/*
 * Reduces paths to comparable keys and uses them to recognise containers, build web page addresses
 * and find the page belonging to a path. key() gives the common form; covers() compares two such
 * keys and expects both to be normalized already. The work is done on text alone, and an input
 * that does not fit yields nothing.
 */
#include "OneDrivePathKeys.h"

#include "cloud/OneDriveHosts.h"
#include "platform/PathCodec.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

// Drops empty and "." pieces and lets ".." remove the piece before it, or nothing at the root:
// "/a/./b//../c/" becomes "/a/c". An empty path becomes "/", and symbolic links are not followed.
QString OneDrivePathKeys::key(QStringView path) {
    QStringList kept;
    for (QStringView piece : path.tokenize(u'/', Qt::SkipEmptyParts)) {
        if (piece == u".")
            continue;
        if (piece == u"..") {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(piece.toString());
    }
    return (u"/"_s + kept.join(u'/')).normalized(QString::NormalizationForm_C);
}

std::optional<QString> OneDrivePathKeys::containerName(const QString& path) {
    // Standardizing only drops components, so a path without this text never names a container; the
    // listing asks this for every item.
    if (!path.contains(u"CloudStorage"))
        return std::nullopt;
    const QStringList components = PathCodec::standardize(path).split(u'/', Qt::SkipEmptyParts);
    const qsizetype library = components.indexOf(u"Library"_s);
    // Two components must follow "Library". In "/Users/u/Library/CloudStorage/OneDrive-X/f" it is
    // at index 2 of 6, so the container is read from index 4.
    if (library < 0 || library + 2 >= components.size())
        return std::nullopt;
    if (components[library + 1] != u"CloudStorage")
        return std::nullopt;
    const QString& container = components[library + 2];
    if (container == u"OneDrive" || container.startsWith(u"OneDrive-"))
        return container;
    return std::nullopt;
}

bool OneDrivePathKeys::covers(const QString& key, const QString& path) {
    if (path == key)
        return true;
    // The root key already ends in a slash, so the test below, which looks for one after the key,
    // would fail for "/a".
    if (key == u"/"_s)
        return path.startsWith(u'/');
    // The slash check makes "/a/b" cover "/a/b/c" but not "/a/bc"; the size check keeps at()
    // within the path.
    return path.size() > key.size() && path.startsWith(key) && path.at(key.size()) == u'/';
}

std::optional<QUrl> OneDrivePathKeys::editorURL(const QString& site, const QString& remotePath,
                                                const QString& relativeParent) {
    const OneDriveHosts& hosts = OneDriveHosts::standard();
    const QUrl url(site, QUrl::StrictMode);
    // QUrl folds the scheme to lower case; the site must spell it exactly.
    if (!url.isValid() || !site.startsWith(u"https:"_s) || url.scheme() != u"https"_s)
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    const QString host = url.host();
    const bool consumer = host == hosts.consumerContentHost;
    const bool business = !consumer && host.endsWith(hosts.businessPersonalSiteSuffix);
    if (!consumer && !business)
        return std::nullopt;
    const QString sitePath = url.path();
    if (!sitePath.startsWith(u"/personal/"_s))
        return std::nullopt;

    QStringList pieces;
    // Empty parts are left out and key() removes doubled slashes: "/personal/u" with an empty
    // remote path and the parent "A/B" gives "/personal/u/Documents/A/B".
    for (const QString& piece : {sitePath, u"Documents"_s, remotePath, relativeParent}) {
        if (!piece.isEmpty())
            pieces.append(piece);
    }
    const QString id = key(pieces.join(u'/'));

    QUrl page;
    page.setScheme(u"https"_s);
    if (business) {
        page.setHost(host);
        page.setPath(sitePath + u"/_layouts/15/onedrive.aspx"_s);
    } else {
        page.setHost(hosts.consumerWebHost);
        page.setPath(u"/my"_s);
    }
    // Every character of the value but "/" and the unreserved ones is escaped, so a folder named
    // "a&b=c" or "100%" stays one value.
    page.setQuery(u"id="_s + QString::fromLatin1(QUrl::toPercentEncoding(id, "/")), QUrl::StrictMode);
    if (!page.isValid())
        return std::nullopt;
    return page;
}

std::optional<QUrl> OneDrivePathKeys::resolveMyFilesURL(const QString& path,
                                                        const OneDriveOnlineRootMap& roots) {
    const QString target = key(path);
    const QString* best = nullptr;
    for (auto it = roots.cbegin(); it != roots.cend(); ++it) {
        // With nested roots the longest covering key wins, so the result does not depend on the
        // map's order.
        if (covers(it.key(), target) && (!best || it.key().size() > best->size()))
            best = &it.key();
    }
    if (!best)
        return std::nullopt;
    return roots.value(*best);
}

std::optional<QUrl> OneDrivePathKeys::resolveMyFilesURL(const QStringList& paths,
                                                        const OneDriveOnlineRootMap& roots) {
    if (paths.isEmpty())
        return std::nullopt;
    std::optional<QUrl> shared;
    for (const QString& path : paths) {
        const auto url = resolveMyFilesURL(path, roots);
        // One path without a page, or with a page unlike the earlier ones, voids the whole
        // selection, so items of two accounts do not open the page of either.
        if (!url || (shared && *shared != *url))
            return std::nullopt;
        shared = url;
    }
    return shared;
}

} // namespace sorvandel
