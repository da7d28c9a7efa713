// The inputs of the pane's item view, filled in one place for the list, the icon view and the column
// view: the tab's items, selection and sort, the settings' density, zoom and font size, then the few
// values only the shown view reads; and the pane's answers to what the list and the icon view ask.

#include "browser/BrowserTab.h"
#include "preferences/AppPreferences.h"
#include "views/FileItemViewInputs.h"
#include "window/BrowserPaneController.h"

namespace sorvandel {

FileItemViewInputs BrowserPaneController::itemViewInputs(BrowserViewMode shownView) {
    const std::shared_ptr<BrowserTab>& tab = m_tab;
    const BrowserModel& browser = tab->browser();

    FileItemViewInputs inputs;
    inputs.items = filteredItems();
    inputs.reloadRevision = browser.itemsRevision();
    inputs.listingNumber = m_cache.listingNumber();
    inputs.listingStep = m_cache.listingStep();
    inputs.selection = tab->selectedURLs();
    inputs.currentDirectory = browser.currentURL();
    inputs.showsRelativePath = showsSearchResultLocations();
    inputs.displayDensity = m_preferences.displayDensity();
    inputs.uiZoomScale = double(m_preferences.uiZoomPercent()) / 100.0;
    inputs.fileFontSize = double(m_preferences.fileFontSize());
    inputs.sortOption = tab->sortOption();
    inputs.sortsAscending = tab->sortsAscending();
    inputs.isActive = m_state.isActive;
    inputs.renamingURL = m_inlineRenamingURL;
    inputs.renameShortcutChoice = m_preferences.shortcutChoice(ShortcutAction::rename);
    inputs.infoShortcutChoice = m_preferences.shortcutChoice(ShortcutAction::info);
    inputs.commands = itemCommandState();

    switch (shownView) {
    case BrowserViewMode::icons:
        inputs.icons.iconZoomScale = tab->iconZoomScale();
        break;
    case BrowserViewMode::columns:
        fillColumnInputs(inputs);
        break;
    case BrowserViewMode::list:
        inputs.list.columnConfiguration = tab->listColumnConfiguration();
        break;
    }
    return inputs;
}

void BrowserPaneController::select(QSet<QString> selection) {
    // The pane first becomes active, then the tab takes the selection. The column view's selection
    // reaches the tab with its column's folder (activateColumnSelection).
    m_dispatcher.activatePane(paneID());
    if (m_tab && !columnView())
        m_tab->setSelectedURLs(selection);
}

void BrowserPaneController::keepListedSelection(QSet<QString> selection) {
    if (m_tab && !columnView())
        m_tab->setSelectedURLs(selection);
}

void BrowserPaneController::open(FileItem item) {
    if (columnView())
        openColumnItem(item);
    else if (m_tab)
        openItem(*m_tab, item);
}

void BrowserPaneController::commitRename(QString name) {
    commitInlineRename(name);
}

void BrowserPaneController::cancelRename() {
    m_inlineRenamingURL.reset();
    scheduleSynchronize();
}

void BrowserPaneController::changeColumnConfiguration(ListViewColumnConfiguration configuration) {
    if (m_tab)
        m_tab->setListColumnConfiguration(configuration);
}

void BrowserPaneController::changeSort(FileSortOption option, bool ascending) {
    // The tab is kept alive across both setters: either may hand the view new inputs.
    if (const std::shared_ptr<BrowserTab> tab = m_tab) {
        tab->setSortOption(option);
        tab->setSortsAscending(ascending);
    }
}

void BrowserPaneController::openDirectory(FileItem item) {
    if (m_tab)
        navigateListIntoDirectory(m_tab, item);
}

void BrowserPaneController::changeIconZoomScale(double scale) {
    if (m_tab)
        m_tab->setIconZoomScale(scale);
}

void BrowserPaneController::editPreviewTags() {
    m_dispatcher.run(BrowserCommand::editTags, paneContext());
}

} // namespace sorvandel
