/*
 * Orders two paths by code point after composing both; comparing UTF-16 units instead would put
 * U+1F600, stored as surrogates from D83D, before U+FF21.
 */
#include "FilePathOrder.h"

#include <QList>
#include <algorithm>

namespace sorvandel::FilePathOrder {

bool precedes(const QString& left, const QString& right) {
    const QList<uint> l = left.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> r = right.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(l.cbegin(), l.cend(), r.cbegin(), r.cend());
}

} // namespace sorvandel::FilePathOrder
