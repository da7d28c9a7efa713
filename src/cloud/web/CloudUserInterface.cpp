/*
 * Installs the web engine's sign-in window directly as the surface factory, with no plugin
 * between, and the shared message-box alert presenter.
 */
#include "CloudUserInterface.h"

#include "cloud/OneDriveFolderColorWriter.h"
#include "cloud/ui/MessageBoxAlertPresenter.h"
#include "cloud/web/OneDriveSignInWindow.h"

namespace sorvandel::CloudUserInterface {

void install() {
    OneDriveFolderColorWriter::installSurfaceFactory(OneDriveSignInWindow::factory());
    AlertPresenter::install(&MessageBoxAlertPresenter::shared());
}

} // namespace sorvandel::CloudUserInterface
