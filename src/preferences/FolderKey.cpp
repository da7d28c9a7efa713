#include "FolderKey.h"

#include "platform/PathCodec.h"

namespace sorvandel {

QString folderPreferenceKey(const QString& folder) {
    if (folder.startsWith(u'/'))
        return PathCodec::standardize(folder);
    if (folder.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        if (const auto path = PathCodec::pathFromFileUrl(folder))
            return *path;
    }
    return folder;
}

} // namespace sorvandel
