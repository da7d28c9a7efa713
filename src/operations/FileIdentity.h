#pragma once

#include <QList>
#include <QString>
#include <cstdint>

namespace sorvandel {

// The identity of an item as the system reports it (lstat; links are not followed). The generation is
// 0 on Linux; the birth time is 0 where the file system does not report one.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t generation = 0;
    std::int64_t birthTimeSeconds = 0;
    std::int64_t birthTimeNanoseconds = 0;
    std::uint16_t fileType = 0; // st_mode & S_IFMT
    bool isDirectory = false;
    std::int64_t size = 0;
    std::int64_t modificationTimeSeconds = 0;
    std::int64_t modificationTimeNanoseconds = 0;

    // All ten fields equal: the item is unchanged.
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    // The same item, possibly edited since (size and modification time may differ).
    bool isSameItem(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && generation == other.generation &&
               birthTimeSeconds == other.birthTimeSeconds &&
               birthTimeNanoseconds == other.birthTimeNanoseconds && fileType == other.fileType;
    }
};

// One entry of a tree snapshot: its path below the root ("" for the root, else beginning with "/").
struct FileTreeNode {
    QString relativePath;
    FileIdentity identity;
    friend bool operator==(const FileTreeNode&, const FileTreeNode&) = default;
};

// The identities of a whole tree: the root first, then every entry below it, by relative path.
struct FileTreeSnapshot {
    QList<FileTreeNode> nodes;
    friend bool operator==(const FileTreeSnapshot&, const FileTreeSnapshot&) = default;
};

} // namespace sorvandel
