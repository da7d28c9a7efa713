/*
 * Splits a share URL into its parts and joins them again. parse() cuts from the outside in:
 * scheme, fragment, query, authority, and what remains is the path. User info, path, query and
 * fragment are repaired by escaping what they may not hold, whereas a bad scheme, host name or
 * port rejects the whole text. Parts are stored in escaped form, so toString() only puts the
 * separators back.
 */
#include "ShareURLComponents.h"

#include <QByteArray>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

bool isUnreserved(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'.' || c == u'_' || c == u'~';
}

bool isSubDelimiter(char16_t c) {
    return QStringView(u"!$&'()*+,;=").contains(QChar(c));
}

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Keeps what a URL part may hold (and existing escapes), escapes everything else as UTF-8.
QString escapePart(QStringView text, QStringView alsoAllowed) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A percent sign stays only in front of two hex digits: "%41" is kept, while "%zz" becomes
        // "%25zz". Text that is already escaped is therefore not escaped twice.
        const bool escape = c == u'%' && i + 2 < text.size() && isHexDigit(text[i + 1].unicode()) &&
                            isHexDigit(text[i + 2].unicode());
        if (isUnreserved(c) || isSubDelimiter(c) || alsoAllowed.contains(QChar(c)) || escape) {
            out.append(QChar(c));
            continue;
        }
        // A surrogate pair is escaped as one character.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        for (char byte : text.sliced(i, length).toUtf8()) {
            out.append(u'%');
            // The cast keeps bytes above 0x7F from turning negative where char is signed, and the
            // padding gives two digits: "é" becomes "%C3%A9" and a line feed "%0A".
            out.append(
                QString::number(static_cast<unsigned char>(byte), 16).toUpper().rightJustified(2, u'0'));
        }
        // Steps over the second half of a surrogate pair; the loop itself adds the other step.
        i += length - 1;
    }
    return out;
}

// Checks without changing anything: an escape must be complete, and a colon or a space is refused.
// An empty host passes.
bool isValidRegName(QStringView host) {
    for (qsizetype i = 0; i < host.size(); ++i) {
        const char16_t c = host[i].unicode();
        if (c == u'%') {
            if (i + 2 >= host.size() || !isHexDigit(host[i + 1].unicode()) ||
                !isHexDigit(host[i + 2].unicode()))
                return false;
            continue;
        }
        if (!isUnreserved(c) && !isSubDelimiter(c))
            return false;
    }
    return true;
}

bool parseAuthority(QStringView authority, ShareURLComponents& parts) {
    // The last "@" ends the user info, so "a@b@host" gives the user "a%40b" and the host "host".
    // Within the info the first colon splits, so later colons belong to the password and are
    // escaped.
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        const QStringView info = authority.first(at);
        const qsizetype colon = info.indexOf(u':');
        parts.user = escapePart(colon < 0 ? info : info.first(colon), {});
        if (colon >= 0)
            parts.password = escapePart(info.sliced(colon + 1), {});
        authority = authority.sliced(at + 1);
    }
    QStringView hostPort = authority;
    // Colons inside brackets belong to the address, so the port is looked for only after the
    // closing bracket, and the host keeps its brackets.
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0)
            return false;
        parts.host = hostPort.first(close + 1).toString();
        hostPort = hostPort.sliced(close + 1);
        if (!hostPort.isEmpty() && !hostPort.startsWith(u':'))
            return false;
    } else {
        const qsizetype colon = hostPort.lastIndexOf(u':');
        parts.host = (colon < 0 ? hostPort : hostPort.first(colon)).toString();
        // The colon stays in front of the port, so that both branches hand the same form to the
        // port check below. "h:" gives a port that is present but empty.
        hostPort = colon < 0 ? QStringView() : hostPort.sliced(colon);
        if (!isValidRegName(parts.host))
            return false;
    }
    if (hostPort.startsWith(u':')) {
        const QStringView port = hostPort.sliced(1);
        for (QChar c : port) {
            // isDigit() also accepts digits of other scripts; the second test limits the port to 0
            // to 9.
            if (!c.isDigit() || c.unicode() > u'9')
                return false;
        }
        parts.port = port.toString();
    }
    return true;
}

} // namespace

std::optional<ShareURLComponents> ShareURLComponents::parse(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    // The scheme needs at least one character and must begin with an ASCII letter, so a text
    // starting with a colon is refused.
    if (colon <= 0 || !text.at(0).isLetter() || text.at(0).unicode() > 0x7f)
        return std::nullopt;
    ShareURLComponents parts;
    for (QChar c : QStringView(text).first(colon)) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'+' ||
              u == u'-' || u == u'.'))
            return std::nullopt;
    }
    parts.scheme = text.first(colon);
    QStringView rest = QStringView(text).sliced(colon + 1);

    // The fragment is cut before the query, because a "?" after "#" belongs to the fragment:
    // "x:/a#b?c" has the fragment "b?c" and no query.
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) {
        parts.fragment = escapePart(rest.sliced(hash + 1), u":@/?");
        rest = rest.first(hash);
    }
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        parts.query = escapePart(rest.sliced(question + 1), u":@/?");
        rest = rest.first(question);
    }
    if (rest.startsWith(u"//")) {
        parts.hasAuthority = true;
        rest = rest.sliced(2);
        const qsizetype slash = rest.indexOf(u'/');
        if (!parseAuthority(slash < 0 ? rest : rest.first(slash), parts))
            return std::nullopt;
        // After an authority the path is empty or starts with a slash. Without one, the whole rest
        // is the path, as "a@b" in "mailto:a@b".
        rest = slash < 0 ? QStringView() : rest.sliced(slash);
    }
    parts.path = escapePart(rest, u":@/");
    return parts;
}

// A part that is present but empty keeps its separator, so "x:/a?" comes back with its question
// mark. A password is written only together with a user.
QString ShareURLComponents::toString() const {
    QString out = scheme + u':';
    if (hasAuthority) {
        out += u"//"_s;
        if (user) {
            out += *user;
            if (password)
                out += u':' + *password;
            out += u'@';
        }
        out += host;
        if (port)
            out += u':' + *port;
    }
    out += path;
    if (query)
        out += u'?' + *query;
    if (fragment)
        out += u'#' + *fragment;
    return out;
}

} // namespace sorvandel
