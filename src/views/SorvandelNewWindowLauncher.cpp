/*
 * Carries a folder from one process to the next through the command line. The sending side builds
 * a switch and folder pair and passes it to a starter, which a caller can replace; the receiving
 * side finds the switch and standardizes what follows it.
 */
#include "views/SorvandelNewWindowLauncher.h"

#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "preferences/AppDiagnostics.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace sorvandel::SorvandelNewWindowLauncher {

QStringList arguments(const QString& folder) {
    return {openDirectorySwitch, Location::standardized(folder)};
}

Starter standardStarter() {
    return [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
}

void open(const QString& folder, std::function<void(bool)> completion, const Starter& starter) {
    QString error;
    const bool started = starter(QCoreApplication::applicationFilePath(), arguments(folder));
    if (!started) {
        error = u"プログラムを起動できませんでした"_s;
        qCCritical(AppDiagnostics::lifecycle()).noquote()
            << u"新規ウィンドウの起動に失敗しました error=%1"_s.arg(AppDiagnostics::privateValue(error));
    }
    if (!completion)
        return;
    // Queued, so the completion runs from the event loop and not inside open(), even when the
    // start failed.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [completion = std::move(completion), started] { completion(started); },
        Qt::QueuedConnection);
}

std::optional<QString> initialDirectory(const QStringList& arguments) {
    const qsizetype index = arguments.indexOf(openDirectorySwitch);
    // The switch as last argument has no folder: with two arguments and the switch at index 1, 1 +
    // 1 >= 2 gives nullopt.
    if (index < 0 || index + 1 >= arguments.size())
        return std::nullopt;
    // A relative path is taken from the working folder, as a file URL made from it would be.
    const QString& path = arguments.at(index + 1);
    if (path.startsWith(u'/') || PathCodec::startsWithScheme(path))
        return Location::standardized(path);
    return PathCodec::standardize(PathCodec::join(QDir::currentPath(), path));
}

} // namespace sorvandel::SorvandelNewWindowLauncher
