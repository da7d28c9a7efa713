#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace sorvandel {

// Converts between QString and native file-name bytes. Linux names are bytes, not always UTF-8: every
// byte that is not part of valid UTF-8 maps to U+DC80..U+DCFF and back, so every name round-trips and
// no operation ever reaches a different file. Never use QFile::encodeName on a name from the disk.
// All functions are pure and thread-safe.
namespace PathCodec {

QString decode(QByteArrayView bytes);
QByteArray encode(const QString& path);

// Lexically standardized absolute path: "." and ".." removed, repeated "/" folded, no trailing "/"
// except for the root. Symbolic links are not resolved. A relative input stays relative.
// For paths only: a value that starts with a URL scheme and its ":" ("sorvandel-virtual://applications",
// "file:///a", "sftp://host/a") is given back as it stands, never folded into a path-like text; a value
// that may be such a location goes through Location::standardized. A relative path whose first
// component holds a ":" after a scheme-like name ("a:b/../c") is therefore left as it stands too.
QString standardize(const QString& path);

// Whether `text` begins with a URL scheme and its ":" (a letter, then letters, digits, "+", "-" or ".",
// as URLs write it): a location written as a URL, which standardize() leaves as it stands.
bool startsWithScheme(QStringView text);

// True for the name of one item in a folder: not empty, not "." or "..", without "/" or NUL (which would
// end the name early at the system call and reach another item).
bool isSingleName(const QString& name);

// The user's home folder: $HOME standardized, or the system's record of it when $HOME is unset.
QString homeFolder();

// The parent folder of a standardized path ("/" for "/" and for top-level items).
QString parent(const QString& path);
// The last component ("/" for the root).
QString fileName(const QString& path);
// Joins a folder and a relative name with exactly one "/".
QString join(const QString& folder, const QString& name);

// The one canonical file-URL string: "file://" plus the percent-encoded raw path bytes, no trailing
// "/" ("file:///" for the root).
QString fileUrlString(const QString& path);
// The same URL as bytes, for clipboard and drag-and-drop data, which carry bytes.
QByteArray fileUrlBytes(const QString& path);
// Reads a file URL back (with or without "localhost", trailing "/" allowed); nullopt for other schemes
// or relative paths. The result is standardized.
std::optional<QString> pathFromFileUrl(QStringView url);

// The longest file name, in bytes, that Linux file systems take.
inline constexpr qsizetype maximumNameBytes = 255;

// A work name made of a fixed prefix, a part borrowed from a user's name and a fixed suffix, kept within
// maximumNameBytes: when the whole would be longer, the borrowed part is cut at a character boundary and
// followed by "~" and eight hex digits of a hash of all its bytes, so that two long names sharing a
// beginning still give different work names. The same input always gives the same name.
QString boundedName(const QString& prefix, const QString& borrowed, const QString& suffix);

// Percent-encodes raw bytes for a URL path, keeping "/" and the unreserved characters.
QByteArray percentEncodePath(QByteArrayView bytes);

} // namespace PathCodec

} // namespace sorvandel
