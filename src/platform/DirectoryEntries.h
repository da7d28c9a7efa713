#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "platform/AppError.h"

namespace sorvandel {

// Reads a folder's entry names as native bytes, in the file system's order, without "." and "..";
// hidden entries included. Decode names with PathCodec only. Errors map errno for reading. Thread-safe.
namespace DirectoryEntries {

Result<std::vector<QByteArray>> names(const QString& folder);

} // namespace DirectoryEntries

} // namespace sorvandel
