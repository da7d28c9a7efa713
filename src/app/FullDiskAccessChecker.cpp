#include "app/FullDiskAccessChecker.h"

#include "platform/DirectoryEntries.h"

#include <cerrno>

using namespace Qt::StringLiterals;

namespace sorvandel::FullDiskAccessChecker {

bool shouldProbeAccess(const QHash<QString, QString>& environment) {
    if (environment.value(u"SORVANDEL_UI_TESTING"_s) == u"1"_s)
        return false;
    return !environment.contains(u"XCTestConfigurationFilePath"_s);
}

int readFolder(const QString& folder) {
    const Result<std::vector<QByteArray>> names = DirectoryEntries::names(folder);
    return names ? 0 : names.error().posixCode;
}

bool accessIsRefused(const QStringList& folders, const FolderReader& reader) {
    for (const QString& folder : folders) {
        const int error = reader(folder);
        if (error == EACCES || error == EPERM)
            return true;
    }
    return false;
}

} // namespace sorvandel::FullDiskAccessChecker
