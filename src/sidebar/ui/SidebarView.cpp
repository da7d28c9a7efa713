/*
 * Shows the controller's rows in a list and turns clicks, menus and drags on them into calls on
 * the controller or the sidebar model. A change travels from rowsChanged through scheduleUpdate()
 * to updateNow(), which fills the item model and then makes widgets for the rows that hold
 * buttons; the delegate paints the others. Input arrives by two ways, as signals of
 * SidebarListView for painted rows and through eventFilter() for row widgets, and both end in
 * activateRow() or showContextMenu(). Drags over the list also pass through eventFilter(), where
 * canDrop() and moveTarget() decide and drop() acts.
 */
#include "sidebar/ui/SidebarView.h"

#include "operations/FileDragDrop.h"
#include "platform/DesktopWords.h"
#include "sidebar/SidebarModel.h"
#include "sidebar/ui/NetworkShareConnectionView.h"
#include "sidebar/ui/SidebarItemModel.h"
#include "sidebar/ui/SidebarSymbols.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

using Kind = SidebarRow::Kind;

constexpr int kRowHeight = 28;
constexpr int kHeaderHeight = 26;
constexpr int kGroupHeaderHeight = 32;
constexpr int kTopBand = 11;
constexpr int kFontPixels = 13;
constexpr int kHeaderFontPixels = 11;

// The delegate and rebuildRowWidgets() both ask this, so that a row is either painted or covered
// by a widget. A kind added here also needs its case in rowWidget(), or its row stays blank.
bool hasWidget(Kind kind) {
    return kind == Kind::favoriteGroupHeader || kind == Kind::networkHeader ||
           kind == Kind::disconnectedShare;
}

// Sets weight as well as size, so a bold base font becomes regular unless `bold` is passed.
QFont pixelFont(const QFont& base, int pixels, bool bold = false) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Rows, section headers and separator lines of the list; rows with controls are widgets over the cell.
class SidebarRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Also fixes the height of the rows that carry widgets, since a widget is laid over its cell.
    // The width falls back to 200 while the option has no rectangle yet.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto kind = Kind(index.data(SidebarItemModel::kindRole).toInt());
        int height = kRowHeight;
        if (kind == Kind::sectionHeader)
            height = kHeaderHeight;
        else if (kind == Kind::favoriteGroupHeader || kind == Kind::networkHeader)
            height = kGroupHeaderHeight;
        return {option.rect.width() > 0 ? option.rect.width() : 200, height};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto kind = Kind(index.data(SidebarItemModel::kindRole).toInt());
        // Returns before save(), so there is nothing to restore; painting here would show through
        // the widget, which has no background of its own.
        if (hasWidget(kind))
            return;
        painter->save();
        const QRect rect = option.rect;
        const QPalette& palette = option.palette;
        if (kind == Kind::sectionHeader) {
            painter->setFont(pixelFont(option.font, kHeaderFontPixels, true));
            painter->setPen(palette.color(QPalette::PlaceholderText));
            painter->drawText(rect.adjusted(10, 0, -8, -3), Qt::AlignLeft | Qt::AlignBottom,
                              index.data(Qt::DisplayRole).toString());
            painter->restore();
            return;
        }
        // The highlight comes from the model's role, not from the view's selection, which is
        // switched off.
        const bool highlighted = index.data(SidebarItemModel::highlightedRole).toBool();
        if (highlighted) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette.color(QPalette::Highlight));
            painter->drawRoundedRect(QRectF(rect.adjusted(6, 1, -6, -1)), 5, 5);
        }
        const QIcon icon = SidebarSymbols::icon(index.data(SidebarItemModel::symbolRole).toString());
        const QRect iconRect(rect.left() + 14, rect.center().y() - 8, 16, 16);
        icon.paint(painter, iconRect, Qt::AlignCenter, QIcon::Normal);
        painter->setFont(pixelFont(option.font, kFontPixels));
        painter->setPen(palette.color(highlighted ? QPalette::HighlightedText : QPalette::WindowText));
        // right() is the last pixel inside the icon, and subtracting rect.left() turns it into an
        // offset. For a row from 0 with width 210 the icon covers 14 to 29, so the text starts at
        // 37 and has 210 - 37 - 8 = 165 pixels.
        const QRect textRect = rect.adjusted(iconRect.right() + 8 - rect.left(), 0, -8, 0);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                            Qt::ElideRight, textRect.width()));
        // A role without data reads as 0, which is SeparatorEdge::none.
        const auto edge = SeparatorEdge(index.data(SidebarItemModel::separatorEdgeRole).toInt());
        if (edge != SeparatorEdge::none) {
            QColor line = palette.color(QPalette::PlaceholderText);
            line.setAlphaF(0.8);
            // bottom() is the last pixel row of the cell, so a line two pixels high has to start
            // one above it: in a row from 0 to 27 it covers 26 and 27.
            const int y = edge == SeparatorEdge::top ? rect.top() : rect.bottom() - 1;
            painter->fillRect(QRect(rect.left() + 20, y, rect.width() - 36, 2), line);
        }
        painter->restore();
    }
};

// The tip doubles as the accessible name because the button shows no text. The icon is fetched
// once, here: where the theme has no plus sign, it keeps the text colour of this moment until the
// row's widget is made again.
QToolButton* plusButton(const QString& name, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setIcon(SidebarSymbols::icon(u"plus"_s));
    button->setIconSize({14, 14});
    button->setFixedSize(24, 32);
    return button;
}

QWidget* rowContainer(const SidebarRow& row, QWidget* parent) {
    auto* widget = new QWidget(parent);
    // A disconnected share carries its identifier on the row itself. In the header rows the plus
    // button has the identifier, so the container takes a name made from the id and the two do not
    // clash.
    widget->setObjectName(row.kind == Kind::disconnectedShare ? row.identifier : u"sidebarRow:"_s + row.id());
    widget->setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QHBoxLayout(widget);
    layout->setSpacing(6);
    return widget;
}

// A row's title beside a button: it takes the room the button leaves and shortens its text at the end
// with "…" to that room, as the other rows' titles are, the full text then being its tooltip.
class ElidedTitle final : public QLabel {
public:
    ElidedTitle(const QString& text, QWidget* parent)
        : QLabel(parent)
        , m_full(text) {
        setObjectName(u"sidebarRowTitle"_s);
        // Ignored lets the layout make the label narrower than its text. It also keeps the
        // shortened text, which changes the label's size hint, from affecting the width it was
        // fitted to.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(text);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fitText();
    }
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        // The font is set after construction, and the text has to be measured again with it.
        if (event->type() == QEvent::FontChange)
            fitText();
    }

private:
    // Measures from the full text each time, not from what is shown, so that a row that grows
    // wider gets its letters back.
    void fitText() {
        const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width());
        setText(shown);
        setToolTip(shown == m_full ? QString() : m_full);
    }

    QString m_full;
};

// The menu is the connection's context object, so the action cannot run once the menu is gone.
// `name` becomes the object name by which the entry can be found.
QAction* addMenuItem(QMenu& menu, const QString& text, const QString& name, std::function<void()> action) {
    QAction* item = menu.addAction(text);
    item->setObjectName(name);
    QObject::connect(item, &QAction::triggered, &menu, std::move(action));
    return item;
}

} // namespace

// --- The list -------------------------------------------------------------------------------------------

SidebarListView::SidebarListView(QWidget* parent)
    : QListView(parent) {
    setObjectName(u"sidebar"_s);
    // The mouse handlers below decide what a click means, and the highlighted row is the one the
    // controller names, so the view's own selection and editing stay off.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows have three different heights, so the list may not assume that they are all like the
    // first.
    setUniformItemSizes(false);
    // A click in the sidebar leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAcceptDrops(true);
    viewport()->setAutoFillBackground(false);
    setItemDelegate(new SidebarRowDelegate(this));
}

// `y` is in viewport coordinates; an empty value takes the line away. The comparison matters
// because a drag sends this for each movement, mostly with the same value.
void SidebarListView::setDropLine(std::optional<int> y) {
    if (m_dropLine == y)
        return;
    m_dropLine = y;
    viewport()->update();
}

// The base class is not called: a press is merely remembered, and the release or the movement that
// follows decides whether it was a click or a drag. A press with another button, or beside the
// rows, clears what was remembered.
void SidebarListView::mousePressEvent(QMouseEvent* event) {
    m_pressedRow.reset();
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            m_pressedRow = index.row();
        m_pressPos = event->position().toPoint();
    }
    event->accept();
}

void SidebarListView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressedRow || !(event->buttons() & Qt::LeftButton))
        return;
    // Small movements still count as a click. With a drag distance of 10, a movement of 6 across
    // and 3 down (9) does nothing, while 6 and 4 (10) starts the drag.
    if ((event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    const int row = *m_pressedRow;
    m_pressedRow.reset(); // a drag is no click
    Q_EMIT rowDragStarted(row);
}

void SidebarListView::mouseReleaseEvent(QMouseEvent* event) {
    // Copied and cleared before the signal goes out, so the handler meets a list with no press
    // pending, even if it changes the rows.
    const std::optional<int> pressed = m_pressedRow;
    m_pressedRow.reset();
    if (event->button() != Qt::LeftButton || !pressed)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // The release must be on the row that was pressed; sliding to another row cancels the click.
    if (index.isValid() && index.row() == *pressed)
        Q_EMIT rowClicked(*pressed, event->modifiers());
}

// Qt sends this event in place of the second press, so without it the second release would find no
// pressed row and the click would be lost.
void SidebarListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A second click is one more click on the row.
    mousePressEvent(event);
}

void SidebarListView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid())
        Q_EMIT rowMenuRequested(index.row(), event->globalPos());
}

// The drop line is painted after the rows so that it lies on top of them. It is two pixels high
// around its position: for 50 it covers 49 and 50.
void SidebarListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (!m_dropLine)
        return;
    QPainter painter(viewport());
    painter.fillRect(QRect(8, *m_dropLine - 1, viewport()->width() - 16, 2),
                     palette().color(QPalette::Highlight));
}

// --- The view -------------------------------------------------------------------------------------------

SidebarView::SidebarView(SidebarController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller) {
    setObjectName(u"sidebarView"_s);
    // The view becomes the controller's owner and deletes it along with its other children.
    controller->setParent(this);
    auto* layout = new QVBoxLayout(this);
    // An empty band above the first row.
    layout->setContentsMargins(0, kTopBand, 0, 0);
    layout->setSpacing(0);
    m_list = new SidebarListView(this);
    m_model = new SidebarItemModel(this);
    m_list->setModel(m_model);
    layout->addWidget(m_list);
    // Drag events over the list go to its viewport; filtering them there lets the view answer
    // before the list's own drag and drop handling.
    m_list->viewport()->installEventFilter(this);
    // The list fills its background with the Base colour; taking the Window colour for it makes
    // the list blend into the panel.
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    m_list->setPalette(palette);

    // Menus and drags are started through these two members, so they can be replaced by something
    // that does not block. A replacement for the menu runner must return only after the choice,
    // because the menu is deleted right afterwards.
    m_menuRunner = [](QMenu& menu, const QPoint& pos) { return menu.exec(pos); };
    m_dragRunner = [](std::unique_ptr<QMimeData> data, QWidget* source) {
        auto* drag = new QDrag(source);
        // The drag object takes over the data, hence release().
        drag->setMimeData(data.release());
        drag->exec(Qt::MoveAction);
    };

    connect(m_list, &SidebarListView::rowClicked, this, &SidebarView::activateRow);
    connect(m_list, &SidebarListView::rowMenuRequested, this, &SidebarView::showContextMenu);
    connect(m_list, &SidebarListView::rowDragStarted, this, &SidebarView::startRowDrag);
    connect(controller, &SidebarController::rowsChanged, this, &SidebarView::scheduleUpdate);
    // A new selection changes the highlight alone and goes straight to the model, without fetching
    // the rows again.
    connect(controller, &SidebarController::pendingSidebarSelectionChanged, m_model,
            &SidebarItemModel::setHighlightedURL);
    // Filled directly, not scheduled, so the rows are there as soon as the view exists.
    updateNow();
}

SidebarView::~SidebarView() = default;

QSize SidebarView::sizeHint() const {
    return {210, 400};
}

// Gathers many changes into one update: three rowsChanged signals in a row set the flag once and
// lead to a single updateNow() when the event loop runs next. The timer is tied to the view and
// dies with it.
void SidebarView::scheduleUpdate() {
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // A direct call of updateNow() in the meantime has cleared the flag and done the work, so
        // the timer has nothing left to do.
        if (m_updateScheduled)
            updateNow();
    });
}

void SidebarView::updateNow() {
    m_updateScheduled = false;
    if (!m_controller)
        return;
    // Most changes of the workspace leave the rows as they were: then no row and no row widget is made
    // anew.
    QList<SidebarRow> rows = m_controller->rows();
    if (rows != m_model->rows()) {
        // The model comes first: the widgets are made from its rows and attached to its indexes.
        m_model->setRows(std::move(rows));
        rebuildRowWidgets();
    }
    // Done even when the rows are unchanged, and after setRows(), so that the highlight is matched
    // against the current rows.
    m_model->setHighlightedURL(m_controller->pendingSidebarSelection());
}

// Titles need not be unique, since a favourite and a volume may share a name; the topmost row
// wins. Returns -1 if there is none.
int SidebarView::rowOf(const QString& title) const {
    for (int i = 0; i < m_model->rows().size(); ++i) {
        if (m_model->rows().at(i).title == title)
            return i;
    }
    return -1;
}

void SidebarView::rebuildRowWidgets() {
    for (int i = 0; i < m_model->rows().size(); ++i) {
        const SidebarRow& row = m_model->rows().at(i);
        const QModelIndex index = m_model->index(i);
        // The list deletes a replaced widget later: it leaves at once, nameless and hidden.
        if (QWidget* old = m_list->indexWidget(index)) {
            // With the names cleared, a search by object name finds the new widgets and not the
            // ones waiting for deletion.
            old->setObjectName(QString());
            for (QWidget* child : old->findChildren<QWidget*>())
                child->setObjectName(QString());
            // Late events of the old widget must not be taken for clicks on the row that now bears
            // its id.
            old->removeEventFilter(this);
            old->hide();
        }
        // The list takes ownership of the widget. A null pointer clears the cell, which matters
        // where a row with a widget has given way to a painted one.
        m_list->setIndexWidget(index, hasWidget(row.kind) ? rowWidget(row) : nullptr);
    }
    ++m_rowWidgetRebuilds;
}

// Builds the widget for a kind that hasWidget() names. The handlers capture copies of the group
// name or the share, because `row` refers to the model's data, which the next setRows() replaces,
// and a guarded pointer to the controller.
QWidget* SidebarView::rowWidget(const SidebarRow& row) {
    QWidget* widget = rowContainer(row, m_list->viewport());
    // The cast relies on rowContainer() having installed a QHBoxLayout.
    auto* layout = static_cast<QHBoxLayout*>(widget->layout());
    QPointer<SidebarController> controller = m_controller;
    switch (row.kind) {
    case Kind::favoriteGroupHeader: {
        layout->setContentsMargins(12, 0, 4, 0);
        auto* title = new QLabel(row.title, widget);
        title->setFont(pixelFont(font(), 12));
        title->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(title);
        layout->addStretch();
        QToolButton* add =
            plusButton(row.identifier, u"現在のフォルダを"_s + row.title + u"に追加"_s, widget);
        add->setEnabled(row.canAdd);
        const QString group = row.title;
        connect(add, &QToolButton::clicked, this, [controller, group] {
            if (controller)
                controller->addCurrentFolder(group);
        });
        layout->addWidget(add);
        break;
    }
    case Kind::networkHeader: {
        layout->setContentsMargins(10, 0, 4, 0);
        auto* title = new QLabel(row.title, widget);
        title->setFont(pixelFont(font(), kHeaderFontPixels, true));
        title->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(title);
        layout->addStretch();
        QToolButton* connectButton = plusButton(row.identifier, u"サーバへ接続…"_s, widget);
        connect(connectButton, &QToolButton::clicked, this, [controller] {
            if (controller)
                controller->showNetworkConnection();
        });
        layout->addWidget(connectButton);
        break;
    }
    case Kind::disconnectedShare: {
        layout->setContentsMargins(14, 0, 6, 0);
        layout->setSpacing(8);
        auto* icon = new QLabel(widget);
        icon->setPixmap(SidebarSymbols::icon(row.systemImage).pixmap(16, 16));
        layout->addWidget(icon);
        auto* title = new ElidedTitle(row.title, widget);
        title->setFont(pixelFont(font(), kFontPixels));
        // The stretch gives the title all the room left beside the icon and the button, and
        // ElidedTitle shortens its text to that.
        layout->addWidget(title, 1);
        const NetworkShare share = row.share;
        auto* connectButton = new NetworkShareConnectButton(widget);
        // The button connects directly, without modifiers; a click on the rest of the row goes
        // through activateRow() to activateDisconnectedShare().
        connect(connectButton, &QPushButton::clicked, this, [controller, share] {
            if (controller)
                controller->connectShare(share);
        });
        layout->addWidget(connectButton);
        break;
    }
    default:
        break;
    }
    // Clicks and menus on the row's own area (outside its buttons) count as the row's.
    widget->installEventFilter(this);
    // The id and not the row number, so that eventFilter() looks up where the row is now. The
    // property also marks the widget as a row's.
    widget->setProperty("sidebarRowID", row.id());
    return widget;
}

// Serves two kinds of objects: the list's viewport, for drags, and the row widgets, for clicks and
// menus. True means that the event ends here.
bool SidebarView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // A drag enter event is a kind of drag move event, so one cast serves both.
            auto* move = static_cast<QDragMoveEvent*>(event);
            const QPoint pos = move->position().toPoint();
            if (!canDrop(move->mimeData(), pos)) {
                m_list->setDropLine(std::nullopt);
                move->ignore();
                return true;
            }
            // The line appears only when a row is being moved. Files dropped on the favourites
            // have no position to show.
            std::optional<int> line;
            if (move->mimeData()->hasFormat(rowMimeType)) {
                // The data reads "section:offset", so "1:3" gives section 1, the favourites.
                // canDrop() has already checked that there are two parts.
                const QList<QByteArray> parts = move->mimeData()->data(rowMimeType).split(':');
                if (const auto target = moveTarget(SidebarSection(parts.value(0).toInt()), pos))
                    line = target->lineY;
            }
            m_list->setDropLine(line);
            // Files are answered with a copy, since a favourite only refers to the folder and the
            // source must not take it for moved.
            move->setDropAction(move->mimeData()->hasFormat(rowMimeType) ? Qt::MoveAction : Qt::CopyAction);
            move->accept();
            return true;
        }
        case QEvent::DragLeave:
            m_list->setDropLine(std::nullopt);
            return true;
        case QEvent::Drop: {
            auto* dropEvent = static_cast<QDropEvent*>(event);
            // Removed first, whatever drop() makes of the data: no leave event follows a drop.
            m_list->setDropLine(std::nullopt);
            if (drop(dropEvent->mimeData(), dropEvent->position().toPoint())) {
                dropEvent->setDropAction(dropEvent->mimeData()->hasFormat(rowMimeType) ? Qt::MoveAction
                                                                                       : Qt::CopyAction);
                dropEvent->accept();
            } else {
                dropEvent->ignore();
            }
            return true;
        }
        default:
            return false;
        }
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->property("sidebarRowID").isValid())
        return false;
    const QString id = widget->property("sidebarRowID").toString();
    int row = -1;
    for (int i = 0; i < m_model->rows().size() && row < 0; ++i) {
        if (m_model->rows().at(i).id() == id)
            row = i;
    }
    // The model no longer has this row, so the event takes its normal course.
    if (row < 0)
        return false;
    // The row's own press and release end here: passed on to the list they would count twice.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        return true;
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A release outside the widget cancels the click, but it is still consumed, like the press
        // before it.
        if (mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint()))
            activateRow(row, mouse->modifiers());
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        showContextMenu(row, static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return false;
}

// Decides by kind and not by whether the row has a URL, because saved searches and disconnected
// shares react to a click without one. Headers do nothing.
void SidebarView::activateRow(int at, Qt::KeyboardModifiers modifiers) {
    const SidebarRow* row = m_model->row(at);
    if (!row || !m_controller)
        return;
    switch (row->kind) {
    case Kind::place:
    case Kind::favorite:
    case Kind::volume:
    case Kind::connectedShare:
        m_controller->select(row->url, modifiers);
        break;
    case Kind::savedSearch:
        m_controller->applySavedSearch(row->search);
        break;
    case Kind::disconnectedShare:
        m_controller->activateDisconnectedShare(row->share, modifiers);
        break;
    default:
        break;
    }
}

// Builds the menu without showing it. The actions run after this function has returned, when the
// model may hold other rows, so they capture values and guarded pointers, never the row itself.
// Null means that the row has no menu.
std::unique_ptr<QMenu> SidebarView::contextMenu(int at) {
    const SidebarRow* entry = m_model->row(at);
    if (!entry || !m_controller)
        return nullptr;
    const SidebarRow row = *entry;
    QPointer<SidebarController> c = m_controller;
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(u"sidebarContextMenu"_s);
    // An entry that runs a row of the window's command table carries the row's command and its enabled
    // state; its text stays the sidebar's own.
    // The entry calls the controller's `method` with `argument` while the controller lives.
    const auto addCommandItem = [&](const QString& text, const QString& name, BrowserCommand command,
                                    auto method, const auto& argument) {
        QAction* item = addMenuItem(*menu, text, name, [c, method, argument] {
            if (c)
                (c.data()->*method)(argument);
        });
        item->setProperty("browserCommand", int(command));
        // The state is read once, while the menu is being built, and does not follow later
        // changes.
        item->setEnabled(c->isEnabled(command));
    };
    const auto openItems = [&](const QString& folder) {
        addCommandItem(u"新規タブで開く"_s, u"openInNewTab"_s, BrowserCommand::openFolderInNewTab,
                       &SidebarController::openInNewTab, folder);
        addCommandItem(u"新規ウィンドウで開く"_s, u"openInNewWindow"_s, BrowserCommand::openFolderInNewWindow,
                       &SidebarController::openInNewWindow, folder);
    };
    // Where the folder has no online counterpart the entry is left out, not disabled.
    const auto openOnline = [&](const QString& folder) {
        if (!c->appliesOnline(folder))
            return;
        addCommandItem(u"オンラインで開く"_s, u"openOnline"_s, BrowserCommand::openOnline,
                       &SidebarController::openOnline, folder);
    };
    SidebarModel& sidebar = c->sidebar();
    // Separators, favourites and groups are removed or added on the model directly, so it needs a
    // guard of its own beside the controller's.
    QPointer<SidebarModel> model(&sidebar);
    switch (row.kind) {
    case Kind::place:
        openItems(row.url);
        openOnline(row.url);
        menu->addSeparator();
        // The place is hidden, not deleted: it remains among all the places, and
        // frequentlyUsedLocations() passes over it.
        addMenuItem(*menu, u"よく使う項目から削除"_s, u"removeFromFrequentlyUsed"_s, [c, url = row.url] {
            if (c)
                c->hideFrequentlyUsedLocation(url);
        });
        break;
    case Kind::favorite: {
        const SidebarLocation favorite = row.favorite;
        const FavoriteSeparatorAdjacency separators = row.separators;
        openItems(favorite.url);
        addCommandItem(DesktopWords::revealInFileManager, u"revealInFinder"_s, BrowserCommand::revealInFinder,
                       &SidebarController::revealInFileManager, favorite.url);
        openOnline(favorite.url);
        addMenuItem(*menu, u"表示名とグループを編集…"_s, u"editFavorite"_s, [c, favorite] {
            if (c)
                c->editFavorite(favorite);
        });
        // Offered only while no separator follows directly, so this entry cannot put two in a row.
        if (!separators.below)
            addMenuItem(*menu, u"この下に区切り線を追加"_s, u"addSeparatorBelow"_s, [model, favorite] {
                if (model)
                    model->addFavoriteSeparator(favorite.url, favorite.group);
            });
        // A separator is an entry with its own URL and is removed as a favourite is. In [A,
        // separator, B] the menu of A offers it as the one below and the menu of B as the one
        // above, with the same URL.
        if (separators.above)
            addMenuItem(*menu, u"上の区切り線を削除"_s, u"removeSeparatorAbove"_s,
                        [model, url = *separators.above] {
                            if (model)
                                model->removeFavorite(url);
                        });
        if (separators.below)
            addMenuItem(*menu, u"下の区切り線を削除"_s, u"removeSeparatorBelow"_s,
                        [model, url = *separators.below] {
                            if (model)
                                model->removeFavorite(url);
                        });
        menu->addSeparator();
        addMenuItem(*menu, u"お気に入りから削除"_s, u"removeFavorite"_s, [model, url = favorite.url] {
            if (model)
                model->removeFavorite(url);
        });
        break;
    }
    case Kind::favoriteGroupHeader:
        addMenuItem(*menu, u"グループ名を変更…"_s, u"renameFavoriteGroup"_s, [c, name = row.title] {
            if (c)
                c->renameGroup(name);
        });
        // The first group can be renamed but not removed.
        if (!row.isPrimaryGroup)
            addMenuItem(*menu, u"グループを削除"_s, u"removeFavoriteGroup"_s, [model, name = row.title] {
                if (model)
                    model->removeFavoriteGroup(name);
            });
        break;
    case Kind::savedSearch:
        addMenuItem(*menu, u"削除"_s, u"removeSavedSearch"_s, [c, id = row.search.id] {
            if (c)
                c->removeSavedSearch(id);
        });
        break;
    case Kind::connectedShare:
    case Kind::disconnectedShare: {
        const NetworkShare share = row.share;
        addCommandItem(u"新規タブで開く"_s, u"openInNewTab"_s, BrowserCommand::openNetworkShareInNewTab,
                       &SidebarController::openNetworkShareInNewTab, share);
        addCommandItem(u"新規ウィンドウで開く"_s, u"openInNewWindow"_s,
                       BrowserCommand::openNetworkShareInNewWindow,
                       &SidebarController::openNetworkShareInNewWindow, share);
        menu->addSeparator();
        // A mounted share can be disconnected. One that is not mounted can be connected again or
        // dropped from the history, so forgetting a share first takes a disconnect.
        if (share.mountPath) {
            addCommandItem(u"接続解除"_s, u"disconnectNetworkShare"_s, BrowserCommand::disconnectNetworkShare,
                           &SidebarController::disconnectShare, share);
        } else {
            addCommandItem(u"再接続"_s, u"reconnectNetworkShare"_s, BrowserCommand::connectNetworkShare,
                           &SidebarController::connectShare, share);
            addCommandItem(u"履歴から削除"_s, u"forgetNetworkShare"_s, BrowserCommand::forgetNetworkShare,
                           &SidebarController::forgetShare, share);
        }
        break;
    }
    // Section headers, volumes and the network header have no menu.
    default:
        return nullptr;
    }
    return menu;
}

void SidebarView::showContextMenu(int row, const QPoint& globalPos) {
    // Owned here and deleted on return, although the view is its parent.
    std::unique_ptr<QMenu> menu = contextMenu(row);
    if (!menu)
        return;
    // The chosen action has run through its signal by the time the runner returns.
    m_menuRunner(*menu, globalPos);
}

// Packs the row as "section:offset": the third visible place becomes "0:2". Only places and
// favourites can be dragged; a group header has an offset but serves as a drop position alone.
std::unique_ptr<QMimeData> SidebarView::rowDragData(int at) const {
    const SidebarRow* row = m_model->row(at);
    if (!row || (row->kind != Kind::place && row->kind != Kind::favorite))
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    // Only our own type: a row dropped on a folder elsewhere must not copy the folder.
    data->setData(rowMimeType,
                  QByteArray::number(int(row->section)) + ':' + QByteArray::number(row->sectionOffset));
    return data;
}

void SidebarView::startRowDrag(int row) {
    std::unique_ptr<QMimeData> data = rowDragData(row);
    if (data)
        m_dragRunner(std::move(data), m_list);
}

// Finds where a dragged row would land: the offset to insert at, and the height at which to draw
// the line. The offset counts the rows as they are listed now, the dragged one included. Null
// unless a row of the same section lies under the pointer.
std::optional<SidebarView::MoveTarget> SidebarView::moveTarget(SidebarSection section,
                                                               const QPoint& viewportPos) const {
    const QModelIndex index = m_list->indexAt(viewportPos);
    const SidebarRow* row = m_model->row(index.row());
    if (!row || row->section != section)
        return std::nullopt;
    const QRect rect = m_list->visualRect(index);
    // Dropping on the section's title means in front of its first row, so the line goes just below
    // the title.
    if (row->kind == Kind::sectionHeader)
        return MoveTarget{section, 0, rect.bottom() + 1};
    // Rows without an offset, such as volumes and saved searches, cannot be reordered.
    if (row->sectionOffset < 0)
        return std::nullopt;
    // The half of the row decides. For offset 2 in a row from 100 to 127 the centre is 113: at 113
    // the result is offset 2 with the line at 100, at 114 it is offset 3 with the line at 128.
    const bool after = viewportPos.y() > rect.center().y();
    return MoveTarget{section, row->sectionOffset + (after ? 1 : 0), after ? rect.bottom() + 1 : rect.top()};
}

// Group headers belong to the section too, so files may be dropped on them as well.
bool SidebarView::acceptsFavoriteDrop(const QPoint& viewportPos) const {
    const SidebarRow* row = m_model->row(m_list->indexAt(viewportPos).row());
    return row && row->section == SidebarSection::favorites;
}

bool SidebarView::canDrop(const QMimeData* data, const QPoint& viewportPos) const {
    if (!data)
        return false;
    // The sidebar's own format is judged first, and by position within its section; anything else
    // must bring URLs and be over the favourites. drop() relies on the check for two parts when it
    // reads the second.
    if (data->hasFormat(rowMimeType)) {
        const QList<QByteArray> parts = data->data(rowMimeType).split(':');
        return parts.size() == 2 && moveTarget(SidebarSection(parts.at(0).toInt()), viewportPos).has_value();
    }
    return data->hasUrls() && acceptsFavoriteDrop(viewportPos);
}

bool SidebarView::drop(const QMimeData* data, const QPoint& viewportPos) {
    // Checked again here, so a drop is judged by its own position and not by the last movement.
    if (!m_controller || !canDrop(data, viewportPos))
        return false;
    if (data->hasFormat(rowMimeType)) {
        const QList<QByteArray> parts = data->data(rowMimeType).split(':');
        bool ok = false;
        const int from = parts.at(1).toInt(&ok);
        const auto section = SidebarSection(parts.at(0).toInt());
        // Worked out afresh, since canDrop() reports only that there is a target. Dragging "1:1"
        // onto the lower half of the row with offset 3 calls moveFavoriteRows({1}, 4).
        const auto target = moveTarget(section, viewportPos);
        // An offset that is no number is refused; read as 0, it would move the first row.
        if (!ok || !target)
            return false;
        // Each movable section has its own order in the model. The other sections are refused
        // here, even where moveTarget() found a place under their title.
        if (section == SidebarSection::frequentlyUsed)
            m_controller->moveFrequentlyUsedLocations({from}, target->toOffset);
        else if (section == SidebarSection::favorites)
            m_controller->moveFavoriteRows({from}, target->toOffset);
        else
            return false;
        return true;
    }
    // Where on the section the folders land plays no part; what is not a new folder is skipped.
    m_controller->addDroppedFavorites(FileDragDrop::URLs(data));
    return true;
}

} // namespace sorvandel
