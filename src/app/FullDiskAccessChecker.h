#pragma once

#include <QHash>
#include <QString>
#include <functional>

namespace sorvandel {

class AppError;

// Whether the browser window probes for access to protected folders when it is first shown. Linux has
// no such permission: the probe reads the user's trash and home folder and reports a problem only when
// a read is refused (EACCES or EPERM), as in a sandboxed installation.
namespace FullDiskAccessChecker {

// False when SORVANDEL_UI_TESTING is exactly "1" or XCTestConfigurationFilePath is present (empty
// included); true otherwise, an empty environment included. Pure.
bool shouldProbeAccess(const QHash<QString, QString>& environment);

// Reads a folder's entries; returns the errno of a failure, 0 on success (replaceable in tests).
using FolderReader = std::function<int(const QString& folder)>;
int readFolder(const QString& folder);

// True when reading one of the folders was refused for lack of permission.
bool accessIsRefused(const QStringList& folders, const FolderReader& reader = &readFolder);

inline const QString alertTitle = QStringLiteral(u"フルディスクアクセスが必要です");
inline const QString alertMessage =
    QStringLiteral(u"ゴミ箱などの一部フォルダを表示するには、システム設定 > プライバシーとセキュリティ > "
                   u"フルディスクアクセスでSorvandelを許可してください。");

} // namespace FullDiskAccessChecker

} // namespace sorvandel
