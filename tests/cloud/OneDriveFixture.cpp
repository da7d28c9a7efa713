#include "OneDriveFixture.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "platform/PathCodec.h"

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
    if (m_options.shortcutsColumn)
        EXPECT_TRUE(s->bind(next++, row.shortcut).has_value());
    if (m_options.sharedColumn)
        EXPECT_TRUE(s->bind(next++, row.shared).has_value());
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

} // namespace sorvandel::test
