#pragma once

#include "cloud/ui/OneDriveSignInModule.h"

namespace sorvandel::test {

// A sign-in delegate for tests that only make surfaces: it allows no navigation, ignores every page
// event, and lets a surface close.
class SilentSignInDelegate final : public OneDriveSignInSurfaceDelegate {
public:
    bool allowsNavigation(const OneDriveSignInSurface&, const QUrl&) override { return false; }
    void pageFinished(OneDriveSignInSurface&) override {}
    void pageStarted(OneDriveSignInSurface&) override {}
    void renderProcessEnded(OneDriveSignInSurface&) override {}
    void pageFailed(OneDriveSignInSurface&, const AppError&, bool) override {}
    void retryPressed(OneDriveSignInSurface&) override {}
    bool shouldClose(OneDriveSignInSurface&) override { return true; }
    void closed(OneDriveSignInSurface&) override {}
};

} // namespace sorvandel::test
