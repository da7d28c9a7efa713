#pragma once

#include <QString>

namespace sorvandel {

// The OneDrive host names the web addresses are built from and checked against. Host names compare
// exactly as text; the business suffix compares with the end of a host name.
struct OneDriveHosts {
    QString consumerWebHost;            // the web interface of personal accounts
    QString consumerContentHost;        // the host of personal accounts' sites
    QString businessPersonalSiteSuffix; // the end of every business personal-site host name
    QString sharePointHostSuffix;       // the end of every host name of the business sites and libraries

    // The values the program uses.
    static const OneDriveHosts& standard();
};

} // namespace sorvandel
