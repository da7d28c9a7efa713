/*
 * Supplies one shared, read-only set of OneDrive host names, built on the first call and reused
 * afterwards.
 */
#include "OneDriveHosts.h"

namespace sorvandel {

const OneDriveHosts& OneDriveHosts::standard() {
    static const OneDriveHosts hosts{
        QStringLiteral("onedrive.live.com"),
        QStringLiteral("my.microsoftpersonalcontent.com"),
        QStringLiteral("-my.sharepoint.com"),
        QStringLiteral(".sharepoint.com"),
    };
    return hosts;
}

} // namespace sorvandel
