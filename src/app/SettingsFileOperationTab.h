#pragma once

#include <QScrollArea>

class QCheckBox;
class QComboBox;

namespace sorvandel {

class AppPreferences;

// The Settings window's file-operation tab: the name-conflict behaviour and the progress window switch.
// Redraws from the settings object on every change. Main thread only.
class SettingsFileOperationTab final : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsFileOperationTab(AppPreferences& preferences, QWidget* parent = nullptr);

private:
    void refresh();

    AppPreferences& m_preferences;
    QComboBox* m_conflict = nullptr;
    QCheckBox* m_progressWindow = nullptr;
};

} // namespace sorvandel
