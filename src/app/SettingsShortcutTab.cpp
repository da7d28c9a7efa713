/*
 * Builds one picker for each shortcut action and ties it to the preferences in both directions. A
 * pick stores the choice for its action; the preferences' changed signal runs refresh, which
 * selects the stored choice in each picker through the map from action to widget.
 */
#include "app/SettingsShortcutTab.h"

#include "app/SettingsForm.h"
#include "app/SettingsView.h"
#include "preferences/AppPreferences.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace sorvandel {

SettingsShortcutTab::SettingsShortcutTab(AppPreferences& preferences, QWidget* parent)
    : QScrollArea(parent)
    , m_preferences(preferences) {
    QVBoxLayout* column = SettingsForm::initPage(this, u"settingsTab.shortcuts"_s);
    QFormLayout* form = SettingsForm::section(column);
    QLabel* hint = SettingsForm::caption(u"各操作を標準キー、代替キー、または割り当てなしから選べます。"_s);
    // Gives the hint the page's own font in place of the one the caption came with.
    hint->setFont(font());
    form->addRow(hint);
    for (const ShortcutAction action : allCases<ShortcutAction>()) {
        // Rebuilt per action because the same choice shows a different key for each one.
        QList<std::pair<QVariant, QString>> choices;
        for (const ShortcutChoice choice : allCases<ShortcutChoice>())
            choices.append({toRawValue(choice), SettingsView::shortcutTitle(choice, action)});
        QComboBox* picker = SettingsForm::picker(u"shortcut."_s + toRawValue(action), choices);
        form->addRow(SettingsView::shortcutActionTitle(action), picker);
        // The action is captured by value, since the loop variable is gone when a pick arrives.
        SettingsForm::onPicked<ShortcutChoice>(picker, this, [this, action](ShortcutChoice choice) {
            m_preferences.setShortcutChoice(choice, action);
        });
        m_pickers.insert(action, picker);
    }
    column->addStretch();
    connect(&m_preferences, &AppPreferences::changed, this, &SettingsShortcutTab::refresh);
    refresh();
}

// The hash has no fixed order, which does not matter here: each picker is set independently of the
// others.
void SettingsShortcutTab::refresh() {
    for (auto it = m_pickers.cbegin(); it != m_pickers.cend(); ++it)
        SettingsForm::select(it.value(), toRawValue(m_preferences.shortcutChoice(it.key())));
}

} // namespace sorvandel
