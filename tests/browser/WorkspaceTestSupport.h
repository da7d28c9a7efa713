#pragma once

#include "BrowserTestSupport.h"

#include "browser/BrowserWorkspaceModel.h"
#include "files/RecursiveFileSearchService.h"
#include "files/SessionFileReferenceResolver.h"
#include "platform/DefaultsStore.h"
#include "platform/Pasteboard.h"
#include "preferences/AppPreferences.h"
#include "preferences/DirectoryViewPreferencesStore.h"

#include <QSet>
#include <QStringList>
#include <memory>

namespace sorvandel::test {

// A recursive search that finds nothing at once.
class NoSearch final : public RecursiveFileSearching {
public:
    QFuture<Result<RecursiveFileSearchResult>> search(const QUrl&, const QString&, bool, int, Progress,
                                                      CancellationTokenPtr) override {
        ++count;
        return QtFuture::makeReadyFuture(Result<RecursiveFileSearchResult>(RecursiveFileSearchResult{}));
    }
    int count = 0;
};

// References that hold the path alone and resolve to it.
class PathResolver final : public SessionFileReferenceResolving {
public:
    SessionFileReference reference(const QString& location) const override {
        return SessionFileReference{location, {}, {}, {}, {}};
    }
    std::optional<QString> currentURL(const SessionFileReference& reference) const override {
        return reference.path;
    }
};

// A workspace on in-memory defaults (the session's own, and one for the settings and the per-folder
// store), manual listings, fake folder monitors and manual time. Folders "exist" when listed in
// `existing`. The listings are answered by completeListings().
struct WorkspaceHarness {
    explicit WorkspaceHarness(BrowserWorkspaceConfiguration configuration = {}) {
        configuration.defaults = &sessionDefaults;
        configuration.preferences = &preferences;
        configuration.directoryViewPreferences = &folderSettings;
        if (!configuration.recursiveSearchService)
            configuration.recursiveSearchService = search;
        if (!configuration.sessionFileReferenceResolver)
            configuration.sessionFileReferenceResolver = std::make_shared<PathResolver>();
        if (configuration.initialURL.isEmpty())
            configuration.initialURL = QStringLiteral("/home/user");
        if (!configuration.pasteboard)
            configuration.pasteboard = &pasteboard;
        this->configuration = configuration;
    }
    ~WorkspaceHarness() {
        workspace.reset();
        listing->completeAll(AppError::cancelled());
        settleBackgroundWork();
    }

    BrowserWorkspaceModel& make() {
        BrowserWorkspaceEnvironment environment;
        environment.scheduler = &scheduler;
        environment.clock = &scheduler;
        environment.makeDirectoryService = [this]() -> std::shared_ptr<DirectoryLoading> {
            if (diskListing)
                return diskListing;
            return listing;
        };
        environment.browser = monitors.environment(scheduler);
        environment.tab.scheduler = &scheduler;
        environment.tab.startTreeMonitor =
            [](const QString& root, double, QObject*,
               std::function<void()>) -> Result<std::unique_ptr<DirectoryTreeMonitor>> {
            return fail(DirectoryTreeMonitorError::doesNotExist(root));
        };
        environment.directoryExists = [this](const QString& path) { return existing.contains(path); };
        environment.updateQuickLook = [this](const std::function<QStringList()>& selection) {
            quickLook.append(selection());
        };
        environment.isQuickLookVisible = [this] { return quickLookVisible; };
        environment.setQuickLookKeepsOpenWhenSelectionEmpties = [this](bool keepsOpen) {
            quickLookKeepsOpen.append(keepsOpen);
        };
        environment.managedFileOperationExecutor = executor;
        if (adjustEnvironment)
            adjustEnvironment(environment);
        workspace = std::make_unique<BrowserWorkspaceModel>(configuration, environment);
        return *workspace;
    }

    // Answers every open listing with an empty folder, so that the browsers commit and watch.
    void completeListings() {
        for (std::size_t i = 0; i < listing->calls.size(); ++i) {
            if (!listing->calls[i]->result)
                listing->complete(i, QList<FileItem>{});
        }
        flushTurns();
    }

    MemoryPasteboard pasteboard;
    InMemoryDefaultsStore sessionDefaults;
    InMemoryDefaultsStore settingsDefaults;
    AppPreferences preferences{settingsDefaults};
    DirectoryViewPreferencesStore folderSettings{settingsDefaults};
    std::shared_ptr<NoSearch> search = std::make_shared<NoSearch>();
    std::shared_ptr<ManualDirectoryService> listing = std::make_shared<ManualDirectoryService>();
    // When set (before make()), browsers list the disk instead of waiting for completeListings().
    std::shared_ptr<DirectoryLoading> diskListing;
    ManualScheduler scheduler;
    FakeMonitors monitors;
    QSet<QString> existing;
    QList<QStringList> quickLook;
    bool quickLookVisible = false;
    QList<bool> quickLookKeepsOpen;
    // The body of queued operations; none: the real one.
    std::optional<ManagedFileOperationExecutor> executor;
    // Changes the environment just before the workspace is made (services and seams of the commands).
    std::function<void(BrowserWorkspaceEnvironment&)> adjustEnvironment;
    BrowserWorkspaceConfiguration configuration;
    std::unique_ptr<BrowserWorkspaceModel> workspace;
};

} // namespace sorvandel::test
