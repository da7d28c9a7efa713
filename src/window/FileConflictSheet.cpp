/*
 * Keeps at most one conflict sheet in step with the transfers' open request. A changed request
 * closes the sheet held, builds another and hands it to the presenter; the sheet's outcome goes
 * back as a resolve or a cancel call. The identifier of the request shown decides whether an
 * outcome still counts.
 */
#include "window/FileConflictSheet.h"

#include "browser/BrowserTransfers.h"
#include "window/FileConflictResolutionSheet.h"
#include "window/SheetPresenter.h"

namespace sorvandel {

FileConflictSheet::FileConflictSheet(BrowserTransfers& transfers, SheetPresenter& sheets, QObject* parent)
    : QObject(parent)
    , m_transfers(transfers)
    , m_sheets(sheets) {
    connect(&m_transfers, &BrowserTransfers::fileConflictRequestChanged, this,
            &FileConflictSheet::requestChanged);
    // A request opened before the connection above sends no further signal, so it is read once
    // here.
    requestChanged(m_transfers.fileConflictRequest());
}

void FileConflictSheet::closeShown() {
    FileConflictResolutionSheet* old = m_sheet;
    m_sheet = nullptr;
    m_shownID = {};
    if (!old)
        return;
    // What the sheet reports acts only while it is the one shown, so closing it here answers nothing.
    if (m_sheets.currentSheet() == old)
        old->reject();
    else
        old->deleteLater();
}

void FileConflictSheet::requestChanged(const std::optional<FileConflictRequest>& request) {
    if (m_sheet && request && request->id == m_shownID)
        return;
    closeShown();
    if (!request || request->conflicts.isEmpty())
        return;
    auto* sheet = new FileConflictResolutionSheet(
        FileConflictResolutionSheet::conflictMessage(request->operation, request->conflicts),
        int(request->conflicts.size()));
    connect(sheet, &FileConflictResolutionSheet::resolved, this,
            [this, id = request->id](FileConflictResolution resolution, bool appliesToAll) {
                if (m_shownID != id)
                    return;
                // Cleared before the call below: if that changes the request at once,
                // requestChanged() finds no sheet to reject while this one is still reporting its
                // answer.
                m_sheet = nullptr;
                m_shownID = {};
                m_transfers.resolveFileConflict(resolution, appliesToAll);
            });
    connect(sheet, &FileConflictResolutionSheet::cancelled, this, [this, id = request->id] {
        if (m_shownID != id)
            return;
        m_sheet = nullptr;
        m_shownID = {};
        m_transfers.cancelFileConflict();
    });
    m_sheet = sheet;
    m_shownID = request->id;
    m_sheets.present(sheet);
}

} // namespace sorvandel
