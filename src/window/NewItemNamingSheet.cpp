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
    // Its callbacks check that it is still the one shown, so closing it here creates nothing.
    if (m_sheets.currentSheet() == old)
        old->reject();
    else
        old->deleteLater();
}

void NewItemNamingSheet::open(bool folder) {
    closeShown();
    // The callbacks act only for the prompt still shown; the holder learns it once it is made.
    auto self = std::make_shared<QPointer<NamingPromptSheet>>();
    auto* prompt = new NamingPromptSheet(
        folder ? u"新規フォルダ"_s : u"新規ファイル"_s, folder ? u"新規フォルダ"_s : u"新規ファイル.txt"_s,
        false,
        [this, self, folder](const QString& name) {
            if (!*self || m_prompt != *self)
                return;
            m_prompt = nullptr;
            QCoro::Task<> task = folder ? m_workspace.createFolder(name) : m_workspace.createFile(name);
            Q_UNUSED(task);
        },
        [this, self] {
            if (*self && m_prompt == *self)
                m_prompt = nullptr;
        });
    *self = prompt;
    m_prompt = prompt;
    m_sheets.present(prompt);
}

} // namespace sorvandel
