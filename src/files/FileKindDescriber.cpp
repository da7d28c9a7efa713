#include "FileKindDescriber.h"

#include <QMimeDatabase>
#include <mutex>

namespace sorvandel {

using namespace Qt::StringLiterals;

FileKindDescriber& FileKindDescriber::shared() {
    static FileKindDescriber instance;
    return instance;
}

QString FileKindDescriber::folderKind() {
    static const QString text = u"フォルダ"_s;
    return text;
}

QString FileKindDescriber::fileKind() {
    static const QString text = u"ファイル"_s;
    return text;
}

QString FileKindDescriber::cacheKey(const QString& name) {
    // The MIME database's glob patterns look at extensions and, for a few, at whole names ("Makefile",
    // "README*", "*~"); no pattern tells digits of a base name apart. So digits before the first dot
    // (after a leading one) are folded: "photo0001.jpg" and "photo0002.jpg" share one look-up, while the
    // extension and every other character still count, letter case included ("*.C" is not "*.c").
    QString shape = name;
    qsizetype stemEnd = name.indexOf(u'.', 1);
    if (stemEnd < 0)
        stemEnd = name.size();
    for (qsizetype i = 0; i < stemEnd; ++i) {
        if (shape[i].isDigit())
            shape[i] = u'0';
    }
    return shape;
}

QString FileKindDescriber::describe(const QString& name, bool isDirectory) {
    if (isDirectory)
        return folderKind();
    const QString key = cacheKey(name);
    {
        std::shared_lock guard(m_lock);
        const auto it = m_byKey.constFind(key);
        if (it != m_byKey.cend())
            return *it;
    }
    const QString kind = lookUp(name);
    std::unique_lock guard(m_lock);
    return *m_byKey.insert(key, kind);
}

QString FileKindDescriber::lookUp(const QString& name) {
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return fileKind();
    const QString comment = type.comment();
    return comment.isEmpty() ? fileKind() : comment;
}

} // namespace sorvandel
