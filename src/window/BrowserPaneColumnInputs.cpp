// The column view's inputs and the window's answers to it: a column's selection goes to the tab, or takes
// the tab to the column's folder (keeping the column view there) and selects once it is listed; commands
// on a column's items run once the tab is there with them selected.

#include "browser/BrowserTab.h"
#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "preferences/AppPreferences.h"
#include "views/FileColumnView.h"
#include "window/BrowserPaneController.h"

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
                          BrowserCommandDispatcher& dispatcher, std::function<void()> action) {
    BrowserModel& browser = tab->browser();
    const bool there = browser.currentURL() == folder;
    if (!there) {
        // The folder keeps the column view: the tab would otherwise take the folder's own mode there.
        dispatcher.rememberViewMode(BrowserViewMode::columns, folder);
        goToColumnFolder(browser, folder);
    }
    std::weak_ptr<BrowserTab> weakTab = tab;
    auto arrive = [weakTab, folder, selection, action = std::move(action)] {
        const std::shared_ptr<BrowserTab> tab = weakTab.lock();
        if (!tab || tab->browser().currentURL() != folder)
            return;
        tab->setSelectedURLs(selection);
        if (action)
            action();
    };
    if (!there)
        BrowserPaneController::whenLoaded(browser, std::move(arrive));
    else if (action)
        // A command runs on a later turn, never inside the menu or key handling that chose it.
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(arrive));
    else
        arrive();
}

} // namespace

void BrowserPaneController::fillColumnInputs(FileItemViewInputs& inputs) {
    const BrowserTab& tab = *m_tab;
    inputs.columns.relocations = tab.latestRelocations();
    inputs.columns.relocationRevision = tab.relocationRevision();
    inputs.columns.showsHiddenFiles = m_preferences.showsHiddenFiles();
    // In this mode the preview setting shows the preview as the columns' last column, not beside them.
    inputs.columns.showsPreviewColumn = m_showsPreviewPane;
    if (inputs.columns.showsPreviewColumn)
        inputs.columns.previewURLs = memoizedSortedSelection();
    inputs.columns.previewItem = previewItem(tab);
}

void BrowserPaneController::activateColumnSelection(QSet<QString> selection, QString folder) {
    if (!m_tab)
        return;
    const QString target = Location::standardized(folder);
    if (m_tab->browser().currentURL() == target) {
        m_tab->setSelectedURLs(selection);
        return;
    }
    selectInColumnFolder(m_tab, target, selection, m_dispatcher, {});
}

void BrowserPaneController::runOnColumnItems(QSet<QString> items, QString folder, BrowserCommand command,
                                             CommandContext context) {
    if (!m_tab)
        return;
    selectInColumnFolder(m_tab, Location::standardized(folder), items, m_dispatcher,
                         [dispatcher = &m_dispatcher, command, context = std::move(context)] {
                             dispatcher->run(command, context);
                         });
}

void BrowserPaneController::openFromColumn(FileItem item, QString folder) {
    if (!m_tab)
        return;
    selectInColumnFolder(m_tab, Location::standardized(folder), {item.url}, m_dispatcher,
                         [self = QPointer<BrowserPaneController>(this), item] {
                             if (self)
                                 self->openColumnItem(item);
                         });
}

void BrowserPaneController::openColumnItem(const FileItem& item) {
    if (!m_tab)
        return;
    if (!item.navigationURL) {
        openItem(*m_tab, item);
        return;
    }
    const QString target = Location::standardized(*item.navigationURL);
    m_dispatcher.rememberViewMode(BrowserViewMode::columns, target);
    goToColumnFolder(m_tab->browser(), target);
}

} // namespace sorvandel
