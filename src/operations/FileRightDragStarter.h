#pragma once

#include <QIcon>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

namespace sorvandel {

// One icon of a right-button drag: the item's location, its icon and where the icon is drawn.
struct FileDraggingItem {
    QString path;
    QIcon icon;
    QRectF frame;
};

// Builds the dragging items of a drag started with the right mouse button: one 32 x 32 file icon per
// item, the first centred on the point and each next one moved 2 right and 2 in negative y, so the
// icons fan out diagonally. `folders` are the paths among them that are folders, as the view that
// drags them listed them: nothing is asked of the disk, where a volume that stopped answering would hold
// the window. Main thread only.
class FileRightDragStarter {
public:
    FileRightDragStarter() = delete;

    static QList<FileDraggingItem> draggingItems(const QList<QString>& paths, const QSet<QString>& folders,
                                                 const QPointF& point);
    // The icon shown for a file: a folder icon for a folder, else its MIME type's theme icon by name.
    static QIcon iconForFile(const QString& path, bool isFolder);
};

} // namespace sorvandel
