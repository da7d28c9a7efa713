/*
 * Shows the saved workspaces as a list of hand-built rows, with buttons to create, rename,
 * duplicate and delete them. User actions go to SavedWorkspaceManaging; its change signal leads
 * back to rebuild(), which makes all the rows anew from the present list. The selection is
 * therefore kept as an id in m_selectedWorkspaceID, not as a row, and each rebuild looks it up
 * again. Dragging only reports the wanted move through onMove. Names are asked for in a
 * WorkspaceNameEditor, one at a time, whose callbacks reach the workspace object through this
 * view.
 */
#include "app/WorkspaceSettingsView.h"

#include "app/SavedWorkspaceManaging.h"
#include "app/WindowCloseKeys.h"
#include "app/WorkspaceNameEditor.h"
#include "views/SymbolIcons.h"

#include <QAction>
#include <QDropEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Side of the row pictures in logical pixels. The coordinates in mark() and dragHandle() are
// written for a square of 16, so a change here needs them changed too.
constexpr int markSide = 16;

// The id is written in upper case without braces, the same form identity() uses for a rename
// sheet.
QString rowName(const QUuid& id) {
    return u"workspaceRow."_s + id.toString(QUuid::WithoutBraces).toUpper();
}

// The in-use mark (a filled circle with a check in the accent colour) or an empty circle.
QPixmap mark(const QPalette& palette, bool inUse, qreal ratio) {
    // The pixmap holds device pixels but is painted in logical ones: at a ratio of 2 it is 32 by
    // 32, while the coordinates below still run from 0 to 16.
    QPixmap pixmap(QSize(markSide, markSide) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined until filled, and the corners around the circle must
    // let the row show through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle runs from 1.5 to 14.5, which leaves room for the outline's pen: 1.2 wide, it
    // reaches 0.6 outside the circle without being cut off.
    const QRectF circle(1.5, 1.5, markSide - 3, markSide - 3);
    if (inUse) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.color(QPalette::Highlight));
        painter.drawEllipse(circle);
        painter.setPen(
            QPen(palette.color(QPalette::HighlightedText), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF{{4.8, 8.2}, {7.0, 10.4}, {11.2, 5.8}});
    } else {
        painter.setPen(QPen(palette.color(QPalette::PlaceholderText), 1.2));
        painter.drawEllipse(circle);
    }
    return pixmap;
}

// Three short lines: the row can be dragged.
QPixmap dragHandle(const QPalette& palette, qreal ratio) {
    QPixmap pixmap(QSize(markSide, markSide) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QColor colour = palette.color(QPalette::PlaceholderText);
    colour.setAlphaF(0.6);
    painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap));
    // The lines lie 3.5 apart around the middle of the picture, y = 8.
    for (const qreal y : {4.5, 8.0, 11.5})
        painter.drawLine(QPointF(3, y), QPointF(13, y));
    return pixmap;
}

QPushButton* button(const QString& text, const QString& objectName, const QString& symbol) {
    auto* b = new QPushButton(SymbolIcons::icon(symbol), text);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    return b;
}

// Reports double clicks on the watched label, and lets the list see them too.
class DoubleClickWatcher final : public QObject {
public:
    DoubleClickWatcher(QObject* parent, std::function<void()> handler)
        : QObject(parent)
        , m_handler(std::move(handler)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick)
            m_handler();
        return false;
    }

private:
    std::function<void()> m_handler;
};

} // namespace

WorkspaceSettingsList::WorkspaceSettingsList(QWidget* parent)
    : QListWidget(parent) {
    setObjectName(u"workspaceSettingsList"_s);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
}

// Turns a drop position into an insertion index from 0 to count(), counted with the dragged row
// still in its place. With rows 30 high from y = 0, row 1 covers 30 to 59 and its centre is 44: a
// drop at y = 40 gives 1 (before it), one at y = 50 gives 2 (after it). Dragging row 0 to the
// latter point thus reports a move of {0} to 2.
int WorkspaceSettingsList::destinationAt(const QPoint& position) const {
    const QModelIndex index = indexAt(position);
    // Below the last row, or in an empty list, there is no item: the drop means the end.
    if (!index.isValid())
        return count();
    const QRect rect = visualRect(index);
    return position.y() > rect.center().y() ? index.row() + 1 : index.row();
}

void WorkspaceSettingsList::dropSelectedRows(const QPoint& position) {
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model promises no order, and the rows are handed on ascending.
    std::sort(rows.begin(), rows.end());
    if (!rows.isEmpty() && onMove)
        onMove(rows, destinationAt(position));
}

void WorkspaceSettingsList::dropEvent(QDropEvent* event) {
    // Rows are reported by their index in this list, so a drag from another widget has no meaning
    // here.
    if (event->source() != this) {
        event->ignore();
        return;
    }
    // The model moves the rows and the owner redraws; the list must not move its own items as well.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // This comes last because onMove can lead to rebuild(), which clears the items before the call
    // returns.
    dropSelectedRows(event->position().toPoint());
}

// `workspace` may be null: the list then stays empty and the actions do nothing. Nothing is
// selected until the view is shown, when showEvent() picks the workspace in use.
WorkspaceSettingsView::WorkspaceSettingsView(SavedWorkspaceManaging* workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace) {
    setObjectName(u"workspaceSettingsView"_s);
    setWindowTitle(u"ワークスペースの設定"_s);
    setMinimumSize(520, 340);
    closeWithKeys(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* heading = new QLabel(u"ワークスペースの設定"_s);
    QFont title = heading->font();
    title.setPixelSize(17);
    title.setBold(true);
    heading->setFont(title);
    layout->addWidget(heading);

    m_list = new WorkspaceSettingsList;
    layout->addWidget(m_list, 1);

    auto* hint = new QLabel(
        u"ワークスペースをドラッグして並べ替えられます。名前をダブルクリック、または右クリックで名前を変更できます。"_s);
    hint->setWordWrap(true);
    QFont caption = hint->font();
    caption.setPixelSize(11);
    hint->setFont(caption);
    QPalette secondary = hint->palette();
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    hint->setPalette(secondary);
    layout->addWidget(hint);

    auto* buttons = new QHBoxLayout;
    QPushButton* create = button(u"新規作成"_s, u"createWorkspaceButton"_s, u"plus"_s);
    m_rename = button(u"名前を変更"_s, u"renameWorkspaceButton"_s, u"pencil"_s);
    m_duplicate = button(u"複製"_s, u"duplicateWorkspaceButton"_s, u"doc.on.doc"_s);
    m_delete = button(u"削除"_s, u"deleteWorkspaceButton"_s, u"trash"_s);
    QPalette destructive = m_delete->palette();
    destructive.setColor(QPalette::ButtonText, QColor(0xd7, 0x26, 0x1e));
    m_delete->setPalette(destructive);
    for (QPushButton* b : {create, m_rename, m_duplicate, m_delete})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(create, &QPushButton::clicked, this, [this] { openSheet(CreateSheet{}); });
    connect(m_rename, &QPushButton::clicked, this, [this] {
        if (!m_workspace || !m_selectedWorkspaceID)
            return;
        // The name is looked up at the click, so the sheet starts with the present one; an id no
        // longer in the list opens nothing.
        for (const SavedWorkspace& saved : m_workspace->savedWorkspaces()) {
            if (saved.id == *m_selectedWorkspaceID) {
                openSheet(RenameSheet{saved.id, saved.name});
                return;
            }
        }
    });
    connect(m_duplicate, &QPushButton::clicked, this, &WorkspaceSettingsView::duplicateSelected);
    connect(m_delete, &QPushButton::clicked, this, &WorkspaceSettingsView::deleteSelected);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // rebuild() clears the list and sets the current item, which both emit this signal.
        // Without the guard, the clearing would reset the very selection that rebuild() is about
        // to restore.
        if (m_rebuilding)
            return;
        // With no current row, `row` is -1 and item() gives null, which empties the selection.
        QListWidgetItem* item = m_list->item(row);
        m_selectedWorkspaceID =
            item ? std::optional(item->data(Qt::UserRole).toUuid()) : std::optional<QUuid>();
        refreshButtons();
    });
    // The list widget is left as it is here; the new order is drawn when the workspace object
    // reports the change.
    m_list->onMove = [this](const QList<int>& rows, int destination) {
        if (m_workspace)
            m_workspace->moveWorkspaces(rows, destination);
    };
    if (m_workspace)
        connect(m_workspace, &SavedWorkspaceManaging::savedWorkspacesChanged, this,
                &WorkspaceSettingsView::rebuild);
    rebuild();
}

WorkspaceSettingsView::~WorkspaceSettingsView() = default;

// Null while no sheet is open: the finished handler in openSheet() clears it.
WorkspaceNameEditor* WorkspaceSettingsView::nameSheet() const {
    return m_sheet;
}

// Gives "create", or "rename." followed by the id; openSheet() makes it part of the sheet's object
// name.
QString WorkspaceSettingsView::identity(const NameSheet& sheet) {
    if (const auto* rename = std::get_if<RenameSheet>(&sheet))
        return u"rename."_s + rename->id.toString(QUuid::WithoutBraces).toUpper();
    return u"create"_s;
}

// Each showing starts from the workspace in use, so a selection left from before the window was
// hidden does not come back.
void WorkspaceSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_workspace)
        setSelectedWorkspaceID(m_workspace->activeWorkspaceID());
}

// The id need not be in the list: rebuild() drops one that it does not find.
void WorkspaceSettingsView::setSelectedWorkspaceID(const std::optional<QUuid>& id) {
    m_selectedWorkspaceID = id;
    rebuild();
}

// Selection by id survives a reordering: if the selected workspace moves from row 0 to row 2, its
// new item becomes the current one. The flag m_rebuilding must span everything from the clearing
// to the last setCurrentItem().
void WorkspaceSettingsView::rebuild() {
    m_rebuilding = true;
    m_list->clear();
    const QList<SavedWorkspace> saved =
        m_workspace ? m_workspace->savedWorkspaces() : QList<SavedWorkspace>();
    const std::optional<QUuid> active = m_workspace ? m_workspace->activeWorkspaceID() : std::nullopt;
    bool selectionExists = false;
    for (const SavedWorkspace& workspace : saved) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, workspace.id);
        item->setData(Qt::AccessibleTextRole, workspace.name);
        // With no active workspace the optional equals no id, so no row gets the mark.
        QWidget* row = makeRow(workspace.id, workspace.name, active == workspace.id);
        // The item does not take its height from the widget laid over it; without this hint the
        // row could be cut off.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
        if (m_selectedWorkspaceID == workspace.id) {
            m_list->setCurrentItem(item);
            selectionExists = true;
        }
    }
    // The selected workspace is gone (deleted, for example), so the buttons that act on it must go
    // off too.
    if (!selectionExists)
        m_selectedWorkspaceID.reset();
    m_rebuilding = false;
    refreshButtons();
}

// Builds one row's widget without a parent; setItemWidget() in rebuild() passes it to the list.
// The handlers capture the id, not the row number, which a move would make stale.
QWidget* WorkspaceSettingsView::makeRow(const QUuid& id, const QString& name, bool inUse) {
    auto* row = new QWidget;
    row->setObjectName(rowName(id));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(10);
    // The pictures are drawn for the view's pixel ratio at this moment and are renewed with the
    // next rebuild.
    const qreal ratio = devicePixelRatioF();

    auto* status = new QLabel;
    status->setObjectName(inUse ? u"inUseMark"_s : u"notInUseMark"_s);
    status->setPixmap(mark(palette(), inUse, ratio));
    layout->addWidget(status, 0, Qt::AlignVCenter);

    auto* label = new QLabel(name);
    label->setObjectName(u"workspaceName"_s);
    // The watcher is the label's child, so it ends with the row.
    label->installEventFilter(new DoubleClickWatcher(label, [this, id] { beginRename(id); }));
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addStretch();

    if (inUse) {
        auto* badge = new QLabel(u"使用中"_s);
        badge->setObjectName(u"inUseLabel"_s);
        QFont caption = badge->font();
        caption.setPixelSize(11);
        badge->setFont(caption);
        QPalette secondary = badge->palette();
        secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
        badge->setPalette(secondary);
        layout->addWidget(badge, 0, Qt::AlignVCenter);
    }
    auto* handle = new QLabel;
    handle->setPixmap(dragHandle(palette(), ratio));
    handle->setToolTip(u"ドラッグして並べ替え"_s);
    layout->addWidget(handle, 0, Qt::AlignVCenter);

    auto* rename = new QAction(u"名前を変更…"_s, row);
    rename->setObjectName(u"renameWorkspaceAction"_s);
    connect(rename, &QAction::triggered, this, [this, id] { beginRename(id); });
    row->addAction(rename);
    // With this policy Qt builds the context menu from the row's own actions, which is why the
    // action is added to the row.
    row->setContextMenuPolicy(Qt::ActionsContextMenu);
    return row;
}

// Deleting needs a second saved workspace besides the selected one: with a count of 1 the button
// stays off even when a row is selected.
void WorkspaceSettingsView::refreshButtons() {
    const bool selected = m_selectedWorkspaceID.has_value();
    const qsizetype count = m_workspace ? m_workspace->savedWorkspaces().size() : 0;
    m_rename->setEnabled(selected);
    m_duplicate->setEnabled(selected);
    m_delete->setEnabled(selected && count >= 2);
}

void WorkspaceSettingsView::beginRename(const QUuid& id) {
    if (!m_workspace)
        return;
    for (const SavedWorkspace& saved : m_workspace->savedWorkspaces()) {
        if (saved.id == id) {
            // Selecting first makes the highlighted row the one being renamed, also when the
            // double click or menu came from another row. This rebuilds the list, but the loop
            // runs over its own copy of the data.
            setSelectedWorkspaceID(id);
            openSheet(RenameSheet{saved.id, saved.name});
            return;
        }
    }
}

// Opens the sheet for a new name or a rename. While one is open a further call is ignored, so
// m_nameSheet and m_sheet describe the same sheet.
void WorkspaceSettingsView::openSheet(const NameSheet& sheet) {
    if (!m_workspace || m_sheet)
        return;
    m_nameSheet = sheet;
    WorkspaceNameEditor::Inputs inputs;
    if (const auto* rename = std::get_if<RenameSheet>(&sheet)) {
        const QUuid id = rename->id;
        inputs.title = u"ワークスペースの名前を変更"_s;
        inputs.confirmTitle = u"変更"_s;
        inputs.initialName = rename->currentName;
        inputs.isNameAvailable = [this, id](const QString& name) {
            // The workspace's own id is passed as the one to exclude from the check; a new
            // workspace has none to pass.
            return m_workspace && m_workspace->workspaceNameIsAvailable(name, id);
        };
        inputs.onConfirm = [this, id](const QString& name) {
            return m_workspace && m_workspace->renameWorkspace(id, name);
        };
    } else {
        inputs.title = u"新規ワークスペース"_s;
        inputs.confirmTitle = u"作成"_s;
        inputs.isNameAvailable = [this](const QString& name) {
            return m_workspace && m_workspace->workspaceNameIsAvailable(name, std::nullopt);
        };
        inputs.onConfirm = [this](const QString& name) {
            const std::optional<QUuid> created =
                m_workspace ? m_workspace->createWorkspace(name) : std::nullopt;
            // Returning false keeps the sheet open, as WorkspaceNameEditor::confirm() accepts only
            // on true.
            if (!created)
                return false;
            // Any rebuild during createWorkspace() ran before the new id was known here, so the
            // new row is selected now.
            setSelectedWorkspaceID(created);
            return true;
        };
    }
    auto* editor = new WorkspaceNameEditor(std::move(inputs), this);
    // Replaces the plain name set in the editor's constructor, giving for example
    // "workspaceNameSheet.create".
    editor->setObjectName(u"workspaceNameSheet."_s + identity(sheet));
    // finished comes for accepting and rejecting alike, so both paths free the slot for the next
    // sheet. The editor is still inside its own call at this point, hence deleteLater() and not
    // delete.
    connect(editor, &QDialog::finished, this, [this, editor] {
        m_nameSheet.reset();
        m_sheet = nullptr;
        editor->deleteLater();
    });
    m_sheet = editor;
    // open() returns at once, unlike exec(); the outcome arrives through the callbacks and
    // finished.
    editor->open();
}

void WorkspaceSettingsView::duplicateSelected() {
    if (!m_workspace || !m_selectedWorkspaceID)
        return;
    // When no copy was made, the selection stays on the original.
    if (const std::optional<QUuid> copy = m_workspace->duplicateWorkspace(*m_selectedWorkspaceID))
        setSelectedWorkspaceID(copy);
}

void WorkspaceSettingsView::deleteSelected() {
    if (!m_workspace || !m_selectedWorkspaceID)
        return;
    // The name is taken now, since the callback may run later, when another row may be selected.
    QString name;
    for (const SavedWorkspace& workspace : m_workspace->savedWorkspaces()) {
        if (workspace.id == *m_selectedWorkspaceID)
            name = workspace.name;
    }
    // The view may be destroyed before the answer comes, so the callback holds a QPointer and does
    // nothing once that is null.
    m_workspace->deleteWorkspace(*m_selectedWorkspaceID, [self = QPointer(this), name](bool deleted) {
        if (!self || !self->m_workspace)
            return;
        // The deleted id can no longer be selected, so the selection moves to the workspace in
        // use.
        if (deleted)
            self->setSelectedWorkspaceID(self->m_workspace->activeWorkspaceID());
        else
            self->showNotDeleted(name);
    });
}

// The workspace in use is deleted only once the switch away from it was made; when it was not, the
// workspace stays and the user is told why.
void WorkspaceSettingsView::showNotDeleted(const QString& name) {
    auto* alert =
        new QMessageBox(QMessageBox::Warning, u"ワークスペースを削除できません"_s,
                        u"ワークスペース「%1」を削除できませんでした。"_s.arg(name), QMessageBox::Ok, this);
    alert->setObjectName(u"workspaceNotDeletedAlert"_s);
    alert->setInformativeText(
        u"使用中のワークスペースは、別のワークスペースに切り替えてから削除します。切り替え先のフォルダがどれも見つからなかったか、削除の前に別のワークスペースが選ばれたため、切り替えが行われませんでした。"_s);
    alert->setWindowModality(Qt::WindowModal);
    // open() does not wait, so the alert deletes itself once closed; otherwise each one would stay
    // until the view ends.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

} // namespace sorvandel
