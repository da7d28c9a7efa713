#pragma once

#include <QPointer>
#include <QScrollArea>

class QCheckBox;
class QLabel;
class QPushButton;

namespace sorvandel {

class SoftwareUpdaterModel;

// The Settings window's update tab: the automatic-check switch, the last check, a check button that
// follows the updater's can-check state, and this version. Redraws on every change the model announces.
// Main thread only.
class SoftwareUpdateSettingsView final : public QScrollArea {
    Q_OBJECT
public:
    explicit SoftwareUpdateSettingsView(SoftwareUpdaterModel* updater, QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<SoftwareUpdaterModel> m_updater;
    QCheckBox* m_automatic = nullptr;
    QLabel* m_lastCheck = nullptr;
    QLabel* m_unavailable = nullptr; // why nothing is checked, shown only without a feed
    QPushButton* m_check = nullptr;
};

} // namespace sorvandel
