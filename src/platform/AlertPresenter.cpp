/*
 * Hands out the presenter that alerts go through: the installed one, or else a logging one built
 * at first use.
 */
#include "AlertPresenter.h"

#include <QLoggingCategory>

#include "platform/PrivateLogValue.h"

namespace sorvandel {

namespace {

Q_LOGGING_CATEGORY(alertLog, "com.zefin.Sorvandel.lifecycle")

class LoggingAlertPresenter final : public AlertPresenter {
public:
    int present(const AlertRequest& request) override {
        // Alert texts name the items concerned.
        qCWarning(alertLog).noquote() << "alert without a window:" << privateLogValue(request.message);
        return -1;
    }
};

// Not owned and not locked: a presenter must outlive its installation, so install(nullptr) comes
// before its destruction.
AlertPresenter* installed = nullptr;

} // namespace

AlertPresenter& AlertPresenter::current() {
    static LoggingAlertPresenter fallback;
    return installed ? *installed : fallback;
}

void AlertPresenter::install(AlertPresenter* presenter) {
    installed = presenter;
}

} // namespace sorvandel
