/*
 * Opens four dialogs on the workspace. Each show method activates the pane, stops if its own sheet
 * pointer is still set, and otherwise builds the dialog and gives it to present, which records it
 * in that pointer and passes it to the presenter. Results come back through callbacks into the
 * item commands or through signals that act on a tab or the workspace.
 */
#include "window/FeatureSheets.h"

#include "browser/BrowserCommandTable.h"
#include "browser/BrowserItemCommands.h"
#include "browser/BrowserWorkspaceModel.h"
#include "panels/ActivityHistoryView.h"
#include "panels/BatchRenameView.h"
#include "panels/DetailedSearchView.h"
#include "panels/TagEditorView.h"
#include "window/SheetPresenter.h"

namespace sorvandel {

FeatureSheets::FeatureSheets(BrowserWorkspaceModel& workspace, SheetPresenter& sheets, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_sheets(sheets) {}

// The address of `flag` is kept until the sheet finishes, so it must be a member of this object
// and never a local. It is set before the presenter is called, so a sheet that has to wait already
// counts as shown.
void FeatureSheets::present(QPointer<QDialog>& flag, QDialog* sheet) {
    flag = sheet;
    // The sheet is no longer shown once it finishes, though it is deleted only later.
    QPointer<QDialog>* shown = &flag;
    connect(sheet, &QDialog::finished, this, [shown, sheet] {
        // Clears the pointer only while it still names this sheet, so the end of an earlier sheet
        // cannot wipe out a later one.
        if (*shown == sheet)
            *shown = nullptr;
    });
    m_sheets.present(sheet);
}

// The pane is activated before the check, so the active pane changes even when the sheet is
// already up.
void FeatureSheets::showBatchRename(const BrowserPaneID& pane) {
    m_workspace.browserTabs().activatePane(pane);
    if (m_batchRename)
        return;
    BrowserWorkspaceModel* workspace = &m_workspace;
    BatchRenameView::PerformBatchRename perform = [workspace](BatchRenameRule rule) {
        return workspace->itemCommands().performBatchRename(std::move(rule));
    };
    // The sheet gets a function, not a list, and so reads the selection as it is at the time of
    // each call.
    auto* sheet =
        new BatchRenameView([workspace] { return workspace->selectedURLList(); }, std::move(perform));
    present(m_batchRename, sheet);
}

void FeatureSheets::showTagEditor(const BrowserPaneID& pane) {
    m_workspace.browserTabs().activatePane(pane);
    if (m_tagEditor)
        return;
    TagEditorView::ApplyTags apply = [workspace = &m_workspace](QList<FinderTag> tags) {
        return workspace->itemCommands().applyTags(std::move(tags));
    };
    // Here the selection is read once, when the sheet is made.
    present(m_tagEditor, new TagEditorView(m_workspace.selectedURLList(), std::move(apply)));
}

void FeatureSheets::showDetailedSearch(const BrowserPaneID& pane) {
    m_workspace.browserTabs().activatePane(pane);
    if (m_detailedSearch)
        return;
    // A pane without a selected tab gets no sheet, though it stays activated.
    const BrowserWorkspaceModel::TabPointer tab = m_workspace.browserTabs().selectedTab(pane);
    if (!tab)
        return;
    BrowserWorkspaceModel* workspace = &m_workspace;
    std::weak_ptr<BrowserTab> weakTab = tab;
    const QUuid tabID = tab->id();
    // The criteria are read from the tab on demand, and are default ones once the tab is gone; the
    // search text and scope are those at opening.
    auto* sheet = new DetailedSearchView(
        [weakTab] {
            const auto current = weakTab.lock();
            return current ? current->detailedSearchCriteria() : DetailedSearchCriteria{};
        },
        tab->searchText(), tab->searchScope(), m_workspace.activityStore());
    // Edits are addressed by the tab's identifier, so they stay with the tab the sheet was opened
    // for when another is selected.
    connect(sheet, &DetailedSearchView::criteriaEdited, this,
            [workspace, tabID](const DetailedSearchCriteria& criteria) {
                workspace->setDetailedSearchCriteria(criteria, tabID);
            });
    present(m_detailedSearch, sheet);
}

void FeatureSheets::showActivityHistory(const BrowserPaneID& pane) {
    m_workspace.browserTabs().activatePane(pane);
    if (m_activityHistory)
        return;
    BrowserWorkspaceModel* workspace = &m_workspace;
    auto* sheet = new ActivityHistoryView(m_workspace.activityStore());
    // Unlike the detailed search, this looks up the pane's selected tab when the choice is made,
    // and does nothing if there is none.
    connect(sheet, &ActivityHistoryView::searchChosen, this, [workspace, pane](const QString& query) {
        if (const BrowserWorkspaceModel::TabPointer tab = workspace->browserTabs().selectedTab(pane))
            tab->setSearchText(query);
    });
    connect(sheet, &ActivityHistoryView::locationChosen, this, [workspace, pane](const QString& location) {
        if (const BrowserWorkspaceModel::TabPointer tab = workspace->browserTabs().selectedTab(pane))
            tab->browser().navigate(location);
    });
    // The saved search goes to the sheet's pane, made active again, through its row.
    connect(sheet, &ActivityHistoryView::savedSearchChosen, this,
            [workspace, pane](const SavedSearch& search) {
                workspace->browserTabs().activatePane(pane);
                BrowserCommandTarget target;
                target.workspace = workspace;
                BrowserCommandTable::run(BrowserCommand::applySavedSearch, target.withSavedSearch(search));
            });
    present(m_activityHistory, sheet);
}

} // namespace sorvandel
