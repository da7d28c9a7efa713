/*
 * Builds a row of icon buttons and keeps it in step with a ToolbarState. setState stores the
 * state, rebuilds the configurable controls when their list differs from the one last built, or
 * the workspace segments alone when only those differ, and then lets refresh write enabled,
 * checked and icon states into whatever controls exist. Clicks leave through runCommand to the
 * shared dispatcher, or as signals for the file operations and workspace settings requests. The
 * pointers to configurable controls belong to one build: rebuildPrimary clears them before
 * addPrimaryControl sets those the new list asks for, so null means the toolbar does not have that
 * control.
 */
#include "window/BrowserToolbar.h"

#include "views/FileContextMenuRules.h"
#include "views/SymbolButton.h"
#include "views/SymbolIcons.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Every icon control of the toolbar has one size, so that the controls stand at fixed places.
constexpr QSize buttonSize(30, 28);
// The widest a workspace's name is shown in the picker.
constexpr int workspaceSegmentTextWidth = 140;
constexpr QSize iconSize(16, 16);

QToolButton* iconButton(const QString& symbol, const QString& tooltip, const QString& name, QWidget* parent) {
    QToolButton* button = makeSymbolButton(name, symbol, iconSize, tooltip, parent);
    button->setFixedSize(buttonSize);
    return button;
}

// The caller attaches the menu with setMenu. With InstantPopup a press opens it at once and the
// button runs no action of its own.
QToolButton* menuButton(const QString& symbol, const QString& tooltip, const QString& name, QWidget* parent) {
    QToolButton* button = iconButton(symbol, tooltip, name, parent);
    button->setPopupMode(QToolButton::InstantPopup);
    // The menu's arrow would widen the button; the symbol says it is a menu.
    button->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0px; }"_s);
    return button;
}

// The widget's layout is a QHBoxLayout in every case, which the constructor's static_cast relies
// on; callers add children through layout(). Zero margins let nested groups line up with single
// buttons.
QWidget* row(QWidget* parent, int spacing) {
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

// Each segment names its own view: a screen reader reads the buttons one by one, not the picker.
struct ViewModeSegment {
    // Its integer value is also the button's id in the button group; the click handler casts that
    // id back to a mode.
    BrowserViewMode mode;
    // Plain UTF-16 literals keep the table constexpr; they become QString only when the picker is
    // built.
    const char16_t* symbol;
    const char16_t* name;
    const char16_t* title;
};
constexpr ViewModeSegment viewModeSegments[] = {
    {BrowserViewMode::list, u"list.bullet", u"viewModeList", u"リスト表示"},
    {BrowserViewMode::icons, u"square.grid.2x2", u"viewModeIcons", u"アイコン表示"},
    {BrowserViewMode::columns, u"rectangle.split.3x1", u"viewModeColumns", u"カラム表示"},
};

struct SortButtonChoice {
    FileSortOption option;
    const char16_t* title;
};
// refresh looks up the action to check by the state's sort option, in the map filled from these
// rows, so a new option needs a row here before a state may hold it.
constexpr SortButtonChoice sortButtonChoices[] = {
    {FileSortOption::name, u"名前"},
    {FileSortOption::modificationDate, u"変更日"},
    {FileSortOption::fileSize, u"サイズ"},
    {FileSortOption::kind, u"種類"},
};

} // namespace

namespace ToolbarRules {

// Showing and enabling are separate: with a OneDrive selection while the window is busy, the
// colours entry still takes its place in the organize menu but is greyed out.
ToolbarEnables enables(const ToolbarState& state) {
    ToolbarEnables result;
    result.showsOneDriveColors = state.selectionInOneDrive;
    result.oneDriveColors = state.usesOneDriveSignIn && state.canEditOneDriveColors && !state.commands.isBusy;
    return result;
}

// Puts the workspace control first and exactly once, whatever the configured list says: {trash,
// workspaces, viewMode} gives {workspaces, trash, viewMode}, and an empty list gives the
// workspaces alone. The other items keep their order.
QList<ToolbarAction> primaryControls(const QList<ToolbarAction>& items) {
    QList<ToolbarAction> controls{ToolbarAction::workspaces};
    for (ToolbarAction item : items) {
        if (item != ToolbarAction::workspaces)
            controls.append(item);
    }
    return controls;
}

} // namespace ToolbarRules

// Null commands are allowed: the buttons are still built, but menus get no shared items and
// refresh disables the command buttons. The first build uses the default state and does not call
// refresh, so enabled and checked states are right only after the first setState.
BrowserToolbar::BrowserToolbar(BrowserCommandActions* commands, QWidget* parent)
    : QWidget(parent)
    , m_shared(commands)
    , m_dispatcher(commands ? &commands->dispatcher() : nullptr) {
    setObjectName(u"browserToolbar"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 10, 2);
    layout->setSpacing(2);
    layout->addWidget(commandButton(BrowserCommand::goBack, u"chevron.left"_s, u"backButton"_s, this));
    layout->addWidget(commandButton(BrowserCommand::goForward, u"chevron.right"_s, u"forwardButton"_s, this));
    layout->addWidget(
        commandButton(BrowserCommand::goUpWithoutSelection, u"arrow.up"_s, u"upButton"_s, this));
    layout->addWidget(commandButton(BrowserCommand::reload, u"arrow.clockwise"_s, u"reloadButton"_s, this));
    // Stands outside the primary group, so it outlives every rebuild, and refresh uses it without
    // a null check.
    m_emptyTrash = commandButton(BrowserCommand::emptyTrash, u"trash.slash"_s, u"emptyTrashButton"_s, this);
    layout->addWidget(m_emptyTrash);
    layout->addStretch(1);
    // This container stays for the toolbar's lifetime; rebuildPrimary replaces only what is inside
    // it.
    m_primary = row(this, 6);
    m_primary->setObjectName(u"toolbarPrimaryGroup"_s);
    m_primaryLayout = static_cast<QHBoxLayout*>(m_primary->layout());
    layout->addWidget(m_primary);
    rebuildPrimary();
}

// Makes a button titled from the command table and registers it in m_commandButtons, the list from
// which refresh sets enabled states. A button made any other way has to be enabled by code of its
// own.
QToolButton* BrowserToolbar::commandButton(BrowserCommand command, const QString& symbol, const QString& name,
                                           QWidget* parent) {
    QToolButton* button =
        iconButton(symbol, QString::fromUtf16(BrowserCommandTable::row(command).title), name, parent);
    connect(button, &QToolButton::clicked, this, [this, command] { runCommand(command); });
    m_commandButtons.append({button, command});
    return button;
}

// Gathers live controls from three sources: command buttons, shared menu items and workspace
// segments. The null tests matter because entries of deleted widgets stay in the lists until the
// next refresh prunes them. View mode, sort and colour controls are not listed; they carry their
// command in the "browserCommand" property.
QList<std::pair<QObject*, BrowserCommand>> BrowserToolbar::commandControls() const {
    QList<std::pair<QObject*, BrowserCommand>> controls;
    for (const auto& [button, command] : m_commandButtons) {
        if (button)
            controls.append({button.data(), command});
    }
    for (const SharedItem& item : m_sharedItems) {
        if (item.menu)
            controls.append({item.action, item.command});
    }
    if (m_workspaceButtons) {
        for (QAbstractButton* segment : m_workspaceButtons->buttons())
            controls.append({segment, BrowserCommand::selectWorkspace});
    }
    return controls;
}

// The menu only displays the action and does not own it, so clearing or deleting the menu leaves
// the action alive. The entry remembers the menu, so that it can be dropped when that menu is
// refilled or gone.
void BrowserToolbar::addShared(QMenu& menu, BrowserCommand command) {
    if (!m_shared)
        return;
    QAction* item = m_shared->action(command);
    menu.addAction(item);
    m_sharedItems.append({&menu, item, command});
}

// Judges the command against the state last given to setState; without a dispatcher every command
// is disabled.
bool BrowserToolbar::commandEnabled(BrowserCommand command) const {
    return m_dispatcher && m_dispatcher->isEnabled(command, {.surface = BrowserCommandSurface::toolbar,
                                                             .state = m_state.commands});
}

// The argument's type follows CommandContext, so callers pass a view mode, workspace id, colour or
// sort value directly. Without a dispatcher the call does nothing.
void BrowserToolbar::runCommand(BrowserCommand command, decltype(CommandContext::argument) argument) const {
    if (m_dispatcher)
        m_dispatcher->run(command,
                          {.surface = BrowserCommandSurface::toolbar, .argument = std::move(argument)});
}

void BrowserToolbar::setState(const ToolbarState& state) {
    m_state = state;
    // A full rebuild ends by refilling the workspace picker, so the second test is needed only
    // when the items are unchanged.
    if (!m_builtItems || *m_builtItems != state.items)
        rebuildPrimary();
    else if (m_builtWorkspaces != state.workspaces)
        rebuildWorkspacePicker();
    // Runs even when nothing was rebuilt, since enabled and checked states can change alone; after
    // a rebuild it gives the new controls their first states.
    refresh();
}

void BrowserToolbar::rebuildPrimary() {
    // Has to come before the teardown, while the old buttons are still inside m_primary. Deferred
    // deletion keeps their pointers non-null for a while, so without this commandControls would go
    // on listing hidden buttons. The navigation buttons are outside the group and stay registered.
    m_commandButtons.removeIf(
        [this](const auto& entry) { return !entry.first || m_primary->isAncestorOf(entry.first); });
    // The popup menus go with their buttons; their shared items stay the window's.
    m_sharedItems.clear();
    // Later: a control of the old group may be running the handler that led here.
    while (QLayoutItem* item = m_primaryLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden now, because the widget lives on until the event loop deletes it and would
            // otherwise remain visible beside the new controls.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the item over to the caller; deleting it does not delete the widget it
        // held.
        delete item;
    }
    // Clearing the button group as well keeps rebuildWorkspacePicker from tearing down segments
    // that already go with the old picker.
    m_workspacePicker = nullptr;
    m_workspaceButtons = nullptr;
    m_fileOperations = nullptr;
    m_paneLayout = nullptr;
    m_viewModeButtons = nullptr;
    m_organizeMenu = nullptr;
    m_displayMenu = nullptr;
    // The map points to actions owned by the old display menu, so it must not outlive it.
    m_displayActions.clear();
    // Records the list as configured, not as reordered by primaryControls, because setState
    // compares it with the incoming state's raw list.
    m_builtItems = m_state.items;
    for (ToolbarAction action : ToolbarRules::primaryControls(m_state.items))
        addPrimaryControl(action);
    // Comes after the loop, which creates the picker only as an empty container.
    rebuildWorkspacePicker();
}

// Appends one control at the end of the row, so the order of calls is the order on screen.
// Whatever a case creates must descend from m_primary, or the next rebuild would not remove it.
void BrowserToolbar::addPrimaryControl(ToolbarAction action) {
    switch (action) {
    case ToolbarAction::fileOperations: {
        m_fileOperations =
            iconButton(u"tray.full"_s, u"ファイル操作"_s, u"fileOperationManagerButton"_s, m_primary);
        connect(m_fileOperations, &QToolButton::clicked, this, &BrowserToolbar::fileOperationsRequested);
        m_primaryLayout->addWidget(m_fileOperations);
        break;
    }
    case ToolbarAction::organize: {
        QToolButton* button =
            menuButton(u"ellipsis.circle"_s, u"整理と検索"_s, u"phase3ActionsMenu"_s, m_primary);
        m_organizeMenu = new QMenu(button);
        m_organizeMenu->setObjectName(u"phase3ActionsMenuItems"_s);
        m_organizeMenu->setToolTipsVisible(true);
        // Refilled at each opening, because its entries depend on the selection at that moment.
        connect(m_organizeMenu, &QMenu::aboutToShow, this, [this] { rebuildOrganizeMenu(); });
        button->setMenu(m_organizeMenu);
        // The first fill registers the shared items, so commandControls lists them before the menu
        // has ever been opened. It needs m_organizeMenu to be set already.
        rebuildOrganizeMenu();
        m_primaryLayout->addWidget(button);
        break;
    }
    case ToolbarAction::workspaces: {
        QWidget* group = row(m_primary, 5);
        group->setObjectName(u"workspaceControl"_s);
        // The picker is a row of its own inside the group, so its segments can be replaced without
        // touching the settings button.
        m_workspacePicker = row(group, 0);
        m_workspacePicker->setObjectName(u"workspacePicker"_s);
        m_workspacePicker->setToolTip(u"ワークスペース"_s);
        m_workspacePicker->setAccessibleName(u"ワークスペース"_s);
        group->layout()->addWidget(m_workspacePicker);
        QToolButton* settings =
            iconButton(u"gearshape"_s, u"ワークスペースの設定"_s, u"workspaceSettingsButton"_s, group);
        connect(settings, &QToolButton::clicked, this, &BrowserToolbar::workspaceSettingsRequested);
        group->layout()->addWidget(settings);
        m_primaryLayout->addWidget(group);
        break;
    }
    case ToolbarAction::paneLayout: {
        m_paneLayout = menuButton(u"rectangle.split.2x1"_s, u"ペイン構成"_s, u"paneLayoutMenu"_s, m_primary);
        auto* menu = new QMenu(m_paneLayout);
        menu->setObjectName(u"paneLayoutMenuItems"_s);
        for (const BrowserCommand command :
             {BrowserCommand::showSinglePane, BrowserCommand::showSideBySidePanes,
              BrowserCommand::showStackedPanes})
            addShared(*menu, command);
        m_paneLayout->setMenu(menu);
        m_primaryLayout->addWidget(m_paneLayout);
        break;
    }
    case ToolbarAction::newFolder: {
        QWidget* group = row(m_primary, 5);
        group->layout()->addWidget(
            commandButton(BrowserCommand::newFolder, u"folder.badge.plus"_s, u"newFolderButton"_s, group));
        group->layout()->addWidget(
            commandButton(BrowserCommand::newFile, u"doc.badge.plus"_s, u"newFileButton"_s, group));
        m_primaryLayout->addWidget(group);
        break;
    }
    case ToolbarAction::trash:
        m_primaryLayout->addWidget(
            commandButton(BrowserCommand::moveToTrash, u"trash"_s, u"trashButton"_s, m_primary));
        break;
    case ToolbarAction::viewMode: {
        QWidget* picker = row(m_primary, 0);
        picker->setObjectName(u"viewModePicker"_s);
        picker->setToolTip(u"表示形式"_s);
        picker->setAccessibleName(u"表示形式"_s);
        // Three segments of 38 each, without spacing, make 114; a fourth mode needs this width
        // changed too.
        picker->setFixedWidth(114);
        m_viewModeButtons = new QButtonGroup(picker);
        m_viewModeButtons->setExclusive(true);
        for (const ViewModeSegment& segment : viewModeSegments) {
            QToolButton* button =
                iconButton(QString::fromUtf16(segment.symbol), QString::fromUtf16(segment.title),
                           QString::fromUtf16(segment.name), picker);
            button->setCheckable(true);
            button->setFixedSize(38, buttonSize.height());
            m_viewModeButtons->addButton(button, int(segment.mode));
            button->setProperty("browserCommand", int(BrowserCommand::setViewMode));
            picker->layout()->addWidget(button);
        }
        // idClicked comes from clicks, not from setChecked, so refresh can check a segment without
        // running the command again.
        connect(m_viewModeButtons, &QButtonGroup::idClicked, this,
                [this](int id) { runCommand(BrowserCommand::setViewMode, BrowserViewMode(id)); });
        m_primaryLayout->addWidget(picker);
        break;
    }
    case ToolbarAction::displayOptions: {
        QToolButton* button =
            menuButton(u"arrow.up.arrow.down"_s, u"表示オプション"_s, u"displayOptionsMenu"_s, m_primary);
        m_displayMenu = makeDisplayOptionsMenu(button);
        button->setMenu(m_displayMenu);
        m_primaryLayout->addWidget(button);
        break;
    }
    }
}

void BrowserToolbar::rebuildWorkspacePicker() {
    // Recorded even without a picker, so that setState does not see the same list as a change
    // every time.
    m_builtWorkspaces = m_state.workspaces;
    if (!m_workspacePicker)
        return;
    if (m_workspaceButtons) {
        // Later: the segment clicked may be running the handler that led here.
        for (QAbstractButton* old : m_workspaceButtons->buttons()) {
            old->hide();
            // Leaves the layout at once so the new segments take its place, though the button
            // itself is deleted later.
            m_workspacePicker->layout()->removeWidget(old);
            old->deleteLater();
        }
        m_workspaceButtons->deleteLater();
    }
    m_workspaceButtons = new QButtonGroup(m_workspacePicker);
    m_workspaceButtons->setExclusive(true);
    for (const ToolbarWorkspaceChoice& choice : m_state.workspaces) {
        auto* segment = new QToolButton(m_workspacePicker);
        segment->setObjectName(u"workspaceSegment"_s);
        // A long name is shortened with "…" to a width of its own, so that it is never cut off by the
        // toolbar; the whole name is its tooltip.
        const QString shown =
            segment->fontMetrics().elidedText(choice.name, Qt::ElideRight, workspaceSegmentTextWidth);
        segment->setText(shown);
        segment->setAccessibleName(choice.name);
        segment->setCheckable(true);
        segment->setAutoRaise(true);
        segment->setFocusPolicy(Qt::NoFocus);
        segment->setFixedHeight(buttonSize.height());
        segment->setToolTip(shown == choice.name ? u"ワークスペース"_s : choice.name);
        segment->setProperty("workspaceID", choice.id);
        // No id is given: a segment is recognised by its "workspaceID" property, which refresh
        // compares with the active workspace.
        m_workspaceButtons->addButton(segment);
        m_workspacePicker->layout()->addWidget(segment);
        // Copied, because choice refers into m_state.workspaces, which a later setState replaces.
        const QUuid id = choice.id;
        connect(segment, &QToolButton::clicked, this, [this, id] {
            runCommand(BrowserCommand::selectWorkspace, id);
            // The picker shows the model's choice, also when the switch was refused.
            refresh();
        });
    }
}

void BrowserToolbar::rebuildOrganizeMenu() {
    if (!m_organizeMenu)
        return;
    QMenu* menu = m_organizeMenu;
    // Deletes the actions the menu owns; the shared ones are only taken out.
    menu->clear();
    // clear() does not delete submenus, which are child widgets; left alone, they would pile up
    // with each opening.
    for (QMenu* old : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        old->deleteLater();
    // Without this, each refill would register the same shared items once more.
    m_sharedItems.removeIf([menu](const SharedItem& item) { return item.menu == menu; });
    using C = BrowserCommand;
    addShared(*menu, C::batchRename);
    const ToolbarEnables enabled = ToolbarRules::enables(m_state);
    // With a OneDrive selection the folder colours take the place of the tags entry; the two never
    // appear together.
    if (enabled.showsOneDriveColors) {
        const QList<FileItem> items = m_dispatcher ? m_dispatcher->selectedItems() : QList<FileItem>{};
        // Both the toolbar's own rule and the dispatcher must allow the command.
        const bool allowed = enabled.oneDriveColors && commandEnabled(C::setOneDriveColor);
        QAction* colours = OneDriveColorMenu::make(
            items, allowed,
            [this](OneDriveFolderColor colour) { runCommand(BrowserCommand::setOneDriveColor, colour); },
            menu);
        colours->setObjectName(u"oneDriveColorsAction"_s);
        colours->setProperty("browserCommand", int(C::setOneDriveColor));
        menu->addAction(colours);
    } else {
        addShared(*menu, C::editTags);
    }
    addShared(*menu, C::downloadCloudItems);
    menu->addSeparator();
    addShared(*menu, C::createZIP);
    addShared(*menu, C::extractZIP);
    menu->addSeparator();
    addShared(*menu, C::detailedSearch);
    addShared(*menu, C::activityHistory);
    addShared(*menu, C::togglePreviewPane);
}

// Built once per toolbar build, unlike the organize menu; its check marks are set by refresh
// through m_displayActions.
QMenu* BrowserToolbar::makeDisplayOptionsMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(u"displayOptionsMenuItems"_s);
    QMenu* sort = menu->addMenu(u"並び替え"_s);
    // An action group is exclusive by default, so checking one entry unchecks the one before.
    auto* sortGroup = new QActionGroup(sort);
    for (const SortButtonChoice& choice : sortButtonChoices) {
        QAction* item = sort->addAction(QString::fromUtf16(choice.title));
        item->setCheckable(true);
        sortGroup->addAction(item);
        // The "sort." prefix keeps these keys apart from "ascending" and "descending" in the same
        // map.
        m_displayActions.insert(u"sort."_s + toRawValue(choice.option), item);
        item->setProperty("browserCommand", int(BrowserCommand::setSortOption));
        const FileSortOption option = choice.option;
        // triggered is not emitted by setChecked, so refresh can move the check mark without
        // running the command.
        connect(item, &QAction::triggered, this,
                [this, option] { runCommand(BrowserCommand::setSortOption, option); });
    }
    QMenu* order = menu->addMenu(u"順序"_s);
    auto* orderGroup = new QActionGroup(order);
    for (const bool ascending : {true, false}) {
        QAction* item = order->addAction(ascending ? u"昇順"_s : u"降順"_s);
        item->setCheckable(true);
        orderGroup->addAction(item);
        m_displayActions.insert(ascending ? u"ascending"_s : u"descending"_s, item);
        item->setProperty("browserCommand", int(BrowserCommand::setSortsAscending));
        connect(item, &QAction::triggered, this, [this, ascending] {
            runCommand(BrowserCommand::setSortsAscending,
                       ascending ? SortOrder::ascending : SortOrder::descending);
        });
    }
    menu->addSeparator();
    addShared(*menu, BrowserCommand::toggleHiddenFiles);
    return menu;
}

// Writes m_state into the existing controls and neither creates nor deletes any. It has to follow
// every rebuild, since new controls start with default states.
void BrowserToolbar::refresh() {
    // Pruned first, because the loop below calls each button without a null test.
    m_commandButtons.removeIf([](const auto& entry) { return entry.first.isNull(); });
    for (const auto& [button, command] : std::as_const(m_commandButtons))
        button->setEnabled(commandEnabled(command));
    m_sharedItems.removeIf([](const SharedItem& item) { return item.menu.isNull(); });
    // The preview pane's switch, the one shared action whose check the toolbar knows.
    if (m_shared)
        m_shared->action(BrowserCommand::togglePreviewPane)->setChecked(m_state.showsPreviewPane);
    // The button exists only while the tab shows the Trash.
    m_emptyTrash->setVisible(BrowserCommandTable::isEnabled(BrowserCommand::emptyTrash, m_state.commands,
                                                            BrowserCommandSurface::toolbar));
    if (m_fileOperations) {
        m_fileOperations->setIcon(
            SymbolIcons::icon(m_state.commands.operationQueueBusy ? u"tray.full.fill"_s : u"tray.full"_s));
    }
    if (m_paneLayout) {
        m_paneLayout->setIcon(SymbolIcons::icon(m_state.showsTwoPanes ? u"rectangle.split.2x1.fill"_s
                                                                      : u"rectangle.split.2x1"_s));
        m_paneLayout->setEnabled(m_dispatcher != nullptr);
    }
    if (m_viewModeButtons) {
        if (QAbstractButton* shown = m_viewModeButtons->button(int(m_state.viewMode)))
            shown->setChecked(true);
    }
    if (m_workspaceButtons) {
        for (QAbstractButton* segment : m_workspaceButtons->buttons()) {
            const QUuid id = segment->property("workspaceID").toUuid();
            segment->setChecked(m_state.activeWorkspaceID == id);
            segment->setEnabled(commandEnabled(BrowserCommand::selectWorkspace));
        }
    }
    // The map is empty when the toolbar has no display options control.
    if (!m_displayActions.isEmpty()) {
        m_displayActions.value(u"sort."_s + toRawValue(m_state.sortOption))->setChecked(true);
        m_displayActions.value(m_state.sortsAscending ? u"ascending"_s : u"descending"_s)->setChecked(true);
    }
}

} // namespace sorvandel
