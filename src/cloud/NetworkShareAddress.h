#pragma once

#include <QString>
#include <optional>

namespace sorvandel {

// Typed server addresses. Pure functions; any thread.
namespace NetworkShareAddress {

// The share URL of a typed address: trimmed, "smb://" put in front when it has no "://", scheme in
// lower case and one the desktop can mount a share by (smb, afp, nfs, sftp, ftp, dav, davs), with a
// host. Everything else stays as typed (a password too: the catalog's canonical form removes it before
// anything is remembered). Nothing for anything else.
std::optional<QString> normalizedURL(const QString& text);

// The last path component that is not "/" (percent-decoded), else the host, else the whole URL text.
QString displayName(const QString& url);

// The name a share is listed under, telling shares of the same name on two servers apart: its
// displayName() followed by its host in parentheses ("Team（fileserver）"), the host alone for a share
// at the server's top, displayName() for an address without a host.
QString shareAndHostName(const QString& url);

// The address as the user may read it: without its password, and with the escapes of the characters
// the address holds as written (letters of any script, blanks) decoded, so "%E3%83%97" reads "プ".
// Escapes of the characters that take part in an address's structure ("/", "?", "#", "@", ":", "%"),
// of control characters, and of bytes that are not UTF-8 stay as they are, so the text still names the
// same share. Text that is no URL comes back unchanged.
QString displayedAddress(const QString& url);

} // namespace NetworkShareAddress

} // namespace sorvandel
