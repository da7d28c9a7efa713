/*
 * Hooks the cloud code up to its user interface: sign-in surfaces come from a module loaded on
 * demand, alerts from message boxes.
 */
#include "CloudUserInterface.h"

#include "cloud/OneDriveFolderColorWriter.h"
#include "cloud/ui/MessageBoxAlertPresenter.h"
#include "cloud/ui/OneDriveSignInModule.h"

namespace sorvandel::CloudUserInterface {

void install() {
    OneDriveFolderColorWriter::installSurfaceFactory(
        OneDriveSignInModule::factory(OneDriveSignInModule::defaultPath()));
    AlertPresenter::install(&MessageBoxAlertPresenter::shared());
}

} // namespace sorvandel::CloudUserInterface
