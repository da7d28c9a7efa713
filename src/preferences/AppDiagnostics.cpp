/*
 * Provides the application's logging categories and writes the launch line to the log. A category
 * is a function-local static, built on first use and then shared by later callers; recordLaunch()
 * joins the build's version and number into one line and logs it under lifecycle().
 */
#include "AppDiagnostics.h"

#include <QByteArray>

#include "platform/PrivateLogValue.h"

namespace sorvandel::AppDiagnostics {

QString subsystem() {
    return QStringLiteral("com.zefin.Sorvandel");
}

const QLoggingCategory& lifecycle() {
    // QtInfoMsg leaves debug messages off by default, while info and anything more severe is
    // logged.
    static const QLoggingCategory category("com.zefin.Sorvandel.lifecycle", QtInfoMsg);
    return category;
}

const QLoggingCategory& browsing() {
    static const QLoggingCategory category("com.zefin.Sorvandel.browsing", QtInfoMsg);
    return category;
}

const QLoggingCategory& keyboard() {
    static const QLoggingCategory category("com.zefin.Sorvandel.keyboard", QtInfoMsg);
    return category;
}

const QLoggingCategory& fileOperations() {
    static const QLoggingCategory category("com.zefin.Sorvandel.file-operations", QtInfoMsg);
    return category;
}

const QLoggingCategory& persistence() {
    static const QLoggingCategory category("com.zefin.Sorvandel.persistence", QtInfoMsg);
    return category;
}

QString privateValue(const QString& value) {
    return privateLogValue(value);
}

QString launchLine(const QString& version, const QString& build) {
    const QString unknown = QStringLiteral(u"不明");
    // Both values go into one arg() call, so a %2 inside the version text would not be taken for a
    // placeholder.
    return QStringLiteral(u"Sorvandelを起動しました version=%1 build=%2")
        .arg(version.isEmpty() ? unknown : version, build.isEmpty() ? unknown : build);
}

QString bundleVersion() {
    // The macro must expand to a string literal, since QStringLiteral accepts nothing else.
    return QStringLiteral(SORVANDEL_VERSION);
}

QString bundleBuild() {
    return QStringLiteral(SORVANDEL_BUILD);
}

void recordLaunch() {
    // Both values are public: they identify the build, not the user.
    qCInfo(lifecycle()).noquote() << launchLine(bundleVersion(), bundleBuild());
}

} // namespace sorvandel::AppDiagnostics
