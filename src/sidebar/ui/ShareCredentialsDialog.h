#pragma once

#include <QDialog>
#include <optional>

#include "platform/ShareMounter.h"

class QCheckBox;
class QLineEdit;

namespace sorvandel {

// Our own question for a server's credentials, in place of the system's prompt: the server's message,
// user, domain and password as the server asks for them, and "ゲストとして接続" where it allows that.
// The password stays in the field until the answer is taken, and the field is emptied then. Main thread.
class ShareCredentialsDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ShareCredentialsDialog(const ShareCredentialsRequest& request, QWidget* parent = nullptr);
    ~ShareCredentialsDialog() override;

    // The answer once accepted (taking it empties the password field); none when cancelled.
    std::optional<ShareCredentials> takeAnswer();

    // The prompt the desktop's mounter asks: this dialog, window-modal over `window` (application-modal
    // without one), answering exactly once when it closes.
    static GioShareMounter::CredentialsPrompt prompt(QWidget* window);

private:
    ShareCredentialsRequest m_request;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_domain = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_anonymous = nullptr;
};

} // namespace sorvandel
