// The inputs of the column view and the window's answers to it: a column's selection goes to the tab,
// or takes the tab to the column's folder (keeping the column view there) and selects once it is
// listed; commands on a column's items run once the tab is there with them selected.

#include "browser/BrowserTab.h"
#include "platform/PathCodec.h"
#include "platform/StoredCallback.h"
#include "preferences/AppPreferences.h"
#include "views/FileColumnView.h"
#include "window/BrowserWindowView.h"

#include <QCoreApplication>
#include <QTimer>

namespace sorvandel {

namespace {

// Takes the browser straight to a column's folder: a pinned tab's rule of opening new tabs for new
// folders is not asked, since the columns already show that folder inside the tab.
void goToColumnFolder(BrowserModel& browser, const QString& folder) {
    const bool current = browser.currentURL() == folder;
    browser.performNavigation(folder,
                              current ? NavigationTransition::reload : NavigationTransition::newLocation);
}

// Takes the tab to `folder` unless it is there and, once it shows that folder, selects `selection` and
// runs `action`; nothing when the tab ends up elsewhere. The selection is made within the turn of the
// listing's commit, so that a key read right after the folder shows (Return, to rename) finds it.
void selectInColumnFolder(const std::shared_ptr<BrowserTab>& tab, QString folder, QSet<QString> selection,
                          const std::function<void(BrowserViewMode, const QString&)>& rememberViewMode,
                          std::function<void()> action) {
    BrowserModel& browser = tab->browser();
    const bool there = BrowserModel::standardizedLocation(browser.currentURL()) == folder;
    if (!there) {
        // The folder keeps the column view: the tab would otherwise take the folder's own mode there.
        if (rememberViewMode)
            rememberViewMode(BrowserViewMode::columns, folder);
        goToColumnFolder(browser, folder);
    }
    std::weak_ptr<BrowserTab> weakTab = tab;
    auto arrive = [weakTab, folder, selection, action = std::move(action)] {
        const std::shared_ptr<BrowserTab> tab = weakTab.lock();
        if (!tab || BrowserModel::standardizedLocation(tab->browser().currentURL()) != folder)
            return;
        tab->setSelectedURLs(selection);
        if (action)
            action();
    };
    if (!there)
        BrowserWindowView::whenLoaded(browser, std::move(arrive));
    else if (action)
        // A command runs on a later turn, never inside the menu or key handling that chose it.
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(arrive));
    else
        arrive();
}

} // namespace

void BrowserWindowView::applyColumnInputs(FileColumnView* view) {
    std::shared_ptr<BrowserTab> tab = m_tab;
    std::weak_ptr<BrowserTab> weakTab = tab;
    QPointer<BrowserWindowView> self(this);
    const BrowserModel& browser = tab->browser();

    FileColumnInputs inputs;
    inputs.items = filteredItems();
    inputs.reloadRevision = browser.itemsRevision();
    inputs.relocations = tab->latestRelocations();
    inputs.relocationRevision = tab->relocationRevision();
    inputs.selection = tab->selectedURLs();
    inputs.setSelection = [self](const QSet<QString>& selection) {
        // The window answers through onActivateSelection, which knows the column's folder.
        Q_UNUSED(selection);
        if (self && self->m_commands.activatePane)
            callStored(self->m_commands.activatePane);
    };
    inputs.currentDirectory = browser.currentURL();
    inputs.showsHiddenFiles = m_preferences.showsHiddenFiles();
    inputs.displayDensity = m_preferences.displayDensity();
    inputs.uiZoomScale = double(m_preferences.uiZoomPercent()) / 100.0;
    inputs.fileFontSize = double(m_preferences.fileFontSize());
    inputs.sortOption = tab->sortOption();
    inputs.sortsAscending = tab->sortsAscending();
    inputs.isActive = m_state.isActive;
    inputs.onActivate = m_commands.activatePane;
    inputs.onNavigateBack = [weakTab] {
        if (auto t = weakTab.lock())
            t->browser().goBack();
    };
    inputs.onNavigateForward = [weakTab] {
        if (auto t = weakTab.lock())
            t->browser().goForward();
    };
    inputs.onActivateSelection = [self](const QSet<QString>& selection, const QString& folder) {
        if (self)
            self->activateColumnSelection(selection, folder);
    };
    inputs.onPerformAction = [self](const QSet<QString>& selection, const QString& folder,
                                    std::function<void()> action) {
        if (self)
            self->performColumnAction(selection, folder, std::move(action));
    };
    inputs.onOpen = [self](const FileItem& item) {
        if (self)
            self->openFromColumn(item);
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
        self->scheduleUpdate();
    };
    inputs.sheetShown = m_sheetShown;
    inputs.actions = fileActions();
    // In this mode the preview setting shows the preview as the columns' last column, not beside them.
    inputs.showsPreviewColumn = m_showsPreviewPane && m_showsPreviewPane();
    if (inputs.showsPreviewColumn)
        inputs.previewURLs = memoizedSortedSelection();
    inputs.previewItem = previewItem(*tab);
    inputs.onEditPreviewTags = activatingFirst(m_commands.editTags);
    view->setPreviewLoaders(m_previewLoaders);
    view->setInputs(std::move(inputs));
}

void BrowserWindowView::activateColumnSelection(const QSet<QString>& selection, const QString& folder) {
    if (!m_tab)
        return;
    const QString target = PathCodec::standardize(folder);
    if (BrowserModel::standardizedLocation(m_tab->browser().currentURL()) == target) {
        m_tab->setSelectedURLs(selection);
        return;
    }
    selectInColumnFolder(m_tab, target, selection, m_commands.rememberViewMode, {});
}

void BrowserWindowView::performColumnAction(const QSet<QString>& selection, const QString& folder,
                                            std::function<void()> action) {
    if (!m_tab)
        return;
    selectInColumnFolder(m_tab, PathCodec::standardize(folder), selection, m_commands.rememberViewMode,
                         std::move(action));
}

void BrowserWindowView::openFromColumn(const FileItem& item) {
    if (!m_tab)
        return;
    if (!item.navigationURL) {
        openItem(*m_tab, item);
        return;
    }
    const QString target = PathCodec::standardize(*item.navigationURL);
    callStored(m_commands.rememberViewMode, BrowserViewMode::columns, target);
    goToColumnFolder(m_tab->browser(), target);
}

} // namespace sorvandel
