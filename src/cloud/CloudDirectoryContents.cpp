/*
 * Lists the files of a folder tree with an explicit stack instead of recursion, so deep trees do
 * not use up the call stack.
 */
#include "CloudDirectoryContents.h"

#include <vector>

#include "platform/DirectoryEntries.h"
#include "platform/FileStat.h"
#include "platform/PathCodec.h"

namespace sorvandel::CloudDirectoryContents {

QList<QString> fileURLs(const QString& under, bool dataless, qsizetype scanLimit) {
    const FileStat fileStat;
    std::vector<QString> stack{PathCodec::standardize(under)};
    QList<QString> result;
    qsizetype examined = 0;
    while (!stack.empty()) {
        const QString folder = std::move(stack.back());
        stack.pop_back();
        const Result<std::vector<QByteArray>> names = DirectoryEntries::names(folder);
        if (!names)
            continue;
        for (const QByteArray& name : *names) {
            // Folders and entries that cannot be examined count too. With a limit of 2, the third
            // entry ends the walk and what was found so far is returned.
            if (++examined > scanLimit)
                return result;
            const QString path = PathCodec::join(folder, PathCodec::decode(name));
            // A link to a folder is not seen as a folder here, so link cycles cannot keep the walk
            // going.
            const Result<FileStatInfo> info = fileStat.stat(path, false);
            if (!info)
                continue;
            if (info->isDirectory()) {
                stack.push_back(path);
                continue;
            }
            // No Linux file system marks a file as held only in the cloud.
            const bool isDataless = false;
            // With `dataless` true nothing matches, yet the tree is still walked up to the limit.
            if (isDataless == dataless)
                result.append(path);
        }
    }
    return result;
}

} // namespace sorvandel::CloudDirectoryContents
