#pragma once

#include "panels/BatchRenameView.h"
#include "panels/TagEditorView.h"
#include "preferences/BrowserPaneLayout.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

namespace sorvandel {

class BrowserWorkspaceModel;
class SheetPresenter;

// The workspace commands the feature sheets run. An unset command leaves its sheet's confirming button
// disabled.
struct FeatureSheetCommands {
    // Replaces the tags of every selected item with the list; true when all were written.
    TagEditorView::ApplyTags applyTags;
    // Renames the selection by the rule; true when it was renamed.
    BatchRenameView::PerformBatchRename performBatchRename;
};

// The browser window's feature sheets: the tag editor, the batch rename sheet, the detailed search
// sheet and the activity history sheet, each shown through the window's sheet presenter at most once at
// a time (showing a sheet that is already up does nothing). Each show first makes its pane the active
// pane, so the workspace's selection is that pane's. Main thread; lives as long as the window.
class FeatureSheets final : public QObject {
    Q_OBJECT
public:
    FeatureSheets(BrowserWorkspaceModel& workspace, SheetPresenter& sheets,
                  FeatureSheetCommands commands = {}, QObject* parent = nullptr);

    void setCommands(FeatureSheetCommands commands) { m_commands = std::move(commands); }
    const FeatureSheetCommands& commands() const { return m_commands; }

    void showBatchRename(const BrowserPaneID& pane);
    void showTagEditor(const BrowserPaneID& pane);
    void showDetailedSearch(const BrowserPaneID& pane);
    void showActivityHistory(const BrowserPaneID& pane);

    // The sheet while it is shown (or waits for its turn), else nullptr.
    QDialog* batchRename() const { return m_batchRename; }
    QDialog* tagEditor() const { return m_tagEditor; }
    QDialog* detailedSearch() const { return m_detailedSearch; }
    QDialog* activityHistory() const { return m_activityHistory; }

private:
    void present(QPointer<QDialog>& flag, QDialog* sheet);

    BrowserWorkspaceModel& m_workspace;
    SheetPresenter& m_sheets;
    FeatureSheetCommands m_commands;
    QPointer<QDialog> m_batchRename;
    QPointer<QDialog> m_tagEditor;
    QPointer<QDialog> m_detailedSearch;
    QPointer<QDialog> m_activityHistory;
};

} // namespace sorvandel
