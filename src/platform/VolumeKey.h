#pragma once

#include <QString>
#include <functional>
#include <sys/types.h>

#include "platform/AppError.h"

namespace sorvandel {

// What names the volume that holds an open item, in a form that survives the volume coming back under
// another device number (a disk image on another loop device, a removable disk on another port, a
// remount). Every record of "which volume" that must outlive the process takes its key from here.
//
// The key is, in this order of preference:
// - "fsid-" and the file system's id (statfs f_fsid) in hexadecimal, where the file system derives that id
//   from something it keeps on the volume (ext4 and btrfs from their UUID);
// - "uuid-" and the file system's UUID from the mount table (/dev/disk/by-uuid), for file systems whose
//   f_fsid is only their device number (XFS, for instance);
// - the device number in decimal, for the rest (tmpfs on older kernels, overlay, FUSE, network and
//   pseudo file systems): their identity ends with the mount, or they have none of their own.
// Many file systems fill f_fsid from the device number (the kernel's huge_encode_dev); such an id and a
// zero id count as no identity of the file system's own.
//
// Thread-safe; examines the descriptor (fstat, fstatfs) and, for the UUID, the cached mount table.
namespace VolumeKey {

// What the key is made of: the descriptor's device number and its file system's id.
struct Probe {
    dev_t device = 0;
    quint64 fileSystemId = 0; // f_fsid, val[0] in the low half
};

// How a descriptor is examined; replaceable so that tests can present a volume under another device
// number. Returns 0 or an errno.
using ProbeCall = std::function<int(int fd, Probe* probe)>;
ProbeCall& probeCall();
// The real examination, for tests that change what it reports.
int probe(int fd, Probe* probe);

// What the descriptor shows (through probeCall()), or the error of examining it.
Result<Probe> examine(int fd);
// The key of the volume that holds `fd`, or the error of examining it.
Result<QString> of(int fd);
// The key of a volume as examine() showed it.
QString of(const Probe& probe);
// The key of a volume that has no identity of its own: its device number in decimal.
QString ofDevice(dev_t device);
// Whether an f_fsid is no identity of the file system's own: zero, or made from the device number.
bool isDeviceDerived(quint64 fileSystemId, dev_t device);

} // namespace VolumeKey

} // namespace sorvandel
