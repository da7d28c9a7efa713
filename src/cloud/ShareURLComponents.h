#pragma once

#include <QString>
#include <optional>

namespace sorvandel {

// The parts of a URL as RFC 3986 names them, kept as written (escapes and letter case included), so that
// a share address can be changed part by part and rebuilt without touching the other parts.
struct ShareURLComponents {
    QString scheme;
    bool hasAuthority = false;
    std::optional<QString> user;
    std::optional<QString> password;
    QString host; // a bracketed IPv6 literal keeps its brackets
    std::optional<QString> port;
    QString path;
    std::optional<QString> query;
    std::optional<QString> fragment;

    // Nothing for text that is not a URL with a scheme. Characters a URL may not hold (blanks, non-ASCII
    // letters) are percent-encoded as UTF-8 in the user, password, path, query and fragment; in the host
    // and port they make the text no URL.
    static std::optional<ShareURLComponents> parse(const QString& text);
    QString toString() const;
};

} // namespace sorvandel
