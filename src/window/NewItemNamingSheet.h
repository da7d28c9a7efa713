#pragma once

#include "window/NamingPromptSheet.h"

#include <QObject>
#include <QPointer>

namespace sorvandel {

class BrowserWorkspaceModel;
class SheetPresenter;

// Turns the workspace's new-folder and new-file requests into the naming prompt of the browser window:
// a request opens the prompt ("新規フォルダ" proposing "新規フォルダ", "新規ファイル" proposing
// "新規ファイル.txt"), replacing one still shown; "作成" hands the name, untrimmed, to the workspace's
// create command; every other way of closing the prompt, and a change of the selected tab, creates
// nothing. Requests present when the window is made are not answered. Main thread; lives as long as the
// window.
class NewItemNamingSheet final : public QObject {
    Q_OBJECT

public:
    NewItemNamingSheet(BrowserWorkspaceModel& workspace, SheetPresenter& sheets, QObject* parent = nullptr);

    NamingPromptSheet* shownPrompt() const { return m_prompt; }

private:
    void open(bool folder);
    void closeShown();

    BrowserWorkspaceModel& m_workspace;
    SheetPresenter& m_sheets;
    QPointer<NamingPromptSheet> m_prompt;
};

} // namespace sorvandel
