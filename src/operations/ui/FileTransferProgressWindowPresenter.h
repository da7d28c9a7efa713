#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

namespace sorvandel {

class FileOperationManager;

// Opens and closes the progress window as the operation queue asks: a rise of the manager's
// `wantsProgressWindow` opens it and a fall dismisses it, while `isEnabled` (the setting
// showsTransferProgressWindow) is on; otherwise the change is ignored. The value present when the
// presenter starts is not acted on. Main thread only.
class FileTransferProgressWindowPresenter final : public QObject {
    Q_OBJECT

public:
    FileTransferProgressWindowPresenter(FileOperationManager* manager, std::function<void()> openWindow,
                                        std::function<void()> dismissWindow, QObject* parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled) { m_isEnabled = enabled; }

private:
    void wantsChanged(bool wants);

    QPointer<FileOperationManager> m_manager;
    std::function<void()> m_open;
    std::function<void()> m_dismiss;
    bool m_isEnabled = true;
    bool m_lastWants = false;
};

} // namespace sorvandel
