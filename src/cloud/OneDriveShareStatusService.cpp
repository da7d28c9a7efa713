/*
 * Finds the folders shared by others that sit inside the user's own OneDrive, and tells whether an
 * item lies in one of them. The home folder leads to the settings folder, each name there without
 * a leading dot to a database, and each database to lower-case relative paths that are pooled in
 * one set. relativePath() cuts an item's path down to the part that isShared() compares with that
 * set. A settings folder or database that cannot be read adds nothing and raises no error.
 */
#include "OneDriveShareStatusService.h"

#include <QStringList>

#include <sys/stat.h>

#include "platform/DirectoryEntries.h"
#include "platform/PathCodec.h"
#include "platform/SqliteDatabase.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// The folders of `folder` that are not hidden, in listing order; nothing when it cannot be listed.
std::optional<QStringList> visibleSubfolders(const QString& folder) {
    const Result<std::vector<QByteArray>> entries = DirectoryEntries::names(folder);
    if (!entries)
        return std::nullopt;
    QStringList names;
    for (const QByteArray& name : *entries) {
        if (!name.startsWith('.'))
            names.append(PathCodec::decode(name));
    }
    return names;
}

} // namespace

const QSet<QString>& OneDriveShareStatusService::sharedRelativePaths() {
    // Computed by the first call while concurrent first callers wait; later changes in the
    // databases stay unseen until the process restarts.
    static const QSet<QString> paths = loadSharedRelativePaths(PathCodec::homeFolder());
    return paths;
}

std::optional<QString> OneDriveShareStatusService::relativePath(const QString& path,
                                                                const QString& containerName) {
    const QStringList components = PathCodec::standardize(path).split(u'/', Qt::SkipEmptyParts);
    const qsizetype index = components.indexOf(containerName);
    // With the container "OneDrive", "/a/OneDrive/Team/Plans" gives "Team/Plans", while
    // "/a/OneDrive" has nothing below the container and gives no path.
    if (index < 0 || index == components.size() - 1)
        return std::nullopt;
    return components.mid(index + 1).join(u'/');
}

bool OneDriveShareStatusService::isShared(const QString& relativePath, const QSet<QString>& shared) {
    if (relativePath.isEmpty())
        return false;
    const QString lowered = relativePath.toLower();
    for (const QString& entry : shared) {
        // The entry "team" matches "team/plans" but not "teamwork". Equality is tested first, so
        // at() is reached only when the text is longer than the entry.
        if (lowered == entry || (lowered.startsWith(entry) && lowered.at(entry.size()) == u'/'))
            return true;
    }
    return false;
}

QSet<QString> OneDriveShareStatusService::loadSharedRelativePaths(const QString& homePath) {
    const QString settings = PathCodec::join(homePath, u"Library/Application Support/OneDrive/settings"_s);
    QSet<QString> result;
    for (const QString& slot : visibleSubfolders(settings).value_or(QStringList()))
        result.unite(sharedRelativePathsInDatabaseAt(
            PathCodec::join(PathCodec::join(settings, slot), u"SyncEngineDatabase.db"_s)));
    return result;
}

QSet<QString> OneDriveShareStatusService::sharedRelativePathsInDatabaseAt(const QString& databasePath) {
    struct stat st {};
    if (::stat(PathCodec::encode(databasePath).constData(), &st) != 0)
        return {};
    // Immutable: no locks, no write-ahead log, never waits for the sync client or blocks it.
    auto db = SqliteDatabase::openImmutable(databasePath);
    if (!db)
        return {};
    auto statement = db->prepare("SELECT lastKnownFolderPath, remotePath FROM od_ScopeInfo_Records");
    if (!statement)
        return {};
    std::optional<QString> ownRoot;
    QStringList sharedScopes;
    // Rows read before a failed step still count.
    while (statement->step().value_or(SqliteStatement::Step::Done) == SqliteStatement::Step::Row) {
        if (statement->isNull(0))
            continue;
        const QString folder = statement->columnText(0);
        // A row without a remote path is taken as the user's own drive; if there are several, the
        // last one read wins.
        if (statement->columnText(1).isEmpty())
            ownRoot = folder;
        else
            sharedScopes.append(folder);
    }
    if (!ownRoot || sharedScopes.isEmpty())
        return {};
    const QString prefix = ownRoot->endsWith(u'/') ? *ownRoot : *ownRoot + u'/';
    QSet<QString> result;
    for (const QString& scope : std::as_const(sharedScopes)) {
        // With the root "/d/One", the scope "/d/One/Team" gives "team"; "/d/OneB" fails on the
        // slash that ends the prefix, and the root itself is left out.
        if (scope.startsWith(prefix) && scope.size() > prefix.size())
            result.insert(scope.mid(prefix.size()).toLower());
    }
    return result;
}

} // namespace sorvandel
