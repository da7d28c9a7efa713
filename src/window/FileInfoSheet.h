#pragma once

#include "browser/BrowserCommandTable.h"
#include "files/FileInfoSnapshot.h"
#include "views/FileInfoView.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace sorvandel {

class BrowserWorkspaceModel;
class SheetPresenter;

// Turns the workspace's information request into the information panel, shown as a sheet of the
// browser window: a new request replaces the panel shown, a withdrawn request closes it, and closing
// the panel withdraws the request it shows. The panel's reveal button runs the reveal row of the command
// table on the panel's items. Main thread; lives as long as the window.
class FileInfoSheet final : public QObject {
    Q_OBJECT

public:
    FileInfoSheet(BrowserWorkspaceModel& workspace, SheetPresenter& sheets, BrowserCommandTarget commands,
                  QObject* parent = nullptr,
                  FileInfoView::IconLoader iconLoader = FileInfoView::standardIconLoader());

    FileInfoView* shownPanel() const { return m_panel; }

private:
    void requestChanged(const std::optional<FileInfoSnapshot>& request);

    BrowserWorkspaceModel& m_workspace;
    SheetPresenter& m_sheets;
    BrowserCommandTarget m_commands;
    FileInfoView::IconLoader m_iconLoader;
    QPointer<FileInfoView> m_panel;
};

} // namespace sorvandel
