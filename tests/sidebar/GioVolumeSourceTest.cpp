#include "SidebarTestSupport.h"

#include "browser/GioVolumeSource.h"

#include <QSignalSpy>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// The desktop's source over the real system: the kernel table arrives, and the sidebar lists its places
// from it without ever listing the root file system.
TEST_F(SidebarTest, ListsPlacesFromTheRealSystem) {
    GioVolumeSource system;
    QSignalSpy read(&system, &VolumeSource::mountsChanged);
    ASSERT_TRUE(waitUntil([&] { return !system.mounts().entries().empty(); }));
    for (const DesktopMount& mount : system.desktopMounts())
        EXPECT_TRUE(mount.mountPoint.startsWith(u'/')) << mount.mountPoint.toStdString();

    SidebarModel sidebar(defaults, key, resolver, system, mounter, environment());
    QSignalSpy listed(&sidebar, &SidebarModel::externalVolumesChanged);
    ASSERT_TRUE(waitUntil([&] { return !listed.isEmpty(); }));
    for (const SidebarLocation& volume : sidebar.externalVolumes())
        EXPECT_NE(volume.url, u"/"_s);
}

} // namespace
