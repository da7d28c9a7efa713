/*
 * Reads, writes and removes extended attributes through three replaceable function members, which
 * the constructor sets to the system calls. Paths are encoded to native bytes first, and a failing
 * call's errno becomes the returned error, except where it only says that the attribute is
 * missing.
 */
#include "Xattr.h"

#include <cerrno>
#include <sys/xattr.h>

#include "platform/PathCodec.h"

namespace sorvandel {

Xattr::Xattr()
    : getCall([](const char* path, const char* name, void* value, size_t size) {
        return ::getxattr(path, name, value, size);
    })
    , setCall([](const char* path, const char* name, const void* value, size_t size) {
        // Flags of 0 let setxattr both create an attribute and replace one.
        return ::setxattr(path, name, value, size, 0);
    })
    , removeCall([](const char* path, const char* name) { return ::removexattr(path, name); }) {}

Result<std::optional<QByteArray>> Xattr::get(const QString& path, const char* name, size_t maxSize) const {
    const QByteArray native = PathCodec::encode(path);
    // The value may grow between asking for its size and reading it; ERANGE then means "ask again".
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A size of 0 asks only for the value's length. It is asked again on each attempt, so a
        // value that has grown is checked against maxSize anew.
        const ssize_t size = getCall(native.constData(), name, nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA)
                return std::optional<QByteArray>();
            return fail(AppError::posix(errno, path));
        }
        if (static_cast<size_t>(size) > maxSize)
            return fail(AppError::posix(E2BIG, path));
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t read = getCall(native.constData(), name, value.data(), static_cast<size_t>(size));
        if (read >= 0) {
            // The value may have shrunk since its size was asked: with 20 bytes announced and 12
            // read, 12 are kept.
            value.truncate(read);
            return std::optional<QByteArray>(std::move(value));
        }
        // The attribute may also have been removed between the two calls.
        if (errno == ENODATA)
            return std::optional<QByteArray>();
        if (errno != ERANGE)
            return fail(AppError::posix(errno, path));
    }
    // Reached when the value outgrew its buffer on all three attempts.
    return fail(AppError::posix(ERANGE, path));
}

Result<void> Xattr::set(const QString& path, const char* name, const QByteArray& value) const {
    const QByteArray native = PathCodec::encode(path);
    if (setCall(native.constData(), name, value.constData(), static_cast<size_t>(value.size())) != 0)
        return fail(AppError::posix(errno, path));
    return {};
}

Result<void> Xattr::remove(const QString& path, const char* name) const {
    const QByteArray native = PathCodec::encode(path);
    if (removeCall(native.constData(), name) != 0 && errno != ENODATA)
        return fail(AppError::posix(errno, path));
    return {};
}

} // namespace sorvandel
