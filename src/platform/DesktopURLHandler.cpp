/*
 * Finds the default application for an address's scheme through GIO and starts it with that
 * address. Both public functions share one look-up, so a scheme reported as handled is searched
 * for in the same way when it is opened. Nothing is cached: a change of the desktop's default
 * takes effect on the next call.
 */
#include "DesktopURLHandler.h"

#include "platform/GioHandles.h"

#include <gio/gio.h>
#include <memory>

namespace sorvandel::DesktopURLHandler {

using namespace Qt::StringLiterals;

namespace {

using HandlerPtr = std::unique_ptr<GAppInfo, GObjectDeleter>;

// Null for an empty scheme or when nothing is registered. Lower-casing lets "HTTPS" find the
// handler registered for "https".
HandlerPtr defaultHandler(const QString& scheme) {
    if (scheme.isEmpty())
        return nullptr;
    const QByteArray name = scheme.toLower().toUtf8();
    return HandlerPtr(g_app_info_get_default_for_uri_scheme(name.constData()));
}

} // namespace

bool hasHandler(const QString& scheme) {
    return defaultHandler(scheme) != nullptr;
}

Result<void> open(const QUrl& url) {
    // The application found is the one started, so the look-up and the launch never disagree.
    const HandlerPtr handler = url.isValid() ? defaultHandler(url.scheme()) : nullptr;
    // An invalid address arrives here as a null handler too, and so gives the same noHandler
    // error.
    if (!handler)
        return fail(AppError::service(errorService, noHandler,
                                      u"このアドレスを開くアプリケーションがありません。"_s));
    const QByteArray uri = url.toEncoded();
    // The node borrows the bytes of `uri`, which must therefore outlive the launch; the cast is
    // there because GList holds non-const pointers.
    GList uris{const_cast<char*>(uri.constData()), nullptr, nullptr};
    GError* rawError = nullptr;
    const bool launched = g_app_info_launch_uris(handler.get(), &uris, nullptr, &rawError);
    const std::unique_ptr<GError, GErrorDeleter> error(rawError);
    if (!launched)
        return fail(AppError::service(errorService, refused,
                                      error && error->message
                                          ? QString::fromUtf8(error->message)
                                          : u"アドレスを開くアプリケーションを起動できませんでした。"_s));
    return {};
}

} // namespace sorvandel::DesktopURLHandler
