/*
 * Turns a local file path into a web address by matching it against the sync client's databases.
 * The outer url() tries each account's database; the inner one opens it and passes it to
 * resolveInDatabase, which picks the scope holding the file, follows the stored names down to it,
 * climbs from the scope to its library and appends the collected names to the address from
 * libraryURL. Each stage needs the result of the one before, and a failed or ambiguous stage
 * yields nothing rather than a guess.
 */
#include "OneDriveOfficeDocumentURLResolver.h"

#include <QSet>
#include <chrono>
#include <sys/stat.h>

#include "cloud/OneDriveHosts.h"
#include "platform/DirectoryEntries.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "platform/SqliteDatabase.h"

namespace sorvandel::OneDriveOfficeDocumentURLResolver {

using namespace Qt::StringLiterals;

namespace {

using Row = QStringList;
using Rows = QList<Row>;

constexpr auto busyTimeout = std::chrono::milliseconds(75);
// Bounds the number of queries in climbToLibrary even where a long chain of parents repeats no
// identifier.
constexpr int maximumVisitedIdentifiers = 256;
constexpr qint64 maximumPolicyFileSize = 1024 * 1024;

// One row of od_ScopeInfo_Records. resolveInDatabase fills the fields by position, so their order
// must match the column order of its SELECT.
struct ScopeRow {
    QString scopeID;
    QString lastKnownFolderPath;
    QString webURL;
    QString listID;
    QString remotePath;
};

// A scope whose folder contains the file. row points into the caller's scope list, which must stay
// alive and unchanged while the candidate is in use.
struct Candidate {
    const ScopeRow* row;
    QString mappedFolder;
};

// Every row of a statement with its parameters bound as text; nothing when it cannot be prepared or
// its last step does not report completion (an error, or a database still busy after the timeout).
std::optional<Rows> rows(SqliteDatabase& database, const QString& sql, const QStringList& parameters = {}) {
    auto statement = database.prepare(sql);
    if (!statement)
        return std::nullopt;
    for (int i = 0; i < parameters.size(); ++i) {
        if (!statement->bind(i + 1, parameters[i]))
            return std::nullopt;
    }
    Rows result;
    for (;;) {
        const auto step = statement->step();
        // A failure midway drops the rows read so far. Callers test for exactly one match, and a
        // partial list could make an ambiguous name look unique.
        if (!step)
            return std::nullopt;
        if (*step == SqliteStatement::Step::Done)
            return result;
        Row row;
        for (int column = 0; column < statement->columnCount(); ++column)
            row.append(statement->columnText(column));
        result.append(row);
    }
}

// Composes stored names for comparison with path components, which come from a key and are already
// in composed form.
QString nfc(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

QStringList pieces(const QString& path) {
    return path.split(u'/', Qt::SkipEmptyParts);
}

// The folder's entry names, decoded through the path codec so that each joins back to its own bytes.
QStringList listFolder(const QString& folder) {
    QStringList names;
    if (const auto read = DirectoryEntries::names(folder)) {
        for (const QByteArray& name : *read)
            names.append(PathCodec::decode(name));
    }
    return names;
}

// The folder where a scope's root is visible: the longest visible root at or above the scope's key.
std::optional<QString> mappedFolder(const QString& scopeKey,
                                    const OneDriveFolderColorService::RootMap& roots) {
    const std::pair<const QString, QString>* best = nullptr;
    for (const auto& entry : roots) {
        if (!OneDrivePathKeys::covers(entry.first, scopeKey))
            continue;
        if (!best || entry.first.size() > best->first.size())
            best = &entry;
    }
    if (!best)
        return std::nullopt;
    // Swaps the root's prefix for the folder it maps to. With a root "/A" mapped to "/B", the
    // scope key "/A/x" leaves "/x" after mid(2) and gives "/B/x".
    return OneDrivePathKeys::key(best->second + scopeKey.mid(best->first.size()));
}

// Picks the scope whose mapped folder is the deepest one above the file. Scopes without a local
// folder or a covering root are passed over.
std::optional<Candidate> chooseScope(const QList<ScopeRow>& scopes, const QString& fileKey,
                                     const OneDriveFolderColorService::RootMap& roots) {
    QList<Candidate> candidates;
    for (const ScopeRow& row : scopes) {
        if (row.lastKnownFolderPath.isEmpty())
            continue;
        const auto mapped = mappedFolder(OneDrivePathKeys::key(row.lastKnownFolderPath), roots);
        // The added slash demands a whole component: "/B/x" holds "/B/x/f.docx" but not
        // "/B/xy/f.docx", nor the folder itself.
        if (mapped && fileKey.startsWith(*mapped + u'/'))
            candidates.append({&row, *mapped});
    }
    // Scopes can nest. For "/B/x/f.docx" both "/B" (length 2) and "/B/x" (length 4) qualify, and
    // only the longer is kept.
    qsizetype longest = -1;
    for (const Candidate& c : candidates)
        longest = std::max(longest, c.mappedFolder.size());
    QList<Candidate> kept;
    for (const Candidate& c : candidates) {
        if (c.mappedFolder.size() == longest)
            kept.append(c);
    }
    // Candidates of equal length are prefixes of the same key, hence the same folder. Two rows
    // claiming it leave no way to choose, so the result is nothing, as it is with no candidate.
    if (kept.size() != 1)
        return std::nullopt;
    return kept.first();
}

// The stored names of the file's folders and the file itself, followed down from the scope.
std::optional<QStringList> followComponents(SqliteDatabase& database, const QString& scopeID,
                                            const QStringList& components) {
    QStringList names;
    QString parent = scopeID;
    for (int i = 0; i < components.size(); ++i) {
        const bool last = i == components.size() - 1;
        // The last component is looked up among the files and those before it among the folders.
        // COALESCE makes a NULL deletion flag count as not deleted.
        const QString sql = u"SELECT resourceID,"_s + (last ? u"fileName"_s : u"folderName"_s) + u" FROM "_s +
                            (last ? u"od_ClientFile_Records"_s : u"od_ClientFolder_Records"_s) +
                            u" WHERE parentResourceID=? AND COALESCE(locallyDeleted,0)=0 AND "
                            u"COALESCE(serverDeleted,0)=0"_s;
        const auto found = rows(database, sql, {parent});
        if (!found)
            return std::nullopt;
        const Row* match = nullptr;
        int matches = 0;
        for (const Row& row : *found) {
            if (row.size() >= 2 && nfc(row[1]) == components[i]) {
                match = &row;
                ++matches;
            }
        }
        // Two stored names can compose to the same text, so a second match is as much a failure as
        // none.
        if (matches != 1 || !validComponent(match->at(1)))
            return std::nullopt;
        // Keeps the name as the database spells it, not the composed form used for matching, since
        // the web address is built from it.
        names.append(match->at(1));
        parent = match->at(0);
    }
    return names;
}

// Climbs from the scope to the scope row of its library, putting the folder names met in front of
// `names`. Nothing on a loop, a broken chain or after 256 identifiers.
const ScopeRow* climbToLibrary(SqliteDatabase& database, const QList<ScopeRow>& scopes, QString identifier,
                               QStringList& names) {
    QSet<QString> visited;
    for (;;) {
        // Lowered because the scope comparison below ignores case too; otherwise a loop whose
        // identifiers differ only in case would go unnoticed for longer.
        const QString lowered = identifier.toLower();
        if (visited.contains(lowered))
            return nullptr;
        visited.insert(lowered);
        for (const ScopeRow& row : scopes) {
            // The starting scope is tested first, so one with its own web address returns at once
            // and names stays as it was. A scope without an address is looked up as a folder
            // below.
            if (row.scopeID.compare(identifier, Qt::CaseInsensitive) == 0 && !row.webURL.isEmpty())
                return &row;
        }
        const auto parent =
            rows(database,
                 u"SELECT parentResourceID,folderName FROM od_ClientFolder_Records WHERE "
                 u"resourceID=? AND COALESCE(locallyDeleted,0)=0 AND COALESCE(serverDeleted,0)=0"_s,
                 {identifier});
        if (!parent || parent->size() != 1 || parent->first().size() < 2 ||
            !validComponent(parent->first()[1]))
            return nullptr;
        // Parents are met from the inside out, so each goes in front: ["f.docx"] becomes ["c",
        // "f.docx"], then ["p", "c", "f.docx"].
        names.prepend(parent->first()[1]);
        identifier = parent->first()[0];
        if (visited.size() >= maximumVisitedIdentifiers)
            return nullptr;
    }
}

std::optional<QUrl> resolveInDatabase(SqliteDatabase& database, const QString& filePath,
                                      const OneDriveFolderColorService::RootMap& roots,
                                      const QString& settingsFolder) {
    const auto scopeRows = rows(
        database, u"SELECT scopeID,lastKnownFolderPath,webURL,listID,remotePath FROM od_ScopeInfo_Records"_s);
    if (!scopeRows)
        return std::nullopt;
    QList<ScopeRow> scopes;
    for (const Row& r : *scopeRows) {
        if (r.size() == 5)
            scopes.append({r[0], r[1], r[2], r[3], r[4]});
    }
    const QString fileKey = OneDrivePathKeys::key(filePath);
    const auto chosen = chooseScope(scopes, fileKey, roots);
    if (!chosen)
        return std::nullopt;
    // The extra 1 skips the slash after the folder. With "/B/x" and "/B/x/c/f.docx", mid(5) leaves
    // "c/f.docx", hence the components "c" and "f.docx".
    const QStringList components = pieces(fileKey.mid(chosen->mappedFolder.size() + 1));
    if (components.isEmpty())
        return std::nullopt;
    auto names = followComponents(database, chosen->row->scopeID, components);
    if (!names)
        return std::nullopt;
    const ScopeRow* library = climbToLibrary(database, scopes, chosen->row->scopeID, *names);
    if (!library)
        return std::nullopt;
    // The library row's remote path comes before the climbed names: "r/s" with ["c", "f.docx"]
    // gives r, s, c, f.docx. Its pieces must pass the same test as the stored names, so that ".."
    // cannot change the level.
    const QStringList remote = pieces(library->remotePath);
    for (const QString& piece : remote) {
        if (!validComponent(piece))
            return std::nullopt;
    }
    *names = remote + *names;
    auto address = libraryURL(library->webURL, library->listID, settingsFolder);
    if (!address)
        return std::nullopt;
    // The path is taken decoded, extended with raw names and set back in decoded mode, so a "%" in
    // a name stands for itself: "a%20b" is sent as "a%2520b" and not read as a space.
    QString path = address->path(QUrl::FullyDecoded);
    for (const QString& name : *names) {
        if (!path.endsWith(u'/'))
            path += u'/';
        path += name;
    }
    address->setPath(path, QUrl::DecodedMode);
    return address;
}

bool hasNoCredentials(const QUrl& url) {
    return url.userName().isEmpty() && url.password().isEmpty();
}

// The site's path as a prefix that a library below it must begin with.
QString sitePrefix(const QUrl& site) {
    const QString path = site.path(QUrl::FullyEncoded);
    // A site at the root has "" or "/" as its path, and adding a slash to the latter would give
    // "//", which no ordinary path begins with.
    if (pieces(path).isEmpty())
        return u"/"_s;
    // The closing slash keeps a sibling out: the site "/sites/a" accepts "/sites/a/Docs" but not
    // "/sites/ab/Docs".
    return path + u'/';
}

// Accepts a policy address only on the site's own host and below its path. A query or fragment is
// refused, as it would stay on the address once the document's names are added to the path.
std::optional<QUrl> davNamespace(const QString& value, const QUrl& site) {
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host() != site.host() || !hasNoCredentials(url) ||
        url.hasQuery() || url.hasFragment())
        return std::nullopt;
    if (!url.path(QUrl::FullyEncoded).startsWith(sitePrefix(site)))
        return std::nullopt;
    return url;
}

bool isListIdentifier(const QString& listID) {
    if (listID.isEmpty())
        return false;
    for (QChar c : listID) {
        if (!(c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u'-'))
            return false;
    }
    return true;
}

} // namespace

bool validComponent(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

std::optional<QUrl> libraryURL(const QString& site, const QString& listID, const QString& settingsFolder) {
    const QUrl siteURL(site, QUrl::StrictMode);
    // The suffix starts with a dot, so a host must have a label before it: "x.sharepoint.com"
    // passes and "xsharepoint.com" does not.
    if (!siteURL.isValid() || siteURL.scheme() != u"https" || !hasNoCredentials(siteURL) ||
        !siteURL.host().endsWith(OneDriveHosts::standard().sharePointHostSuffix))
        return std::nullopt;
    if (!isListIdentifier(listID))
        return std::nullopt;
    // The list ID "AB-12" gives "clientpolicy_ab12_"; the closing underscore stops it from
    // matching a file for a longer ID such as "ab123".
    const QString prefix = u"clientpolicy_"_s + QString(listID).remove(u'-').toLower() + u'_';
    QSet<QString> found;
    QUrl first;
    for (const QString& name : listFolder(settingsFolder)) {
        if (!name.toLower().startsWith(prefix) || !name.endsWith(u".ini"))
            continue;
        const Result<QByteArray> contents =
            FileSystemCalls::readSmallFile(PathCodec::join(settingsFolder, name), maximumPolicyFileSize);
        // An unreadable policy file ends the look-up instead of being skipped, because it might
        // name a different address and make the result ambiguous.
        if (!contents)
            return std::nullopt;
        const QString text = QString::fromUtf8(*contents);
        for (const QString& line : text.split(u'\n')) {
            const qsizetype equals = line.indexOf(u'=');
            QStringList parts =
                equals < 0 ? QStringList{line} : QStringList{line.left(equals), line.mid(equals + 1)};
            parts.removeIf([](const QString& p) { return p.isEmpty(); });
            if (parts.size() != 2 || parts[0].trimmed() != u"DavUrlNamespace")
                continue;
            const auto url = davNamespace(parts[1].trimmed(), siteURL);
            // A namespace line that fails the checks rejects the whole look-up, even when another
            // file holds an acceptable address.
            if (!url)
                return std::nullopt;
            if (found.isEmpty())
                first = *url;
            // Addresses are collected as encoded text in a set, so the same one repeated across
            // files counts once.
            found.insert(url->toString(QUrl::FullyEncoded));
        }
    }
    if (found.size() != 1)
        return std::nullopt;
    return first;
}

std::optional<QUrl> url(const QString& filePath, const QString& databasePath,
                        const OneDriveFolderColorService::RootMap& roots) {
    auto database = SqliteDatabase::openReadOnly(databasePath);
    if (!database)
        return std::nullopt;
    // Set before the transaction begins, so that the wait for a lock also applies to starting it.
    database->setBusyTimeout(busyTimeout);
    // Held until the function returns, so that the scope, folder and file queries all read one
    // state of the database while the sync client may be writing.
    const auto transaction = SqliteReadTransaction::begin(*database);
    if (!transaction)
        return std::nullopt;
    // The policy files are looked for in the folder that holds this database, which ties them to
    // the same account.
    return resolveInDatabase(*database, filePath, roots, PathCodec::parent(databasePath));
}

std::optional<QUrl> url(const QString& filePath, const QString& homePath) {
    const QString settings = PathCodec::join(homePath, u"Library/Application Support/OneDrive/settings"_s);
    const auto roots = OneDriveFolderColorService(homePath).visibleRoots();
    QList<QUrl> results;
    for (const QString& entry : listFolder(settings)) {
        const QString database =
            PathCodec::join(PathCodec::join(settings, entry), u"SyncEngineDatabase.db"_s);
        struct stat status {};
        // Entries of the settings folder without a database file are passed over before any
        // attempt to open one.
        if (::stat(PathCodec::encode(database).constData(), &status) != 0)
            continue;
        if (auto found = url(filePath, database, roots))
            results.append(*found);
    }
    // Results are counted per database and not compared, so two accounts that resolve the file
    // give nothing even if their addresses agree.
    if (results.size() != 1)
        return std::nullopt;
    return results.first();
}

} // namespace sorvandel::OneDriveOfficeDocumentURLResolver
