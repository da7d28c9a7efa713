/*
 * Strips the root's components from the item's parent path and returns what is left, with separate
 * results for an empty remainder and for a parent outside the root.
 */
#include "FileLocationFormatter.h"

#include <QStringList>

#include "platform/PathCodec.h"

namespace sorvandel::FileLocationFormatter {

using namespace Qt::StringLiterals;

QString relativeParentPath(const QString& itemPath, const QString& root) {
    const QString standardRoot = PathCodec::standardize(root);
    const QString parent = PathCodec::standardize(PathCodec::parent(PathCodec::standardize(itemPath)));
    const QStringList rootParts = standardRoot.split(u'/', Qt::SkipEmptyParts);
    const QStringList parentParts = parent.split(u'/', Qt::SkipEmptyParts);
    // The size test comes first because std::equal reads as many parent parts as the root has.
    // Comparing whole parts keeps /a/bc outside root /a/b, while /a/b/c/d.txt gives "c".
    if (parentParts.size() >= rootParts.size() &&
        std::equal(rootParts.cbegin(), rootParts.cend(), parentParts.cbegin())) {
        const QStringList rest = parentParts.mid(rootParts.size());
        return rest.isEmpty() ? u"このフォルダ"_s : rest.join(u'/');
    }
    return parent;
}

} // namespace sorvandel::FileLocationFormatter
