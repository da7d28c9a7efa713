#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "platform/AppError.h"

namespace sorvandel {

// Extended attributes of a file-system item, through its path (symbolic links are followed, as the
// platform's file manager does for the attributes it keeps). Names are full attribute names including
// the namespace ("user.…"). Thread-safe; the system calls are function values so tests can make them fail.
class Xattr {
public:
    using GetCall = std::function<ssize_t(const char* path, const char* name, void* value, size_t size)>;
    using SetCall = std::function<int(const char* path, const char* name, const void* value, size_t size)>;
    using RemoveCall = std::function<int(const char* path, const char* name)>;

    Xattr();

    // The attribute's bytes; nullopt when the item has no such attribute (ENODATA). A value larger than
    // `maxSize` fails with E2BIG without reading it: attributes come from arbitrary files.
    Result<std::optional<QByteArray>> get(const QString& path, const char* name, size_t maxSize) const;
    // Creates or replaces the attribute.
    Result<void> set(const QString& path, const char* name, const QByteArray& value) const;
    // Removes the attribute; a missing attribute is success.
    Result<void> remove(const QString& path, const char* name) const;

    GetCall getCall;
    SetCall setCall;
    RemoveCall removeCall;
};

} // namespace sorvandel
