#pragma once

#include <QLoggingCategory>
#include <QString>

namespace sorvandel {

// The program's one entry into the log: the subsystem name and its five categories. Safe from any thread.
// Paths and error texts are private values: log them through privateValue(), which prints "<private>"
// unless SORVANDEL_LOG_PRIVATE=1.
namespace AppDiagnostics {

QString subsystem();
const QLoggingCategory& lifecycle();
const QLoggingCategory& browsing();
const QLoggingCategory& keyboard();
const QLoggingCategory& fileOperations();
const QLoggingCategory& persistence();

QString privateValue(const QString& value);

// The launch line, "Sorvandelを起動しました version=… build=…" with the project version and build number
// ("不明" for either when unknown). Written once through lifecycle(), first thing at start-up.
QString launchLine(const QString& version, const QString& build);
// The project version and the build number fixed at configure time; empty when unknown.
QString bundleVersion();
QString bundleBuild();
void recordLaunch();

} // namespace AppDiagnostics

} // namespace sorvandel
