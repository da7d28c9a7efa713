#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace sorvandel {

class DefaultsStore;

// How this process runs, decided once at start-up from its arguments and environment.
enum class LaunchMode {
    // Started with "--sorvandel-open-directory" and a folder: a further browser window.
    newWindow,
    // An automated run in the suite named by SORVANDEL_AUTOMATION_SUITE.
    automationSuite,
    // An automated run at SORVANDEL_INITIAL_DIRECTORY in a fresh per-process suite.
    automationInitialDirectory,
    ordinary,
};

// The mode of the process. The two session flags always hold the same value.
struct LaunchConfiguration {
    LaunchMode mode = LaunchMode::ordinary;
    // The folder of the first tab when no session is restored (an absolute path; for an automated run at
    // an initial folder, the variable's value unchanged).
    QString initialURL;
    bool sessionPersistenceEnabled = true;
    bool sessionRestorationEnabled = true;
    // Not owned; the store of the settings, the sidebar, the session and the column widths.
    DefaultsStore* preferencesDefaults = nullptr;
    bool softwareUpdatesEnabled = true;
};

// What the launch table may do to the defaults database, so that tests can decide it.
struct LaunchSuites {
    // The store of a named suite, or nullptr when it cannot be opened.
    std::function<DefaultsStore*(const QString& name)> open;
    // Deletes every key of the named suite (never called with the standard domain).
    std::function<void(const QString& name)> remove;
    DefaultsStore* standard = nullptr;
};

// The launch table: the first row whose condition holds decides. A pure function of its inputs: it reads
// no process state of its own. `homePath` is the user's home folder; `processID` names the fresh suite of
// an automated run at an initial folder, which is emptied before use. The automation suite's name is
// data: it is only ever opened, and the only suite this function removes is "Sorvandel.Automation."
// followed by the process identifier.
LaunchConfiguration makeLaunchConfiguration(const QStringList& arguments,
                                            const QHash<QString, QString>& environment,
                                            const LaunchSuites& suites, const QString& homePath,
                                            qint64 processID);

// The process's environment as a map (names without a value are kept with an empty value).
QHash<QString, QString> processEnvironment();

} // namespace sorvandel
