#pragma once

#include <QString>

namespace sorvandel {

// Which part of a name is selected when editing it begins: the name without its extension (the text
// after the last dot), or all of it when asked or when there is no extension. Positions and lengths are
// UTF-16 code units, the units of Qt's text fields. Pure.
namespace FilenameEditSelection {

struct Range {
    int location = 0;
    int length = 0;
    friend bool operator==(const Range&, const Range&) = default;
};

Range range(const QString& name, bool selectsExtension);

} // namespace FilenameEditSelection

} // namespace sorvandel
