/*
 * Chooses between a folder's stored columns and the default ones, and pushes the outcome to the
 * open tabs. No configuration is cached here: each lookup reads the store and the settings afresh.
 * The commands therefore write those first and update the tabs last. Settings changes come back
 * through the constructor's connections to defaultChanged(), which can thus run in the middle of a
 * command that writes them.
 */
#include "browser/BrowserListColumns.h"

#include "browser/BrowserModel.h"
#include "browser/BrowserTab.h"
#include "browser/BrowserTabs.h"
#include "preferences/AppPreferences.h"
#include "preferences/DirectoryViewPreferencesStore.h"

namespace sorvandel {

BrowserListColumns::BrowserListColumns(AppPreferences& preferences, DirectoryViewPreferencesStore& store,
                                       BrowserTabs& tabs, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_store(store)
    , m_tabs(tabs) {
    connect(&preferences, &AppPreferences::visibleColumnsChanged, this, &BrowserListColumns::defaultChanged);
    connect(&preferences, &AppPreferences::listColumnWidthsAtEighteenPointsChanged, this,
            &BrowserListColumns::defaultChanged);
}

ListViewColumnConfiguration BrowserListColumns::defaultConfiguration() const {
    return {ListViewColumnConfiguration::normalizedColumns(m_preferences.visibleColumns()),
            ListViewColumnConfiguration::normalizedWidths(m_preferences.listColumnWidthsAtEighteenPoints())};
}

ListViewColumnConfiguration BrowserListColumns::resolved(const QString& folder) const {
    const auto stored = m_store.settings(folder);
    // A folder may have stored settings that hold no columns, so both levels are tested before
    // falling back to the default.
    if (stored && stored->listColumnConfiguration)
        return *stored->listColumnConfiguration;
    return defaultConfiguration();
}

void BrowserListColumns::setOnAllTabs(const ListViewColumnConfiguration& configuration) {
    for (const auto& tab : m_tabs.tabs())
        tab->setListColumnConfiguration(configuration);
}

void BrowserListColumns::defaultChanged() {
    const ListViewColumnConfiguration configuration = defaultConfiguration();
    for (const auto& tab : m_tabs.tabs()) {
        // Looked up by the folder each tab shows now, so a tab whose folder has its own columns is
        // left untouched.
        const auto stored = m_store.settings(tab->browser().currentURL());
        if (!stored || !stored->listColumnConfiguration)
            tab->setListColumnConfiguration(configuration);
    }
}

void BrowserListColumns::makeDefault(const QUuid& fromTab) {
    const auto source = m_tabs.tab(fromTab);
    if (!source)
        return;
    // Copied before anything is written: the first setter can trigger defaultChanged(), which
    // gives the tabs, this one included, the new columns with the old widths.
    const ListViewColumnConfiguration configuration = source->listColumnConfiguration();
    m_store.resetAllListColumnConfigurations();
    m_preferences.setVisibleColumns(configuration.visibleColumns);
    m_preferences.setListColumnWidthsAtEighteenPoints(configuration.widthsAtEighteenPoints);
    // Settles every tab on the complete configuration, whatever the setters' signals did before.
    setOnAllTabs(configuration);
}

void BrowserListColumns::saveForFolder(const QUuid& fromTab) {
    if (const auto source = m_tabs.tab(fromTab))
        m_store.setListColumnConfiguration(source->listColumnConfiguration(), source->browser().currentURL());
}

void BrowserListColumns::resetFolderToDefault(const QUuid& fromTab) {
    const auto source = m_tabs.tab(fromTab);
    if (!source)
        return;
    const QString folder = source->browser().currentURL();
    // Removed before the tabs are updated, so that a later resolved() for this folder agrees with
    // what they show.
    m_store.removeListColumnConfiguration(folder);
    const ListViewColumnConfiguration configuration = defaultConfiguration();
    for (const auto& tab : m_tabs.tabs()) {
        if (tab->browser().currentURL() == folder)
            tab->setListColumnConfiguration(configuration);
    }
}

void BrowserListColumns::resetAll() {
    m_store.resetAllListColumnConfigurations();
    m_preferences.setVisibleColumns(AppPreferences::defaultColumns());
    m_preferences.setListColumnWidthsAtEighteenPoints({});
    // The default is read back from the settings just written, so the tabs get normalized widths
    // rather than the empty value passed above.
    setOnAllTabs(defaultConfiguration());
}

} // namespace sorvandel
