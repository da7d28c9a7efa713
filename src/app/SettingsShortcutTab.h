#pragma once

#include "preferences/ShortcutAction.h"

#include <QHash>
#include <QScrollArea>

class QComboBox;

namespace sorvandel {

class AppPreferences;

// The Settings window's shortcut tab: for each of the six configurable commands a picker of the standard
// key, the alternate key or none. Redraws from the settings object on every change. Main thread only.
class SettingsShortcutTab final : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsShortcutTab(AppPreferences& preferences, QWidget* parent = nullptr);

private:
    void refresh();

    AppPreferences& m_preferences;
    QHash<ShortcutAction, QComboBox*> m_pickers;
};

} // namespace sorvandel
