// The column view's direct manipulation: arrow keys and Space through the key monitor, clicks with their
// modifier keys, the slow second click that renames, the pane-wide mouse monitor (activation, clearing
// on empty space, the side buttons), and the column widths with dragging, Ctrl (every column) and fitting.
// Ctrl rather than Alt: window managers take an Alt drag or click for moving the window.

#include "files/QuickLookController.h"
#include "preferences/FileColumnWidthPreferencesStore.h"
#include "views/FileColumnList.h"
#include "views/FileColumnResizeHandle.h"
#include "views/FileColumnRowDelegate.h"
#include "views/FileColumnView.h"
#include "views/FileItemViewHooks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <cmath>

namespace sorvandel {

namespace {

// Turns keys, mouse presses and width drags into changes of the column state and the stored column
// widths. Selection changes from clicks and arrows mostly end in handleSelection, which gets the
// new set of urls and a column index. Vertical and sideways moves and clearing all start from
// m_state.focusedColumnIndex. Dragging and fitting write through m_widths and share m_resizeStart,
// the width and scope that a running drag counts from. metricScale feeds both the row height and
// the fitted width, so the two follow font size and zoom together.
constexpr Qt::KeyboardModifiers arrowForbidden =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

// The scale is 1 at font size 18 and zoom 1; size 12 at zoom 1.5 gives 12 / 18 * 1.5, again 1.
double FileColumnView::metricScale() const {
    return inputs().fileFontSize / 18.0 * inputs().uiZoomScale;
}

// Rounds to whole pixels and never returns less than 1, however small the font or zoom.
int FileColumnView::rowHeight() const {
    return std::max(1, int(std::lround(metricScale() * columnRowHeight(inputs().displayDensity))));
}

void FileColumnView::moveSelection(FileColumnNavigationCommand command) {
    m_controller->cancelSlowRename();
    switch (command) {
    case FileColumnNavigationCommand::up:
    case FileColumnNavigationCommand::down: {
        const std::optional<FileItem> item = m_state.itemForVerticalMove(
            command == FileColumnNavigationCommand::up ? FileColumnVerticalMove::up
                                                       : FileColumnVerticalMove::down);
        if (!item)
            return;
        const int index = m_state.focusedColumnIndex;
        handleSelection({item->url}, index);
        // The focused index is read again here rather than taken from `index`, so focus follows
        // whatever column handleSelection leaves focused.
        requestFocus(m_state.focusedColumnIndex);
        return;
    }
    case FileColumnNavigationCommand::left:
        publishSelectionFromColumn(m_state.focusedColumnIndex - 1);
        return;
    case FileColumnNavigationCommand::right: {
        const int next = m_state.focusedColumnIndex + 1;
        if (!m_state.isValidIndex(next))
            return;
        m_state.focusedColumnIndex = next;
        const FileColumnBrowserState::Column& column = m_state.columns[next];
        if (!column.selection.isEmpty()) {
            // Both values are copied because `column` refers into m_state, and the copies stay
            // valid whatever render() does to the columns.
            const QSet<QString> selection = column.selection;
            const QString folder = column.directoryURL;
            render();
            activateSelection(selection, folder);
        } else if (!column.items.isEmpty()) {
            // Entering a column that has items but no selection selects its first item.
            handleSelection({column.items.first().url}, next);
        } else {
            // An empty column can be entered too: it gets the focus and an empty selection
            // together with its own folder.
            const QString folder = column.directoryURL;
            render();
            activateSelection({}, folder);
        }
        requestFocus(next);
        return;
    }
    }
}

// Acts on the focused column, whichever column's empty space was pressed; without a valid focused
// column only the pending rename is cancelled.
void FileColumnView::clearSelection() {
    m_controller->cancelSlowRename();
    if (m_state.isValidIndex(m_state.focusedColumnIndex))
        handleSelection({}, m_state.focusedColumnIndex);
}

void FileColumnView::handleColumnClick(const FileItem& item, int index, int clickCount,
                                       Qt::KeyboardModifiers modifiers, const QPoint& point) {
    // The pane becomes active and a pending slow-click rename ends; a name being edited elsewhere ends
    // (and is kept) before the click acts.
    m_controller->leftPress(point);
    // Only an editor inside this view loses the focus; a text field elsewhere in the window keeps
    // it. This comes before the index check, so the edit ends even when the click then does
    // nothing.
    if (QWidget* focused = QApplication::focusWidget();
        focused && FileItemViewHooks::isEditableText(focused) && isAncestorOf(focused))
        focused->clearFocus();
    if (!m_state.isValidIndex(index))
        return;
    const FileColumnBrowserState::Column& column = m_state.columns[index];
    // Tested before the modifier keys, so a double click opens the item even with Ctrl or Shift
    // held.
    if (clickCount >= 2) {
        openFromColumn(item, column.directoryURL);
        return;
    }
    if (modifiers & Qt::ControlModifier) {
        QSet<QString> selection = column.selection;
        // remove() returns false when the url was not in the set, which makes this a toggle: with
        // a and b selected, Ctrl on b leaves a, and Ctrl on c gives a, b and c.
        if (!selection.remove(item.url))
            selection.insert(item.url);
        handleSelection(selection, index);
        return;
    }
    if ((modifiers & Qt::ShiftModifier) && !column.selection.isEmpty()) {
        const QString anchor = *column.selection.begin();
        qsizetype a = -1;
        qsizetype b = -1;
        for (qsizetype position = 0; position < column.items.size() && (a < 0 || b < 0); ++position) {
            if (a < 0 && column.items[position].url == anchor)
                a = position;
            if (b < 0 && column.items[position].url == item.url)
                b = position;
        }
        // With the one selected item at position 5 and a click at 2, positions 2 to 5 become the
        // selection. If either item is no longer in the column, the click goes on as a plain one.
        if (a >= 0 && b >= 0) {
            QSet<QString> run;
            for (qsizetype position = std::min(a, b); position <= std::max(a, b); ++position)
                run.insert(column.items[position].url);
            handleSelection(run, index);
            return;
        }
    }
    // A plain click on the item that is already the whole selection does not select it again; the
    // controller gets it as a possible start of a slow rename.
    if (column.selection == QSet<QString>{item.url}) {
        if (FileColumnList* list = columnList(index))
            m_controller->leftPressOnItem(list->surface(), true, true);
        return;
    }
    handleSelection({item.url}, index);
}

bool FileColumnView::monitorTakesKey(QObject* receiver) const {
    if (!inputs().isActive || !isVisible())
        return false;
    QWidget* own = window();
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    // Qt delivers a key to the QWindow as well as to a widget, so the receiver can be either; any
    // other object counts as outside this window.
    const auto* handle = qobject_cast<const QWindow*>(receiver);
    // While the preview window is up, the arrows it receives move through the columns too.
    const bool ownWindow = widget ? widget->window() == own : (handle && handle == own->windowHandle());
    if (!ownWindow && !QuickLookController::shared()->isPanelVisible())
        return false;
    if (m_controller->requests() && m_controller->requests()->isSheetShown())
        return false;
    if (!own->isActiveWindow() && !QuickLookController::shared()->isPanelVisible())
        return false;
    // While a text field has the focus, arrows and Space belong to its editing.
    return !FileItemViewHooks::isEditableText(QApplication::focusWidget());
}

// Returns true when the key was used. The quick look binding is looked up first, so it wins even
// if it is bound to an arrow key.
bool FileColumnView::handleKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (inputs().commandForKey(event) == BrowserCommand::quickLook) {
        m_controller->run(BrowserCommand::quickLook);
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The keypad modifier is not in the mask, since some platforms set it on ordinary arrow
        // keys.
        if (modifiers & arrowForbidden)
            return false;
        static const QHash<int, FileColumnNavigationCommand> commands = {
            {Qt::Key_Left, FileColumnNavigationCommand::left},
            {Qt::Key_Right, FileColumnNavigationCommand::right},
            {Qt::Key_Up, FileColumnNavigationCommand::up},
            {Qt::Key_Down, FileColumnNavigationCommand::down}};
        moveSelection(commands.value(event->key()));
        return true;
    }
    default:
        return false;
    }
}

bool FileColumnView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return QScrollArea::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (mouse->button()) {
    case Qt::LeftButton: {
        // The first press of a double click has already activated the pane and dealt with empty
        // space.
        if (type != QEvent::MouseButtonPress)
            break;
        m_controller->activate();
        // A press below the rows of a column clears the selection; elsewhere (the row beside the
        // columns) it only activates the pane.
        for (FileColumnPane* pane : std::as_const(m_panes)) {
            FileColumnList* list = pane->list();
            // The viewport is compared first because the mouse position is relative to the watched
            // widget and only fits that list's itemAt.
            if (watched == list->viewport() && !list->itemAt(mouse->position().toPoint())) {
                clearSelection();
                break;
            }
        }
        break;
    }
    case Qt::BackButton:
    case Qt::ForwardButton:
        // The double click type is let through for these buttons, so a quick second press counts
        // as another step.
        return m_controller->handleSideButton(mouse->button());
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

// `translation` is the distance from the start of the drag, not from the last move: from 200,
// translations of 10 and then 25 give 210 and 225. The first call fixes the starting width and
// whether Ctrl applies the drag to every column, so changing the key midway has no effect.
void FileColumnView::resizeColumn(int index, double availableWidth, double translation,
                                  Qt::KeyboardModifiers modifiers) {
    if (!m_state.isValidIndex(index))
        return;
    if (!m_resizeStart)
        m_resizeStart =
            ResizeStart{columnWidth(index, availableWidth), bool(modifiers & Qt::ControlModifier)};
    const double width = m_resizeStart->width + translation;
    if (!m_widths)
        return;
    if (m_resizeStart->appliesToAll)
        m_widths->setSharedWidth(std::max(width, FileColumnWidthPreferencesStore::minimumWidth));
    else
        m_widths->setWidth(width, m_state.columns[index].directoryURL);
}

void FileColumnView::autoFitColumn(int index, double availableWidth, Qt::KeyboardModifiers modifiers) {
    if (!m_widths)
        return;
    const bool appliesToAll = modifiers & Qt::ControlModifier;
    double width = 0;
    if (!appliesToAll) {
        if (!m_state.isValidIndex(index))
            return;
        width = std::max(fittedWidth(index), FileColumnWidthPreferencesStore::minimumWidth);
        m_widths->setWidth(width, m_state.columns[index].directoryURL);
    } else {
        // With Ctrl the widest fit of all columns is shared and `index` is not looked at; the
        // default width only stands in when there are no columns.
        double widest = m_state.columns.isEmpty() ? defaultWidth(availableWidth) : 0;
        for (int column = 0; column < m_state.columns.size(); ++column)
            widest = std::max(widest, fittedWidth(column));
        width = std::max(widest, FileColumnWidthPreferencesStore::minimumWidth);
        m_widths->setSharedWidth(width);
    }
    // The double click's second press started a drag from the width before the fit; the release that
    // ends it (and any move after it) goes on from the fitted width, which therefore stands.
    if (m_resizeStart)
        m_resizeStart = ResizeStart{width, appliesToAll};
}

// Measures every item of the column, not just the visible rows, so the cost grows with the folder.
// An invalid index or an empty column still yields at least the minimum width.
double FileColumnView::fittedWidth(int index) const {
    const double s = metricScale();
    int widest = 0;
    if (m_state.isValidIndex(index)) {
        QFont font = QApplication::font();
        // 18 * s equals the file font size times the zoom, kept to at least 1 because QFont does
        // not accept a pixel size of 0.
        font.setPixelSize(std::max(1, int(std::lround(18 * s))));
        font.setWeight(QFont::Medium);
        const QFontMetricsF metrics(font);
        for (const FileItem& item : m_state.columns[index].items)
            widest = std::max(widest, FileColumnRowDelegate::leastRowWidth(
                                          metrics.horizontalAdvance(item.name), s, item.canNavigate()));
    }
    // The column's list keeps clear of the grip at its trailing edge.
    return std::max(double(widest + FileColumnResizeHandle::handleWidth),
                    FileColumnWidthPreferencesStore::minimumWidth);
}

} // namespace sorvandel
