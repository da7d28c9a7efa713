#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>

#include "cloud/OneDriveAccountIdentity.h"
#include "platform/AppError.h"

namespace sorvandel {

class OneDriveSignInSurface;

// What a sign-in surface reports to the colour writer. Main thread.
class OneDriveSignInSurfaceDelegate {
public:
    virtual ~OneDriveSignInSurfaceDelegate() = default;
    // Asked for every navigation of the surface's web view.
    virtual bool allowsNavigation(const OneDriveSignInSurface& surface, const QUrl& url) = 0;
    // A new load of the page's main frame began (a navigation, a reload, the empty page).
    virtual void pageStarted(OneDriveSignInSurface& surface) = 0;
    virtual void pageFinished(OneDriveSignInSurface& surface) = 0;
    // `cancelledLoad` is true for a load that was stopped or replaced, which is no failure.
    virtual void pageFailed(OneDriveSignInSurface& surface, const AppError& error, bool cancelledLoad) = 0;
    // The process that renders the page ended (crashed or was killed); scripts running in it are gone.
    virtual void renderProcessEnded(OneDriveSignInSurface& surface) = 0;
    virtual void retryPressed(OneDriveSignInSurface& surface) = 0;
    // The user asks to close the window; false refuses.
    virtual bool shouldClose(OneDriveSignInSurface& surface) = 0;
    virtual void closed(OneDriveSignInSurface& surface) = 0;
};

// The sign-in window of one OneDrive account with its web view, whose cookies and site data live in a
// persistent profile of their own. The writer owns it; the window itself is what the user sees only
// when sign-in is needed. Main thread only.
class OneDriveSignInSurface {
public:
    virtual ~OneDriveSignInSurface() = default;

    virtual void load(const QUrl& url, std::chrono::seconds timeout) = 0;
    virtual QUrl currentURL() const = 0;
    virtual void stopLoading() = 0;
    // Loads emptyPageURL().
    virtual void loadEmptyPage() = 0;
    // Runs the body of an asynchronous function in the page's own script world, its parameters given as
    // JSON values (never spliced into the text). `done` receives the resolved value or the script's
    // error exactly once, unless the surface goes away first.
    virtual void runScript(const QString& functionBody, const QStringList& parameterNames,
                           const QVariantList& arguments, std::function<void(Result<QVariant>)> done) = 0;
    virtual void setMessage(const QString& text) = 0;
    virtual void setRetryEnabled(bool enabled) = 0;
    virtual void showAndActivate() = 0;
    virtual void orderOut() = 0;

    // The page a surface shows when a request is abandoned: a navigation like any other, asked of the
    // delegate.
    static QUrl emptyPageURL() { return QUrl(QStringLiteral("about:blank")); }
};

// Makes the surface of an account for the profile identifier; the surface reports to `delegate`. A
// surface that cannot be made is an error saying why (never a null surface).
using OneDriveSignInSurfaceFactory = std::function<Result<std::unique_ptr<OneDriveSignInSurface>>(
    const OneDriveAccountIdentity& account, const QUuid& profile, OneDriveSignInSurfaceDelegate& delegate)>;

} // namespace sorvandel
