#pragma once

#include <QSize>
#include <QString>

namespace sorvandel {

// How the application declares one of its windows. Each identifier names one single window: opening it
// again brings the existing window forward.
struct AppWindowDescriptor {
    QString identifier;
    QString title;
    QSize defaultSize;
    // True when the window follows its content's size limits instead of being freely resizable.
    bool sizedByContent = false;
};

// The windows of one process, in the order the application declares them. "main" is the only one shown
// at launch; the others open on request by identifier.
namespace AppWindowIdentifiers {

inline const QString main = QStringLiteral("main");
inline const QString workspaceSettings = QStringLiteral("workspace-settings");
inline const QString fileTransferProgress = QStringLiteral("file-transfer-progress");
inline const QString directorySizeCalculation = QStringLiteral("directory-size-calculation");
// The Settings window, opened from the application menu.
inline const QString settings = QStringLiteral("settings");

AppWindowDescriptor mainWindow();
AppWindowDescriptor workspaceSettingsWindow();
AppWindowDescriptor fileTransferProgressWindow();
AppWindowDescriptor directorySizeCalculationWindow();
AppWindowDescriptor settingsWindow();

} // namespace AppWindowIdentifiers

} // namespace sorvandel
