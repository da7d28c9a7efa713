#include "FileKindDescriber.h"

#include <QFile>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStandardPaths>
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

namespace {

// The glob patterns of the MIME database. Read from its "globs2" files (one "weight:type:pattern[:flags]"
// line each), which is fast; only where none exists are they asked of every type, which reads the whole
// database.
QStringList globPatterns() {
    QStringList patterns;
    const QStringList files =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, u"mime/globs2"_s);
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QList<QByteArray> fields = line.split(':');
            if (fields.size() >= 3)
                patterns.append(QString::fromUtf8(fields[2]));
        }
    }
    if (files.isEmpty()) {
        for (const QMimeType& type : QMimeDatabase().allMimeTypes())
            patterns += type.globPatterns();
    }
    return patterns;
}

// One expression for the patterns that look at more than an extension ("Makefile", "README*", "*~",
// "*.so.[0-9]*"), letter case ignored so that it errs towards matching.
QRegularExpression wholeNamePatterns() {
    static const QRegularExpression extensionOnly(QRegularExpression::anchoredPattern(u"\\*\\.[^*?\\[]+"_s));
    QStringList alternatives;
    for (const QString& pattern : globPatterns()) {
        if (!extensionOnly.match(pattern).hasMatch())
            alternatives.append(QRegularExpression::wildcardToRegularExpression(pattern));
    }
    alternatives.removeDuplicates();
    QRegularExpression expression(alternatives.isEmpty() ? u"(?!)"_s : alternatives.join(u'|'),
                                  QRegularExpression::CaseInsensitiveOption);
    expression.optimize();
    return expression;
}

} // namespace

QString FileKindDescriber::cacheKey(const QString& name) {
    // A pattern "*.ext" matches a name when the name ends in ".ext"; as a base name before its first dot
    // holds no dot, that depends only on the part from the first dot on. So names that no other pattern
    // matches share one look-up per such extension ("report.txt" and "notes.txt": ".txt"; "a.tar.gz":
    // ".tar.gz"; no dot at all: ""), letter case kept ("*.C" is not "*.c"). Any other name is its own
    // key, marked with a "/" that no name holds. Matching a compiled expression from several threads at
    // once is safe.
    static const QRegularExpression wholeName = wholeNamePatterns();
    if (wholeName.match(name).hasMatch())
        return u'/' + name;
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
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
