#pragma once

#include <QString>

namespace sorvandel {

// A value the log must not show (a path, an error text, a message naming items): "<private>", or the
// value itself when the program runs with SORVANDEL_LOG_PRIVATE=1 (read once). Any thread.
QString privateLogValue(const QString& value);

} // namespace sorvandel
