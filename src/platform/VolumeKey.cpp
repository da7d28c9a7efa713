/*
 * Turns an open descriptor into a text key for the volume holding it. examine() reads the device
 * number and file system id through the replaceable probeCall(), and of() picks the most lasting
 * key these allow, asking the mount table only when the id is no use.
 */
#include "platform/VolumeKey.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include "platform/MountTable.h"

namespace sorvandel::VolumeKey {

using namespace Qt::StringLiterals;

namespace {

// The kernel's new_encode_dev(): how file systems without an id of their own fill f_fsid.
quint64 kernelEncodedDevice(dev_t device) {
    const quint64 majorNumber = ::major(device);
    const quint64 minorNumber = ::minor(device);
    // The minor's low eight bits stay at the bottom, the major starts at bit 8 and the rest of the
    // minor at bit 20: 259:300 gives 0x11032c.
    return (minorNumber & 0xff) | (majorNumber << 8) | ((minorNumber & ~quint64(0xff)) << 12);
}

// An unreadable table and an empty UUID both count as no UUID, which sends of() on to the device
// number. Lower case keeps the key the same however the table spells it.
std::optional<QString> mountTableUuid(dev_t device) {
    const Result<MountTable> table = MountTable::current();
    if (!table)
        return std::nullopt;
    for (const MountEntry& entry : table->entries()) {
        if (entry.major == ::major(device) && entry.minor == ::minor(device) && entry.uuid &&
            !entry.uuid->isEmpty())
            return entry.uuid->toLower();
    }
    return std::nullopt;
}

} // namespace

int probe(int fd, Probe* probe) {
    struct stat status {};
    struct statfs info {};
    if (::fstat(fd, &status) != 0 || ::fstatfs(fd, &info) != 0)
        return errno;
    quint32 halves[2] = {};
    static_assert(sizeof(halves) == sizeof(info.f_fsid));
    std::memcpy(halves, &info.f_fsid, sizeof(halves));
    probe->device = status.st_dev;
    // The first half is the low one: halves 1 and 2 give 0x200000001.
    probe->fileSystemId = quint64(halves[0]) | (quint64(halves[1]) << 32);
    return 0;
}

// Assigning through the returned reference changes what later examine() calls use throughout the
// process.
ProbeCall& probeCall() {
    static ProbeCall call = probe;
    return call;
}

bool isDeviceDerived(quint64 fileSystemId, dev_t device) {
    return fileSystemId == 0 || fileSystemId == kernelEncodedDevice(device) ||
           fileSystemId == quint64(device);
}

QString ofDevice(dev_t device) {
    return QString::number(quint64(device));
}

Result<Probe> examine(int fd) {
    Probe found;
    if (const int error = probeCall()(fd, &found); error != 0)
        return fail(AppError::posix(error, {}));
    return found;
}

QString of(const Probe& probe) {
    // Padding gives the id a fixed width: 0x2a becomes fsid-000000000000002a.
    if (!isDeviceDerived(probe.fileSystemId, probe.device))
        return u"fsid-"_s + QString::number(probe.fileSystemId, 16).rightJustified(16, u'0');
    if (const std::optional<QString> uuid = mountTableUuid(probe.device))
        return u"uuid-"_s + *uuid;
    return ofDevice(probe.device);
}

Result<QString> of(int fd) {
    const Result<Probe> found = examine(fd);
    if (!found)
        return fail(found.error());
    return of(*found);
}

} // namespace sorvandel::VolumeKey
