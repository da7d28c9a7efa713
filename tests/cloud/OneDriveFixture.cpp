#include "OneDriveFixture.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "cloud/OneDriveAccounts.h"
#include "platform/PathCodec.h"
#include "platform/PropertyList.h"

namespace sorvandel::test {

using namespace Qt::StringLiterals;

namespace {

void bindOptionalText(SqliteStatement& s, int index, const std::optional<QString>& value) {
    if (value)
        ASSERT_TRUE(s.bind(index, *value).has_value());
    else
        ASSERT_TRUE(s.bindNull(index).has_value());
}

void bindOptionalInt(SqliteStatement& s, int index, const std::optional<qint64>& value) {
    if (value)
        ASSERT_TRUE(s.bind(index, *value).has_value());
    else
        ASSERT_TRUE(s.bindNull(index).has_value());
}

} // namespace

SyncDatabaseBuilder::SyncDatabaseBuilder(const QString& path, Options options)
    : m_options(options) {
    QDir().mkpath(PathCodec::parent(path));
    auto db = SqliteDatabase::openReadWrite(path, true);
    EXPECT_TRUE(db.has_value());
    if (!db)
        return;
    m_db = std::move(*db);
    if (!m_options.createTables)
        return;
    exec("CREATE TABLE od_ScopeInfo_Records(scopeID TEXT, lastKnownFolderPath TEXT, webURL TEXT, "
         "remotePath TEXT, listID TEXT)");
    QByteArray folders =
        "CREATE TABLE od_ClientFolder_Records(resourceID TEXT, parentResourceID TEXT, "
        "folderName TEXT, folderColor INTEGER, locallyDeleted INTEGER, serverDeleted INTEGER";
    if (m_options.shortcutsColumn)
        folders += ", shortcutsFolder INTEGER";
    if (m_options.sharedColumn)
        folders += ", sharedItem INTEGER";
    folders += ")";
    exec(folders.constData());
    exec("CREATE TABLE od_ClientFile_Records(resourceID TEXT, parentResourceID TEXT, fileName TEXT, "
         "locallyDeleted INTEGER, serverDeleted INTEGER)");
}

void SyncDatabaseBuilder::exec(const char* sql) {
    const auto done = m_db.exec(sql);
    EXPECT_TRUE(done.has_value()) << sql << ": "
                                  << (done ? std::string()
                                           : done.error().failureReason.value_or(QString()).toStdString());
}

SyncDatabaseBuilder& SyncDatabaseBuilder::scope(const QString& id, const std::optional<QString>& folderPath,
                                                const std::optional<QString>& webURL,
                                                const std::optional<QString>& remotePath) {
    auto s = m_db.prepare("INSERT INTO od_ScopeInfo_Records VALUES (?, ?, ?, ?, ?)");
    EXPECT_TRUE(s.has_value());
    EXPECT_TRUE(s->bind(1, id).has_value());
    bindOptionalText(*s, 2, folderPath);
    bindOptionalText(*s, 3, webURL);
    bindOptionalText(*s, 4, remotePath);
    EXPECT_TRUE(s->bind(5, u"list-"_s + id).has_value());
    EXPECT_EQ(*s->step(), SqliteStatement::Step::Done);
    return *this;
}

SyncDatabaseBuilder& SyncDatabaseBuilder::folder(const FolderRow& row) {
    QByteArray sql =
        "INSERT INTO od_ClientFolder_Records(resourceID, parentResourceID, folderName, folderColor, "
        "locallyDeleted, serverDeleted";
    QByteArray values = "?, ?, ?, ?, ?, ?";
    if (m_options.shortcutsColumn) {
        sql += ", shortcutsFolder";
        values += ", ?";
    }
    if (m_options.sharedColumn) {
        sql += ", sharedItem";
        values += ", ?";
    }
    sql += ") VALUES (" + values + ")";
    auto s = m_db.prepare(sql.constData());
    EXPECT_TRUE(s.has_value());
    EXPECT_TRUE(s->bind(1, row.id).has_value());
    EXPECT_TRUE(s->bind(2, row.parent).has_value());
    EXPECT_TRUE(s->bind(3, row.name).has_value());
    bindOptionalInt(*s, 4, row.color);
    bindOptionalInt(*s, 5, row.locallyDeleted);
    bindOptionalInt(*s, 6, row.serverDeleted);
    int next = 7;
    if (m_options.shortcutsColumn) {
        EXPECT_TRUE(s->bind(next++, row.shortcut).has_value());
    }
    if (m_options.sharedColumn) {
        EXPECT_TRUE(s->bind(next++, row.shared).has_value());
    }
    EXPECT_EQ(*s->step(), SqliteStatement::Step::Done);
    return *this;
}

SyncDatabaseBuilder& SyncDatabaseBuilder::file(const QString& id, const QString& parent,
                                               const QString& name) {
    auto s = m_db.prepare("INSERT INTO od_ClientFile_Records VALUES (?, ?, ?, 0, 0)");
    EXPECT_TRUE(s.has_value());
    EXPECT_TRUE(s->bind(1, id).has_value());
    EXPECT_TRUE(s->bind(2, parent).has_value());
    EXPECT_TRUE(s->bind(3, name).has_value());
    EXPECT_EQ(*s->step(), SqliteStatement::Step::Done);
    return *this;
}

QString syncDatabasePath(const QString& home, const QString& slot) {
    return home + u"/Library/Application Support/OneDrive/settings/"_s + slot + u"/SyncEngineDatabase.db"_s;
}

bool setDomainAttribute(const QString& folder, const QByteArray& value) {
    QDir().mkpath(folder);
    return ::setxattr(PathCodec::encode(folder).constData(), "user.com.apple.file-provider-domain-id",
                      value.constData(), size_t(value.size()), 0) == 0;
}

QString ClientHome::cloudFolder(const QString& name) {
    const QString folder = home.path(u"Library/CloudStorage/"_s + name);
    QDir().mkpath(folder);
    return folder;
}

QString ClientHome::storage(const QString& domain) const {
    return home.root() + u"/Library/Group Containers/UBF8T346G9.OneDriveSyncClientSuite/"_s + domain +
           u".noindex/"_s + domain;
}

OneDriveFileSystemCalls ClientHome::fakeCalls() {
    auto real = OneDriveFileSystemCalls::real();
    OneDriveFileSystemCalls fake;
    fake.listFolder = [this, real](const QString& folder) {
        ++calls;
        auto names = real.listFolder(folder);
        if (names)
            names->sort();
        return names;
    };
    fake.readAttribute = [this](const QString& path, const QByteArray& name,
                                qsizetype maximumSize) -> std::optional<QByteArray> {
        ++calls;
        EXPECT_EQ(name, QByteArray("user.com.apple.file-provider-domain-id"));
        const auto it = attributes.find(path);
        if (it == attributes.end() || it->second.size() > maximumSize)
            return std::nullopt;
        return it->second;
    };
    fake.stat = [this, real](const QString& path) {
        ++calls;
        return real.stat(path);
    };
    return fake;
}

std::unique_ptr<OneDriveFolderColorService> ClientHome::makeService() {
    return std::make_unique<OneDriveFolderColorService>(home.root(), clock, fakeCalls());
}

void ClientHome::writePersonalAccount(const QString& slot, const QString& cid) {
    const QString list = OneDriveAccounts::accountPreferenceFiles(home.root())[0];
    const QVariantMap entries{
        {u"AccountInfo_"_s + slot, QVariantMap{{u"UserEmail"_s, u"me@example.com"_s}, {u"cid"_s, cid}}}};
    home.write(list.mid(home.root().size() + 1), *PropertyList::encodeBinary(entries));
}

void ClientHome::writeDatabase(const QString& slot, qint64 color, const QString& name) {
    SyncDatabaseBuilder db(syncDatabasePath(home.root(), slot));
    db.scope(u"own"_s, storage(), consumerSite, u""_s);
    db.folder({u"docs"_s, u"own"_s, name, color});
}

void ClientHome::setColor(const QString& slot, qint64 color) {
    SyncDatabaseBuilder db(syncDatabasePath(home.root(), slot), {.createTables = false});
    auto s = db.database().prepare("UPDATE od_ClientFolder_Records SET folderColor = ?");
    ASSERT_TRUE(s->bind(1, color).has_value());
    ASSERT_EQ(*s->step(), SqliteStatement::Step::Done);
}

void ClientHome::standardClient() {
    attributes[cloudFolder()] = domainValue;
    writePersonalAccount();
    writeDatabase(u"Personal"_s, 3);
}

} // namespace sorvandel::test
