#include "OneDriveSignInModule.h"

#include <QCoreApplication>
#include <QHash>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <unistd.h>

#include "cloud/OneDriveFolderColorWriter.h"
#include "cloud/OneDriveSignInSurfaceProvider.h"
#include "preferences/AppDiagnostics.h"

using namespace Qt::StringLiterals;

// Qt's own accessors of the application's global shared context (exported, declared in no public header).
// Checked against Qt 6.4.2 (Debian's qt6-base 6.4.2+dfsg-10), where QtGui exports both under these
// signatures. A Qt that drops or changes them fails to link here: check them again on every Qt update.
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace sorvandel::OneDriveSignInModule {

namespace {

// The engine composites in software: a desktop without a usable GPU (a remote or virtual display) would
// otherwise leave the sign-in page blank. Set only when the engine loads, so that the programs the user
// starts from the browser never inherit it.
void prepareEngineEnvironment() {
    const QByteArray name = "QTWEBENGINE_CHROMIUM_FLAGS";
    QByteArray flags = qgetenv(name);
    if (flags.split(' ').contains("--disable-gpu"))
        return;
    flags = flags.isEmpty() ? QByteArray("--disable-gpu") : flags + " --disable-gpu";
    qputenv(name, flags);
}

// The engine shares its textures with the application's global OpenGL context. Qt makes that context
// at start-up only when asked before the application exists, and making it loads the GL driver: a fifth
// of a second on every start, for a window most runs never show. So it is made here, as Qt would have
// made it, the first time the engine loads; it lives as long as the process, as the engine does.
void provideSharedContext() {
    if (qt_gl_global_share_context())
        return;
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    // Shared even where it cannot be made, as Qt does at start-up: the engine asks it for its format.
    (void)context->create();
    qt_gl_set_global_share_context(context);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

OneDriveSignInSurfaceProvider* load(const QString& path) {
    // Loaders are never unloaded: the surfaces a module made run its code until the process ends.
    static auto* loaders = new QHash<QString, QPluginLoader*>;
    QPluginLoader*& loader = (*loaders)[path];
    if (!loader) {
        prepareEngineEnvironment();
        provideSharedContext();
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

bool runsAsRoot() {
    return geteuid() == 0;
}

bool sandboxSwitchedOff() {
    return qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") ||
           qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ').contains("--no-sandbox");
}

QString defaultPath() {
    return QCoreApplication::applicationDirPath() + u"/sorvandel-web.so"_s;
}

OneDriveSignInSurfaceFactory factory(const QString& path, std::function<bool()> asRoot) {
    return [path, asRoot = std::move(asRoot)](
               const OneDriveAccountIdentity& account, const QUuid& profile,
               OneDriveSignInSurfaceDelegate& delegate) -> Result<std::unique_ptr<OneDriveSignInSurface>> {
        using namespace OneDriveColorWriteError;
        // The engine would refuse to start without its sandbox and end the process with it; a page
        // loaded there without the sandbox is never loaded on the program's own decision.
        if (asRoot() && !sandboxSwitchedOff()) {
            qCWarning(AppDiagnostics::lifecycle()).noquote()
                << u"OneDriveへのサインインを断りました: rootとして実行中で、Webエンジンのサンドボックスが動きません"_s;
            return std::unexpected(make(signInRefused));
        }
        OneDriveSignInSurfaceProvider* provider = load(path);
        if (!provider)
            return std::unexpected(make(unavailable));
        std::unique_ptr<OneDriveSignInSurface> surface = provider->makeSurface(account, profile, delegate);
        if (!surface)
            return std::unexpected(make(unavailable));
        return surface;
    };
}

} // namespace sorvandel::OneDriveSignInModule
