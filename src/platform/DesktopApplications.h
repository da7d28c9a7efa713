#pragma once

#include "platform/AppError.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace sorvandel {

// The desktop's applications, read through GIO from the desktop entries under $XDG_DATA_HOME and
// $XDG_DATA_DIRS. An application is named by the path of its .desktop file. Programs are always started
// from argument vectors (GIO expands the entry's field codes); no shell is involved. Thread-safe.
namespace DesktopApplications {

// The MIME type of a local item as the desktop sees it: "inode/directory" for folders, else the type
// from the name and, where the name says nothing, the content.
QString contentTypeForPath(const QString& path);

// Desktop-file paths of the applications that open items of `contentType`: the default application
// first, then the recommended ones, then those registered for a parent type; each once.
QStringList applicationsForContentType(const QString& contentType);

// The entry's Name in the program's locale (falling back to the unlocalised Name); nullopt when the
// file is not a launchable desktop entry.
std::optional<QString> applicationName(const QString& desktopFilePath);

// True when the file is a desktop entry that GIO can launch.
bool isLaunchableEntry(const QString& desktopFilePath);

// Starts the application with the items as file URIs (built from the raw path bytes). With a
// non-empty `workingDirectory` the program starts in that folder. Fails with GIO's message.
Result<void> launch(const QString& desktopFilePath, const QStringList& itemPaths,
                    const QString& workingDirectory = {});

// Starts `program` (an absolute path) with `arguments` in `workingDirectory`, detached: the child is
// reaped by GIO and never waited for. Fails with GIO's message when the program cannot be started.
Result<void> startProgram(const QString& program, const QStringList& arguments,
                          const QString& workingDirectory);

} // namespace DesktopApplications

} // namespace sorvandel
