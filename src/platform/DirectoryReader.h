#pragma once

#include <QByteArray>
#include <QString>
#include <dirent.h>
#include <memory>

#include "platform/AppError.h"

namespace sorvandel {

// An open folder read entry by entry, "." and ".." skipped: the one way the program reads a folder
// (DirectoryEntries and TreeWalk are built on it). Entries come in the file system's order, hidden ones
// included; decode names with PathCodec only. Owns its descriptor. One thread at a time.
class DirectoryReader {
public:
    enum class Links { follow, refuse };

    // Opens the folder at `path`. With Links::refuse a symbolic link in the last component fails (ELOOP
    // or ENOTDIR) instead of being followed. Errors map errno for reading.
    static Result<DirectoryReader> open(const QString& path, Links links = Links::follow);
    static Result<DirectoryReader> open(const QByteArray& nativePath, Links links = Links::follow);
    // Takes an open folder descriptor; it is closed with the reader, or at once when this fails.
    static Result<DirectoryReader> adopt(int folderFd);
    // Reads the open folder `folderFd` through a descriptor of its own; `folderFd` stays open and unmoved.
    static Result<DirectoryReader> duplicate(int folderFd);

    // The next entry; null at the end of the folder or when reading failed (then error() is set). The
    // entry stays valid until the next call.
    const dirent* next();
    // The errno of the read that ended the folder early; 0 while it reads or after a complete read.
    int error() const { return m_error; }
    // The folder's descriptor, for the *at() calls on its entries.
    int fd() const;

    static bool isDotEntry(const char* name) {
        return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
    }

private:
    struct Closer {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    explicit DirectoryReader(DIR* dir)
        : m_dir(dir) {}

    std::unique_ptr<DIR, Closer> m_dir;
    int m_error = 0;
};

} // namespace sorvandel
