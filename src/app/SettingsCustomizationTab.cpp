/*
 * Shows which toolbar groups and list columns are in use and lets the user toggle and reorder
 * them. Each row's toggle and arrows call a callback that writes to AppPreferences; its changed
 * signal then runs refresh(), which brings the widgets in line with what was stored. Every Row
 * carries closures that read its own state, so refresh() treats toolbar and column rows alike.
 * Moves swap two entries in a copy of the stored list, while the rows stay where they were built.
 */
#include "app/SettingsCustomizationTab.h"

#include "app/SettingsForm.h"
#include "preferences/AppPreferences.h"
#include "views/SymbolIcons.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Works on its own copy and returns it unchanged when the move is impossible, so callers spot a
// no-op by comparing lists. For [a, b, c], item c and offset -1, i is 2 and target is 1, giving
// [a, c, b]; with offset 1 the target 3 equals the size and the list comes back as it was.
template <class T>
QList<T> swapped(QList<T> list, T item, int offset) {
    const qsizetype i = list.indexOf(item);
    if (i < 0)
        return list;
    const qsizetype target = i + offset;
    if (target < 0 || target >= list.size())
        return list;
    list.swapItemsAt(i, target);
    return list;
}

// The object names repeat in each row, so a lookup has to start from the row widget, whose own
// name is distinct. The button shows only an icon, hence the accessible name.
QToolButton* arrow(QWidget* parent, bool up, const QString& title) {
    auto* button = new QToolButton(parent);
    button->setObjectName(up ? u"moveUpButton"_s : u"moveDownButton"_s);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcons::icon(up ? u"chevron.up"_s : u"chevron.down"_s));
    const QString label = title + (up ? u"を上へ"_s : u"を下へ"_s);
    button->setAccessibleName(label);
    button->setToolTip(label);
    return button;
}

} // namespace

QString SettingsCustomizationTab::title(ToolbarAction action) {
    switch (action) {
    case ToolbarAction::fileOperations:
        return u"ファイル操作"_s;
    case ToolbarAction::organize:
        return u"整理と検索"_s;
    case ToolbarAction::workspaces:
        return u"ワークスペース"_s;
    case ToolbarAction::paneLayout:
        return u"ペイン構成"_s;
    case ToolbarAction::newFolder:
        return u"新規フォルダ"_s;
    case ToolbarAction::trash:
        return u"ゴミ箱"_s;
    case ToolbarAction::viewMode:
        return u"表示形式"_s;
    case ToolbarAction::displayOptions:
        return u"表示オプション"_s;
    }
    return {};
}

QString SettingsCustomizationTab::title(FileListColumn column) {
    switch (column) {
    case FileListColumn::name:
        return u"名前"_s;
    case FileListColumn::modificationDate:
        return u"変更日"_s;
    case FileListColumn::creationDate:
        return u"作成日"_s;
    case FileListColumn::lastOpenedDate:
        return u"最後に開いた日"_s;
    case FileListColumn::addedDate:
        return u"追加日"_s;
    case FileListColumn::fileSize:
        return u"サイズ"_s;
    case FileListColumn::kind:
        return u"種類"_s;
    case FileListColumn::tags:
        return u"タグ"_s;
    case FileListColumn::cloud:
        return u"iCloud"_s;
    }
    return {};
}

// Writes only if the order changed, so an arrow pressed at either end of the list sends nothing to
// the settings object.
void SettingsCustomizationTab::moveToolbar(AppPreferences& preferences, ToolbarAction action, int offset) {
    const QList<ToolbarAction> items = preferences.toolbarItems();
    const QList<ToolbarAction> moved = swapped(items, action, offset);
    if (moved != items)
        preferences.setToolbarItems(moved);
}

void SettingsCustomizationTab::moveColumn(AppPreferences& preferences, FileListColumn column, int offset) {
    const QList<FileListColumn> columns = preferences.visibleColumns();
    const QList<FileListColumn> moved = swapped(columns, column, offset);
    // A move that takes the name column out of the first place is undone by the settings object.
    if (moved != columns)
        preferences.setVisibleColumns(moved);
}

SettingsCustomizationTab::SettingsCustomizationTab(AppPreferences& preferences, QWidget* parent)
    : QScrollArea(parent)
    , m_preferences(preferences) {
    QVBoxLayout* column = SettingsForm::initPage(this, u"settingsTab.customization"_s);

    QFormLayout* toolbar = SettingsForm::section(column, u"ツールバー（表示順）"_s);
    for (const ToolbarAction action : allCases<ToolbarAction>()) {
        Row row = configurableRow(
            toolbar, u"toolbarItem."_s + toRawValue(action), title(action),
            [this, action](bool on) { m_preferences.setToolbarItem(action, on); },
            [this, action](int offset) { moveToolbar(m_preferences, action, offset); },
            action == ToolbarAction::workspaces);
        // The closures hold the case by value, because the loop variable is gone when they run,
        // and read the stored list anew on each refresh.
        row.isOn = [this, action] { return m_preferences.toolbarItems().contains(action); };
        // The workspaces group keeps its arrows disabled even while listed, matching its disabled
        // toggle.
        row.canMove = [this, action] {
            return action != ToolbarAction::workspaces && m_preferences.toolbarItems().contains(action);
        };
        m_rows.append(row);
    }

    QFormLayout* columns = SettingsForm::section(column, u"リストの列（表示順）"_s);
    for (const FileListColumn listColumn : allCases<FileListColumn>()) {
        // The name column's toggle is disabled too, but its arrows follow the list as for other
        // columns; moveColumn() leaves the outcome to the settings object.
        Row row = configurableRow(
            columns, u"fileColumn."_s + toRawValue(listColumn),
            isAlwaysEmptyOnLinux(listColumn) ? title(listColumn) + alwaysEmptyOnLinuxNote()
                                             : title(listColumn),
            [this, listColumn](bool on) { m_preferences.setColumn(listColumn, on); },
            [this, listColumn](int offset) { moveColumn(m_preferences, listColumn, offset); },
            listColumn == FileListColumn::name);
        row.isOn = [this, listColumn] { return m_preferences.visibleColumns().contains(listColumn); };
        row.canMove = [this, listColumn] { return m_preferences.visibleColumns().contains(listColumn); };
        m_rows.append(row);
    }
    column->addStretch();

    connect(&m_preferences, &AppPreferences::changed, this, &SettingsCustomizationTab::refresh);
    refresh();
}

// Returns a row whose isOn and canMove are still empty. The caller must set both before refresh()
// sees the row, since it calls them unchecked and an empty std::function throws.
SettingsCustomizationTab::Row
SettingsCustomizationTab::configurableRow(QFormLayout* section, const QString& objectName,
                                          const QString& title, std::function<void(bool)> setOn,
                                          std::function<void(int)> move, bool isToggleDisabled) {
    auto* widget = new QWidget;
    widget->setObjectName(objectName);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    Row row;
    row.toggle = new QCheckBox(title, widget);
    row.toggle->setObjectName(u"toggle"_s);
    row.toggle->setEnabled(!isToggleDisabled);
    row.up = arrow(widget, true, title);
    row.down = arrow(widget, false, title);
    layout->addWidget(row.toggle, 0, Qt::AlignVCenter);
    layout->addStretch();
    layout->addWidget(row.up, 0, Qt::AlignVCenter);
    layout->addWidget(row.down, 0, Qt::AlignVCenter);
    section->addRow(widget);

    connect(row.toggle, &QCheckBox::toggled, this, [setOn](bool on) { setOn(on); });
    connect(row.up, &QToolButton::clicked, this, [move] { move(-1); });
    connect(row.down, &QToolButton::clicked, this, [move] { move(1); });
    return row;
}

void SettingsCustomizationTab::refresh() {
    for (const Row& row : std::as_const(m_rows)) {
        {
            // Without the blocker, setChecked() would emit toggled and write the value just read
            // back into the settings, from inside their own change notification.
            const QSignalBlocker blocker(row.toggle);
            row.toggle->setChecked(row.isOn());
        }
        // Depends on the item, not its position: the first item's up arrow stays enabled, and a
        // press computes target -1 and changes nothing.
        const bool canMove = row.canMove();
        row.up->setEnabled(canMove);
        row.down->setEnabled(canMove);
    }
}

} // namespace sorvandel
