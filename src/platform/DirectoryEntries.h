#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "platform/AppError.h"

namespace sorvandel {

// Reads a folder's entry names as native bytes, in the file system's order, without "." and "..";
// hidden entries included, all at once (DirectoryReader reads them one by one). Decode names with
// PathCodec only. Errors map errno for reading. Thread-safe.
namespace DirectoryEntries {

Result<std::vector<QByteArray>> names(const QString& folder);
// The names in the open folder `folderFd`, read through a descriptor of their own (closed again before
// this returns); `folderFd` stays open.
Result<std::vector<QByteArray>> namesAt(int folderFd);

} // namespace DirectoryEntries

} // namespace sorvandel
