#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "platform/AppError.h"

namespace sorvandel {

// One entry of a ZIP archive's central directory, with its name exactly as stored.
struct ZipDirectoryEntry {
    QByteArray name; // the raw name bytes, "/" separated, a folder ending in "/"
    // The name of the UTF-8 path extra field when the entry has one written for this very stored name
    // (its check value matches), else empty: a tool that renamed the entry without updating the field
    // leaves a stale one, which is then ignored.
    QByteArray unicodeName;
    // The name as its maker meant it, as bytes to extract under: the UTF-8 path field's name; else the
    // stored name when it is marked as UTF-8 or is valid UTF-8; else, for an entry not made on Unix,
    // its reading as CP932 (what Windows writes in Japan) converted to UTF-8 when the bytes are valid
    // CP932; else the stored bytes. A name made on Unix is the bytes its system had: those are kept.
    // "\\" stays as stored here (a CP932 character may hold the byte 0x5C); reading it as a separator is
    // done on this name, never on the stored bytes.
    QByteArray decodedName;
    quint64 size = 0;              // bytes once extracted, as the directory states them (ZIP64 too)
    quint64 localHeaderOffset = 0; // where the entry's data begins, as stored (ZIP64 too)
    quint32 unixMode = 0;          // mode bits and file type of an entry made on Unix, else 0
    bool madeOnUnix = false;       // made on a Unix system, where "\\" is a character of a name
    bool isEncrypted = false;

    bool isFolder() const { return name.endsWith('/'); }
};

// Reads the central directory of a ZIP archive (ZIP64 included, data before the archive such as a
// self-extractor allowed) without a child process, so names keep every byte: the archive tools print
// some bytes (line feeds, for one) in a form of their own. Sizes and counts are capped; an archive that
// does not parse is `invalidArchive`. Pure and thread-safe.
namespace ZipDirectory {

Result<std::vector<ZipDirectoryEntry>> read(const QString& archivePath);
// The same from an archive already open for reading; `archivePath` only names it in errors.
Result<std::vector<ZipDirectoryEntry>> read(int fd, const QString& archivePath);

} // namespace ZipDirectory

} // namespace sorvandel
