/*
 * Cuts text to a byte budget by encoding one character at a time and stopping at the first that no
 * longer fits.
 */
#include "platform/NameTruncation.h"

#include "platform/PathCodec.h"

namespace sorvandel::NameTruncation {

QString leadingCharacters(const QString& text, qsizetype maximumBytes) {
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype length =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        // An escaped byte costs 1 byte, "あ" 3, a surrogate pair 4.
        const qsizetype bytes = PathCodec::encode(text.mid(i, length)).size();
        if (used + bytes > maximumBytes)
            break;
        used += bytes;
        i += length;
    }
    return text.left(i);
}

} // namespace sorvandel::NameTruncation
