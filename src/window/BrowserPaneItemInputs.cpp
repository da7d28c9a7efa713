// The inputs of the pane's item view, filled in one place for the list, the icon view and the column
// view: the tab's items, selection and sort, the settings' density, zoom and font size, and the
// callbacks that reach the tab and the workspace, then the few values only the shown view reads.

#include "browser/BrowserTab.h"
#include "preferences/AppPreferences.h"
#include "views/FileItemViewInputs.h"
#include "window/BrowserPaneController.h"

namespace sorvandel {

FileItemViewInputs BrowserPaneController::itemViewInputs(BrowserViewMode shownView) {
    std::shared_ptr<BrowserTab> tab = m_tab;
    std::weak_ptr<BrowserTab> weakTab = tab;
    QPointer<BrowserPaneController> self(this);
    const BrowserModel& browser = tab->browser();

    FileItemViewInputs inputs;
    inputs.items = filteredItems();
    inputs.reloadRevision = browser.itemsRevision();
    inputs.listingNumber = m_cache.listingNumber();
    inputs.listingStep = m_cache.listingStep();
    inputs.selection = tab->selectedURLs();
    inputs.setSelection = [self](const QSet<QString>& selection) {
        if (self)
            self->setSelection(selection);
    };
    inputs.currentDirectory = browser.currentURL();
    inputs.showsRelativePath = showsSearchResultLocations();
    inputs.displayDensity = m_preferences.displayDensity();
    inputs.uiZoomScale = double(m_preferences.uiZoomPercent()) / 100.0;
    inputs.fileFontSize = double(m_preferences.fileFontSize());
    inputs.sortOption = tab->sortOption();
    inputs.sortsAscending = tab->sortsAscending();
    inputs.isActive = m_state.isActive;
    inputs.onOpen = [weakTab](const FileItem& item) {
        if (auto t = weakTab.lock())
            openItem(*t, item);
    };
    inputs.renamingURL = m_inlineRenamingURL;
    inputs.onRenameCommit = [self](const QString& name) {
        if (self)
            self->commitInlineRename(name);
    };
    inputs.onRenameCancel = [self] {
        if (!self)
            return;
        self->m_inlineRenamingURL.reset();
        self->scheduleSynchronize();
    };
    inputs.renameShortcutChoice = m_preferences.shortcutChoice(ShortcutAction::rename);
    inputs.infoShortcutChoice = m_preferences.shortcutChoice(ShortcutAction::info);
    inputs.commands = itemCommandState();

    switch (shownView) {
    case BrowserViewMode::icons:
        inputs.icons.iconZoomScale = tab->iconZoomScale();
        inputs.icons.onIconZoomScaleChange = [weakTab](double scale) {
            if (auto t = weakTab.lock())
                t->setIconZoomScale(scale);
        };
        break;
    case BrowserViewMode::columns:
        fillColumnInputs(inputs);
        break;
    case BrowserViewMode::list:
        inputs.list.columnConfiguration = tab->listColumnConfiguration();
        inputs.list.onColumnConfigurationChange =
            [weakTab](const ListViewColumnConfiguration& configuration) {
                if (auto t = weakTab.lock())
                    t->setListColumnConfiguration(configuration);
            };
        inputs.list.onSortChange = [weakTab](FileSortOption option, bool ascending) {
            if (auto t = weakTab.lock()) {
                t->setSortOption(option);
                t->setSortsAscending(ascending);
            }
        };
        inputs.list.onOpenDirectory = [weakTab](const FileItem& item) {
            if (auto t = weakTab.lock())
                navigateListIntoDirectory(std::move(t), item);
        };
        break;
    }
    return inputs;
}

void BrowserPaneController::fillColumnInputs(FileItemViewInputs& inputs) {
    const std::shared_ptr<BrowserTab>& tab = m_tab;
    QPointer<BrowserPaneController> self(this);
    // The window answers a column's selection through onActivateSelection, which knows the column's
    // folder: the binding only makes the pane active.
    inputs.setSelection = [dispatcher = &m_dispatcher, pane = paneID()](const QSet<QString>&) {
        dispatcher->activatePane(pane);
    };
    inputs.onOpen = [self](const FileItem& item) {
        if (self)
            self->openFromColumn(item);
    };
    inputs.columns.relocations = tab->latestRelocations();
    inputs.columns.relocationRevision = tab->relocationRevision();
    inputs.columns.showsHiddenFiles = m_preferences.showsHiddenFiles();
    inputs.columns.onActivateSelection = [self](const QSet<QString>& selection, const QString& folder) {
        if (self)
            self->activateColumnSelection(selection, folder);
    };
    inputs.columns.onPerformAction = [self](const QSet<QString>& selection, const QString& folder,
                                            std::function<void()> action) {
        if (self)
            self->performColumnAction(selection, folder, std::move(action));
    };
    inputs.columns.sheetShown = m_sheetShown;
    // In this mode the preview setting shows the preview as the columns' last column, not beside them.
    inputs.columns.showsPreviewColumn = m_showsPreviewPane && m_showsPreviewPane();
    if (inputs.columns.showsPreviewColumn)
        inputs.columns.previewURLs = memoizedSortedSelection();
    inputs.columns.previewItem = previewItem(*tab);
    inputs.columns.onEditPreviewTags = paneCommand(BrowserCommand::editTags);
}

} // namespace sorvandel
