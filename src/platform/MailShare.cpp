#include "platform/MailShare.h"

#include <QProcess>
#include <QStandardPaths>

namespace sorvandel::MailShare {

namespace {

QString mailClientProgram() {
    // The search walks the PATH folders: once, not on every update of the window's commands.
    static const QString found = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    return found;
}

} // namespace

bool isAvailable() {
    return !mailClientProgram().isEmpty();
}

bool share(const QStringList& files) {
    if (!isAvailable() || files.isEmpty())
        return false;
    QStringList arguments;
    for (const QString& file : files)
        arguments << QStringLiteral("--attach") << file;
    return QProcess::startDetached(mailClientProgram(), arguments);
}

} // namespace sorvandel::MailShare
