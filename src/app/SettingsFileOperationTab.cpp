/*
 * Offers the choice for name conflicts and the progress window switch, both backed by
 * AppPreferences. A user's change is written to the settings object, and its changed signal runs
 * refresh(), which loads both widgets again without triggering another write. The constructor ends
 * with a refresh() of its own to show the stored values from the start.
 */
#include "app/SettingsFileOperationTab.h"

#include "app/SettingsForm.h"
#include "preferences/AppPreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace sorvandel {

SettingsFileOperationTab::SettingsFileOperationTab(AppPreferences& preferences, QWidget* parent)
    : QScrollArea(parent)
    , m_preferences(preferences) {
    QVBoxLayout* column = SettingsForm::initPage(this, u"settingsTab.fileOperations"_s);
    QFormLayout* form = SettingsForm::section(column);
    m_conflict = SettingsForm::picker(u"conflictBehaviorPicker"_s,
                                      SettingsForm::choices<FileConflictBehavior>({
                                          {FileConflictBehavior::ask, u"毎回確認"_s},
                                          {FileConflictBehavior::keepBoth, u"両方を残す"_s},
                                          {FileConflictBehavior::replace, u"置き換える"_s},
                                          {FileConflictBehavior::skip, u"スキップ"_s},
                                      }));
    form->addRow(u"同名項目がある場合"_s, m_conflict);
    QFormLayout* progress = SettingsForm::section(column, u"進行状況"_s);
    m_progressWindow = SettingsForm::toggle(u"時間のかかるコピー・移動で進行状況ウィンドウを表示"_s,
                                            u"showsTransferProgressWindowToggle"_s);
    progress->addRow(m_progressWindow);
    column->addStretch();

    // onPicked() turns the row's raw value back into a case and skips the write when that fails,
    // for example when no row is current.
    SettingsForm::onPicked<FileConflictBehavior>(m_conflict, this, [this](FileConflictBehavior value) {
        m_preferences.setFileConflictBehavior(value);
    });
    connect(m_progressWindow, &QCheckBox::toggled, this,
            [this](bool on) { m_preferences.setShowsTransferProgressWindow(on); });
    connect(&m_preferences, &AppPreferences::changed, this, &SettingsFileOperationTab::refresh);
    refresh();
}

void SettingsFileOperationTab::refresh() {
    SettingsForm::select(m_conflict, toRawValue(m_preferences.fileConflictBehavior()));
    // Needed for the check box only, since select() blocks the picker's signals itself; it lasts
    // to the end of the function, covering setChecked().
    const QSignalBlocker blocker(m_progressWindow);
    m_progressWindow->setChecked(m_preferences.showsTransferProgressWindow());
}

} // namespace sorvandel
