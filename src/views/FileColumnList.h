#pragma once

#include "browser/FileColumnBrowserState.h"
#include "views/FileDropTarget.h"
#include "views/FileItemViewController.h"
#include "views/FileListModel.h"

#include <QListView>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QProgressBar;

namespace sorvandel {

class FileColumnResizeHandle;
class FileColumnRowDelegate;
class FileColumnView;
class InlineRenameHost;

// The list of one column: its rows over a FileListModel, painted by a FileColumnRowDelegate. It does no
// selecting of its own: a press on a row goes to the column view's click handling, a press below the
// rows clears the selection, and the column view sets the shown selection. It also is the column's
// drag source (a press on a row moved past the start distance drags that row, or the whole selection
// when the row is selected), its drop target (onto a folder row, else into the column's folder) and
// the owner of its context menu (a right press held still or released opens it; moved 4 points it
// drags with the right button). The list's own key handling (Shift with the arrows, Home, End, the page
// keys, typing a name) selects through the column view like a click; the view's writes of the shown
// selection are not reported back. The press, right-button, drag and drop decisions are the column view's
// controller's; the list is its surface for them. objectName "fileColumnList". Main thread.
class FileColumnList final : public QListView, private FileItemViewSurface {
    Q_OBJECT

public:
    FileColumnList(FileColumnView* owner, FileListLazyServices lazyServices, QWidget* parent = nullptr);

    void setColumnIndex(int index) { m_index = index; }
    int columnIndex() const { return m_index; }
    FileListModel* listModel() const { return m_model; }
    FileColumnRowDelegate* rowDelegate() const { return m_delegate; }
    // The list as the controller's surface for a press in it.
    FileItemViewSurface& surface() { return *this; }

    // The rows' icon size (24 points × `scale`) and the colour rule of plain OneDrive folders.
    void setRowAppearance(double scale, OneDriveDefaultFolderAppearance appearance);
    // Shows the column: its folder (another folder starts over), items and selection.
    void showColumn(const FileColumnBrowserState::Column& column, bool isFocused);
    const QString& directoryURL() const { return m_directory; }

    // The item under a viewport point, or none.
    const FileItem* itemAt(const QPoint& viewportPoint) const;
    // The items a context menu at a viewport point acts on, in display order.
    QList<FileItem> contextMenuTargets(const QPoint& viewportPoint) const;
    // Where a drop at a viewport point goes: a folder row's folder, else the column's folder.
    QString dropDestination(const QPoint& viewportPoint) const;
    std::unique_ptr<QMenu> makeContextMenu(const QList<FileItem>& targets);
    // Opens the rename field on the row of `url`, when it is listed and no field is open.
    void beginRename(const QString& url);
    bool isRenaming() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    // The items a context menu of `row` acts on: the selection when it holds the row, else the row alone.
    QList<FileItem> targetsOfRow(int row) const;
    void presentContextMenu(const QList<FileItem>& targets, const QPoint& globalPosition);
    QObject* lifetime() override { return this; }
    int itemIndexAt(const QPoint& viewportPoint) const override;
    int selectedCount() const override;
    QList<QString> pressItem(int row) override;
    // Onto a folder row into that folder, anywhere else into the column's folder; no outline.
    FileDropPlace dropPlace(const QPoint& viewportPoint) const override;
    void showContextMenu(int row, const QPoint& globalPosition) override;
    void runDrag(const QList<QString>& paths, bool rightButton) override;
    void takeFocus() override { setFocus(Qt::MouseFocusReason); }
    void applySelection(const QSet<QString>& selection, bool isFocused);
    void retainVisibleLazyRequests();

    FileColumnView* m_owner;
    FileListModel* m_model;
    FileColumnRowDelegate* m_delegate;
    int m_index = 0;
    QString m_directory;
    QSet<QString> m_shownSelection;
    // Set when the selection model changes other than through applySelection (whose writes are silent).
    bool m_selectionEdited = false;
    bool m_hasColumn = false;
    // The rows are the first batch of a listing still under way.
    bool m_showsFirstBatch = false;
    // A press on a row that may become a drag once the mouse moves past the start distance.
    QPoint m_pressPoint;
    int m_pendingDragRow = -1;
    InlineRenameHost* m_rename;
    FileDropTarget m_dropTarget;
};

// One column in the column view: its list with 4 points of space above, the loading indicator, the
// failure message or the empty-folder text over it, and the resize grip at its trailing edge. Draws a
// 1-point divider after itself unless it is the last column. Main thread.
class FileColumnPane final : public QWidget {
    Q_OBJECT

public:
    FileColumnPane(FileColumnView* owner, FileListLazyServices lazyServices, QWidget* parent = nullptr);

    FileColumnList* list() const { return m_list; }
    FileColumnResizeHandle* resizeHandle() const { return m_handle; }
    void showColumn(const FileColumnBrowserState::Column& column, int index, bool isFocused);
    void setShowsDivider(bool shows);
    bool showsDivider() const { return m_showsDivider; }
    // What the column shows over its list: "" (nothing), "loading", "error" or "empty".
    QString overlayKind() const { return m_overlayKind; }
    QString overlayText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    FileColumnList* m_list;
    QWidget* m_overlay;
    QProgressBar* m_progress;
    QLabel* m_warningIcon;
    QLabel* m_message;
    FileColumnResizeHandle* m_handle;
    bool m_showsDivider = false;
    QString m_overlayKind;
};

} // namespace sorvandel
