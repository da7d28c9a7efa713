/*
 * Shows one folder of a column browser as a list and wraps it in a pane with loading, error and
 * empty states. State flows down: the pane's showColumn sets the column index, then the list
 * compares folder, items and selection with what it already shows and writes the differences.
 * Input flows up: presses and keys become items or URLs for the column view or its controller, and
 * the resulting state comes back through showColumn. The selection model is therefore a mirror;
 * m_shownSelection records what it should hold, and m_selectionEdited tells a key's change from a
 * written one.
 */
#include "views/FileColumnList.h"

#include "operations/FileDragDrop.h"
#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "views/FileColumnResizeHandle.h"
#include "views/FileColumnRowDelegate.h"
#include "views/FileColumnView.h"
#include "views/FileContextMenu.h"
#include "views/FileDragSelection.h"
#include "views/FileItemViewHooks.h"
#include "views/InlineRenameHost.h"
#include "views/SymbolIcons.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// Measures in a straight line, not along the axes, and counts the distance itself as far: a move
// of (6, 8) is 10 long and passes a distance of 10.
bool isFarFrom(const QPoint& a, const QPoint& b, double distance) {
    const QPoint delta = a - b;
    return std::hypot(delta.x(), delta.y()) >= distance;
}

} // namespace

FileColumnList::FileColumnList(FileColumnView* owner, FileListLazyServices lazyServices, QWidget* parent)
    : QListView(parent)
    , m_owner(owner)
    , m_model(new FileListModel(std::move(lazyServices), Clock::system(), this))
    , m_dropTarget(this, owner->controller(), *this) {
    setObjectName(u"fileColumnList"_s);
    setModel(m_model);
    m_model->setAccessibleText(
        [](const FileItem& item) { return item.canNavigate() ? u"フォルダ "_s + item.name : item.name; });
    // The highlight is looked up at each request with the m_index of that moment, so a later
    // setColumnIndex needs no new callback. The delegate's callback below works the same way.
    m_model->setAccessibleValue([this](const FileItem& item) {
        return FileColumnRowDelegate::accessibleValue(m_owner->state().selectionHighlight(item.url, m_index));
    });
    m_delegate = new FileColumnRowDelegate(
        [this](const QString& url) { return m_owner->state().selectionHighlight(url, m_index); }, this);
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // DropOnly keeps the view from starting drags itself; a left-button drag begins in
    // mouseMoveEvent, through the controller.
    setDragDropMode(QAbstractItemView::DropOnly);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    // Transparent through its palette's base alone: a style sheet would fix every colour of the list
    // when it is applied, and the rows would keep a light theme's text after a change to a dark one.
    QPalette clear;
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    // Connected after setModel, which gives the view a new selection model; a connection made
    // before it would stay with the old one and keyPressEvent would miss every change.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_selectionEdited = true; });
    // The columns keep no drafts of a name being typed: the column view holds none for its controller.
    m_rename = new InlineRenameHost(
        this, m_model, owner->controller(), InlineRenameHost::Drafts::dropped,
        [this](QWidget* editor) { QListView::closeEditor(editor, QAbstractItemDelegate::NoHint); });
    m_rename->watch(m_delegate);
}

void FileColumnList::setRowAppearance(double scale, OneDriveDefaultFolderAppearance appearance) {
    // A scale of 1.5 asks for icons of 36 by 36. This runs before the early return because the
    // scale can change while the folder appearance stays.
    m_model->setIconSize(QSizeF(24, 24) * scale);
    if (appearance == m_model->oneDriveDefaultAppearance())
        return;
    m_model->setOneDriveDefaultAppearance(appearance);
    // That reset the rows and the list's selection with them: the next showColumn puts it back.
    m_shownSelection.clear();
}

void FileColumnList::showColumn(const FileColumnBrowserState::Column& column, bool isFocused) {
    // m_hasColumn makes the first call start over even when the folder's URL equals the initial
    // value of m_directory.
    const bool otherFolder = !m_hasColumn || column.directoryURL != m_directory;
    m_hasColumn = true;
    if (otherFolder) {
        m_directory = column.directoryURL;
        m_shownSelection.clear();
        m_model->apply(column.items, 0, true);
        // Kept for the next change of items. A first batch sets it to true, so the following apply
        // starts the rows over and the exchange there stores whether loading still goes on; once
        // that is false, later changes are applied without starting over.
        m_showsFirstBatch = column.isLoading;
        retainVisibleLazyRequests();
    } else if (!column.items.isSharedWith(m_model->items()) && column.items != m_model->items()) {
        // The whole listing after its first batch starts the rows over: working out how a few hundred
        // rows grow into every entry would cost the main thread more than showing them anew.
        m_model->apply(column.items, 0, std::exchange(m_showsFirstBatch, column.isLoading));
        // Forgetting the shown selection makes the comparison below fail for any selection that is
        // not empty, so it is written again for the new rows even if its URLs are the same.
        m_shownSelection.clear();
        retainVisibleLazyRequests();
    }
    // An unchanged selection is not written again: ClearAndSelect and the centring scroll would
    // otherwise run on every refresh of the column.
    if (column.selection != m_shownSelection) {
        m_shownSelection = column.selection;
        applySelection(column.selection, isFocused);
    }
    // The delegate reads the highlight from the column view's state while painting, and
    // applySelection silences the selection model. Neither tells the view to repaint, so this
    // does, whatever changed above.
    viewport()->update();
}

// Writes the column's selection into the selection model: URLs become rows, rows become ranges,
// and one select call replaces what was there. It then places the current row and, for the focused
// column, scrolls.
void FileColumnList::applySelection(const QSet<QString>& selection, bool isFocused) {
    const QList<int> rows = FileItemSelectionKeeper::rowsOf(*m_model, selection);
    const QItemSelection ranges = FileItemViewHooks::rowRanges(*m_model, rows);
    // Blocked signals keep m_selectionEdited false, so this write is not taken for the user's and
    // sent back to the column view. The view hears nothing of it either and relies on the update
    // at the end of showColumn.
    const QSignalBlocker blocker(selectionModel());
    selectionModel()->select(ranges, QItemSelectionModel::ClearAndSelect);
    // A current row inside the selection stays: it is where Shift with an arrow key goes on from.
    const FileItem* current = currentIndex().isValid() ? m_model->item(currentIndex().row()) : nullptr;
    // NoUpdate moves the current row without touching the ranges just selected. With rows 3 and 5
    // selected in that order, a current row 9 moves to 3, while a current row 5 stays.
    if (!rows.isEmpty() && !(current && selection.contains(current->url)))
        selectionModel()->setCurrentIndex(m_model->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
    // The focused column brings its selection to the middle of the list.
    if (isFocused && !selection.isEmpty()) {
        // A set has no order, so with several URLs selected any one of them may be the one
        // centred. A negative row means that the URL is not listed, and the list stays where it
        // is.
        const int first = m_model->row(*selection.begin());
        if (first >= 0)
            scrollTo(m_model->index(first, 0), QAbstractItemView::PositionAtCenter);
    }
}

// The pointer leads into the model's own rows. Copy the item before calling anything that may
// apply new ones.
const FileItem* FileColumnList::itemAt(const QPoint& viewportPoint) const {
    const QModelIndex index = indexAt(viewportPoint);
    return index.isValid() ? m_model->item(index.row()) : nullptr;
}

QList<FileItem> FileColumnList::contextMenuTargets(const QPoint& viewportPoint) const {
    return targetsOfRow(itemIndexAt(viewportPoint));
}

QList<FileItem> FileColumnList::targetsOfRow(int row) const {
    const FileItem* clicked = m_model->item(row);
    if (!clicked)
        return {};
    QSet<QString> selection;
    // An index the state no longer has leaves the selection empty, and the clicked row is judged
    // without one.
    if (m_owner->state().isValidIndex(m_index))
        selection = m_owner->state().columns[m_index].selection;
    const QList<QString> urls =
        FileDragSelectionResolver::draggedURLs(clicked->url, selection, m_model->paths());
    if (urls.size() == 1)
        return {*clicked};
    // The resolver's URLs are looked up in standardized form, so each row's URL is standardized
    // first. Walking the model instead of the URLs gives the targets in display order.
    const QSet<QString> wanted(urls.begin(), urls.end());
    QList<FileItem> targets;
    for (const FileItem& item : m_model->items()) {
        if (wanted.contains(Location::standardized(item.url)))
            targets.append(item);
    }
    return targets;
}

QString FileColumnList::dropDestination(const QPoint& viewportPoint) const {
    const FileItem* item = itemAt(viewportPoint);
    // The dereference relies on canNavigate() being true only when navigationURL is set. A file
    // row and the space below the rows both lead to the column's folder.
    if (item && item->canNavigate())
        return *item->navigationURL;
    return m_directory;
}

std::unique_ptr<QMenu> FileColumnList::makeContextMenu(const QList<FileItem>& targets) {
    QSet<QString> urls;
    for (const FileItem& item : targets)
        urls.insert(item.url);
    FileContextMenuContext context;
    context.items = targets;
    // Set whatever the targets are, so that a menu for no items still knows its folder.
    context.currentDirectory = m_directory;
    context.dispatcher = m_owner->controller().dispatcher();
    context.commands = m_owner->inputs().commands;
    context.column = FileColumnMenuTarget{m_owner, urls, m_directory, m_index};
    context.lookups = m_owner->controller().menuLookups();
    return FileContextMenu::make(context);
}

void FileColumnList::presentContextMenu(const QList<FileItem>& targets, const QPoint& globalPosition) {
    std::unique_ptr<QMenu> menu = makeContextMenu(targets);
    // The presenter gets a reference to a menu that is destroyed when this method returns, so it
    // must be finished with it before it returns.
    if (menu && m_owner->menuPresenter())
        m_owner->menuPresenter()(*menu, globalPosition);
}

// Returns -1 both for a point off the rows and for a row the model has no item for; callers pass
// that on to targetsOfRow, which then gives no targets.
int FileColumnList::itemIndexAt(const QPoint& viewportPoint) const {
    const QModelIndex index = indexAt(viewportPoint);
    return index.isValid() && m_model->item(index.row()) ? index.row() : -1;
}

// Counts the URLs in the column view's state, not the rows marked in the list's selection model.
int FileColumnList::selectedCount() const {
    return m_owner->state().isValidIndex(m_index) ? int(m_owner->state().columns[m_index].selection.size())
                                                  : 0;
}

// Makes sure that the pressed row is selected, then returns what a drag from it carries. With a
// and b selected, a press on b returns both; a press on c selects c and returns c alone.
QList<QString> FileColumnList::pressItem(int row) {
    const FileItem* item = m_model->item(row);
    if (!item)
        return {};
    // Copied by value, because handleSelection may lead to new rows and leave the item pointer
    // dangling. For the same reason the row is looked up again by URL below instead of reusing the
    // argument.
    const QString url = item->url;
    if (m_owner->state().isValidIndex(m_index) && !m_owner->state().columns[m_index].selection.contains(url))
        m_owner->handleSelection({url}, m_index);
    QList<QString> paths;
    for (const FileItem& target : targetsOfRow(m_model->row(url)))
        paths.append(target.url);
    return paths;
}

FileDropPlace FileColumnList::dropPlace(const QPoint& viewportPoint) const {
    return {dropDestination(viewportPoint), {}};
}

void FileColumnList::showContextMenu(int row, const QPoint& globalPosition) {
    presentContextMenu(targetsOfRow(row), globalPosition);
}

void FileColumnList::runDrag(const QList<QString>& paths, bool rightButton) {
    if (m_owner->dragRunner())
        m_owner->dragRunner()(this, paths, m_model->folderPaths(paths), rightButton);
}

// QListView's own press handling is not called, as it would select rows by itself. A left press
// goes to the column view as a click and is remembered as a possible drag; a right press goes to
// the controller.
void FileColumnList::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // Cleared before any early return, so that a press of another button drops a drag still
    // waiting for its distance.
    m_pendingDragRow = -1;
    if (event->button() == Qt::BackButton || event->button() == Qt::ForwardButton) {
        // Handled by the column view's monitor for the whole column area.
        event->ignore();
        return;
    }
    if (event->button() == Qt::RightButton) {
        m_owner->controller().rightPress(*this, point, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressPoint = point;
    m_pendingDragRow = itemIndexAt(point);
    const FileItem* clicked = itemAt(point);
    if (!clicked) {
        // The column view's monitor already activated the pane and cleared the selection.
        setFocus(Qt::MouseFocusReason);
        return;
    }
    // A copy, since the click's handling may bring new rows into the model while the item is still
    // in use.
    const FileItem item = *clicked;
    // Read before the click is handled, which may change the answer. If a name field was open at
    // the press, the list does not take the focus.
    const bool editing = isRenaming();
    m_owner->handleColumnClick(item, m_index, 1, event->modifiers(), point);
    if (!editing)
        setFocus(Qt::MouseFocusReason);
}

void FileColumnList::keyPressEvent(QKeyEvent* event) {
    // The flag is cleared, the base class handles the key, and selectionChanged sets the flag
    // during that call if rows were selected or deselected. A key that changes nothing, such as an
    // arrow at the end of the list, is thus not reported.
    m_selectionEdited = false;
    QListView::keyPressEvent(event);
    if (!std::exchange(m_selectionEdited, false))
        return;
    QSet<QString> selection;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (const FileItem* item = m_model->item(index.row()))
            selection.insert(item->url);
    }
    // The list shows this already: the column view's answer leaves it (and the key's anchor) alone.
    m_shownSelection = selection;
    m_owner->handleSelection(selection, m_index);
}

void FileColumnList::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends a double click in place of the second press, so for the other buttons it has to be
    // treated as a press or that press would be lost.
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    // The second press of a double click starts no drag, even if the mouse moves before the
    // release.
    m_pendingDragRow = -1;
    if (const FileItem* clicked = itemAt(event->position().toPoint())) {
        const FileItem item = *clicked;
        m_owner->handleColumnClick(item, m_index, 2, event->modifiers(), event->position().toPoint());
    }
}

void FileColumnList::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // The controller sees each move first and can claim it; only an unclaimed move is measured
    // against the waiting left-button press.
    if (m_owner->controller().pointerMove(point, event->buttons()))
        return;
    if (!(event->buttons() & Qt::LeftButton) || m_pendingDragRow < 0)
        return;
    if (!isFarFrom(point, m_pressPoint, QApplication::startDragDistance()))
        return;
    // The exchange clears the waiting row before startDrag is entered, so moves that arrive during
    // or after the drag cannot start a second one from the same press.
    m_owner->controller().startDrag(*this, std::exchange(m_pendingDragRow, -1));
}

void FileColumnList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        m_owner->controller().rightRelease();
        return;
    }
    // A press let go before the start distance was just a click.
    if (event->button() == Qt::LeftButton)
        m_pendingDragRow = -1;
}

void FileColumnList::contextMenuEvent(QContextMenuEvent* event) {
    // Mouse presses open the menu themselves (after the drag-or-menu decision); this is the menu key.
    event->accept();
    if (event->reason() == QContextMenuEvent::Mouse)
        return;
    QList<FileItem> targets;
    // The menu key acts on the column's whole selection, in display order. Without one the targets
    // stay empty and the menu is made for the folder alone.
    if (m_owner->state().isValidIndex(m_index)) {
        const QSet<QString>& selection = m_owner->state().columns[m_index].selection;
        for (const FileItem& item : m_model->items()) {
            if (selection.contains(item.url))
                targets.append(item);
        }
    }
    // There is no pointer position to go by, so the menu opens at a fixed point inside the list's
    // top left corner.
    presentContextMenu(targets, viewport()->mapToGlobal(QPoint(8, 8)));
}

void FileColumnList::dragEnterEvent(QDragEnterEvent* event) {
    m_dropTarget.enter(event);
}

void FileColumnList::dragMoveEvent(QDragMoveEvent* event) {
    m_dropTarget.move(event);
}

void FileColumnList::dragLeaveEvent(QDragLeaveEvent*) {
    m_dropTarget.leave();
}

void FileColumnList::dropEvent(QDropEvent* event) {
    m_dropTarget.drop(event, m_owner->dropMenuPresenter());
}

void FileColumnList::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    retainVisibleLazyRequests();
}

void FileColumnList::retainVisibleLazyRequests() {
    // Icons are asked for only by rows on screen; rows scrolled away give up their requests.
    const int first = std::max(0, indexAt(QPoint(4, 0)).row());
    QModelIndex lastIndex = indexAt(QPoint(4, viewport()->height() - 1));
    const int last = lastIndex.isValid() ? lastIndex.row() : m_model->rowCount() - 1;
    m_model->retainLazyRequests(std::max(0, first - 20), last + 20);
}

void FileColumnList::beginRename(const QString& url) {
    if (m_rename->isRenaming())
        return;
    const int row = m_model->row(url);
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row, 0);
    scrollTo(index, QAbstractItemView::EnsureVisible);
    // AllEditTriggers makes Qt open the editor although the constructor turned the edit triggers
    // off, which keeps ordinary clicks and keys from opening it.
    edit(index, QAbstractItemView::AllEditTriggers, nullptr);
}

bool FileColumnList::isRenaming() const {
    return m_rename->isRenaming();
}

void FileColumnList::commitData(QWidget*) {
    // The model is read-only: a rename leaves through the pane's commitRename request.
}

// The rename host is asked first, and the base class closes the field only if endUnfinished
// answers false. The host's own closing callback, given in the constructor, calls the base class
// directly and does not come through here.
void FileColumnList::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (!InlineRenameHost::endUnfinished(editor, hint))
        QListView::closeEditor(editor, hint);
}

FileColumnPane::FileColumnPane(FileColumnView* owner, FileListLazyServices lazyServices, QWidget* parent)
    : QWidget(parent)
    , m_list(new FileColumnList(owner, std::move(lazyServices), this))
    , m_overlay(new QWidget(this))
    , m_progress(new QProgressBar(m_overlay))
    , m_warningIcon(new QLabel(m_overlay))
    , m_message(new QLabel(m_overlay))
    , m_handle(new FileColumnResizeHandle(this)) {
    setObjectName(u"fileColumn"_s);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 4, FileColumnResizeHandle::handleWidth, 0);
    layout->setSpacing(0);
    layout->addWidget(m_list, 0, 0);
    // Sharing the list's grid cell lays the overlay over the rows, centred, instead of taking
    // space from them.
    layout->addWidget(m_overlay, 0, 0, Qt::AlignCenter);
    // Presses on the message or the indicator fall through to the list, so clicks, menus and drops
    // there still work.
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* overlayLayout = new QVBoxLayout(m_overlay);
    overlayLayout->setSpacing(8);
    overlayLayout->setContentsMargins(16, 16, 16, 16);
    m_progress->setObjectName(u"fileColumnProgress"_s);
    // An empty range makes the bar a busy indicator, as there is no known amount of work to
    // measure.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(64, 6);
    m_warningIcon->setPixmap(SymbolIcons::icon(u"exclamationmark.triangle.fill"_s).pixmap(QSize(20, 20)));
    m_warningIcon->setAlignment(Qt::AlignCenter);
    m_message->setObjectName(u"fileColumnMessage"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    QFont caption = font();
    caption.setPixelSize(11);
    m_message->setFont(caption);
    QPalette secondary = m_message->palette();
    QColor text = secondary.color(QPalette::WindowText);
    text.setAlphaF(0.6f);
    secondary.setColor(QPalette::WindowText, text);
    m_message->setPalette(secondary);
    // At most three lines of the message.
    m_message->setMaximumHeight(QFontMetrics(caption).lineSpacing() * 3);
    overlayLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    overlayLayout->addWidget(m_warningIcon, 0, Qt::AlignCenter);
    overlayLayout->addWidget(m_message, 0, Qt::AlignCenter);
    m_overlay->hide();
    m_handle->raise();
}

void FileColumnPane::showColumn(const FileColumnBrowserState::Column& column, int index, bool isFocused) {
    // The index has to be set first: the list's highlight, selection and click reports all use it.
    m_list->setColumnIndex(index);
    m_list->showColumn(column, isFocused);
    setAccessibleName(u"カラム "_s + PathCodec::fileName(column.directoryURL));
    // Loading wins over an error, and an error over an empty list. Rows of a first batch can
    // therefore be on show with the indicator over them.
    QString kind;
    if (column.isLoading)
        kind = u"loading"_s;
    else if (column.errorMessage)
        kind = u"error"_s;
    else if (column.items.isEmpty())
        kind = u"empty"_s;
    // An unchanged kind needs no work, except that an error may come with a new text. The
    // dereference holds because the kind is "error" only when errorMessage is set.
    if (kind == m_overlayKind && (kind != u"error"_s || m_message->text() == *column.errorMessage))
        return;
    m_overlayKind = kind;
    m_progress->setVisible(kind == u"loading"_s);
    m_warningIcon->setVisible(kind == u"error"_s);
    m_message->setVisible(kind == u"error"_s || kind == u"empty"_s);
    if (kind == u"error"_s)
        m_message->setText(*column.errorMessage);
    else if (kind == u"empty"_s)
        m_message->setText(u"このフォルダは空です"_s);
    // The 32 are the overlay layout's margins of 16 on each side: a pane 300 wide leaves 268 for
    // the text. The floor of 60 keeps a very narrow pane from squeezing it further.
    m_message->setMaximumWidth(std::max(60, width() - 32));
    m_overlay->setVisible(!kind.isEmpty());
}

QString FileColumnPane::overlayText() const {
    // isVisibleTo asks whether the message would show if the pane did, so the answer also holds
    // while the window is hidden.
    return m_message->isVisibleTo(this) ? m_message->text() : QString();
}

void FileColumnPane::setShowsDivider(bool shows) {
    if (m_showsDivider == shows)
        return;
    m_showsDivider = shows;
    // The list keeps clear of the grip, so that its scroll bar stays reachable.
    layout()->setContentsMargins(0, 4, FileColumnResizeHandle::handleWidth + (shows ? 1 : 0), 0);
    update();
}

void FileColumnPane::paintEvent(QPaintEvent*) {
    if (!m_showsDivider)
        return;
    QPainter painter(this);
    QColor divider = palette().color(QPalette::Text);
    divider.setAlphaF(0.12f);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), divider);
}

void FileColumnPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The grip ends just before the divider. In a pane 200 wide with a divider, the line is at x
    // 199 and the grip covers 187 to 198; the layout's right margin of 13 ends the list at 186.
    const int right = width() - (m_showsDivider ? 1 : 0);
    m_handle->setGeometry(right - FileColumnResizeHandle::handleWidth, 0, FileColumnResizeHandle::handleWidth,
                          height());
    m_handle->raise();
    m_message->setMaximumWidth(std::max(60, width() - 32));
}

} // namespace sorvandel
