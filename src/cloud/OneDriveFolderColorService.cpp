/*
 * Publishes a snapshot of folder metadata and online root addresses read from OneDrive's local
 * databases. refresh() finds the databases and the visible roots, condenses them with file stamps
 * into a signature, and stops early when that has not changed. Otherwise it builds new maps aside
 * and gives them to publish(), which swaps them in. m_refreshLock covers a whole refresh and its
 * check state, while m_lock covers the published maps and the revision, so look-ups do not wait
 * for file reading. The order is m_refreshLock first, then m_lock.
 */
#include "OneDriveFolderColorService.h"

#include "cloud/OneDriveAccounts.h"

#include <QSet>
#include <QStringDecoder>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "platform/DirectoryEntries.h"
#include "platform/PathCodec.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QStringList groups{u"UBF8T346G9.OneDriveStandaloneSuite"_s, u"UBF8T346G9.OneDriveSyncClientSuite"_s};
const QByteArray domainAttribute = "user.com.apple.file-provider-domain-id";
const QString domainPrefix = u"com.microsoft.OneDrive.FileProvider/"_s;
constexpr qsizetype maximumDomainAttributeSize = 4095;
constexpr auto throttle = 1s;

std::optional<QStringList> listFolderReal(const QString& folder) {
    // A folder that cannot be listed gives nothing and an empty one an empty list; visibleRoots()
    // and databases() treat both alike.
    const Result<std::vector<QByteArray>> entries = DirectoryEntries::names(folder);
    if (!entries)
        return std::nullopt;
    QStringList names;
    for (const QByteArray& name : *entries)
        names.append(PathCodec::decode(name));
    return names;
}

std::optional<QByteArray> readAttributeReal(const QString& path, const QByteArray& name,
                                            qsizetype maximumSize) {
    const QByteArray file = PathCodec::encode(path);
    // A call without a buffer only asks for the size. A missing attribute gives -1 and an empty
    // one 0, and both are refused here.
    const ssize_t size = ::getxattr(file.constData(), name.constData(), nullptr, 0);
    if (size < 1 || size > maximumSize)
        return std::nullopt;
    QByteArray value(size, Qt::Uninitialized);
    const ssize_t read = ::getxattr(file.constData(), name.constData(), value.data(), size_t(size));
    // The attribute may change between the two calls. A different length or an error drops the
    // value, so no partly filled buffer is returned.
    if (read != size)
        return std::nullopt;
    return value;
}

std::optional<OneDriveFileSystemCalls::FileStamp> statReal(const QString& path) {
    struct stat st {};
    // lstat stamps a symbolic link itself, not the file it points to.
    if (::lstat(PathCodec::encode(path).constData(), &st) != 0)
        return std::nullopt;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    return OneDriveFileSystemCalls::FileStamp{qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                                              qint64(st.st_size), quint64(st.st_ino)};
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    // Stateless decoding reports a sequence cut off at the end as an error instead of keeping it
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The OneDrive domain named by a cloud-storage folder's attribute, or nothing.
std::optional<QString> oneDriveDomain(const QByteArray& attribute) {
    const auto text = strictUtf8(attribute);
    if (!text || !text->startsWith(domainPrefix))
        return std::nullopt;
    QStringView domain = QStringView(*text).sliced(domainPrefix.size());
    // Control characters at either end, such as a closing NUL, are cut off, as they would
    // otherwise end up in the paths built from the domain.
    while (!domain.isEmpty() && domain.front().category() == QChar::Other_Control)
        domain = domain.sliced(1);
    while (!domain.isEmpty() && domain.back().category() == QChar::Other_Control)
        domain.chop(1);
    // The domain becomes a folder name in visibleRoots(), where a "/" or ".." would lead to
    // another place.
    if (domain.isEmpty() || domain.contains(u'/') || domain == u"..")
        return std::nullopt;
    return domain.toString();
}

} // namespace

OneDriveFileSystemCalls OneDriveFileSystemCalls::real() {
    return {&listFolderReal, &readAttributeReal, &statReal};
}

OneDriveFolderColorService& OneDriveFolderColorService::shared() {
    // Lives until the process ends; look-ups may come from any thread at any time.
    static auto* const instance = new OneDriveFolderColorService(PathCodec::homeFolder());
    return *instance;
}

OneDriveFolderColorService::OneDriveFolderColorService(const QString& homePath, Clock& clock,
                                                       OneDriveFileSystemCalls calls)
    : m_homePath(PathCodec::standardize(homePath))
    , m_clock(clock)
    , m_calls(std::move(calls)) {}

std::optional<OneDriveFolderMetadata> OneDriveFolderColorService::metadata(const QString& path) const {
    // The key is made before the lock is taken, which keeps the locked part to the look-up and the
    // copy.
    const QString pathKey = OneDrivePathKeys::key(path);
    const std::lock_guard guard(m_lock);
    const auto it = m_folders.constFind(pathKey);
    if (it == m_folders.cend())
        return std::nullopt;
    return *it;
}

qint64 OneDriveFolderColorService::revision() const {
    const std::lock_guard guard(m_lock);
    return m_revision;
}

std::optional<QUrl> OneDriveFolderColorService::myFilesURL(const QStringList& paths) const {
    const std::lock_guard guard(m_lock);
    return OneDrivePathKeys::resolveMyFilesURL(paths, m_onlineRoots);
}

OneDriveFolderColorService::RootMap OneDriveFolderColorService::visibleRoots() const {
    RootMap roots;
    const QString cloudStorage = PathCodec::join(m_homePath, u"Library/CloudStorage"_s);
    const QStringList entries = m_calls.listFolder(cloudStorage).value_or(QStringList());
    for (const QString& name : entries) {
        const QString entryPath = PathCodec::join(cloudStorage, name);
        const auto attribute = m_calls.readAttribute(entryPath, domainAttribute, maximumDomainAttributeSize);
        const auto domain = attribute ? oneDriveDomain(*attribute) : std::nullopt;
        if (!domain)
            continue;
        const QString visible = OneDrivePathKeys::key(entryPath);
        for (const QString& group : groups) {
            // Each group may hold the domain's storage, so both places are entered without a test
            // that they exist. For domain "d1" the path ends in "/d1.noindex/d1" and leads to the
            // visible folder, which also maps to itself.
            const QString storage = m_homePath + u"/Library/Group Containers/"_s + group + u'/' + *domain +
                                    u".noindex/"_s + *domain;
            roots[OneDrivePathKeys::key(storage)] = visible;
        }
        roots[visible] = visible;
    }
    return roots;
}

std::vector<OneDriveFolderColorService::Database> OneDriveFolderColorService::databases() const {
    std::vector<Database> found;
    const QString settings = PathCodec::join(m_homePath, u"Library/Application Support/OneDrive/settings"_s);
    const QStringList entries = m_calls.listFolder(settings).value_or(QStringList());
    for (const QString& slot : entries) {
        const QString database = PathCodec::join(PathCodec::join(settings, slot), u"SyncEngineDatabase.db"_s);
        // A settings folder counts only when it holds a database. Its name is the slot by which
        // refresh() finds the account.
        if (m_calls.stat(database))
            found.push_back({database, slot});
    }
    return found;
}

OneDriveFolderColorService::Signature
OneDriveFolderColorService::signature(const RootMap& roots, const std::vector<Database>& databases) const {
    // The roots are part of the signature, so a cloud folder that appears or goes away counts as a
    // change.
    Signature result(roots.begin(), roots.end());
    const auto number = [](qint64 n) { return QString::number(n); };
    for (const QString& list : OneDriveAccounts::accountPreferenceFiles(m_homePath)) {
        // A file without a stamp adds no entry, so its appearing or vanishing also changes the
        // signature.
        if (const auto stamp = m_calls.stat(list))
            result[list] = number(stamp->modifiedNanoseconds) + u':' + number(stamp->size);
    }
    for (const Database& database : databases) {
        // SQLite writes new commits to the "-wal" file first, so the database's own stamp can stay
        // the same while its content changes. The inode tells apart a replaced file with equal
        // time and size.
        for (const QString& file : {database.path, database.path + u"-wal"_s}) {
            if (const auto stamp = m_calls.stat(file))
                result[file] = number(stamp->modifiedNanoseconds) + u':' + number(stamp->size) + u':' +
                               QString::number(stamp->inode);
        }
    }
    return result;
}

bool OneDriveFolderColorService::refresh(bool force) {
    // Held to the end, so refreshes run one after another. A second caller waits here and reads
    // the clock only afterwards.
    const std::lock_guard refreshGuard(m_refreshLock);
    const auto now = m_clock.steadyNow();
    // After a check at 10.0 s, a call at 10.4 s returns false and one at 11.0 s goes on. A forced
    // call skips this test and the signature test.
    if (!force && m_lastCheck && now - *m_lastCheck < throttle)
        return false;
    m_lastCheck = now;

    const std::vector<Database> found = databases();
    const RootMap roots = visibleRoots();
    // Taken before the databases are read, so a change made during the reading shows up as a new
    // signature at the next check.
    const Signature current = signature(roots, found);
    if (!force && current == m_lastSignature)
        return false;
    // Accounts only matter once the databases are read, so an unchanged signature never reads the lists.
    const auto accounts =
        OneDriveAccounts::loadAccounts(OneDriveAccounts::accountPreferenceFiles(m_homePath));

    FolderMap folders;
    OnlineRootMap onlineRoots;
    QSet<QString> conflicting;
    for (const Database& database : found) {
        const auto account = accounts.constFind(database.slot) != accounts.cend()
                                 ? std::optional<OneDriveAccountIdentity>(accounts.value(database.slot))
                                 : std::nullopt;
        // Without an account for the slot the folders are still read; only the online roots below
        // need one.
        auto read = OneDriveSyncDatabaseReaders::read(database.path, roots, account);
        if (!read) {
            // Busy or unreadable: keep what is published and try again on the next call at once.
            qCInfo(AppDiagnostics::browsing()).noquote()
                << "OneDrive sync database unreadable:" << AppDiagnostics::privateValue(database.path);
            m_lastCheck.reset();
            return false;
        }
        // The first result is moved instead of copied. After that, a later database replaces an
        // earlier one's entry for the same key.
        if (folders.isEmpty()) {
            folders = std::move(*read);
        } else {
            for (auto it = read->cbegin(); it != read->cend(); ++it)
                folders.insert(it.key(), it.value());
        }
        if (!account)
            continue;
        const auto online = OneDriveSyncDatabaseReaders::readOnlineRoots(database.path, roots, *account);
        // Missing online roots do not stop the refresh; the folder data of this database is still
        // published.
        if (!online)
            continue;
        for (auto it = online->cbegin(); it != online->cend(); ++it) {
            const auto existing = onlineRoots.constFind(it.key());
            // Two databases that disagree on a root's address leave it without one. The key is
            // removed after the loop, since a further database could insert it again.
            if (existing != onlineRoots.cend() && *existing != it.value())
                conflicting.insert(it.key());
            onlineRoots.insert(it.key(), it.value());
        }
    }
    for (const QString& conflict : std::as_const(conflicting))
        onlineRoots.remove(conflict);

    // Recorded only once all databases have been read. After a failed read the old signature
    // stays, so the next call does not take the change for known.
    m_lastSignature = current;
    return publish(std::move(folders), std::move(onlineRoots));
}

bool OneDriveFolderColorService::publish(FolderMap folders, OnlineRootMap onlineRoots) {
    // The replaced maps are released after the lock, so look-ups never wait for their destruction.
    FolderMap oldFolders;
    OnlineRootMap oldOnlineRoots;
    {
        const std::lock_guard guard(m_lock);
        // Equal maps leave the revision alone, so it rises, and refresh() returns true, only when
        // published data differs.
        if (folders == m_folders && onlineRoots == m_onlineRoots)
            return false;
        oldFolders = std::exchange(m_folders, std::move(folders));
        oldOnlineRoots = std::exchange(m_onlineRoots, std::move(onlineRoots));
        ++m_revision;
    }
    return true;
}

} // namespace sorvandel
