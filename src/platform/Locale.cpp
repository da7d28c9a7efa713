#include "Locale.h"

#include <QLocale>
#include <clocale>

namespace sorvandel {

void pinJapaneseLocale() {
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // Keep number formatting of the C library predictable for any C code we call.
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace sorvandel
