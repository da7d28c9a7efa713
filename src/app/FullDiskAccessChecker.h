#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace sorvandel {

class AppError;

// Whether the browser window probes for access to the folders it needs when it is first shown. Linux has
// no permission to ask for: the probe reads the user's trash and home folder and tells which folder could
// not be read and why only when a read is refused (EACCES or EPERM), as in a sandboxed installation.
namespace FullDiskAccessChecker {

// False when SORVANDEL_UI_TESTING is exactly "1" or XCTestConfigurationFilePath is present (empty
// included); true otherwise, an empty environment included. Pure.
bool shouldProbeAccess(const QHash<QString, QString>& environment);

// Reads a folder's entries; returns the errno of a failure, 0 on success (replaceable in tests).
using FolderReader = std::function<int(const QString& folder)>;
int readFolder(const QString& folder);

// A folder whose read was refused for lack of permission, and the errno of the refusal.
struct RefusedRead {
    QString folder;
    int error = 0;
};

// The first of the folders whose read was refused (EACCES or EPERM); nullopt when none was. Other
// failures, a missing folder among them, are no refusal.
std::optional<RefusedRead> firstRefusedRead(const QStringList& folders,
                                            const FolderReader& reader = &readFolder);

// The alert's text: the folder that could not be read and why. Linux has no setting that grants access,
// so the text names none.
QString alertMessage(const RefusedRead& refused);

} // namespace FullDiskAccessChecker

} // namespace sorvandel
