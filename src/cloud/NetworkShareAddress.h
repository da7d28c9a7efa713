#pragma once

#include <QString>
#include <optional>

namespace sorvandel {

// Typed server addresses. Pure functions; any thread.
namespace NetworkShareAddress {

// The share URL of a typed address: trimmed, "smb://" put in front when it has no "://", scheme in
// lower case and one of smb, afp, nfs, with a host. Everything else stays as typed (a password too:
// the catalog's canonical form removes it before anything is remembered). Nothing for anything else.
std::optional<QString> normalizedURL(const QString& text);

// The last path component that is not "/" (percent-decoded), else the host, else the whole URL text.
QString displayName(const QString& url);

} // namespace NetworkShareAddress

} // namespace sorvandel
