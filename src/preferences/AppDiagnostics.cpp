#include "AppDiagnostics.h"

#include <QByteArray>

namespace sorvandel::AppDiagnostics {

namespace {

bool privateValuesShown() {
    static const bool shown = qEnvironmentVariable("SORVANDEL_LOG_PRIVATE") == u"1";
    return shown;
}

} // namespace

QString subsystem() {
    return QStringLiteral("com.zefin.Sorvandel");
}

const QLoggingCategory& lifecycle() {
    static const QLoggingCategory category("com.zefin.Sorvandel.lifecycle");
    return category;
}

const QLoggingCategory& browsing() {
    static const QLoggingCategory category("com.zefin.Sorvandel.browsing");
    return category;
}

const QLoggingCategory& keyboard() {
    static const QLoggingCategory category("com.zefin.Sorvandel.keyboard");
    return category;
}

const QLoggingCategory& fileOperations() {
    static const QLoggingCategory category("com.zefin.Sorvandel.file-operations");
    return category;
}

const QLoggingCategory& persistence() {
    static const QLoggingCategory category("com.zefin.Sorvandel.persistence");
    return category;
}

QString privateValue(const QString& value) {
    return privateValuesShown() ? value : QStringLiteral("<private>");
}

} // namespace sorvandel::AppDiagnostics
