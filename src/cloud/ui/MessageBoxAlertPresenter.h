#pragma once

#include "platform/AlertPresenter.h"

namespace sorvandel {

// Shows alerts as application-modal message boxes: the message as the text, the informative text below
// it, the buttons in the order given with the first as the default; Escape picks "キャンセル" where there
// is one, the single button otherwise. Main thread.
class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    // The process-wide presenter, parented to the application's active window when it shows an alert.
    static MessageBoxAlertPresenter& shared();

    int present(const AlertRequest& request) override;
};

} // namespace sorvandel
