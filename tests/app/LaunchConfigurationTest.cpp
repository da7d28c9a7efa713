/*
 * Checks how a launch is configured from its arguments, environment and process id, and how
 * refused folder reads are detected and worded. The launch tests go through one helper that hands
 * in-memory suites to makeLaunchConfiguration, then compare the returned mode, start folder and
 * flags, and compare the chosen defaults store by address. Those stores belong to the fake, so it
 * has to outlive each configuration made from it. The access tests pass in a reader function that
 * returns an errno value, so no real folder is touched.
 */
#include "app/LaunchConfiguration.h"
#include "app/FullDiskAccessChecker.h"
#include "platform/DefaultsStore.h"
#include "platform/PosixErrorReason.h"

#include "support/QtPrinters.h"

#include <QHash>
#include <cerrno>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// Suites that exist only in memory; "unopenable" cannot be opened, like the standard domain.
struct FakeSuites {
    InMemoryDefaultsStore standard;
    std::map<QString, std::unique_ptr<InMemoryDefaultsStore>> suites;
    QStringList removed;
    // When false, names starting with "Sorvandel.Automation." are refused while other names still
    // open, which drives the fallback to the standard store.
    bool freshSuiteOpens = true;

    // Both lambdas capture this, and the result also points at the standard member, so neither the
    // returned object nor a store obtained through it may be used after this fake is gone.
    LaunchSuites interface() {
        LaunchSuites result;
        result.standard = &standard;
        result.open = [this](const QString& name) -> DefaultsStore* {
            if (name.isEmpty() || name == u"unopenable"_s || name == DefaultsStore::standardDomain())
                return nullptr;
            if (!freshSuiteOpens && name.startsWith(u"Sorvandel.Automation."_s))
                return nullptr;
            // The first lookup inserts a null pointer that is filled just below. Later openings of
            // the same name return the same store, which lets tests compare addresses across
            // launches.
            auto& store = suites[name];
            if (!store)
                store = std::make_unique<InMemoryDefaultsStore>();
            return store.get();
        };
        result.remove = [this](const QString& name) {
            // The name is recorded even when no such suite exists, so tests can see the request
            // itself.
            removed.append(name);
            // The store is emptied, not erased: a configuration from an earlier launch may still
            // point at it, and erasing would leave that pointer dangling.
            if (auto it = suites.find(name); it != suites.end())
                it->second->clear();
        };
        return result;
    }
};

const QString home = u"/home/u"_s;
const QString binary = u"/usr/bin/sorvandel"_s;

// The process id becomes the end of the fresh suite's name, so the default of 42 gives
// "Sorvandel.Automation.42", the name the expectations spell out.
LaunchConfiguration launch(FakeSuites& suites, const QStringList& arguments,
                           const QHash<QString, QString>& environment, qint64 pid = 42) {
    return makeLaunchConfiguration(arguments, environment, suites.interface(), home, pid);
}

} // namespace

// Each row of the table is one launch. The paths show a difference between the sources: the
// switch's "/data/./a/../b/" comes out cleaned as "/data/b", while the variable's "rel/../x" is
// kept exactly as given.
TEST(LaunchConfiguration, TheFirstRowThatHoldsDecides) {
    struct Case {
        const char* name;
        QStringList arguments;
        QHash<QString, QString> environment;
        LaunchMode mode;
        QString initialURL;
        QString suite; // empty: the standard defaults
        bool session;
        bool updates;
    };
    const QHash<QString, QString> both{{u"SORVANDEL_AUTOMATION_SUITE"_s, u"ui"_s},
                                       {u"SORVANDEL_INITIAL_DIRECTORY"_s, u"/tmp/start"_s}};
    const std::vector<Case> cases{
        {"switch wins over both variables",
         {binary, u"--sorvandel-open-directory"_s, u"/data/./a/../b/"_s},
         both,
         LaunchMode::newWindow,
         u"/data/b"_s,
         {},
         false,
         false},
        {"switch as the last argument is ignored",
         {binary, u"--sorvandel-open-directory"_s},
         {},
         LaunchMode::ordinary,
         home,
         {},
         true,
         true},
        {"switch with a glued path is not the switch",
         {binary, u"--sorvandel-open-directory=/data"_s},
         {},
         LaunchMode::ordinary,
         home,
         {},
         true,
         true},
        {"automation suite with an initial folder",
         {binary},
         both,
         LaunchMode::automationSuite,
         u"/tmp/start"_s,
         u"ui"_s,
         true,
         false},
        {"automation suite alone starts at home",
         {binary},
         {{u"SORVANDEL_AUTOMATION_SUITE"_s, u"ui"_s}, {u"SORVANDEL_INITIAL_DIRECTORY"_s, u""_s}},
         LaunchMode::automationSuite,
         home,
         u"ui"_s,
         true,
         false},
        {"empty automation suite falls to the initial folder row",
         {binary},
         {{u"SORVANDEL_AUTOMATION_SUITE"_s, u""_s}, {u"SORVANDEL_INITIAL_DIRECTORY"_s, u"rel/../x"_s}},
         LaunchMode::automationInitialDirectory,
         u"rel/../x"_s,
         u"Sorvandel.Automation.42"_s,
         false,
         false},
        {"unopenable automation suite falls through",
         {binary},
         {{u"SORVANDEL_AUTOMATION_SUITE"_s, u"unopenable"_s}},
         LaunchMode::ordinary,
         home,
         {},
         true,
         true},
        {"the standard domain is no automation suite",
         {binary},
         {{u"SORVANDEL_AUTOMATION_SUITE"_s, DefaultsStore::standardDomain()}},
         LaunchMode::ordinary,
         home,
         {},
         true,
         true},
        {"ordinary", {binary}, {}, LaunchMode::ordinary, home, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each row keeps stores and recorded removals from one launch out of the
        // next one's checks.
        FakeSuites suites;
        const LaunchConfiguration configuration = launch(suites, c.arguments, c.environment);
        EXPECT_EQ(configuration.mode, c.mode);
        EXPECT_EQ(configuration.initialURL, c.initialURL);
        EXPECT_EQ(configuration.sessionPersistenceEnabled, c.session);
        EXPECT_EQ(configuration.sessionRestorationEnabled, c.session);
        EXPECT_EQ(configuration.softwareUpdatesEnabled, c.updates);
        if (c.suite.isEmpty()) {
            EXPECT_EQ(configuration.preferencesDefaults, &suites.standard);
        } else {
            // This must be an ASSERT because at() throws for a missing name. A failure here leaves
            // the whole test, so the remaining rows are not run.
            ASSERT_TRUE(suites.suites.contains(c.suite));
            EXPECT_EQ(configuration.preferencesDefaults, suites.suites.at(c.suite).get());
        }
        // Only the fresh per-process suite is ever removed.
        for (const QString& removed : suites.removed)
            EXPECT_EQ(removed, u"Sorvandel.Automation.42"_s);
    }
}

TEST(LaunchConfiguration, AnInitialFolderRunStartsFromAnEmptiedSuiteOfItsOwn) {
    FakeSuites suites;
    const QHash<QString, QString> environment{{u"SORVANDEL_INITIAL_DIRECTORY"_s, u"/tmp/start"_s}};
    LaunchConfiguration first = launch(suites, {binary}, environment, 7);
    // Leaves a value behind in the suite, so that the second launch with the same process id has
    // something to clear.
    first.preferencesDefaults->set(u"BrowserSession.v1"_s, u"left over"_s);
    const LaunchConfiguration again = launch(suites, {binary}, environment, 7);
    EXPECT_EQ(again.preferencesDefaults, first.preferencesDefaults);
    EXPECT_FALSE(again.preferencesDefaults->contains(u"BrowserSession.v1"_s));
    // Two entries, because removal is requested on the first launch too, when the suite does not
    // exist yet.
    EXPECT_EQ(suites.removed, (QStringList{u"Sorvandel.Automation.7"_s, u"Sorvandel.Automation.7"_s}));

    const LaunchConfiguration other = launch(suites, {binary}, environment, 8);
    // Process id 8 gives a different suite name and so a different store. The older pointer is
    // still valid to compare, since removal only empties a store.
    EXPECT_NE(other.preferencesDefaults, first.preferencesDefaults);
    EXPECT_TRUE(suites.standard.keys().isEmpty());
}

TEST(LaunchConfiguration, AnUnopenableFreshSuiteFallsBackToTheStandardDefaults) {
    FakeSuites suites;
    suites.freshSuiteOpens = false;
    const LaunchConfiguration configuration =
        launch(suites, {binary}, {{u"SORVANDEL_INITIAL_DIRECTORY"_s, u"/tmp/start"_s}});
    // Falling back changes only the store: the mode stays that of an initial folder run and
    // session persistence stays off, even though the standard defaults are now in use.
    EXPECT_EQ(configuration.mode, LaunchMode::automationInitialDirectory);
    EXPECT_EQ(configuration.preferencesDefaults, &suites.standard);
    EXPECT_FALSE(configuration.sessionPersistenceEnabled);
    EXPECT_EQ(suites.removed, QStringList{u"Sorvandel.Automation.42"_s});
}

TEST(FullDiskAccessChecker, ProbesUnlessAnAutomatedRunSaysNot) {
    EXPECT_TRUE(FullDiskAccessChecker::shouldProbeAccess({}));
    // Only the exact value "1" of this variable turns the probe off; "0" and "true" leave it on.
    EXPECT_TRUE(FullDiskAccessChecker::shouldProbeAccess({{u"SORVANDEL_UI_TESTING"_s, u"0"_s}}));
    EXPECT_TRUE(FullDiskAccessChecker::shouldProbeAccess({{u"SORVANDEL_UI_TESTING"_s, u"true"_s}}));
    EXPECT_FALSE(FullDiskAccessChecker::shouldProbeAccess({{u"SORVANDEL_UI_TESTING"_s, u"1"_s}}));
    EXPECT_FALSE(FullDiskAccessChecker::shouldProbeAccess({{u"XCTestConfigurationFilePath"_s, u""_s}}));

    // Only a refused read asks for access; a missing trash is no reason.
    const auto reader = [](int error) { return [error](const QString&) { return error; }; };
    // The result is tested as a bool: it is empty for ENOENT and for 0, meaning success, and holds
    // a value for EACCES and EPERM.
    EXPECT_FALSE(FullDiskAccessChecker::firstRefusedRead({u"/t"_s}, reader(ENOENT)));
    EXPECT_FALSE(FullDiskAccessChecker::firstRefusedRead({u"/t"_s}, reader(0)));
    EXPECT_TRUE(FullDiskAccessChecker::firstRefusedRead({u"/t"_s}, reader(EACCES)));
    EXPECT_TRUE(FullDiskAccessChecker::firstRefusedRead({u"/t"_s}, reader(EPERM)));
}

TEST(FullDiskAccessChecker, NamesTheFolderThatCouldNotBeReadAndWhyWithNoSettingsPath) {
    // "/trash" reads without error and only "/home/a" is refused, so the search has to go past the
    // first folder and report the second.
    const auto reader = [](const QString& folder) { return folder == u"/home/a"_s ? EACCES : 0; };
    const auto refused = FullDiskAccessChecker::firstRefusedRead({u"/trash"_s, u"/home/a"_s}, reader);
    // The result is dereferenced below, so the test must stop here if it is empty.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->folder, u"/home/a"_s);
    EXPECT_EQ(refused->error, EACCES);
    const QString message = FullDiskAccessChecker::alertMessage(*refused);
    // The reason comes from the same PosixErrorReason lookup, so the expected message does not
    // depend on that text's exact wording.
    EXPECT_EQ(message, u"「/home/a」を読み込めませんでした（"_s + PosixErrorReason::text(EACCES) + u"）。"_s);
    // The two phrases mean "System Settings" and "Full Disk Access"; neither may appear in the
    // message.
    EXPECT_FALSE(message.contains(u"システム設定"_s));
    EXPECT_FALSE(message.contains(u"フルディスクアクセス"_s));
}
