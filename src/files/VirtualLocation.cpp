/*
 * Names the virtual Applications location and works out which real folders stand behind it. The
 * folder list is built from the environment: the user's data folder first, then the system ones,
 * so a caller that takes the first match lets the user's entry win.
 */
#include "VirtualLocation.h"

#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"

namespace sorvandel::VirtualLocation {

using namespace Qt::StringLiterals;

namespace {

QString environmentPath(const char* name) {
    return PathCodec::decode(qgetenv(name));
}

} // namespace

QString applicationsURL() {
    static const QString url = u"sorvandel-virtual://applications"_s;
    return url;
}

QString addressText(const QString& location) {
    return location == applicationsURL() ? u"アプリケーション"_s : location;
}

QStringList applicationsSourceDirectories() {
    QStringList folders;
    QString dataHome = environmentPath("XDG_DATA_HOME");
    // Catches an unset or empty variable as well as a relative path, which the XDG rules say to
    // ignore.
    if (!dataHome.startsWith(u'/'))
        dataHome = PathCodec::join(environmentPath("HOME"), u".local/share"_s);
    const QString own = PathCodec::standardize(PathCodec::join(dataHome, u"applications"_s));
    if (FileSystemCalls::isFolder(own))
        folders.append(own);
    QString dataDirs = environmentPath("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = u"/usr/local/share:/usr/share"_s;
    for (const QString& dir : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        if (!dir.startsWith(u'/'))
            continue;
        const QString folder = PathCodec::standardize(PathCodec::join(dir, u"applications"_s));
        // A repeated folder keeps its first, higher place: "/a:/b:/a" gives /a/applications, then
        // /b/applications. Unlike the user's folder, these are added without checking that they
        // exist.
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

} // namespace sorvandel::VirtualLocation
