/*
 * Turns changes in the manager's wish for a progress window into calls of the open or dismiss
 * callback, dropping repeats and changes that arrive while disabled.
 */
#include "operations/ui/FileTransferProgressWindowPresenter.h"

#include "operations/FileOperationManager.h"

namespace sorvandel {

FileTransferProgressWindowPresenter::FileTransferProgressWindowPresenter(FileOperationManager* manager,
                                                                         std::function<void()> openWindow,
                                                                         std::function<void()> dismissWindow,
                                                                         QObject* parent)
    : QObject(parent)
    , m_manager(manager)
    , m_open(std::move(openWindow))
    , m_dismiss(std::move(dismissWindow))
    , m_lastWants(manager->wantsProgressWindow()) {
    connect(manager, &FileOperationManager::wantsProgressWindowChanged, this,
            &FileTransferProgressWindowPresenter::wantsChanged);
}

void FileTransferProgressWindowPresenter::wantsChanged(bool wants) {
    if (wants == m_lastWants)
        return;
    // Stored even while disabled, so that later changes are compared with the latest value: after
    // an ignored true, the next false still counts as a change.
    m_lastWants = wants;
    if (!m_isEnabled)
        return;
    if (wants && m_open)
        m_open();
    else if (!wants && m_dismiss)
        m_dismiss();
}

} // namespace sorvandel
