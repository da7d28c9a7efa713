#include "DesktopURLHandler.h"

#include <QDesktopServices>
#include <gio/gio.h>
#include <memory>

namespace sorvandel::DesktopURLHandler {

using namespace Qt::StringLiterals;

namespace {

struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};

} // namespace

bool hasHandler(const QString& scheme) {
    if (scheme.isEmpty())
        return false;
    const QByteArray name = scheme.toLower().toUtf8();
    const std::unique_ptr<GAppInfo, GObjectDeleter> handler(
        g_app_info_get_default_for_uri_scheme(name.constData()));
    return handler != nullptr;
}

Result<void> open(const QUrl& url) {
    if (!url.isValid() || !hasHandler(url.scheme()))
        return fail(AppError::service(errorService, noHandler,
                                      u"このアドレスを開くアプリケーションがありません。"_s));
    if (!QDesktopServices::openUrl(url))
        return fail(AppError::service(errorService, refused,
                                      u"アドレスを開くアプリケーションを起動できませんでした。"_s));
    return {};
}

} // namespace sorvandel::DesktopURLHandler
