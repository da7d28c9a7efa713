#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace sorvandel {

// Opening a folder in a new window starts the program once more, with "--sorvandel-open-directory" and
// the folder's plain path as the two arguments; a starting instance reads them back. A location that no
// path names (the Applications folder) travels as its URL, unchanged.
namespace SorvandelNewWindowLauncher {

inline const QString openDirectorySwitch = QStringLiteral("--sorvandel-open-directory");

// Opening more folders than this at once in new windows asks the user first.
inline constexpr qsizetype confirmationThreshold = 10;

// The arguments handed to the new instance for `folder` (standardized by Location::standardized: a
// path not percent-encoded, a URL that names no local path as it stands).
QStringList arguments(const QString& folder);

// Starts a program with an argument vector (never a shell) and answers whether it started.
using Starter = std::function<bool(const QString& program, const QStringList& arguments)>;
// QProcess::startDetached.
Starter standardStarter();

// Starts a new instance of the running program with `arguments(folder)` through `starter` and returns at
// once. The completion, when given, runs later on the main thread with whether the start succeeded; a
// failure is logged in the lifecycle category. Main thread.
void open(const QString& folder, std::function<void(bool)> completion = {},
          const Starter& starter = standardStarter());

// The folder after the first argument that is exactly the switch (the executable path counts as an
// argument), standardized (a relative path from the working folder; a URL by Location::standardized)
// and not checked for existence; nullopt when there is no switch or nothing follows it.
std::optional<QString> initialDirectory(const QStringList& arguments);

} // namespace SorvandelNewWindowLauncher

} // namespace sorvandel
