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
QString standardize(const QString& path);

// The parent folder of a standardized path ("/" for "/" and for top-level items).
QString parent(const QString& path);
// The last component ("/" for the root).
QString fileName(const QString& path);
// Joins a folder and a relative name with exactly one "/".
QString join(const QString& folder, const QString& name);

// The one canonical file-URL string: "file://" plus the percent-encoded raw path bytes, no trailing
// "/" ("file:///" for the root).
QString fileUrlString(const QString& path);
// Reads a file URL back (with or without "localhost", trailing "/" allowed); nullopt for other schemes
// or relative paths. The result is standardized.
std::optional<QString> pathFromFileUrl(QStringView url);

// Percent-encodes raw bytes for a URL path, keeping "/" and the unreserved characters.
QByteArray percentEncodePath(QByteArrayView bytes);

} // namespace PathCodec

} // namespace sorvandel
