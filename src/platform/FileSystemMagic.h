#pragma once

#include <linux/magic.h>

namespace sorvandel::FileSystemMagic {

// Whether the type statfs(2) gives a volume (f_type) is FAT, exFAT or NTFS in one of the kernel's own
// drivers: volumes made for another system, whose mount fixes the modes every item shows and whose names
// fold letter case. (Through FUSE they show FUSE's type; only the mount table names them there.)
constexpr bool isFatExfatOrNtfs(unsigned long type) {
    constexpr unsigned long exfatMagic = 0x2011BAB0UL;
    constexpr unsigned long ntfsMagic = 0x5346544EUL;
    return type == MSDOS_SUPER_MAGIC || type == exfatMagic || type == ntfsMagic;
}

} // namespace sorvandel::FileSystemMagic
