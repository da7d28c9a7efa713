/*
 * Turns the rows of a sync database into maps keyed by local path: folder metadata in read(), the
 * account's top page in readOnlineRoots(). read() loads scopes, sites and folders first, and
 * buildMetadata() then joins them in memory: PathResolver climbs parent identifiers to a scope
 * root to get each path, and the scope's site gives the web page. Scope and folder identifiers are
 * lower-cased on reading, because the joins compare them exactly. Sync paths are translated to
 * visible paths through the root map before they become keys. A failed read yields nothing rather
 * than a partial map, except for the sites, whose loss only costs web pages.
 */
#include "OneDriveSyncDatabaseReaders.h"

#include <QSet>
#include <algorithm>

#include "cloud/OneDriveHosts.h"
#include "platform/PathCodec.h"
#include "platform/SqliteDatabase.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using OneDrivePathKeys::covers;
using OneDrivePathKeys::editorURL;
using OneDrivePathKeys::key;

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// How long a statement waits for a lock held by another connection before it fails, which makes
// the whole read give nothing.
constexpr auto busyTimeout = 75ms;
// A walk from a folder up to its scope root resolves at most this many folders that are not yet known.
constexpr qsizetype maximumWalk = 255;

// One live folder row. Its own identifier is the key of the map that holds it, and `parent` is the
// lower-case identifier of another folder or of a scope.
struct Folder {
    QString parent;
    QString name;
    std::optional<OneDriveFolderColor> color;
    bool isShortcutsFolder = false;
    bool isShared = false;
};

// A scope root that lies under a known root; `path` is already the visible path, not the one
// stored in the database.
struct Scope {
    QString id;
    QString path;
};

struct Site {
    QString address;
    QString remotePath;
};

// Root-map keys from the longest to the shortest; keys of equal length keep the map's order.
std::vector<std::pair<QString, QString>> rootsLongestFirst(const OneDriveRootMap& roots) {
    std::vector<std::pair<QString, QString>> sorted(roots.begin(), roots.end());
    // The map orders keys by text, which puts "/a" before "/a/b". Sorting by length makes the
    // first covering root the closest one, and two different keys of equal length cannot both
    // cover the same path.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    return sorted;
}

// The visible path of a folder key: the visible key of the longest root that covers it plus the rest.
std::optional<QString> visiblePath(const QString& folderKey,
                                   const std::vector<std::pair<QString, QString>>& sortedRoots) {
    for (const auto& [rootKey, visibleKey] : sortedRoots) {
        // With the root "/r" shown as "/v", "/r/x" becomes "/v" + "/x". For the root "/" the cut
        // would also take the slash and "/x" would end as "/vx", so the whole key is appended and
        // key() tidies the joint.
        if (OneDrivePathKeys::covers(rootKey, folderKey))
            return rootKey == u"/"_s ? OneDrivePathKeys::key(visibleKey + folderKey)
                                     : visibleKey + folderKey.mid(rootKey.size());
    }
    return std::nullopt;
}

// Runs a statement to its end; false unless stepping ends in done.
template <class OnRow>
bool forEachRow(SqliteStatement& statement, OnRow&& onRow) {
    for (;;) {
        const auto step = statement.step();
        if (!step)
            return false;
        if (*step == SqliteStatement::Step::Done)
            return true;
        onRow(statement);
    }
}

// The path of a folder below its scope root, following parent identifiers.
class PathResolver {
public:
    // The memo arrives holding the path of each scope root by scope identifier. These entries are
    // where a walk ends, so without them no folder could be resolved.
    PathResolver(const QHash<QString, Folder>& folders, QHash<QString, QString> memo)
        : m_folders(folders)
        , m_memo(std::move(memo)) {}

    // Climbs from the folder until it meets an identifier with a known path, then comes back down,
    // adding one name per step. With scope s at "/v", a below s and b below a, resolving b
    // collects b, a and then stores "/v/a" for a and "/v/a/b" for b. Both stay in the memo, so
    // their other descendants stop climbing there.
    std::optional<QString> resolve(const QString& identifier) {
        m_chain.clear();
        QString current = identifier;
        QString base;
        for (;;) {
            if (const auto known = m_memo.constFind(current); known != m_memo.cend()) {
                base = *known;
                break;
            }
            // Parent identifiers come from the database and may form a loop; meeting a folder
            // twice ends the walk. A walk that fails stores nothing in the memo.
            if (m_chain.size() > maximumWalk || m_chain.contains(current))
                return std::nullopt;
            const auto folder = m_folders.constFind(current);
            // A missing parent, for example one filtered out as deleted, or a name that is not a
            // single path piece leaves the folder without a path.
            if (folder == m_folders.cend() || !PathCodec::isSingleName(folder->name))
                return std::nullopt;
            m_chain.append(current);
            current = folder->parent;
        }
        for (qsizetype i = m_chain.size() - 1; i >= 0; --i) {
            // The base is a key and the name a single valid piece, so this equals key(base + "/" + name).
            const QString name = m_folders.value(m_chain[i]).name.normalized(QString::NormalizationForm_C);
            base = (base == u"/"_s ? base : base + u'/') + name;
            m_memo.insert(m_chain[i], base);
        }
        return base;
    }

private:
    // Held by reference, so the folder map must outlive the resolver and stay unchanged while it
    // is in use.
    const QHash<QString, Folder>& m_folders;
    QHash<QString, QString> m_memo;
    QList<QString> m_chain;
};

std::optional<std::vector<Scope>> readScopeRoots(SqliteDatabase& db, const OneDriveRootMap& roots) {
    auto statement = db.prepare("SELECT scopeID,lastKnownFolderPath FROM od_ScopeInfo_Records");
    if (!statement)
        return std::nullopt;
    const auto sortedRoots = rootsLongestFirst(roots);
    std::vector<Scope> scopes;
    const bool done = forEachRow(*statement, [&](SqliteStatement& row) {
        const QString folderKey = OneDrivePathKeys::key(row.columnText(1));
        // Scopes outside every root are dropped, and folders that hang below them later count as
        // unresolved.
        if (const auto path = visiblePath(folderKey, sortedRoots))
            scopes.push_back({row.columnText(0).toLower(), *path});
    });
    if (!done)
        return std::nullopt;
    return scopes;
}

// A failure here is tolerated: the sites read until then count.
QHash<QString, Site> readScopeSites(SqliteDatabase& db) {
    QHash<QString, Site> sites;
    auto statement = db.prepare("SELECT scopeID,webURL,remotePath FROM od_ScopeInfo_Records");
    if (!statement)
        return sites;
    forEachRow(*statement, [&](SqliteStatement& row) {
        // If a scope identifier occurs twice, the later row replaces the earlier one.
        sites.insert(row.columnText(0).toLower(), {row.columnText(1), row.columnText(2)});
    });
    return sites;
}

std::optional<QSet<QString>> readFolderColumns(SqliteDatabase& db) {
    auto statement = db.prepare("PRAGMA table_info(od_ClientFolder_Records)");
    if (!statement)
        return std::nullopt;
    QSet<QString> names;
    if (!forEachRow(*statement, [&](SqliteStatement& row) { names.insert(row.columnText(1)); }))
        return std::nullopt;
    return names;
}

std::optional<QHash<QString, Folder>> readFolders(SqliteDatabase& db, const QSet<QString>& columns) {
    // Only the two fixed column names or the literal 0 ever reach the SQL text.
    const char* shortcut = columns.contains(u"shortcutsFolder"_s) ? "shortcutsFolder" : "0";
    // The literal keeps the column positions fixed: a database without the column reads as 0,
    // hence false, at index 4 or 5.
    const char* shared = columns.contains(u"sharedItem"_s) ? "sharedItem" : "0";
    // COALESCE keeps rows whose deletion marks are NULL; a plain comparison of NULL with 0 is not
    // true in SQL and would drop them.
    const QByteArray sql = QByteArray("SELECT resourceID,parentResourceID,folderName,folderColor,") +
                           shortcut + "," + shared +
                           " FROM od_ClientFolder_Records WHERE COALESCE(locallyDeleted,0)=0 AND "
                           "COALESCE(serverDeleted,0)=0";
    auto statement = db.prepare(sql.constData());
    if (!statement)
        return std::nullopt;
    QHash<QString, Folder> folders;
    const bool done = forEachRow(*statement, [&](SqliteStatement& row) {
        const bool isShortcut = row.columnInt64(4) != 0;
        // The shortcuts folder takes the value 5 whatever colour is stored, and otherwise a NULL
        // colour counts as 0. So a shortcut row with colour 3 gives 5, and an ordinary one gives
        // 3.
        const qint64 number = isShortcut ? 5 : row.isNull(3) ? 0 : row.columnInt64(3);
        folders.insert(row.columnText(0).toLower(), Folder{row.columnText(1).toLower(), row.columnText(2),
                                                           OneDriveFolderColors::fromRawValue(number),
                                                           isShortcut, row.columnInt64(5) != 0});
    });
    if (!done)
        return std::nullopt;
    return folders;
}

// Joins the loaded rows without touching the database again. `scopes` is taken by value because it
// is reordered here.
OneDriveFolderMap buildMetadata(const QHash<QString, Folder>& folders, std::vector<Scope> scopes,
                                const QHash<QString, Site>& sites,
                                const std::optional<OneDriveAccountIdentity>& account) {
    QHash<QString, QString> memo;
    for (const Scope& scope : scopes)
        memo.insert(scope.id, scope.path);
    PathResolver resolver(folders, std::move(memo));
    // Longest path first, so that the search in pageFor() stops at the innermost scope when one
    // scope lies inside another.
    std::stable_sort(scopes.begin(), scopes.end(),
                     [](const Scope& a, const Scope& b) { return a.path.size() > b.path.size(); });

    // Folders of one parent share one web page.
    QHash<QString, std::optional<QUrl>> pageOfParent;
    const auto pageFor = [&](const QString& parentPath) -> std::optional<QUrl> {
        // An absent page is remembered too, so a parent without a scope or site is searched for
        // only once.
        if (const auto known = pageOfParent.constFind(parentPath); known != pageOfParent.cend())
            return *known;
        std::optional<QUrl> page;
        const auto scope = std::find_if(scopes.cbegin(), scopes.cend(), [&](const Scope& s) {
            return OneDrivePathKeys::covers(s.path, parentPath);
        });
        if (scope != scopes.cend()) {
            if (const auto site = sites.constFind(scope->id); site != sites.cend()) {
                // For the scope "/v" and the parent "/v/a/b" the cut leaves "/a/b", which is
                // trimmed to "a/b"; a parent that is the scope root itself leaves an empty text.
                QString relative = parentPath.mid(scope->path.size());
                while (relative.startsWith(u'/'))
                    relative.remove(0, 1);
                while (relative.endsWith(u'/'))
                    relative.chop(1);
                page = OneDrivePathKeys::editorURL(site->address, site->remotePath, relative);
            }
        }
        pageOfParent.insert(parentPath, page);
        return page;
    };

    OneDriveFolderMap result;
    result.reserve(folders.size());
    qsizetype unresolved = 0;
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        const auto path = resolver.resolve(it.key());
        if (!path) {
            ++unresolved;
            continue;
        }
        // Resolving the folder has normally put its parent in the memo. The exception is a folder
        // that is itself a scope root: its path came from the memo without a climb, so its parent
        // may have none, and then it gets no page.
        const auto parentPath = resolver.resolve(it->parent);
        const auto parent = folders.constFind(it->parent);
        OneDriveFolderMetadata metadata;
        metadata.color = it->color;
        metadata.isShortcutsFolder = it->isShortcutsFolder;
        // Only the top of a shared tree is marked: if a and its child b are both shared, a is a
        // shared root and b is not, unless a is missing from the rows.
        metadata.isSharedRoot = it->isShared && (parent == folders.cend() || !parent->isShared);
        metadata.editorURL = parentPath ? pageFor(*parentPath) : std::nullopt;
        metadata.account = account;
        result.insert(*path, std::move(metadata));
    }
    if (unresolved > 0)
        qCDebug(AppDiagnostics::browsing()) << "OneDrive folders without a local path:" << unresolved;
    return result;
}

} // namespace

// All queries run inside one read transaction, so scopes, sites and folders come from the same
// state of the database even if the sync client writes in between.
std::optional<OneDriveFolderMap>
OneDriveSyncDatabaseReaders::read(const QString& database, const OneDriveRootMap& roots,
                                  const std::optional<OneDriveAccountIdentity>& account) {
    auto db = SqliteDatabase::openReadOnly(database);
    if (!db)
        return std::nullopt;
    // Set before the transaction begins, so that the wait limit applies to every statement that
    // follows.
    db->setBusyTimeout(busyTimeout);
    // Declared after the connection, so the rollback runs before the close on every way out.
    const auto transaction = SqliteReadTransaction::begin(*db);
    if (!transaction)
        return std::nullopt;
    auto scopes = readScopeRoots(*db, roots);
    if (!scopes)
        return std::nullopt;
    const QHash<QString, Site> sites = readScopeSites(*db);
    const auto columns = readFolderColumns(*db);
    if (!columns)
        return std::nullopt;
    const auto folders = readFolders(*db, *columns);
    if (!folders)
        return std::nullopt;
    return buildMetadata(*folders, std::move(*scopes), sites, account);
}

// Collects the local scope folders and the candidate sites in one pass, settles on a single top
// page, and then enters that page under the visible paths. One statement does all the reading, so
// no explicit transaction is needed for a consistent view.
std::optional<OneDriveOnlineRootMap>
OneDriveSyncDatabaseReaders::readOnlineRoots(const QString& database, const OneDriveRootMap& roots,
                                             const OneDriveAccountIdentity& account) {
    const OneDriveHosts& hosts = OneDriveHosts::standard();
    auto db = SqliteDatabase::openReadOnly(database);
    if (!db)
        return std::nullopt;
    db->setBusyTimeout(busyTimeout);
    auto statement = db->prepare("SELECT lastKnownFolderPath,webURL FROM od_ScopeInfo_Records");
    if (!statement)
        return std::nullopt;
    QStringList scopeFolders;
    QSet<QString> personalSites;
    const bool done = forEachRow(*statement, [&](SqliteStatement& row) {
        const QString folder = row.columnText(0);
        if (!folder.isEmpty())
            scopeFolders.append(key(folder));
        const QString site = row.columnText(1);
        const QUrl url(site, QUrl::StrictMode);
        // Only sites on the personal host suffix count, which keeps team sites out. The set folds
        // equal addresses from several rows into one.
        if (url.isValid() && url.host().endsWith(hosts.businessPersonalSiteSuffix) &&
            url.path().startsWith(u"/personal/"_s))
            personalSites.insert(site);
    });
    if (!done)
        return std::nullopt;

    QString site;
    // A consumer account's site is built from its identifier. Otherwise the database must name
    // exactly one personal site; with none or two different ones the choice would be a guess, so
    // nothing is returned.
    if (account.consumerCID) {
        site = u"https://"_s + hosts.consumerContentHost + u"/personal/"_s + *account.consumerCID;
    } else if (personalSites.size() == 1) {
        site = *personalSites.cbegin();
    } else {
        return std::nullopt;
    }
    const auto topPage = editorURL(site, {}, {});
    if (!topPage)
        return std::nullopt;

    const auto sortedRoots = rootsLongestFirst(roots);
    OneDriveOnlineRootMap result;
    for (const QString& folderKey : std::as_const(scopeFolders)) {
        const auto root = std::find_if(sortedRoots.cbegin(), sortedRoots.cend(),
                                       [&](const auto& r) { return covers(r.first, folderKey); });
        if (root == sortedRoots.cend())
            continue;
        // Both the root and the scope folder get the page: with "/r" shown as "/v" and the folder
        // "/r/x", the keys are "/v" and "/v/x". If the folder is the root, both lines write the
        // same key.
        result.insert(key(root->second), *topPage);
        result.insert(key(root->second + folderKey.mid(root->first.size())), *topPage);
    }
    return result;
}

} // namespace sorvandel
