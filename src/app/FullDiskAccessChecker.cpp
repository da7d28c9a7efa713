/*
 * Runs the access probe in three steps: decide whether to probe, read the folders until one is
 * refused, and word the alert from that folder and its errno.
 */
#include "app/FullDiskAccessChecker.h"

#include "platform/DesktopWords.h"
#include "platform/DirectoryEntries.h"
#include "platform/PosixErrorReason.h"

#include <cerrno>

using namespace Qt::StringLiterals;

namespace sorvandel::FullDiskAccessChecker {

bool shouldProbeAccess(const QHash<QString, QString>& environment) {
    // An unset variable reads as an empty string, which differs from "1", so it does not stop the
    // probe.
    if (environment.value(u"SORVANDEL_UI_TESTING"_s) == u"1"_s)
        return false;
    return !environment.contains(u"XCTestConfigurationFilePath"_s);
}

int readFolder(const QString& folder) {
    const Result<std::vector<QByteArray>> names = DirectoryEntries::names(folder);
    return names ? 0 : names.error().posixCode;
}

std::optional<RefusedRead> firstRefusedRead(const QStringList& folders, const FolderReader& reader) {
    // Folders are read in list order and the loop ends at the first refusal: results 0, ENOENT,
    // EACCES return the third folder, and a fourth is not read.
    for (const QString& folder : folders) {
        const int error = reader(folder);
        if (error == EACCES || error == EPERM)
            return RefusedRead{folder, error};
    }
    return std::nullopt;
}

QString alertMessage(const RefusedRead& refused) {
    return DesktopWords::folderUnreadableMessage(refused.folder, PosixErrorReason::text(refused.error));
}

} // namespace sorvandel::FullDiskAccessChecker
