/*
 * Holds one information panel whose snapshot mirrors the workspace's request, and passes changes
 * both ways. A request from the workspace builds or removes the panel; a panel the user closes
 * clears the request. Emptying m_panel before either step keeps one direction from setting off the
 * other.
 */
#include "window/FileInfoSheet.h"

#include "browser/BrowserWorkspaceModel.h"
#include "window/SheetPresenter.h"

namespace sorvandel {

FileInfoSheet::FileInfoSheet(BrowserWorkspaceModel& workspace, SheetPresenter& sheets,
                             BrowserCommandTarget commands, QObject* parent,
                             FileInfoView::IconLoader iconLoader)
    : QObject(parent)
    , m_workspace(workspace)
    , m_sheets(sheets)
    , m_commands(std::move(commands))
    , m_iconLoader(std::move(iconLoader)) {
    connect(&m_workspace, &BrowserWorkspaceModel::fileInfoRequestChanged, this,
            &FileInfoSheet::requestChanged);
    requestChanged(m_workspace.fileInfoRequest());
}

void FileInfoSheet::requestChanged(const std::optional<FileInfoSnapshot>& request) {
    if (m_panel && request && m_panel->snapshot() == *request)
        return;
    if (m_panel) {
        // Replaced or withdrawn: the old panel goes without touching the request.
        FileInfoView* old = m_panel;
        m_panel = nullptr;
        old->disconnect(this);
        if (m_sheets.currentSheet() == old)
            old->reject(); // the presenter deletes it and shows the next sheet
        else
            old->deleteLater(); // still waiting: the presenter skips it
    }
    if (!request)
        return;
    auto* panel = new FileInfoView(*request, m_iconLoader);
    // The handler holds its own copy of the command target and narrows it to the items the panel
    // reports.
    connect(panel, &FileInfoView::revealRequested, this, [target = m_commands](const QList<QString>& items) {
        BrowserCommandTable::run(BrowserCommand::revealInFinder, target.withItems(items));
    });
    m_panel = panel;
    connect(panel, &QDialog::finished, this, [this, panel] {
        if (m_panel != panel)
            return;
        m_panel = nullptr;
        // A request that has changed in the meantime is left alone. Clearing it calls
        // requestChanged() again, which finds neither panel nor request and returns.
        if (m_workspace.fileInfoRequest() && *m_workspace.fileInfoRequest() == panel->snapshot())
            m_workspace.setFileInfoRequest(std::nullopt);
    });
    m_sheets.present(panel);
}

} // namespace sorvandel
