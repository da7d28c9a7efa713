#include "FileKindDescriber.h"

#include <QFile>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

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

// Whether a glob pattern looks at an extension only: "*.ext", with no other wildcard.
bool isExtensionPattern(const QString& pattern) {
    static const QRegularExpression extensionOnly(QRegularExpression::anchoredPattern(u"\\*\\.[^*?\\[]+"_s));
    return extensionOnly.match(pattern).hasMatch();
}

// A necessary condition for a name to match any of a set of glob patterns, cheap enough to test on every
// listed name before the expression is: a pattern's first element (a character or a simple class) must
// match the name's first character, or, for a pattern beginning with a wildcard, its last element the
// name's last character, or, for one with wildcards at both ends, the name must hold its longest run of
// plain characters. Letter case is ignored throughout, erring towards matching.
class WholeNameFilter {
public:
    void add(const QString& pattern) {
        const std::vector<Element> elements = parse(pattern);
        if (elements.empty()) {
            m_checksAll = true;
            return;
        }
        if (!elements.front().isWildcard) {
            addAll(m_first, elements.front().characters);
        } else if (!elements.back().isWildcard) {
            addAll(m_last, elements.back().characters);
        } else if (const QString part = longestPlainRun(elements); !part.isEmpty()) {
            m_parts.append(part);
        } else {
            m_checksAll = true;
        }
    }

    bool mayMatch(const QString& name) const {
        if (m_checksAll || name.isEmpty() || name.front().isSurrogate() || name.back().isSurrogate())
            return true;
        if (m_first.contains(name.front().toCaseFolded().unicode()) ||
            m_last.contains(name.back().toCaseFolded().unicode()))
            return true;
        return std::any_of(m_parts.cbegin(), m_parts.cend(),
                           [&](const QString& part) { return name.contains(part, Qt::CaseInsensitive); });
    }

private:
    // One element of a pattern: a wildcard ("*" or "?"), or the characters that a plain character or a
    // simple class ("[0-9]") matches. A pattern with anything else yields no elements.
    struct Element {
        bool isWildcard = false;
        bool isPlain = false;
        QList<char16_t> characters;
    };

    static std::vector<Element> parse(const QString& pattern) {
        std::vector<Element> elements;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const QChar c = pattern.at(i);
            if (c == u'[') {
                const qsizetype close = pattern.indexOf(u']', i + 2);
                Element element;
                if (close < 0 ||
                    !classCharacters(QStringView(pattern).sliced(i + 1, close - i - 1), element.characters)) {
                    return {}; // not understood: the whole pattern is checked for every name
                }
                elements.push_back(std::move(element));
                i = close;
            } else if (c == u'*' || c == u'?') {
                elements.push_back({true, false, {}});
            } else if (c == u'\\' || c.isSurrogate()) {
                return {};
            } else {
                elements.push_back({false, true, {c.unicode()}});
            }
        }
        return elements;
    }

    // The characters of a class body such as "0-9" or "1-9j"; false for negated or unusual ones.
    static bool classCharacters(QStringView body, QList<char16_t>& characters) {
        if (body.isEmpty() || body.front() == u'!' || body.front() == u'^')
            return false;
        for (qsizetype i = 0; i < body.size(); ++i) {
            const char16_t first = body[i].unicode();
            if (body[i].isSurrogate() || first == u'[' || first == u'\\')
                return false;
            char16_t last = first;
            if (i + 2 < body.size() && body[i + 1] == u'-') {
                last = body[i + 2].unicode();
                i += 2;
            }
            if (last < first || last - first > 256)
                return false;
            for (char16_t k = first; k <= last; ++k)
                characters.append(k);
        }
        return true;
    }

    static QString longestPlainRun(const std::vector<Element>& elements) {
        QString longest;
        QString run;
        for (const Element& element : elements) {
            if (element.isPlain) {
                run.append(QChar(element.characters.front()));
                continue;
            }
            if (run.size() > longest.size())
                longest = run;
            run.clear();
        }
        return run.size() > longest.size() ? run : longest;
    }

    static void addAll(QSet<char16_t>& set, const QList<char16_t>& characters) {
        for (const char16_t c : characters) {
            const QChar character(c);
            set.insert(character.toCaseFolded().unicode());
            set.insert(character.toLower().toCaseFolded().unicode());
            set.insert(character.toUpper().toCaseFolded().unicode());
        }
    }

    QSet<char16_t> m_first;
    QSet<char16_t> m_last;
    QStringList m_parts;
    bool m_checksAll = false;
};

struct WholeNamePatterns {
    // One expression for the patterns that look at more than an extension ("Makefile", "README*",
    // "*~", "*.so.[0-9]*"), letter case ignored so that it errs towards matching.
    QRegularExpression expression;
    // Tried first: most names cannot match any of those patterns, which this tells without the
    // expression.
    WholeNameFilter filter;

    bool matches(const QString& name) const {
        return filter.mayMatch(name) && expression.match(name).hasMatch();
    }
};

WholeNamePatterns wholeNamePatterns() {
    WholeNamePatterns patterns;
    QStringList alternatives;
    for (const QString& pattern : globPatterns()) {
        if (!isExtensionPattern(pattern)) {
            alternatives.append(QRegularExpression::wildcardToRegularExpression(pattern));
            patterns.filter.add(pattern);
        }
    }
    alternatives.removeDuplicates();
    patterns.expression = QRegularExpression(alternatives.isEmpty() ? u"(?!)"_s : alternatives.join(u'|'),
                                             QRegularExpression::CaseInsensitiveOption);
    patterns.expression.optimize();
    return patterns;
}

} // namespace

bool FileKindDescriber::matchesWholeName(const QString& name) {
    // Matching a compiled expression from several threads at once is safe.
    static const WholeNamePatterns wholeName = wholeNamePatterns();
    return wholeName.matches(name);
}

QStringView FileKindDescriber::knownExtension(QStringView extension) {
    // Every ".ext" of an extension pattern, case-folded so that it errs towards knowing one.
    static const QSet<QString> known = [] {
        QSet<QString> extensions;
        for (const QString& pattern : globPatterns()) {
            if (isExtensionPattern(pattern))
                extensions.insert(pattern.sliced(1).toCaseFolded());
        }
        return extensions;
    }();
    // "*.ext" matches when the name ends in ".ext". The known ones a name ends in are all endings of the
    // longest of them, so that one alone decides the kind: the first, from the left, that is known.
    for (qsizetype dot = 0; dot < extension.size(); ++dot) {
        if (extension[dot] == u'.' && known.contains(extension.sliced(dot).toString().toCaseFolded()))
            return extension.sliced(dot);
    }
    return {};
}

QStringView FileKindDescriber::extensionKey(const QString& name) {
    // A pattern "*.ext" matches a name when the name ends in ".ext"; as a base name before its first dot
    // holds no dot, that depends only on the part from the first dot on. So names that no other pattern
    // matches share one look-up per such extension ("report.txt" and "notes.txt": ".txt"; "a.tar.gz":
    // ".tar.gz"; no dot at all: ""), letter case kept ("*.C" is not "*.c").
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? QStringView() : QStringView(name).sliced(dot);
}

QString FileKindDescriber::describe(const QString& name, bool isDirectory) {
    if (isDirectory)
        return folderKind();
    // Any name that a pattern other than an extension matches is its own key, marked with a "/" that no
    // name holds.
    if (matchesWholeName(name))
        return describeByKey(name, u'/' + name);
    // The names of one folder mostly share their extension: each thread keeps its last answer (which
    // depends on the extension alone), sparing runs of one kind the shared table's lock and look-up and
    // the key's own string.
    struct LastAnswer {
        std::optional<QString> extension;
        QString kind;
    };
    thread_local LastAnswer last;
    const QStringView extension = extensionKey(name);
    if (last.extension && *last.extension == extension)
        return last.kind;
    // Names share the look-up of the longest known extension they end in, letter case kept: ".a.txt" and
    // ".b.txt" share ".txt"; a part after a dot that no pattern knows ("app.log.3", ".hidden000123",
    // "backup.20240501") names no kind, and such names share the key of names without a dot.
    const QString key = knownExtension(extension).toString();
    QString kind = describeByKey(name, key);
    last = {extension.toString(), kind};
    return kind;
}

qsizetype FileKindDescriber::cachedKeyCount() {
    std::shared_lock guard(m_lock);
    return m_byKey.size();
}

QString FileKindDescriber::describeByKey(const QString& name, const QString& key) {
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
