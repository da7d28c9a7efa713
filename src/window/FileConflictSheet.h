#pragma once

#include "browser/FileConflictRequest.h"
#include "window/FileConflictResolutionSheet.h"

#include <QObject>
#include <QPointer>
#include <optional>

namespace sorvandel {

class BrowserTransfers;
class SheetPresenter;

// Turns the transfers' open name-conflict question into the conflict sheet of the browser window, so
// that a paste or drop waiting for an answer always gets one: an answer resolves the question, every
// other way of closing the sheet cancels it, a new question replaces the sheet shown and a withdrawn one
// closes it without answering. Main thread; lives as long as the window.
class FileConflictSheet final : public QObject {
    Q_OBJECT

public:
    FileConflictSheet(BrowserTransfers& transfers, SheetPresenter& sheets, QObject* parent = nullptr);

    FileConflictResolutionSheet* shownSheet() const { return m_sheet; }

private:
    void requestChanged(const std::optional<FileConflictRequest>& request);
    void closeShown();

    BrowserTransfers& m_transfers;
    SheetPresenter& m_sheets;
    QPointer<FileConflictResolutionSheet> m_sheet;
    QUuid m_shownID;
};

} // namespace sorvandel
