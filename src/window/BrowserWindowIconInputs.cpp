// The inputs of the icon view: the tab's items, selection and zoom, the settings' density and font size,
// and the same navigation, rename and action callbacks as the list.

#include "browser/BrowserTab.h"
#include "preferences/AppPreferences.h"
#include "views/FileIconView.h"
#include "window/BrowserWindowView.h"

namespace sorvandel {

// Fills a new set of inputs from the tab, the settings and the window's state, then hands it over
// as a whole. The tab is used unchecked, so m_tab must be set before the call. The callbacks may
// run long after this returns: they hold the tab weakly and the window through a QPointer, and do
// nothing once their object is gone.
void BrowserWindowView::applyIconInputs(FileIconView* view) {
    std::shared_ptr<BrowserTab> tab = m_tab;
    std::weak_ptr<BrowserTab> weakTab = tab;
    QPointer<BrowserWindowView> self(this);

    FileIconInputs inputs;
    inputs.items = filteredItems();
    inputs.listingNumber = m_cache.listingNumber();
    inputs.listingStep = m_cache.listingStep();
    inputs.selection = tab->selectedURLs();
    inputs.setSelection = [self](const QSet<QString>& selection) {
        if (self)
            self->setSelection(selection);
    };
    inputs.currentDirectory = tab->browser().currentURL();
    inputs.showsRelativePath = showsSearchResultLocations();
    inputs.displayDensity = m_preferences.displayDensity();
    inputs.iconZoomScale = tab->iconZoomScale();
    inputs.fileFontSize = double(m_preferences.fileFontSize());
    inputs.onIconZoomScaleChange = [weakTab](double scale) {
        if (auto t = weakTab.lock())
            t->setIconZoomScale(scale);
    };
    inputs.onActivate = m_commands.activatePane;
    inputs.onNavigateBack = [weakTab] {
        if (auto t = weakTab.lock())
            t->browser().goBack();
    };
    inputs.onNavigateForward = [weakTab] {
        if (auto t = weakTab.lock())
            t->browser().goForward();
    };
    // Bound to the tab whose items these inputs hold, so an item opens in that tab even if the
    // window has since turned to another.
    inputs.onOpen = [weakTab](const FileItem& item) {
        if (auto t = weakTab.lock())
            openItem(*t, item);
    };
    inputs.renamingURL = m_inlineRenamingURL;
    inputs.onRenameCommit = [self](const QString& name) {
        if (self)
            self->commitInlineRename(name);
    };
    // Dropping the URL changes only the window's own state, so an update is asked for as well;
    // without it the view would not hear that the rename has ended.
    inputs.onRenameCancel = [self] {
        if (!self)
            return;
        self->m_inlineRenamingURL.reset();
        self->scheduleUpdate();
    };
    inputs.renameShortcutChoice = m_preferences.shortcutChoice(ShortcutAction::rename);
    inputs.isActive = m_state.isActive;
    inputs.actions = fileActions();
    view->setInputs(std::move(inputs));
}

} // namespace sorvandel
