#pragma once

#include "files/FileItem.h"
#include "platform/Clock.h"
#include "preferences/DisplayDensity.h"
#include "preferences/ShortcutChoice.h"
#include "views/FileContextMenu.h"
#include "views/FileItemCommandState.h"
#include "views/FileItemViewBase.h"

#include <QListView>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

namespace sorvandel {

class FileIconDelegate;

// The icon view of a pane: a grid of icons with their names over the same FileListModel as the list,
// painted by a FileIconDelegate. Items move in and out as row changes only when a change is purely
// removals or purely insertions; anything else (both at once, a reordering, a changed location line or
// OneDrive look) reloads the grid. The grid's selection and the binding stay in step both ways; a
// deselection reaches the binding one turn later, after the selections of the same event. It opens items
// on a double click, edits the name that `renamingURL` names in place, zooms with Ctrl and the wheel,
// moves across row ends with Left and Right, renames on a slow second click, shows the shared context
// menu (a right press held still or released; moved 4 points it drags), goes back and forward with the
// side buttons, and carries file drags and drops like the list. A press on empty space clears the
// selection (there is no rubber band). It changes no file: everything leaves through the pane's requests.
// What it does alike with the other item views is decided by its FileItemViewController; what it is
// alike with the list as a widget comes from FileItemViewBase. objectName "fileIconView". Main thread only.
class FileIconView final : public FileItemViewBase<QListView> {
    Q_OBJECT

public:
    explicit FileIconView(Scheduler& scheduler = Scheduler::mainThread(), QWidget* parent = nullptr,
                          FileListLazyServices lazyServices = FileListLazyServices::standard(false));
    ~FileIconView() override;

    // Applies the inputs; calling it again with the same inputs changes nothing.
    void setInputs(FileItemViewInputs inputs);

    FileIconDelegate* iconDelegate() const { return m_delegate; }
    // How many times the grid was reloaded as a whole (model resets), for tests and the benchmark.
    int fullReloadCount() const { return m_fullReloads; }

    // Left or Right across the end of a row; false when the grid's own move applies.
    bool moveSelectionAcrossRowEdge(bool forward, bool extendingSelection);
    // The layout frame of an item in content coordinates.
    std::optional<QRectF> itemFrame(int item) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyGeometry();
    void applyItems();
    void retainVisibleLazyRequests();
    int itemAt(const QPoint& viewportPoint) const;
    // A press on empty space draws no band: it clears the selection and takes the focus.
    void leftButtonPress(QMouseEvent* event, const QPoint& point) override;
    // Opens the item double-clicked.
    void leftDoubleClick(const QPoint& point) override;
    void buttonRelease(QMouseEvent* event) override;

    // The surfaces' parts that follow the grid's layout.
    int itemIndexAt(const QPoint& viewportPoint) const override { return itemAt(viewportPoint); }
    // A drop onto a folder item goes into that folder (the item is outlined); anywhere else into the
    // shown folder.
    FileDropPlace dropPlace(const QPoint& viewportPoint) const override;
    void selectItems(const QList<int>& items) override;
    void beginRename(const QString& path) override;

    FileIconDelegate* m_delegate;
    QSizeF m_appliedItemSize;
    bool m_appliedShowsRelativePath = false;
    int m_fullReloads = 0;
    int m_leftPressItem = -1;
};

} // namespace sorvandel
