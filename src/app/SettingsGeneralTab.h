#pragma once

#include "app/SettingsView.h"

#include <QScrollArea>

class QCheckBox;
class QComboBox;
class QLabel;
class QWidget;

namespace sorvandel {

// The Settings window's first tab: session restore, new-tab view, information and Office choices, the
// OneDrive folder colours, the terminal application (with the custom one chosen in a file dialog) and
// the two resets. Redraws from the settings object on every change. Main thread only.
class SettingsGeneralTab final : public QScrollArea {
    Q_OBJECT
public:
    SettingsGeneralTab(AppPreferences& preferences, std::function<void()> onResetAll,
                       const SettingsViewServices& services, QWidget* parent = nullptr);

    // Asks for the custom application; stores its path and then "custom" when the user confirms a usable
    // one, refuses anything else with a message, and changes nothing on cancel.
    void chooseCustomTerminalApp();

private:
    void buildTerminalSection(QVBoxLayout* column);
    void buildResetRow(QVBoxLayout* column);
    void refresh();
    void refreshTerminal();

    AppPreferences& m_preferences;
    std::function<void()> m_onResetAll;
    SettingsViewServices m_services;
    QCheckBox* m_restoreSession = nullptr;
    QComboBox* m_newTabView = nullptr;
    QComboBox* m_fileInfo = nullptr;
    QComboBox* m_officeMode = nullptr;
    QComboBox* m_folderAppearance = nullptr;
    QCheckBox* m_signIn = nullptr;
    QComboBox* m_terminal = nullptr;
    QWidget* m_customRow = nullptr;
    QLabel* m_customName = nullptr;
};

} // namespace sorvandel
