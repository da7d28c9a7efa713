#pragma once

#include <QList>
#include <QString>

#include "files/FinderTag.h"
#include "operations/FileOperationItemFailure.h"
#include "platform/AppError.h"
#include "platform/Xattr.h"

namespace sorvandel {

// The one reader and writer of an item's user tags: the extended attribute
// "user.com.apple.metadata:_kMDItemUserTags", a property list holding an array of strings ("name" or
// "name\n<colour number>"), written as a binary property list. Holds no state beyond its system calls;
// callable from any thread.
class FileTagService {
public:
    static constexpr const char* attributeName = "user.com.apple.metadata:_kMDItemUserTags";
    // Attributes come from arbitrary files: larger values are refused unread.
    static constexpr size_t maxAttributeSize = 64 * 1024;

    // The item's tags in stored order. No attribute: empty. A value that is not a property list fails;
    // a property list of another shape (not an array of strings only) gives an empty list;
    // undecodable strings are skipped.
    Result<QList<FinderTag>> tags(const QString& path) const;
    // Writes the list unchanged and in order; an empty list removes the attribute. A failure leaves the
    // attribute as it was.
    Result<void> setTags(const QList<FinderTag>& tags, const QString& path) const;
    // Writes the same list to every item in order, going on after a failure (items written stay
    // written). Returns one failure per item whose write failed, in the order of `paths`; never fails.
    QList<FileOperationItemFailure> setTags(const QList<FinderTag>& tags, const QStringList& paths) const;

    // One stored string to a tag, or nullopt when it names none.
    static std::optional<FinderTag> decodeTag(const QString& stored);
    static QString encodeTag(const FinderTag& tag);

    Xattr xattr;
};

} // namespace sorvandel
