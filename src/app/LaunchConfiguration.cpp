/*
 * Works out the launch configuration by testing the arguments first, then the automation suite,
 * then the initial directory, and returning at the first that applies. What no row overrides keeps
 * the defaults of the struct and the standard store. The defaults database is reached only through
 * the functions in `suites`.
 */
#include "app/LaunchConfiguration.h"

#include "views/SorvandelNewWindowLauncher.h"

#include <QProcessEnvironment>

using namespace Qt::StringLiterals;

namespace sorvandel {

LaunchConfiguration makeLaunchConfiguration(const QStringList& arguments,
                                            const QHash<QString, QString>& environment,
                                            const LaunchSuites& suites, const QString& homePath,
                                            qint64 processID) {
    LaunchConfiguration configuration;
    configuration.preferencesDefaults = suites.standard;

    // Tested before the environment, so a window process that carries automation variables still
    // becomes a plain new window on the standard store.
    if (const std::optional<QString> folder = SorvandelNewWindowLauncher::initialDirectory(arguments)) {
        configuration.mode = LaunchMode::newWindow;
        configuration.initialURL = *folder;
        configuration.sessionPersistenceEnabled = configuration.sessionRestorationEnabled = false;
        configuration.softwareUpdatesEnabled = false;
        return configuration;
    }

    const QString initialDirectory = environment.value(u"SORVANDEL_INITIAL_DIRECTORY"_s);
    const QString suiteName = environment.value(u"SORVANDEL_AUTOMATION_SUITE"_s);
    if (!suiteName.isEmpty()) {
        // A suite that cannot be opened, or a missing opener, is no error: control falls through
        // to the initial directory, and without one to the ordinary launch.
        if (DefaultsStore* store = suites.open ? suites.open(suiteName) : nullptr) {
            configuration.mode = LaunchMode::automationSuite;
            // Both session flags stay true in this row, unlike the rows for a new window and a
            // fresh suite.
            configuration.initialURL = initialDirectory.isEmpty() ? homePath : initialDirectory;
            configuration.preferencesDefaults = store;
            configuration.softwareUpdatesEnabled = false;
            return configuration;
        }
    }

    if (!initialDirectory.isEmpty()) {
        // Process 4242 gets "Sorvandel.Automation.4242". The system reuses process identifiers, so
        // keys of an earlier run may still stand under that name; removing them has to come before
        // the open.
        const QString freshSuite = u"Sorvandel.Automation."_s + QString::number(processID);
        if (suites.remove)
            suites.remove(freshSuite);
        DefaultsStore* store = suites.open ? suites.open(freshSuite) : nullptr;
        configuration.mode = LaunchMode::automationInitialDirectory;
        configuration.initialURL = initialDirectory;
        configuration.preferencesDefaults = store ? store : suites.standard;
        configuration.sessionPersistenceEnabled = configuration.sessionRestorationEnabled = false;
        configuration.softwareUpdatesEnabled = false;
        return configuration;
    }

    configuration.mode = LaunchMode::ordinary;
    configuration.initialURL = homePath;
    return configuration;
}

QHash<QString, QString> processEnvironment() {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QHash<QString, QString> result;
    for (const QString& name : environment.keys())
        result.insert(name, environment.value(name));
    return result;
}

} // namespace sorvandel
