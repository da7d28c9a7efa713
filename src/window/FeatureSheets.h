#pragma once

#include "preferences/BrowserPaneLayout.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

namespace sorvandel {

class BrowserWorkspaceModel;
class SheetPresenter;

// The browser window's feature sheets: the tag editor, the batch rename sheet, the detailed search
// sheet and the activity history sheet, each shown through the window's sheet presenter at most once at
// a time (showing a sheet that is already up does nothing). Each show first makes its pane the active
// pane, so the workspace's selection is that pane's. The tag editor and the batch rename sheet confirm
// through the workspace's item commands (applyTags, performBatchRename). Main thread; lives as long as
// the window, which the workspace outlives.
class FeatureSheets final : public QObject {
    Q_OBJECT
public:
    FeatureSheets(BrowserWorkspaceModel& workspace, SheetPresenter& sheets, QObject* parent = nullptr);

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
    QPointer<QDialog> m_batchRename;
    QPointer<QDialog> m_tagEditor;
    QPointer<QDialog> m_detailedSearch;
    QPointer<QDialog> m_activityHistory;
};

} // namespace sorvandel
