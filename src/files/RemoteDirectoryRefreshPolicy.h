#pragma once

#include <QString>

namespace sorvandel {

// Which watcher a folder needs beside the kernel-event monitor. Stateless; any thread.
namespace RemoteDirectoryRefreshPolicy {

enum class Mode {
    none,          // a local folder: kernel events suffice
    cloud,         // a cloud-provider or iCloud folder
    networkVolume, // a folder on a volume that is not local
};

} // namespace RemoteDirectoryRefreshPolicy

} // namespace sorvandel
