#pragma once

#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "platform/Pasteboard.h"

namespace sorvandel {

// Reads and writes file locations on a pasteboard or in drag data, in one canonical form: local files
// only, standardized absolute paths, no repeats, order kept. On the wire they are "text/uri-list" lines
// built from the raw path bytes (percent-encoded), so names that are not UTF-8 survive; a cut also
// carries the markers other file managers read. Main thread only.
class FileDragDrop {
public:
    FileDragDrop() = delete;

    // The drag type that item views accept.
    static QStringList pasteboardTypes();

    // Local file locations named by `data` ("file:" URLs of "text/uri-list"); empty for anything else.
    static QList<QString> URLs(const QMimeData* data);
    static QList<QString> URLs(const Pasteboard& pasteboard);

    // Drag or clipboard data for `urls` (absolute paths or "file:" URLs; others are dropped); null when
    // none is left.
    static std::unique_ptr<QMimeData> mimeData(const QList<QString>& urls, bool isCut = false);

    // Replaces the pasteboard's contents with `urls` and returns its change count afterwards; nullopt,
    // with the pasteboard untouched, when no local file is among them.
    static std::optional<int> write(const QList<QString>& urls, Pasteboard& pasteboard, bool isCut = false);
};

} // namespace sorvandel
