#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "platform/AppError.h"

namespace sorvandel {

// One entry of a ZIP archive's central directory, with its name exactly as stored.
struct ZipDirectoryEntry {
    QByteArray name;        // the raw name bytes, "/" separated, a folder ending in "/"
    QByteArray unicodeName; // the name of the UTF-8 path extra field when the entry has one, else empty
    quint64 size = 0;       // bytes once extracted, as the directory states them (ZIP64 too)
    quint32 unixMode = 0;   // mode bits and file type of an entry made on Unix, else 0

    bool isFolder() const { return name.endsWith('/'); }
};

// Reads the central directory of a ZIP archive (ZIP64 included, data before the archive such as a
// self-extractor allowed) without a child process, so names keep every byte: the archive tools print
// some bytes (line feeds, for one) in a form of their own. Sizes and counts are capped; an archive that
// does not parse is `invalidArchive`. Pure and thread-safe.
namespace ZipDirectory {

Result<std::vector<ZipDirectoryEntry>> read(const QString& archivePath);

} // namespace ZipDirectory

} // namespace sorvandel
