// The key that names a volume: the file system's own id where it has one, so that the key stays when the
// volume comes back under another device number, and the device number where the id is only the device
// number in disguise (as many file systems fill it).
#include "platform/VolumeKey.h"
#include "platform/PathCodec.h"
#include "platform/UniqueFd.h"
#include "support/TempTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

TEST(VolumeKey, AnIdOfTheFileSystemsOwnOutlivesTheDeviceNumberAndOneMadeFromItDoesNot) {
    // Devices of no mounted file system, so the mount table names no UUID for them.
    const dev_t first = ::makedev(4000, 1);
    const dev_t second = ::makedev(4000, 300);
    // The kernel's encoding of major 4000, minor 1 and minor 300.
    const quint64 firstEncoded = (4000ULL << 8) | 1;
    const quint64 secondEncoded = (4000ULL << 8) | (300 & 0xff) | ((300ULL & ~0xffULL) << 12);
    const struct {
        const char* label;
        quint64 firstId;
        quint64 secondId;
        bool keyKept;
    } cases[] = {
        {"an id made from the UUID", 0xbba7'262d'5b04'276bULL, 0xbba7'262d'5b04'276bULL, true},
        {"no id", 0, 0, false},
        {"the kernel's encoding of the device", firstEncoded, secondEncoded, false},
        {"the device number itself", quint64(first), quint64(second), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString before = VolumeKey::of(VolumeKey::Probe{first, c.firstId});
        const QString after = VolumeKey::of(VolumeKey::Probe{second, c.secondId});
        EXPECT_EQ(before == after, c.keyKept) << before.toStdString() << " " << after.toStdString();
        EXPECT_EQ(VolumeKey::isDeviceDerived(c.firstId, first), !c.keyKept);
        if (!c.keyKept) {
            EXPECT_EQ(before, VolumeKey::ofDevice(first));
        }
    }
    EXPECT_EQ(VolumeKey::of(VolumeKey::Probe{first, 0xbba7'262d'5b04'276bULL}), u"fsid-bba7262d5b04276b"_s);
}

TEST(VolumeKey, TheKeyOfADescriptorComesFromTheReplaceableProbe) {
    TempTree tree;
    const UniqueFd fd(::open(PathCodec::encode(tree.root()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd.isValid());
    struct stat status {};
    ASSERT_EQ(::fstat(fd.get(), &status), 0);
    const Result<VolumeKey::Probe> real = VolumeKey::examine(fd.get());
    ASSERT_TRUE(real);
    EXPECT_EQ(real->device, status.st_dev);
    EXPECT_EQ(*VolumeKey::of(fd.get()), VolumeKey::of(*real));

    VolumeKey::probeCall() = [](int, VolumeKey::Probe* probe) {
        probe->device = ::makedev(4000, 7);
        probe->fileSystemId = 0;
        return 0;
    };
    EXPECT_EQ(*VolumeKey::of(fd.get()), VolumeKey::ofDevice(::makedev(4000, 7)));
    VolumeKey::probeCall() = [](int, VolumeKey::Probe*) { return EIO; };
    EXPECT_FALSE(VolumeKey::of(fd.get()));
    VolumeKey::probeCall() = VolumeKey::probe;
}
