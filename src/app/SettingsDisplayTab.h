#pragma once

#include "app/SettingsView.h"

#include <QScrollArea>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace sorvandel {

// The Settings window's display tab: hidden and .DS_Store files, density, file font size, the default
// sort, the resets of remembered view state (the icon-zoom reset at once, the other three after a
// confirmation) and the sidebar's frequently used places. Redraws from the settings object on every
// change. Main thread only.
class SettingsDisplayTab final : public QScrollArea {
    Q_OBJECT
public:
    SettingsDisplayTab(AppPreferences& preferences, const SettingsViewInputs& inputs,
                       const SettingsViewServices& services, QWidget* parent = nullptr);

    // "ファイルとフォルダの文字サイズ: 14 px"
    static QString fontSizeLabel(qint64 size);

private:
    void buildListingRows(QVBoxLayout* column);
    void buildResetSections(QVBoxLayout* column);
    void refresh();

    AppPreferences& m_preferences;
    SettingsViewInputs m_inputs;
    SettingsViewServices m_services;
    QCheckBox* m_hiddenFiles = nullptr;
    QWidget* m_dsStoreRow = nullptr;
    QCheckBox* m_dsStore = nullptr;
    QComboBox* m_density = nullptr;
    QLabel* m_fontSizeLabel = nullptr;
    QSpinBox* m_fontSize = nullptr;
    QComboBox* m_sortOption = nullptr;
    QComboBox* m_sortDirection = nullptr;
    QCheckBox* m_frequentlyUsed = nullptr;
};

} // namespace sorvandel
