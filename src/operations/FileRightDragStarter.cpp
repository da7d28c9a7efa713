/*
 * Builds drag icons from the paths and the caller's folder set alone; names, not contents, decide
 * the icons.
 */
#include "operations/FileRightDragStarter.h"

#include "platform/PathCodec.h"

#include <QMimeDatabase>

using namespace Qt::StringLiterals;

namespace sorvandel {

QList<FileDraggingItem> FileRightDragStarter::draggingItems(const QList<QString>& paths,
                                                            const QSet<QString>& folders,
                                                            const QPointF& point) {
    QList<FileDraggingItem> items;
    items.reserve(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // Subtracting 16, half the icon's side, centres the first frame: for point (100, 100)
        // frame 0 starts at (84, 84) and frame 1 at (86, 82).
        const QPointF origin(point.x() - 16 + 2.0 * double(i), point.y() - 16 - 2.0 * double(i));
        items.append({paths.at(i), iconForFile(paths.at(i), folders.contains(paths.at(i))),
                      QRectF(origin, QSizeF(32, 32))});
    }
    return items;
}

QIcon FileRightDragStarter::iconForFile(const QString& path, bool isFolder) {
    if (isFolder)
        return QIcon::fromTheme(u"folder"_s);
    // MatchExtension looks at the name only; the default mode may open the file.
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(PathCodec::fileName(path), QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    // A theme may lack the specific icon, so the generic name and then text-x-generic stand in.
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName(), QIcon::fromTheme(u"text-x-generic"_s));
    return icon;
}

} // namespace sorvandel
