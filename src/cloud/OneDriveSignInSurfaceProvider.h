#pragma once

#include <QObject>
#include <memory>

#include "cloud/OneDriveSignInSurface.h"

namespace sorvandel {

// What the module holding the web engine offers: it makes the sign-in surfaces. The module is loaded
// only when the first surface is needed, so that starting the program never starts the web engine;
// the module stays loaded for the life of the process. Main thread only.
class OneDriveSignInSurfaceProvider {
public:
    virtual ~OneDriveSignInSurfaceProvider() = default;

    virtual std::unique_ptr<OneDriveSignInSurface> makeSurface(const OneDriveAccountIdentity& account,
                                                               const QUuid& profile,
                                                               OneDriveSignInSurfaceDelegate& delegate) = 0;
};

} // namespace sorvandel

#define SORVANDEL_SIGN_IN_SURFACE_PROVIDER_IID "com.zefin.Sorvandel.OneDriveSignInSurfaceProvider/1"
Q_DECLARE_INTERFACE(sorvandel::OneDriveSignInSurfaceProvider, SORVANDEL_SIGN_IN_SURFACE_PROVIDER_IID)
