#include "window/FeatureSheets.h"

#include "browser/BrowserCommandTable.h"
#include "browser/BrowserWorkspaceModel.h"
#include "panels/ActivityHistoryView.h"
#include "panels/DetailedSearchView.h"
#include "platform/StoredCallback.h"
#include "window/SheetPresenter.h"

namespace sorvandel {

FeatureSheets::FeatureSheets(BrowserWorkspaceModel& workspace, SheetPresenter& sheets,
                             FeatureSheetCommands commands, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_sheets(sheets)
    , m_commands(std::move(commands)) {}

void FeatureSheets::present(QPointer<QDialog>& flag, QDialog* sheet) {
    flag = sheet;
    // The sheet is no longer shown once it finishes, though it is deleted only later.
    QPointer<QDialog>* shown = &flag;
    connect(sheet, &QDialog::finished, this, [shown, sheet] {
        if (*shown == sheet)
            *shown = nullptr;
    });
    m_sheets.present(sheet);
}

void FeatureSheets::showBatchRename(const BrowserPaneID& pane) {
    m_workspace.browserTabs().activatePane(pane);
    if (m_batchRename)
        return;
    BrowserWorkspaceModel* workspace = &m_workspace;
    // The command is looked up when the button is pressed: it may be connected after the sheet opened.
    BatchRenameView::PerformBatchRename perform;
    if (m_commands.performBatchRename) {
        perform = [self = QPointer<FeatureSheets>(this)](BatchRenameRule rule) -> QCoro::Task<bool> {
            if (!self || !self->m_commands.performBatchRename)
                co_return false;
            QCoro::Task<bool> renaming = callStored(self->m_commands.performBatchRename, std::move(rule));
            co_return co_await std::move(renaming);
        };
    }
    auto* sheet =
        new BatchRenameView([workspace] { return workspace->selectedURLList(); }, std::move(perform));
    present(m_batchRename, sheet);
}

void FeatureSheets::showTagEditor(const BrowserPaneID& pane) {
    m_workspace.browserTabs().activatePane(pane);
    if (m_tagEditor)
        return;
    TagEditorView::ApplyTags apply;
    if (m_commands.applyTags) {
        apply = [self = QPointer<FeatureSheets>(this)](QList<FinderTag> tags) -> QCoro::Task<bool> {
            if (!self || !self->m_commands.applyTags)
                co_return false;
            QCoro::Task<bool> applying = callStored(self->m_commands.applyTags, std::move(tags));
            co_return co_await std::move(applying);
        };
    }
    present(m_tagEditor, new TagEditorView(m_workspace.selectedURLList(), std::move(apply)));
}

void FeatureSheets::showDetailedSearch(const BrowserPaneID& pane) {
    m_workspace.browserTabs().activatePane(pane);
    if (m_detailedSearch)
        return;
    const BrowserWorkspaceModel::TabPointer tab = m_workspace.browserTabs().selectedTab(pane);
    if (!tab)
        return;
    BrowserWorkspaceModel* workspace = &m_workspace;
    std::weak_ptr<BrowserTab> weakTab = tab;
    const QUuid tabID = tab->id();
    auto* sheet = new DetailedSearchView(
        [weakTab] {
            const auto current = weakTab.lock();
            return current ? current->detailedSearchCriteria() : DetailedSearchCriteria{};
        },
        tab->searchText(), tab->searchScope(), m_workspace.activityStore());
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
