#include "window/NewItemNamingSheet.h"

#include "browser/BrowserWorkspaceModel.h"
#include "window/SheetPresenter.h"

using namespace Qt::StringLiterals;

namespace sorvandel {

NewItemNamingSheet::NewItemNamingSheet(BrowserWorkspaceModel& workspace, SheetPresenter& sheets,
                                       QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_sheets(sheets) {
    connect(&m_workspace, &BrowserWorkspaceModel::newFolderRequestChanged, this, [this] { open(true); });
    connect(&m_workspace, &BrowserWorkspaceModel::newFileRequestChanged, this, [this] { open(false); });
    // The prompt names an item of the tab it was asked in.
    connect(&m_workspace.browserTabs(), &BrowserTabs::selectedTabIDChanged, this, [this] { closeShown(); });
}

void NewItemNamingSheet::closeShown() {
    NamingPromptSheet* old = m_prompt;
    m_prompt = nullptr;
    if (!old)
        return;
    // What it reports acts only while it is the one shown, so closing it here creates nothing.
    if (m_sheets.currentSheet() == old)
        old->reject();
    else
        old->deleteLater();
}

void NewItemNamingSheet::open(bool folder) {
    closeShown();
    auto* prompt = new NamingPromptSheet(folder ? u"新規フォルダ"_s : u"新規ファイル"_s,
                                         folder ? u"新規フォルダ"_s : u"新規ファイル.txt"_s, false);
    // A prompt acts only while it is still the one shown.
    connect(prompt, &NamingPromptSheet::created, this, [this, prompt, folder](const QString& name) {
        if (m_prompt != prompt)
            return;
        m_prompt = nullptr;
        QCoro::Task<> task = folder ? m_workspace.itemCommands().createFolder(name)
                                    : m_workspace.itemCommands().createFile(name);
        Q_UNUSED(task);
    });
    connect(prompt, &NamingPromptSheet::cancelled, this, [this, prompt] {
        if (m_prompt == prompt)
            m_prompt = nullptr;
    });
    m_prompt = prompt;
    m_sheets.present(prompt);
}

} // namespace sorvandel
