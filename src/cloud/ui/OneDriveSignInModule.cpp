#include "OneDriveSignInModule.h"

#include <QCoreApplication>
#include <QHash>
#include <QPluginLoader>

#include "cloud/OneDriveSignInSurfaceProvider.h"
#include "preferences/AppDiagnostics.h"

using namespace Qt::StringLiterals;

namespace sorvandel::OneDriveSignInModule {

namespace {

// The engine shares its textures with the application's global OpenGL context, which only exists when
// asked for before the QApplication is made; making it costs half a second at every start. Loaded
// later, the engine is told to composite in software instead of finding the context missing.
void prepareEngineEnvironment() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const QByteArray name = "QTWEBENGINE_CHROMIUM_FLAGS";
    QByteArray flags = qgetenv(name);
    if (flags.split(' ').contains("--disable-gpu"))
        return;
    flags = flags.isEmpty() ? QByteArray("--disable-gpu") : flags + " --disable-gpu";
    qputenv(name, flags);
}

OneDriveSignInSurfaceProvider* load(const QString& path) {
    // Loaders are never unloaded: the surfaces a module made run its code until the process ends.
    static auto* loaders = new QHash<QString, QPluginLoader*>;
    QPluginLoader*& loader = (*loaders)[path];
    if (!loader) {
        prepareEngineEnvironment();
        loader = new QPluginLoader(path);
    }
    QObject* instance = loader->instance();
    auto* provider = qobject_cast<OneDriveSignInSurfaceProvider*>(instance);
    if (!provider) {
        qCWarning(AppDiagnostics::lifecycle()).noquote() << u"Webモジュールを読み込めません: %1 (%2)"_s.arg(
            path, instance ? u"サインイン画面を作れないモジュールです"_s : loader->errorString());
    }
    return provider;
}

} // namespace

QString defaultPath() {
    return QCoreApplication::applicationDirPath() + u"/sorvandel-web.so"_s;
}

OneDriveSignInSurfaceFactory factory(const QString& path) {
    return [path](const OneDriveAccountIdentity& account, const QUuid& profile,
                  OneDriveSignInSurfaceDelegate& delegate) -> std::unique_ptr<OneDriveSignInSurface> {
        OneDriveSignInSurfaceProvider* provider = load(path);
        if (!provider)
            return nullptr;
        return provider->makeSurface(account, profile, delegate);
    };
}

} // namespace sorvandel::OneDriveSignInModule
