#include "views/FilenameEditSelection.h"

#include <algorithm>

namespace sorvandel::FilenameEditSelection {

Range range(const QString& name, bool selectsExtension) {
    const int length = int(name.size());
    if (selectsExtension)
        return {0, length};
    // The path rule: the extension is what follows the last dot of the last component, and a name
    // that is only a dot and letters (".profile") has none.
    const QString last = name.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == last.size() - 1)
        return {0, length};
    const int extensionLength = int(last.size() - dot - 1);
    return {0, std::max(0, length - extensionLength - 1)};
}

} // namespace sorvandel::FilenameEditSelection
