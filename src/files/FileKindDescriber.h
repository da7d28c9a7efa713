#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <shared_mutex>

namespace sorvandel {

// Kind texts of files by name only (no content is read while listing), in the pinned Japanese locale.
// Folders are always "フォルダ"; a name the MIME database does not know is "ファイル". Results are cached
// by the name's extension and shared, so 100,000 items of one kind hold one string. Thread-safe.
class FileKindDescriber {
public:
    static FileKindDescriber& shared();

    QString describe(const QString& name, bool isDirectory);
    // How many distinct keys the cache holds (for tests: names of one kind share one).
    qsizetype cachedKeyCount();

    static QString folderKind();
    static QString fileKind();

private:
    QString describeByKey(const QString& name, const QString& key);
    QString lookUp(const QString& name);
    static bool matchesWholeName(const QString& name);
    static QStringView extensionKey(const QString& name);
    static QStringView knownExtension(QStringView extension);

    std::shared_mutex m_lock;
    QHash<QString, QString> m_byKey;
};

} // namespace sorvandel
