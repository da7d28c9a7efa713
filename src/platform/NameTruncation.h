#pragma once

#include <QString>

namespace sorvandel::NameTruncation {

// The longest beginning of `text`, cut at a character boundary (a surrogate pair stays whole; an escaped
// raw byte is a character of its own), whose native bytes (PathCodec) fit in `maximumBytes`.
QString leadingCharacters(const QString& text, qsizetype maximumBytes);

} // namespace sorvandel::NameTruncation
