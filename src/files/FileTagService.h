#pragma once

#include <QList>
#include <QString>

#include "files/FinderTag.h"
#include "operations/FileOperationItemFailure.h"
#include "platform/AppError.h"
#include "platform/Xattr.h"

namespace sorvandel {

// The one reader and writer of an item's user tags. Tags are kept in two extended attributes:
// "user.com.apple.metadata:_kMDItemUserTags", a property list holding an array of strings ("name" or
// "name\n<colour number>"), written as a binary property list, which alone keeps colours; and the
// desktop's "user.xdg.tags", the tag names separated by commas (UTF-8), which Linux file tools read and
// write. Holds no state beyond its system calls; callable from any thread.
class FileTagService {
public:
    static constexpr const char* attributeName = "user.com.apple.metadata:_kMDItemUserTags";
    static constexpr const char* desktopAttributeName = "user.xdg.tags";
    // Attributes come from arbitrary files: larger values are refused unread.
    static constexpr size_t maxAttributeSize = 64 * 1024;

    // The union of both attributes: the property list's tags in stored order, then each name of the
    // desktop attribute that none of them has, without colour, in its order. No attribute: empty. A
    // property list value that is not a property list fails; a property list of another shape (not an
    // array of strings only) gives no tags; undecodable strings and empty names are skipped.
    Result<QList<FinderTag>> tags(const QString& path) const;
    // Writes the list unchanged and in order to the property list, and its names, once each, to the
    // desktop attribute (a name holding a comma cannot be written there and is kept in the property
    // list only); an empty list removes both attributes. A failure leaves both attributes as they were.
    Result<void> setTags(const QList<FinderTag>& tags, const QString& path) const;
    // Writes the same list to every item in order, going on after a failure (items written stay
    // written). Returns one failure per item whose write failed, in the order of `paths`; never fails.
    QList<FileOperationItemFailure> setTags(const QList<FinderTag>& tags, const QStringList& paths) const;

    // One stored string to a tag, or nullopt when it names none.
    static std::optional<FinderTag> decodeTag(const QString& stored);
    static QString encodeTag(const FinderTag& tag);
    // The desktop attribute's names in order, empty pieces dropped.
    static QStringList decodeDesktopTags(const QByteArray& stored);
    // The names for the desktop attribute: each once, in order, without those holding a comma.
    static QByteArray encodeDesktopTags(const QList<FinderTag>& tags);

    Xattr xattr;

private:
    Result<QList<FinderTag>> propertyListTags(const QString& path) const;
    Result<void> writePropertyList(const QList<FinderTag>& tags, const QString& path) const;
    Result<void> writeDesktopTags(const QList<FinderTag>& tags, const QString& path) const;
    // Puts an attribute back to a value read before (nullopt: absent).
    Result<void> restore(const QString& path, const char* name, const std::optional<QByteArray>& value) const;
};

} // namespace sorvandel
