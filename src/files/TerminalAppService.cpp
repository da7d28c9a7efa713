/*
 * Finds terminal programs and starts one in a given folder. A stored identifier is matched against
 * a fixed table, whose row names a program to search for or stands for the system terminal.
 * resolvedApplicationURL() turns the settings into a path, and openDirectory() takes that path,
 * checks it and starts it with the options its program understands. Nothing is remembered between
 * calls, so each lookup searches again.
 */
#include "TerminalAppService.h"

#include "platform/DesktopApplications.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"

#include <QStandardPaths>
#include <array>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvandel::TerminalAppService {

using namespace Qt::StringLiterals;

namespace {

// One row of the table. applicationPath() tells the two meanings of a null program apart by the
// identifier.
struct KnownTerminal {
    const char16_t* name;
    const char16_t* bundleIdentifier;
    const char16_t* program; // nullptr: the system terminal, or no Linux program at all
};

// The settings store these identifiers as chosen, so they stay the applications' own identifiers.
constexpr std::array<KnownTerminal, 8> knownTerminals{{
    {u"ターミナル", systemTerminalIdentifier, nullptr},
    {u"iTerm", u"com.googlecode.iterm2", nullptr},
    {u"Warp", u"dev.warp.Warp-Stable", u"warp-terminal"},
    {u"Hyper", u"co.zeit.hyper", u"hyper"},
    {u"WezTerm", u"com.github.wez.wezterm", u"wezterm"},
    {u"kitty", u"net.kovidgoyal.kitty", u"kitty"},
    {u"Ghostty", u"com.mitchellh.ghostty", u"ghostty"},
    {u"Alacritty", u"org.alacritty", u"alacritty"},
}};

std::optional<QString> findProgram(const QString& name) {
    // An unset TERMINAL variable arrives here as an empty name and counts as not found. An
    // absolute path is accepted as well, since findExecutable() checks it directly.
    if (name.isEmpty())
        return std::nullopt;
    const QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        return std::nullopt;
    return PathCodec::standardize(found);
}

std::optional<QString> systemTerminal() {
    if (const std::optional<QString> preferred = findProgram(qEnvironmentVariable("TERMINAL")))
        return preferred;
    for (const auto name :
         {u"x-terminal-emulator", u"gnome-terminal", u"konsole", u"xfce4-terminal", u"xterm"}) {
        if (std::optional<QString> found = findProgram(QString::fromUtf16(name)))
            return found;
    }
    return std::nullopt;
}

// Most terminals start in their working directory; these also take it as an option, which some need
// when a terminal server process opens the window.
QStringList directoryArguments(const QString& program, const QString& folder) {
    char resolved[PATH_MAX];
    // Links are followed so that a generic name gets the options of the program behind it:
    // x-terminal-emulator leading to gnome-terminal.wrapper is treated as the latter. If
    // realpath() fails, the name is taken from the path as given.
    const QString name = PathCodec::fileName(
        ::realpath(PathCodec::encode(program).constData(), resolved) ? PathCodec::decode(resolved) : program);
    // These take the option and folder as one argument joined by "="; the programs below get the
    // folder as an argument of its own, so spaces in it need no quoting either way.
    if (name == u"gnome-terminal" || name == u"gnome-terminal.wrapper" || name == u"xfce4-terminal" ||
        name == u"ghostty")
        return {u"--working-directory="_s + folder};
    if (name == u"konsole")
        return {u"--workdir"_s, folder};
    if (name == u"alacritty")
        return {u"--working-directory"_s, folder};
    if (name == u"kitty")
        return {u"--directory"_s, folder};
    if (name == u"wezterm")
        return {u"start"_s, u"--cwd"_s, folder};
    // Other programs, xterm for one, get no option and depend on the working directory that
    // openDirectory() passes along.
    return {};
}

bool isExecutableFile(const QString& path) {
    const QByteArray bytes = PathCodec::encode(path);
    struct stat info {};
    // The regular-file test keeps out folders, whose execute bits mean search permission. The mode
    // bits tell whether anyone may run the file, access() whether this user may: for an ordinary
    // user, another owner's file with mode 0100 passes the first and fails the second.
    return ::stat(bytes.constData(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0 &&
           ::access(bytes.constData(), X_OK) == 0;
}

AppError terminalError(int code, const QString& description, const QString& path) {
    return AppError::service(u"TerminalAppService"_s, code, description, path);
}

} // namespace

std::optional<QString> applicationPath(const QString& bundleIdentifier) {
    for (const KnownTerminal& terminal : knownTerminals) {
        if (bundleIdentifier != QStringView(terminal.bundleIdentifier))
            continue;
        // Must come before the look at the program, which is null in this row too and would
        // otherwise be reported as not installed.
        if (bundleIdentifier == QStringView(systemTerminalIdentifier))
            return systemTerminal();
        return terminal.program ? findProgram(QString::fromUtf16(terminal.program)) : std::nullopt;
    }
    return std::nullopt;
}

QList<TerminalAppOption> installedApps() {
    QList<TerminalAppOption> out;
    for (const KnownTerminal& terminal : knownTerminals) {
        const QString identifier = QString::fromUtf16(terminal.bundleIdentifier);
        // The system terminal and a named row can give the same path: with TERMINAL set to kitty,
        // both rows are listed.
        if (const std::optional<QString> path = applicationPath(identifier))
            out.append({identifier, QString::fromUtf16(terminal.name), *path});
    }
    return out;
}

QString resolvedApplicationURL(const QString& bundleIdentifier, const QString& customPath) {
    // "custom" with an empty path skips the table and ends at the system terminal, as does an
    // identifier whose program is missing.
    if (bundleIdentifier == QStringView(customIdentifier)) {
        if (!customPath.isEmpty())
            return PathCodec::standardize(customPath);
    } else if (const std::optional<QString> path = applicationPath(bundleIdentifier)) {
        return *path;
    }
    return systemTerminal().value_or(QString());
}

std::optional<QString> customApplicationName(const QString& path) {
    if (path.endsWith(u".desktop"_s)) {
        // A desktop entry that yields no name is not refused yet; it falls through to the
        // executable test, the same order openDirectory() uses.
        if (std::optional<QString> name = DesktopApplications::applicationName(path))
            return name;
    }
    if (isExecutableFile(path))
        return PathCodec::fileName(path);
    return std::nullopt;
}

Result<void> openDirectory(const QString& folder, const QString& applicationPath) {
    if (applicationPath.isEmpty())
        return fail(terminalError(1, u"ターミナルアプリケーションが見つかりません。"_s, {}));
    // Checked before anything starts, so a bad folder is reported as an error here and not left to
    // the terminal.
    if (!FileSystemCalls::isFolder(folder))
        return fail(AppError::fromErrno(ENOTDIR, FileAccess::Reading, folder));
    if (applicationPath.endsWith(u".desktop"_s) && DesktopApplications::isLaunchableEntry(applicationPath))
        return DesktopApplications::launch(applicationPath, {}, folder);
    // The folder goes in twice, as an option where the program has one and as the working
    // directory for those without.
    if (isExecutableFile(applicationPath))
        return DesktopApplications::startProgram(applicationPath, directoryArguments(applicationPath, folder),
                                                 folder);
    const QString name = PathCodec::fileName(applicationPath);
    return fail(terminalError(
        2,
        u"“"_s + name +
            u"”をターミナルとして開けません。実行可能なファイルか、アプリケーションのデスクトップエントリを選択してください。"_s,
        applicationPath));
}

} // namespace sorvandel::TerminalAppService
