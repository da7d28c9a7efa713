#pragma once

#include "platform/AppError.h"

#include <QList>
#include <QString>
#include <optional>

namespace sorvandel {

// A terminal application the settings offer: the stored identifier, its display name and where it was
// found (the path of its program).
struct TerminalAppOption {
    QString bundleIdentifier;
    QString name;
    QString url;

    friend bool operator==(const TerminalAppOption&, const TerminalAppOption&) = default;
};

// The known terminal applications and opening a folder in the configured one. Stored identifiers are
// only ever looked up in the fixed table, never run. "com.apple.Terminal" stands for the system's default
// terminal: $TERMINAL, then x-terminal-emulator, then the first installed of gnome-terminal, konsole,
// xfce4-terminal and xterm. Programs are found on $PATH. Stateless; any thread.
namespace TerminalAppService {

inline constexpr auto systemTerminalIdentifier = u"com.apple.Terminal";
inline constexpr auto customIdentifier = u"custom";

// The table's terminals that are installed, in table order.
QList<TerminalAppOption> installedApps();

// Where the program for one table identifier is; nullopt for unknown identifiers and missing programs.
std::optional<QString> applicationPath(const QString& bundleIdentifier);

// The configured terminal: the custom path for "custom" with a non-empty path (whether or not anything
// is there), else the identifier's program, else the system terminal. Empty only when no terminal at all
// is installed. Never fails.
QString resolvedApplicationURL(const QString& bundleIdentifier, const QString& customPath);

// The name under which a custom application is shown: a launchable desktop entry's Name, an executable
// file's own name; nullopt for anything else (which openDirectory() would refuse). Reads the file.
std::optional<QString> customApplicationName(const QString& path);

// Opens a terminal at `folder` (its working directory) with the application that
// resolvedApplicationURL() answered. A custom application must be an executable file or a desktop
// entry; anything else is refused with a clear error and nothing is started.
Result<void> openDirectory(const QString& folder, const QString& applicationPath);

} // namespace TerminalAppService

} // namespace sorvandel
