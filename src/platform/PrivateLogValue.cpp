/*
 * Reads the environment setting at the first call; later changes to it have no effect.
 */
#include "PrivateLogValue.h"

#include <QtGlobal>

namespace sorvandel {

QString privateLogValue(const QString& value) {
    static const bool shown = qEnvironmentVariable("SORVANDEL_LOG_PRIVATE") == u"1";
    return shown ? value : QStringLiteral("<private>");
}

} // namespace sorvandel
