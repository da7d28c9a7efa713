#include "window/AppWindowIdentifiers.h"

namespace sorvandel::AppWindowIdentifiers {

AppWindowDescriptor mainWindow() {
    // Wide enough for the sidebar and two panes side by side whose names and paths stay readable, and
    // small enough for a 1366 × 768 screen with the desktop's panels and the window's frame.
    return {main, QStringLiteral("Sorvandel"), QSize(1280, 680), false};
}

AppWindowDescriptor workspaceSettingsWindow() {
    return {workspaceSettings, QStringLiteral(u"ワークスペースの設定"), QSize(560, 400), false};
}

AppWindowDescriptor fileTransferProgressWindow() {
    return {fileTransferProgress, QStringLiteral(u"ファイル操作の進行状況"), QSize(480, 380), true};
}

AppWindowDescriptor directorySizeCalculationWindow() {
    return {directorySizeCalculation, QStringLiteral(u"容量を計算"), QSize(380, 220), true};
}

AppWindowDescriptor settingsWindow() {
    return {settings, QStringLiteral(u"設定"), QSize(560, 440), false};
}

} // namespace sorvandel::AppWindowIdentifiers
