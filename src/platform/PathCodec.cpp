/*
 * Turns native file-name bytes into QString and back, and works on paths purely as text, without
 * resolving anything on disk. decode() and encode() are the two ends of one mapping: encode() must
 * undo decode() exactly, or a name read from disk would lead to another file. Both convert
 * ordinary names whole and go piece by piece only when they must. A file URL is built by
 * standardize(), encode() and percentEncodePath() in that order, and read back the opposite way.
 * boundedName() measures encoded bytes, because the limit it keeps counts bytes, not characters.
 */
#include "PathCodec.h"

#include "platform/NameTruncation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QList>

namespace sorvandel::PathCodec {

namespace {

// Byte b becomes U+DC00 + b, so 0xFF gives U+DCFF. Bytes below 0x80 are always valid, which keeps
// the results within U+DC80..U+DCFF: lone low surrogates, which valid UTF-8 never decodes to.
constexpr char16_t escapeBase = 0xDC00;

// Length of the valid UTF-8 sequence starting at `i`, or 0 when the byte there starts none.
int validSequenceLength(QByteArrayView b, qsizetype i) {
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(b[k]); };
    const unsigned char c = at(i);
    if (c < 0x80)
        return 1;
    int length = 0;
    // Bounds for the second byte only. Some lead bytes narrow them, to shut out overlong forms
    // (E0, F0), surrogates (ED) and values above U+10FFFF (F4). C0 and C1 could start nothing but
    // overlong forms and are refused outright.
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0;
        if (c == 0xED)
            high = 0x9F; // no encoded surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        if (c == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input counts as invalid; this also keeps the reads
    // below within bounds.
    if (i + length > b.size())
        return 0;
    if (at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (int k = 2; k < length; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    }
    return length;
}

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

} // namespace

QString decode(QByteArrayView bytes) {
    // Almost every name is valid UTF-8 (most of them ASCII): those are converted whole, without a
    // string per character; only a name holding invalid bytes is escaped sequence by sequence.
    qsizetype valid = 0;
    while (valid < bytes.size() && static_cast<unsigned char>(bytes[valid]) < 0x80)
        ++valid;
    if (valid == bytes.size())
        return QString::fromLatin1(bytes.data(), bytes.size());
    for (int length = 0; valid < bytes.size(); valid += length) {
        length = validSequenceLength(bytes, valid);
        if (length == 0)
            break;
    }
    if (valid == bytes.size())
        return QString::fromUtf8(bytes);
    QString out;
    out.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int length = validSequenceLength(bytes, i);
        if (length == 0) {
            // Only one byte is escaped before trying again at the next: E3 81 41 gives U+DCE3,
            // U+DC81 and "A".
            out.append(QChar(char16_t(escapeBase + static_cast<unsigned char>(bytes[i]))));
            ++i;
        } else {
            out.append(QString::fromUtf8(bytes.sliced(i, length)));
            i += length;
        }
    }
    return out;
}

QByteArray encode(const QString& path) {
    // Paths without escaped bytes or surrogates (nearly all) convert whole, not unit by unit.
    bool ascii = true;
    bool plain = true;
    for (const QChar c : path) {
        ascii = ascii && c.unicode() < 0x80;
        // Stopping early cannot leave `ascii` wrongly true: a surrogate is above 0x7F, so the line
        // before has already cleared it.
        if (c.isSurrogate()) {
            plain = false;
            break;
        }
    }
    if (ascii)
        return path.toLatin1();
    if (plain)
        return path.toUtf8();
    QByteArray out;
    out.reserve(path.size());
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = path[i].unicode();
        if (u < 0x80) {
            out.append(char(u));
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            // The low half of a real pair never gets here, since the branch below skips it. A unit
            // in this range is therefore an escaped byte: U+DCFF gives 0xFF again.
            out.append(char(u - escapeBase));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(path[i + 1].unicode())) {
            out.append(QStringView(path).sliced(i, 2).toUtf8());
            ++i;
        } else {
            out.append(QStringView(path).sliced(i, 1).toUtf8());
        }
    }
    return out;
}

namespace {

// Whether `path` is an absolute path that standardize() gives back unchanged: no empty, "." or ".."
// component, no trailing "/" except for the root. Paths are mostly standard already; they are then
// shared as they are rather than rebuilt.
bool isStandardAbsolute(QStringView path) {
    if (!path.startsWith(u'/'))
        return false;
    if (path.size() == 1)
        return true;
    qsizetype start = 1;
    // The bound includes size() so that a trailing "/" is noticed: for "/a/" the last round starts
    // at 3, finds an empty component and answers false.
    while (start <= path.size()) {
        qsizetype end = path.indexOf(u'/', start);
        if (end < 0)
            end = path.size();
        const QStringView component = path.sliced(start, end - start);
        if (component.isEmpty() || component == u"." || component == u"..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

bool isSingleName(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(u'/') && !name.contains(QChar(u'\0'));
}

QString homeFolder() {
    const QByteArray home = qgetenv("HOME");
    // $HOME holds raw bytes like any path, hence decode(). An empty value is treated like an unset
    // one.
    return home.isEmpty() ? QDir::homePath() : standardize(decode(home));
}

// A "/" before the first ":" ends the scan with false, so "/a:b" and "dir/a:b" remain paths.
bool startsWithScheme(QStringView text) {
    const auto isLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (text.isEmpty() || !isLetter(text.front()))
        return false;
    for (QChar c : text.sliced(1)) {
        if (c == u':')
            return true;
        if (!isLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return false;
}

QString standardize(const QString& path) {
    if (path.isEmpty() || isStandardAbsolute(path) || startsWithScheme(path))
        return path;
    const bool absolute = path.startsWith(u'/');
    QList<QStringView> parts;
    for (QStringView part : QStringView(path).split(u'/')) {
        if (part.isEmpty() || part == u".")
            continue;
        if (part == u"..") {
            // ".." takes back the component before it, stops at the root, and is kept at the front
            // of a relative path: "/../a" gives "/a", "a/../../b" gives "../b".
            if (!parts.isEmpty() && parts.last() != u"..")
                parts.removeLast();
            else if (!absolute)
                parts.append(part);
            continue;
        }
        parts.append(part);
    }
    QString out;
    out.reserve(path.size());
    for (QStringView part : parts) {
        if (absolute || !out.isEmpty())
            out.append(u'/');
        out.append(part);
    }
    // Everything cancelled out, as in "a/..": the result must still name a folder, not become
    // empty.
    if (out.isEmpty())
        return absolute ? QStringLiteral("/") : QStringLiteral(".");
    return out;
}

QString parent(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    // A slash at 0 means the root or a top-level item, whose parent is "/"; a bare name without
    // any slash has no parent and gives a null string.
    if (slash <= 0)
        return slash == 0 ? QStringLiteral("/") : QString();
    return path.left(slash);
}

QString fileName(const QString& path) {
    if (path == u"/")
        return path;
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QString join(const QString& folder, const QString& name) {
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

QByteArray percentEncodePath(QByteArrayView bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3 / 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c) || c == '/') {
            out.append(ch);
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xF]);
        }
    }
    return out;
}

QByteArray fileUrlBytes(const QString& path) {
    return "file://" + percentEncodePath(encode(standardize(path)));
}

QString fileUrlString(const QString& path) {
    return QString::fromLatin1(fileUrlBytes(path));
}

std::optional<QString> pathFromFileUrl(QStringView url) {
    QStringView rest;
    if (url.startsWith(u"file://localhost/", Qt::CaseInsensitive))
        rest = url.sliced(16);
    else if (url.startsWith(u"file:///", Qt::CaseInsensitive))
        rest = url.sliced(7);
    else
        return std::nullopt;
    // Raw UTF-8 characters (as some programs write them) and percent escapes both become bytes.
    const QByteArray bytes = QByteArray::fromPercentEncoding(rest.toUtf8());
    return standardize(decode(bytes));
}

QString boundedName(const QString& prefix, const QString& borrowed, const QString& suffix) {
    const QByteArray borrowedBytes = encode(borrowed);
    const qsizetype fixed = encode(prefix).size() + encode(suffix).size();
    if (fixed + borrowedBytes.size() <= maximumNameBytes)
        return prefix + borrowed + suffix;
    // The mark is nine ASCII characters, so its size() is also its byte count. With 10 bytes of
    // prefix and suffix, 255 - 10 - 9 leaves 236 bytes for the borrowed part. The fixed parts may
    // take at most 246 bytes together if the whole is to stay within the limit.
    const QString mark =
        QStringLiteral("~") +
        QString::fromLatin1(
            QCryptographicHash::hash(borrowedBytes, QCryptographicHash::Sha256).toHex().left(8));
    const QString kept = NameTruncation::leadingCharacters(borrowed, maximumNameBytes - fixed - mark.size());
    return prefix + kept + mark + suffix;
}

} // namespace sorvandel::PathCodec
