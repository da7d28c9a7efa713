#pragma once

#include <QString>
#include <QStringList>

namespace sorvandel {

// A modal alert: a message, an informative text and its buttons, the first being the default one.
struct AlertRequest {
    QString message;
    QString informativeText;
    QStringList buttons; // empty: the single default button
};

// Shows alerts for code that does not know about widgets. The application installs the real presenter
// (a message box); tests install a recording one. Main thread only.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows the alert modally and returns the index of the chosen button (0 for the single default
    // button), or -1 when no alert could be shown.
    virtual int present(const AlertRequest& request) = 0;

    // The installed presenter; without one, alerts are logged and answer -1.
    static AlertPresenter& current();
    // Installs a presenter (not owned); nullptr restores the logging one.
    static void install(AlertPresenter* presenter);
};

} // namespace sorvandel
