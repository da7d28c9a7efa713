/*
 * Brings typed server addresses into one form and derives the texts shown for them. Each function
 * parses the address into components first and works on those, so a separator that was escaped
 * inside a component is not mistaken for a real one. An address that does not parse gives no value
 * when normalizing and comes back unchanged from the display functions.
 */
#include "NetworkShareAddress.h"

#include <QStringDecoder>
#include <QUrl>

#include "cloud/ShareURLComponents.h"

namespace sorvandel::NetworkShareAddress {

using namespace Qt::StringLiterals;

std::optional<QString> normalizedURL(const QString& text) {
    QString address = text.trimmed();
    if (address.isEmpty())
        return std::nullopt;
    if (!address.contains(u"://"_s))
        address.prepend(u"smb://"_s);
    auto parts = ShareURLComponents::parse(address);
    if (!parts)
        return std::nullopt;
    parts->scheme = parts->scheme.toLower();
    static const QStringList schemes{u"smb"_s, u"afp"_s, u"nfs"_s, u"sftp"_s, u"ftp"_s, u"dav"_s, u"davs"_s};
    if (!schemes.contains(parts->scheme) || !parts->hasAuthority || parts->host.isEmpty())
        return std::nullopt;
    return parts->toString();
}

QString displayName(const QString& url) {
    const auto parts = ShareURLComponents::parse(url);
    if (!parts)
        return url;
    const QStringList pieces = parts->path.split(u'/', Qt::SkipEmptyParts);
    if (!pieces.isEmpty()) {
        // Decoded after the split, so the last piece "A%2FB" gives the name "A/B" and not just
        // "B".
        const QString name = QUrl::fromPercentEncoding(pieces.last().toUtf8());
        if (!name.isEmpty())
            return name;
    }
    if (parts->hasAuthority && !parts->host.isEmpty())
        return QUrl::fromPercentEncoding(parts->host.toUtf8());
    return url;
}

QString shareAndHostName(const QString& url) {
    const auto parts = ShareURLComponents::parse(url);
    if (!parts || !parts->hasAuthority || parts->host.isEmpty())
        return displayName(url);
    const QString host = QUrl::fromPercentEncoding(parts->host.toUtf8());
    const QString share = displayName(url);
    if (parts->path.split(u'/', Qt::SkipEmptyParts).isEmpty() || share == host)
        return host;
    return share + u"（"_s + host + u"）"_s;
}

namespace {

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Whether the character decoded from an escape is shown as itself.
bool showsDecoded(char32_t c) {
    // These characters separate the parts of an address or start an escape; shown decoded, "%2F"
    // would look like a real path separator. Control characters stay escaped as well.
    static const QString kept = u"/?#[]@:%"_s;
    return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && !kept.contains(QChar(c));
}

// `text` with its runs of escapes decoded as showsDecoded() allows.
QString decodedForReading(const QString& text) {
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        // A "%" without two hex digits after it, as in "50%", is copied as plain text.
        if (text.at(i) != u'%' || i + 2 >= text.size() || !isHexDigit(text.at(i + 1)) ||
            !isHexDigit(text.at(i + 2))) {
            out.append(text.at(i++));
            continue;
        }
        // One run of escapes, decoded together: a character's UTF-8 bytes are escaped one by one.
        const qsizetype start = i;
        QByteArray bytes;
        while (i + 2 < text.size() && text.at(i) == u'%' && isHexDigit(text.at(i + 1)) &&
               isHexDigit(text.at(i + 2))) {
            bytes.append(char(text.mid(i + 1, 2).toUShort(nullptr, 16)));
            i += 3;
        }
        // Stateless, so a character cut off at the end of the run counts as an error instead of
        // waiting for more bytes.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8(bytes);
        if (utf8.hasError()) {
            // One bad byte keeps the whole run escaped: "%41%FF" stays as it is, although "%41"
            // alone would read "A".
            out.append(text.mid(start, i - start));
            continue;
        }
        // Follows the decoded characters through the original text, where each UTF-8 byte took
        // three places. "%E3%81%82" is one character of three bytes, so its width is 9. A
        // character that must stay escaped is then copied in its original spelling.
        qsizetype escape = start;
        for (const char32_t c : decoded.toUcs4()) {
            const qsizetype width = QString::fromUcs4(&c, 1).toUtf8().size() * 3;
            if (showsDecoded(c))
                out.append(QString::fromUcs4(&c, 1));
            else
                out.append(text.mid(escape, width));
            escape += width;
        }
    }
    return out;
}

} // namespace

QString displayedAddress(const QString& url) {
    auto parts = ShareURLComponents::parse(url);
    if (!parts)
        return url;
    // Dropped before the address is put together again, so the shown text has no password.
    parts->password.reset();
    if (parts->user)
        parts->user = decodedForReading(*parts->user);
    parts->path = decodedForReading(parts->path);
    if (parts->query)
        parts->query = decodedForReading(*parts->query);
    if (parts->fragment)
        parts->fragment = decodedForReading(*parts->fragment);
    return parts->toString();
}

} // namespace sorvandel::NetworkShareAddress
