#pragma once

#include "preferences/FileListColumn.h"
#include "preferences/ToolbarAction.h"

#include <QList>
#include <QScrollArea>
#include <functional>

class QCheckBox;
class QFormLayout;
class QToolButton;

namespace sorvandel {

class AppPreferences;

// The Settings window's customisation tab: one row per toolbar group and per list column, always all of
// them in their fixed order, each with a visibility toggle and arrows that move the item within the
// stored order. Redraws from the settings object on every change. Main thread only.
class SettingsCustomizationTab final : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsCustomizationTab(AppPreferences& preferences, QWidget* parent = nullptr);

    static QString title(ToolbarAction action);
    static QString title(FileListColumn column);

    // Swaps the item with its neighbour `offset` places away in the stored order and assigns the list
    // back; nothing when the item is not in the list or the neighbour does not exist.
    static void moveToolbar(AppPreferences& preferences, ToolbarAction action, int offset);
    static void moveColumn(AppPreferences& preferences, FileListColumn column, int offset);

private:
    struct Row {
        QCheckBox* toggle = nullptr;
        QToolButton* up = nullptr;
        QToolButton* down = nullptr;
        std::function<bool()> isOn;
        std::function<bool()> canMove;
    };

    Row configurableRow(QFormLayout* section, const QString& objectName, const QString& title,
                        std::function<void(bool)> setOn, std::function<void(int)> move,
                        bool isToggleDisabled);
    void refresh();

    AppPreferences& m_preferences;
    QList<Row> m_rows;
};

} // namespace sorvandel
