/*
 * Collects a whole folder's names by running a DirectoryReader to its end. The two entry points
 * differ only in how they obtain the reader, which closes its own descriptor when they return.
 */
#include "DirectoryEntries.h"

#include "platform/DirectoryReader.h"

namespace sorvandel::DirectoryEntries {

namespace {

// A null entry means either the end or a failure, so error() decides afterwards; a failure
// discards the names read so far. Each name is copied because the entry is valid only until the
// next read.
Result<std::vector<QByteArray>> readAll(DirectoryReader& reader, const QString& folder) {
    std::vector<QByteArray> result;
    while (const dirent* entry = reader.next())
        result.emplace_back(entry->d_name);
    if (reader.error() != 0)
        return fail(AppError::fromErrno(reader.error(), FileAccess::Reading, folder));
    return result;
}

} // namespace

Result<std::vector<QByteArray>> names(const QString& folder) {
    auto reader = DirectoryReader::open(folder);
    if (!reader)
        return fail(reader.error());
    return readAll(*reader, folder);
}

Result<std::vector<QByteArray>> namesAt(int folderFd) {
    auto reader = DirectoryReader::duplicate(folderFd);
    if (!reader)
        return fail(reader.error());
    return readAll(*reader, {});
}

} // namespace sorvandel::DirectoryEntries
