// The entry point of the module that holds the web engine; the program loads it on first use.

#include <QObject>
#include <QtPlugin>

#include "cloud/OneDriveSignInSurfaceProvider.h"
#include "cloud/web/OneDriveSignInWindow.h"

namespace sorvandel {

class WebSurfaceModule final : public QObject, public OneDriveSignInSurfaceProvider {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SORVANDEL_SIGN_IN_SURFACE_PROVIDER_IID)
    Q_INTERFACES(sorvandel::OneDriveSignInSurfaceProvider)
public:
    std::unique_ptr<OneDriveSignInSurface> makeSurface(const OneDriveAccountIdentity& account,
                                                       const QUuid& profile,
                                                       OneDriveSignInSurfaceDelegate& delegate) override {
        return std::make_unique<OneDriveSignInWindow>(account, profile, delegate);
    }
};

} // namespace sorvandel

#include "WebSurfaceModule.moc"
