#include "app/LaunchConfiguration.h"
#include "app/QuitSequence.h"
#include "app/SorvandelApp.h"
#include "app/StallProbe.h"
#ifdef SORVANDEL_UI_PROBE
#include "app/UiProbe.h"
#endif
#include "browser/FinderTrashEmptying.h"
#include "cloud/ui/CloudUserInterface.h"
#include "files/SharedFileIconCache.h"
#include "operations/FileOperationService.h"
#include "operations/ui/OperationWindowWidgets.h"
#include "panels/PreviewPanelDriver.h"
#include "panels/QuickLookPreviewWindow.h"
#include "platform/Allocator.h"
#include "platform/DefaultsStore.h"
#include "platform/IconTheme.h"
#include "platform/Locale.h"
#include "platform/MountTable.h"
#include "platform/ThreadPools.h"
#include "platform/Trash.h"
#include "preferences/AppDiagnostics.h"
#include "views/ScrollBarStyle.h"
#include "views/SymbolIcons.h"

#include <QApplication>
#include <QDir>
#include <QtConcurrentRun>
#include <chrono>

using namespace sorvandel;

int main(int argc, char** argv) {
    configureAllocator();
    pinJapaneseLocale();
    QApplication application(argc, argv);
    installQtTranslation(application);
    QApplication::setApplicationName(QStringLiteral("Sorvandel"));
    QApplication::setApplicationVersion(AppDiagnostics::bundleVersion());
    QApplication::setDesktopFileName(QStringLiteral("sorvandel"));
    ScrollBarStyle::installOverBuiltInStyle();

    AppDiagnostics::recordLaunch();
    StallProbe::installFromEnvironment(&application);
#ifdef SORVANDEL_UI_PROBE
    UiProbe::installFromEnvironment(&application);
#endif
    // In every launch mode; nothing waits for it.
    (void)QtConcurrent::run(ThreadPools::utility(), [] {
        FileOperationService::purgeStaleRecoveryStorage(std::chrono::seconds(86400));
        for (const QString& trash :
             Trash::userTrashFolders(SystemFinderTrashEmptier::localMountPoints(MountTable::current())))
            Trash::recoverInterruptedTrashing(trash);
    });

    // The icon theme is chosen here, on the main thread; its index files are read on another while the
    // window is built, so the first placeholder icon the window draws does not wait for them.
    SharedFileIconCache::shared();
    (void)QtConcurrent::run(ThreadPools::icons(), [] { IconTheme::loadThemes(); });

    LaunchSuites suites;
    suites.open = [](const QString& name) { return DefaultsStore::suite(name); };
    suites.remove = [](const QString& name) { DefaultsStore::removeSuite(name); };
    suites.standard = &DefaultsStore::standard();
    const LaunchConfiguration configuration =
        makeLaunchConfiguration(QApplication::arguments(), processEnvironment(), suites, QDir::homePath(),
                                QApplication::applicationPid());

    CloudUserInterface::install();
    PreviewPanelDriver::install();
    OperationWindowWidgets::installSymbolSource(&SymbolIcons::icon);

    SorvandelApp app(configuration);
    app.buildWindows();
    const int exitCode = QApplication::exec();
    // A call on a mount that stopped answering may never return: the quit does not wait for it, and
    // nothing that work might still touch is destroyed under it.
    QuitSequence::leave(exitCode);
    return exitCode;
}
