#include "BrowserModel.h"

#include <QCoroFuture>
#include <QDir>
#include <QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "cloud/OneDriveOfficeDocumentLauncher.h"
#include "files/OpenWithService.h"
#include "files/QuickLookController.h"
#include "files/VirtualLocation.h"
#include "platform/Allocator.h"
#include "platform/DesktopWords.h"
#include "platform/Location.h"
#include "platform/MountTable.h"
#include "platform/PathCodec.h"
#include "platform/PublishedProperty.h"
#include "platform/ThreadPools.h"
#include "platform/Trash.h"
#include "preferences/AppDiagnostics.h"
#include "preferences/UserFacingErrorFormatter.h"
#include "sidebar/WorkspacePaths.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// Listings at least this long are compared with the previous one off the main thread.
constexpr qsizetype changeSetOffThreadThreshold = 2000;
// Replacing a listing at least this long frees enough (the listing's copies on the workers, the change
// set, the previous listing and the views' copies of it) that the heap's free pages are handed back to
// the system once the views have taken the new one; the allocator keeps them otherwise.
constexpr qsizetype memoryReleaseThreshold = 10000;
// A patch's copy of a listing at least this long has its fresh pages cleared on several threads first.
constexpr qsizetype parallelCopyThreshold = 10000;
// A listing or change set at least this long that the model lets go is freed off the main thread: freeing
// tens of thousands of items costs the main thread a frame or more.
constexpr qsizetype offThreadReleaseThreshold = 2000;

// Whether `listing` takes a patch of `count` entries without the main thread copying every item: nobody
// else holds it (a write would copy it) and it has room for `count` more items. The model's listings keep
// their room after their end (they are appended to and cut at the end, never at the front).
bool patchesInPlace(const QList<FileItem>& listing, qsizetype count) {
    return listing.isDetached() && listing.capacity() - listing.size() >= count;
}

const QString dsStoreName = u".DS_Store"_s;

// The home folder of the named user, or none ("~user" in the address field).
std::optional<QString> homeOfUser(const QString& user) {
    const QByteArray name = PathCodec::encode(user);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return std::nullopt;
    return PathCodec::decode(QByteArrayView(found->pw_dir));
}

// Path-string tilde expansion: "~" and "~/…" below `home`, "~user" and "~user/…" below that user's home
// folder; anything else, and an unknown user, unchanged. The result is not standardized: navigate() does
// that.
QString expandTilde(const QString& text, const QString& home) {
    if (!text.startsWith(u'~'))
        return text;
    const qsizetype slash = text.indexOf(u'/');
    const QString user = text.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : text.mid(slash);
    std::optional<QString> base = user.isEmpty() ? std::optional<QString>(home) : homeOfUser(user);
    if (!base)
        return text;
    return *base + rest;
}

// Whether a location the model keeps (standardized) lies on the volume mounted at `volumePath`.
bool isOnVolume(const QString& path, const QString& volumePath) {
    if (!path.startsWith(u'/'))
        return false;
    if (volumePath == u"/"_s)
        return true;
    return path == volumePath || path.startsWith(volumePath + u'/');
}

QStringList pathComponents(const QString& path) {
    return path.split(u'/', Qt::SkipEmptyParts);
}

} // namespace

BrowserModel::BrowserModel(const QString& initialURL, std::shared_ptr<DirectoryLoading> directoryService,
                           bool showsHiddenFiles, bool showsDSStoreFiles, bool loadImmediately,
                           bool monitorsDirectoryChanges, FileOpenHandler fileOpenHandler,
                           OfficeModeProvider officeFileOpeningModeProvider, Environment environment,
                           QObject* parent)
    : QObject(parent)
    , m_currentURL(Location::standardized(initialURL))
    , m_showsHiddenFiles(showsHiddenFiles)
    , m_showsDSStoreFiles(showsDSStoreFiles)
    , m_addressText(m_currentURL)
    , m_directoryService(std::move(directoryService))
    , m_monitorsDirectoryChanges(monitorsDirectoryChanges)
    , m_fileOpenHandler(fileOpenHandler ? std::move(fileOpenHandler) : defaultFileOpenHandler())
    , m_officeFileOpeningModeProvider(std::move(officeFileOpeningModeProvider))
    , m_environment(std::move(environment)) {
    if (!m_environment.homeDirectory)
        m_environment.homeDirectory = [] { return PathCodec::standardize(QDir::homePath()); };
    if (!m_environment.launchApplication)
        m_environment.launchApplication = [](QString application) {
            return OpenWithService::openUsingDesktop({}, std::move(application));
        };
    if (!m_environment.remoteMode)
        m_environment.remoteMode = [](const QString& path, const QString& home) {
            return RemoteDirectoryRefreshPolicy::mode(path, home);
        };
    if (!m_environment.trashVolumes)
        m_environment.trashVolumes = [] {
            const Result<MountTable> table = MountTable::current();
            return table ? Trash::localMountPoints(*table) : QStringList();
        };
    if (!m_environment.volumeTrashFolders)
        m_environment.volumeTrashFolders = [](const QString& mountPoint) {
            return Trash::userTrashFolders({mountPoint});
        };
    if (!m_environment.startVolumeTrashMonitor)
        m_environment.startVolumeTrashMonitor = [](const QString& path, DirectoryMonitor::Callback onEvent) {
            return DirectoryMonitor::start(path, std::move(onEvent));
        };
    if (!m_environment.startDirectoryMonitor)
        m_environment.startDirectoryMonitor = [](const QString& path, const MainThreadRelay& relay,
                                                 DirectoryMonitor::NamedCallback onEvent) {
            return DirectoryMonitor::startWithNamesThrough(path, relay, std::move(onEvent));
        };
    if (!m_environment.makeRemoteMonitor) {
        Scheduler* scheduler = &this->scheduler();
        m_environment.makeRemoteMonitor = [scheduler](const QString& path,
                                                      RemoteDirectoryRefreshPolicy::Mode mode,
                                                      std::chrono::milliseconds interval,
                                                      std::function<void()> onChange) {
            RemoteDirectoryRefreshMonitor::Environment environment;
            environment.scheduler = scheduler;
            return RemoteDirectoryRefreshMonitor::create(QUrl(PathCodec::fileUrlString(path)), mode, interval,
                                                         std::move(onChange), std::move(environment));
        };
    }
    if (!m_environment.openOfficeDocumentOnline)
        m_environment.openOfficeDocumentOnline = [](const QString& path, std::function<void()> fallback) {
            return OneDriveOfficeDocumentLauncher::open(path, std::move(fallback));
        };
    if (!m_environment.closePreviewPanel)
        m_environment.closePreviewPanel = [] { QuickLookController::shared()->orderOut(); };
    if (!m_officeFileOpeningModeProvider)
        m_officeFileOpeningModeProvider = [] { return OfficeFileOpeningMode::finder; };
    if (loadImmediately)
        performNavigation(m_currentURL, NavigationTransition::initial);
}

BrowserModel::~BrowserModel() {
    // Tasks hold the model weakly; cancelling wakes their sleeps so that none stays suspended.
    for (const TaskHandle& task : {m_loadTask, m_monitorReloadTask, m_patchTask, m_remoteRefreshSetupTask}) {
        if (task)
            task->cancel();
    }
    cancelAnswerWaits();
    // The model counts as alive for queued answers until its QObject part goes, after its members. A
    // watch still on its way is refused now, and the listing service (the caller's, whose end may run
    // the main loop and so deliver such answers) is let go while every member still stands.
    dropDirectoryMonitor();
    m_directoryService.reset();
}

BrowserModel::FileOpenHandler BrowserModel::defaultFileOpenHandler(OpenWithService service) {
    return [service = std::move(service)](QString path,
                                          std::function<bool()> isWanted) -> QCoro::Task<Result<void>> {
        // Copied into the frame: the handler that made this call may be gone when it resumes.
        const OpenWithService own = service;
        QFuture<QStringList> looked =
            QtConcurrent::run(ThreadPools::forPath(ThreadPools::userInitiated(), path),
                              [provider = own.applicationsProvider, path] { return provider(path); });
        const QStringList applications = co_await looked;
        if (isWanted && !isWanted())
            co_return fail(AppError::cancelled());
        if (applications.isEmpty())
            co_return fail(noApplicationError(path));
        QCoro::Task<Result<void>> launch = own.openHandler({path}, applications.first());
        co_return co_await std::move(launch);
    };
}

AppError BrowserModel::noApplicationError(const QString& path) {
    AppError error = AppError::service(u"Sorvandel.OpenFile"_s, 1, DesktopWords::noApplicationForFile, path);
    error.failureReason = DesktopWords::noApplicationForFile;
    return error;
}

Scheduler& BrowserModel::scheduler() const {
    return m_environment.scheduler ? *m_environment.scheduler : Scheduler::mainThread();
}

Clock& BrowserModel::clock() const {
    if (m_environment.clock)
        return *m_environment.clock;
    if (auto* own = dynamic_cast<Clock*>(&scheduler()))
        return *own;
    return Clock::system();
}

QString BrowserModel::homeDirectory() const {
    return m_environment.homeDirectory();
}

void BrowserModel::setErrorMessage(std::optional<QString> message) {
    m_bannerFromListing = false;
    if (m_noteMessage)
        publish(this, m_noteMessage, std::nullopt, &BrowserModel::noteMessageChanged);
    if (!m_fileInfoOffer.isEmpty())
        publish(this, m_fileInfoOffer, QList<FileItem>(), &BrowserModel::fileInfoOfferChanged);
    publish(this, m_errorMessage, std::move(message), &BrowserModel::errorMessageChanged);
}

void BrowserModel::setNoteMessage(std::optional<QString> message) {
    m_bannerFromListing = false;
    if (m_errorMessage)
        publish(this, m_errorMessage, std::nullopt, &BrowserModel::errorMessageChanged);
    if (!m_fileInfoOffer.isEmpty())
        publish(this, m_fileInfoOffer, QList<FileItem>(), &BrowserModel::fileInfoOfferChanged);
    publish(this, m_noteMessage, std::move(message), &BrowserModel::noteMessageChanged);
}

void BrowserModel::offerFileInfo(const QString& message, QList<FileItem> items) {
    setErrorMessage(message);
    publish(this, m_fileInfoOffer, std::move(items), &BrowserModel::fileInfoOfferChanged);
}

void BrowserModel::setShowsHiddenFiles(bool value) {
    publish(this, m_showsHiddenFiles, value, &BrowserModel::showsHiddenFilesChanged);
}

void BrowserModel::setShowsDSStoreFiles(bool value) {
    publish(this, m_showsDSStoreFiles, value, &BrowserModel::showsDSStoreFilesChanged);
}

void BrowserModel::setAddressText(const QString& text) {
    publish(this, m_addressText, text, &BrowserModel::addressTextChanged);
}

void BrowserModel::setCurrentURL(const QString& url) {
    publish(this, m_currentURL, url, &BrowserModel::currentURLChanged);
}

void BrowserModel::setItems(QList<FileItem> items, bool inNameOrder, FileItemChangeSet changeSet) {
    ++m_itemsRevision;
    FileItemChangeSet previousChangeSet = std::exchange(m_itemsChangeSet, std::move(changeSet));
    m_itemsPatch.reset();
    m_itemsAreInNameOrder = inNameOrder || items.isEmpty();
    QList<FileItem> previous = std::exchange(m_items, std::move(items));
    Q_EMIT itemsChanged(m_items);
    Q_EMIT changed();
    // The model may be the last to hold the previous listing.
    if (previous.size() >= offThreadReleaseThreshold)
        ThreadPools::releaseOffMainThread(std::make_pair(std::move(previous), std::move(previousChangeSet)));
}

void BrowserModel::setIsLoading(bool value) {
    publish(this, m_isLoading, value, &BrowserModel::isLoadingChanged);
}

void BrowserModel::setDisconnectedVolumeURL(std::optional<QString> url) {
    publish(this, m_disconnectedVolumeURL, std::move(url), &BrowserModel::disconnectedVolumeURLChanged);
}

bool BrowserModel::canGoUp() const {
    return m_currentURL != VirtualLocation::applicationsURL() && m_currentURL != u"/"_s;
}

QString BrowserModel::statusText() const {
    if (m_isLoading)
        return u"読み込み中"_s;
    return QString::number(m_items.size()) + u"項目"_s;
}

QList<FileItem> BrowserModel::items(const QString& matching) const {
    const QString query = matching.trimmed();
    if (query.isEmpty())
        return m_items;
    QList<FileItem> out;
    for (const FileItem& item : m_items) {
        if (item.name.contains(query, Qt::CaseInsensitive))
            out.append(item);
    }
    return out;
}

void BrowserModel::navigate(const QString& to) {
    const QString target = Location::standardized(to);
    if (target != m_currentURL && navigationRequestHandler && navigationRequestHandler(target))
        return;
    performNavigation(target, target == m_currentURL ? NavigationTransition::reload
                                                     : NavigationTransition::newLocation);
}

void BrowserModel::goBack() {
    if (m_backStack.isEmpty())
        return;
    const QString entry = m_backStack.last();
    if (navigationRequestHandler && navigationRequestHandler(entry))
        return;
    performNavigation(entry, NavigationTransition::back);
}

void BrowserModel::goForward() {
    if (m_forwardStack.isEmpty())
        return;
    const QString entry = m_forwardStack.last();
    if (navigationRequestHandler && navigationRequestHandler(entry))
        return;
    performNavigation(entry, NavigationTransition::forward);
}

void BrowserModel::submitAddress() {
    const QString text = m_addressText.trimmed();
    if (text.isEmpty()) {
        setAddressText(m_currentURL);
        return;
    }
    const QString expanded = expandTilde(text, homeDirectory());
    const QString target = expanded.startsWith(u'/') ? expanded : PathCodec::join(m_currentURL, expanded);
    navigate(target);
}

void BrowserModel::performNavigation(const QString& to, NavigationTransition transition, Banner banner) {
    if (m_loadTask)
        m_loadTask->cancel();
    // Going elsewhere drops the opens still looking at their files; a reload of the folder shown does not.
    if (transition != NavigationTransition::reload)
        ++m_openGeneration;
    const int generation = ++m_loadGeneration;
    m_pendingNavigationURL = to;
    setIsLoading(true);
    if (banner == Banner::cleared || m_bannerFromListing)
        setErrorMessage(std::nullopt);
    const bool hidden = m_showsHiddenFiles;
    const bool showsDSStore = m_showsDSStoreFiles;
    auto control = std::make_shared<TaskControl>(scheduler());
    m_loadTask = control;
    QCoro::Task<> task = runLoad(QPointer<BrowserModel>(this), control, m_directoryService, to, hidden,
                                 showsDSStore, generation, transition);
    Q_UNUSED(task);
}

QCoro::Task<> BrowserModel::runLoad(QPointer<BrowserModel> self, TaskHandle control,
                                    std::shared_ptr<DirectoryLoading> service, QString target, bool hidden,
                                    bool showsDSStore, int generation, NavigationTransition transition) {
    TaskFinisher finisher{control};
    QCoro::Task<Result<QList<FileItem>>> listing = service->contents(target, hidden, control->token());
    Result<QList<FileItem>> result = co_await std::move(listing);
    const auto current = [&] {
        return !control->isCancelled() && self && self->m_loadGeneration == generation;
    };
    if (!current()) {
        if (self)
            Q_EMIT self->loadFinished(generation);
        co_return;
    }
    if (!result) {
        self->failLoad(target, result.error());
        Q_EMIT self->loadFinished(generation);
        co_return;
    }
    QList<FileItem> items = std::move(*result);
    // Leaving an item out keeps the others in the order they were listed in.
    if (hidden && !showsDSStore)
        items.removeIf([](const FileItem& item) { return item.name == dsStoreName; });

    // A reload of the folder shown is applied as a change set; large ones are compared off the thread.
    // With nothing listed before there is nothing to match: the first listing of a large folder would
    // only wait for every path to be hashed.
    std::optional<FileItemChangeSet> changeSet;
    if (target == self->m_currentURL && !self->m_disconnectedVolumeURL && !self->m_items.isEmpty()) {
        const QList<FileItem> previous = self->m_items;
        const int revision = self->m_itemsRevision;
        if (previous.size() + items.size() < changeSetOffThreadThreshold) {
            changeSet = FileItemChangeSet(previous, items);
        } else {
            QFuture<FileItemChangeSet> compared =
                QtConcurrent::run(ThreadPools::userInitiated(),
                                  [previous, items] { return FileItemChangeSet(previous, items); });
            FileItemChangeSet computed = co_await compared;
            if (!current()) {
                if (self)
                    Q_EMIT self->loadFinished(generation);
                co_return;
            }
            if (self->m_itemsRevision == revision && self->m_currentURL == target)
                changeSet = std::move(computed);
        }
    }
    self->commit(target, std::move(items), service->listsInNameOrder(), transition, std::move(changeSet));
    // What the listing's recovery left in the folder for the user, said once.
    if (std::optional<QString> note = service->takeNote(target)) {
        self->setNoteMessage(std::move(note));
        self->m_bannerFromListing = true;
        self->awaitLeftOutVolumes(target);
    }
    Q_EMIT self->loadFinished(generation);
}

void BrowserModel::failLoad(const QString& target, const AppError& error) {
    m_pendingNavigationURL.reset();
    qCCritical(AppDiagnostics::browsing()).noquote()
        << u"フォルダの読み込みに失敗しました path=%1 error=%2"_s.arg(
               AppDiagnostics::privateValue(target), AppDiagnostics::privateValue(error.description));
    setErrorMessage(UserFacingErrorFormatter::message(error, u"フォルダを読み込み"_s));
    m_bannerFromListing = true;
    setAddressText(m_currentURL);
    setIsLoading(false);
}

void BrowserModel::commit(const QString& target, QList<FileItem> items, bool inNameOrder,
                          NavigationTransition transition, std::optional<FileItemChangeSet> changeSet) {
    switch (transition) {
    case NavigationTransition::newLocation:
        m_backStack.append(m_currentURL);
        m_forwardStack.clear();
        break;
    case NavigationTransition::back:
        if (!m_backStack.isEmpty())
            m_backStack.removeLast();
        m_forwardStack.append(m_currentURL);
        break;
    case NavigationTransition::forward:
        if (!m_forwardStack.isEmpty())
            m_forwardStack.removeLast();
        m_backStack.append(m_currentURL);
        break;
    case NavigationTransition::initial:
    case NavigationTransition::reload:
        break;
    }
    if (target != m_currentURL)
        cancelAnswerWaits();
    setCurrentURL(target);
    m_pendingNavigationURL.reset();
    setDisconnectedVolumeURL(std::nullopt);
    setAddressText(VirtualLocation::addressText(target));
    FileItemChangeSet applied;
    if (changeSet)
        applied = std::move(*changeSet);
    else
        applied.requiresFullReload = true;
    const bool large = items.size() >= memoryReleaseThreshold || m_items.size() >= memoryReleaseThreshold;
    setItems(std::move(items), inNameOrder, std::move(applied));
    if (large) {
        // Queued behind the views' updates, which drop their copies of the previous listing; the trim
        // itself, which walks the whole heap, runs off the main thread.
        QMetaObject::invokeMethod(
            this, [] { ThreadPools::utility()->start([] { ::malloc_trim(0); }); }, Qt::QueuedConnection);
    }
    setIsLoading(false);
    startMonitoring(target);
    // Only a folder holding a network mount can list an entry awaiting details: others are not scanned.
    if (target.startsWith(u'/') && !MountTable::remoteMountPointsIn(target).isEmpty())
        awaitDetails(target, m_items);
    performPendingMonitoredReloadIfNeeded(target);
    startPatchIfNeeded(target);
}

QCoro::Task<> BrowserModel::waitUntilLoaded() {
    QPointer<BrowserModel> self(this);
    while (self) {
        const int generation = self->m_loadGeneration;
        const TaskHandle task = self->m_loadTask;
        if (!task)
            co_return;
        TaskControl::FinishedAwaiter ended = task->finished();
        co_await ended;
        if (!self || self->m_loadGeneration == generation)
            co_return;
    }
}

void BrowserModel::openItem(const FileItem& item) {
    if (item.navigationURL) {
        navigate(*item.navigationURL);
        return;
    }
    const QString name = PathCodec::fileName(item.url);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (zipOpenHandler && dot > 0 && name.mid(dot + 1).toLower() == QStringLiteral("zip")) {
        zipOpenHandler(item.url);
        return;
    }
    QCoro::Task<bool> opened = openFile(item.url);
    Q_UNUSED(opened);
}

QCoro::Task<bool> BrowserModel::openFile(QString path) {
    return runOpenFile(QPointer<BrowserModel>(this), std::move(path), ++m_openGeneration);
}

void BrowserModel::openFiles(const QStringList& paths) {
    const int generation = ++m_openGeneration;
    for (const QString& path : paths) {
        QCoro::Task<bool> opened = runOpenFile(QPointer<BrowserModel>(this), path, generation);
        Q_UNUSED(opened);
    }
}

QCoro::Task<bool> BrowserModel::runOpenFile(QPointer<BrowserModel> self, QString path, int generation) {
    const std::function<bool()> isWanted = [self, generation] {
        return self && self->m_openGeneration == generation;
    };
    // A superseded open is no failure: it is dropped without a word.
    const std::function<bool(const Result<void>&)> report = [self](const Result<void>& opened) {
        if (!opened && self && !opened.error().isCancelled())
            self->reportError(opened.error());
        return opened.has_value();
    };
    self->m_environment.closePreviewPanel();
    // An entry listed in the Applications folder starts its application; a desktop entry anywhere else
    // is opened like any other document, never run.
    if (self->m_currentURL == VirtualLocation::applicationsURL() &&
        std::ranges::any_of(self->m_items, [&path](const FileItem& item) { return item.url == path; })) {
        const auto launch = self->m_environment.launchApplication;
        QCoro::Task<Result<void>> launching = launch(path);
        const Result<void> launched = co_await std::move(launching);
        if (!launched && self)
            self->reportError(launched.error());
        co_return launched.has_value();
    }
    if (self->m_officeFileOpeningModeProvider() == OfficeFileOpeningMode::online) {
        const auto fallback = [self, path, isWanted, report] {
            if (!self)
                return;
            QCoro::Task<bool> local = [](QPointer<BrowserModel> model, QString file,
                                         std::function<bool()> wanted,
                                         std::function<bool(const Result<void>&)> said) -> QCoro::Task<bool> {
                const FileOpenHandler handler = model->m_fileOpenHandler;
                QCoro::Task<Result<void>> opening = handler(file, wanted);
                const Result<void> opened = co_await std::move(opening);
                co_return said(opened);
            }(self, path, isWanted, report);
            Q_UNUSED(local);
        };
        if (self->m_environment.openOfficeDocumentOnline(path, fallback))
            co_return true;
    }
    const FileOpenHandler handler = self->m_fileOpenHandler;
    QCoro::Task<Result<void>> opening = handler(path, isWanted);
    const Result<void> opened = co_await std::move(opening);
    co_return report(opened);
}

void BrowserModel::reportError(const AppError& error) {
    // The kind of error is logged in clear (it names no file); the text may name one and stays private.
    qCCritical(AppDiagnostics::browsing()).noquote()
        << u"ブラウザ操作に失敗しました domain=%1 code=%2 errno=%3 error=%4"_s.arg(
               error.serviceName.isEmpty() ? QString::number(int(error.domain)) : error.serviceName,
               QString::number(error.code), QString::number(error.posixCode),
               AppDiagnostics::privateValue(error.description));
    setErrorMessage(UserFacingErrorFormatter::message(error, u"操作"_s));
}

QString BrowserModel::rebased(const QString& location, const QString& from, const QString& to) {
    const QString url = Location::standardized(location);
    const QString old = Location::standardized(from);
    const QString replacement = Location::standardized(to);
    if (!url.startsWith(u'/') || !old.startsWith(u'/'))
        return url;
    const QStringList components = pathComponents(url);
    const QStringList oldComponents = pathComponents(old);
    if (components.size() < oldComponents.size())
        return url;
    for (qsizetype i = 0; i < oldComponents.size(); ++i) {
        if (components[i] != oldComponents[i])
            return url;
    }
    QString result = replacement;
    for (qsizetype i = oldComponents.size(); i < components.size(); ++i)
        result = PathCodec::join(result, components[i]);
    // A standardized folder joined with whole components of a standardized path is standardized.
    return result;
}

bool BrowserModel::rebaseLocations(const QString& from, const QString& to) {
    const QString source = Location::standardized(from);
    if (!source.startsWith(u'/'))
        return false;
    return rebaseLocations({FileOperationTransfer{source, Location::standardized(to)}});
}

bool BrowserModel::rebaseLocations(const QList<FileOperationTransfer>& relocations) {
    // A location that is no local folder (the virtual Applications folder) stays as it is.
    const auto carried = [&](const QString& location) {
        return location.startsWith(u'/') ? WorkspacePaths::relocated(location, relocations) : location;
    };
    const QString rebasedCurrent = carried(m_currentURL);
    for (QString& entry : m_backStack)
        entry = carried(entry);
    for (QString& entry : m_forwardStack)
        entry = carried(entry);
    if (rebasedCurrent == m_currentURL)
        return false;
    setCurrentURL(rebasedCurrent);
    setAddressText(rebasedCurrent);
    performNavigation(rebasedCurrent, NavigationTransition::reload);
    return true;
}

void BrowserModel::startMonitoring(const QString& path) {
    if (m_monitoredURL == path)
        return;
    cancelMonitorReload();
    cancelPatch();
    dropDirectoryMonitor();
    // A folder on a network file system gets no kernel watch: adding one looks the folder up on the main
    // thread, where a server that stopped answering would hold the window, and the kernel does not see
    // other machines' changes there anyway. The network volume's polling keeps it current.
    if (MountTable::isOnRemoteFileSystem(path)) {
        startRemoteRefreshMonitoring(path);
        return;
    }
    // Adding the watch looks the folder up: on the folder's pool, where a volume that stopped answering
    // holds a thread of its own and not the window. Its events count from now on.
    QPointer<BrowserModel> self(this);
    m_monitoredURL = path;
    const int generation = ++m_directoryMonitorGeneration;
    DirectoryMonitor::NamedCallback onEvent = [self, path](DirectoryMonitorEvent event,
                                                           std::optional<QStringList> names) {
        if (self)
            self->handleMonitorEvent(event, std::move(names), path);
    };
    ThreadPools::forPath(ThreadPools::userInitiated(), path)
        ->start([start = m_environment.startDirectoryMonitor, relay = MainThreadRelay(this),
                 guard = OwnerGuard(this), onEvent = std::move(onEvent), self, path, generation] {
            auto monitor =
                std::make_shared<Result<std::unique_ptr<DirectoryMonitor>>>(start(path, relay, onEvent));
            guard.post([self, path, generation, monitor] {
                if (self)
                    self->adoptDirectoryMonitor(path, generation, std::move(*monitor));
            });
        });
    startRemoteRefreshMonitoring(path);
}

void BrowserModel::adoptDirectoryMonitor(const QString& path, int generation,
                                         Result<std::unique_ptr<DirectoryMonitor>> monitor) {
    if (generation != m_directoryMonitorGeneration)
        return; // dropped or asked again since: the watch goes with `monitor`
    if (!monitor) {
        m_monitoredURL.reset();
        return;
    }
    m_directoryMonitor = std::move(*monitor);
    if (path == Trash::homeTrashFilesPath())
        startOtherTrashMonitors(path);
}

void BrowserModel::startOtherTrashMonitors(const QString& location) {
    QPointer<BrowserModel> self(this);
    const MainThreadRelay relay(this);
    m_otherTrashRelay = relay;
    const int generation = ++m_otherTrashesGeneration;
    // A burst of changes in a trash (emptying it) posts one reload, as the folder's own watch does.
    auto changeWaiting = std::make_shared<std::atomic<bool>>(false);
    const DirectoryMonitor::Callback delivered =
        relay.relay(DirectoryMonitor::Callback([self, location, changeWaiting](DirectoryMonitorEvent) {
            changeWaiting->store(false);
            if (self && self->m_monitoredURL == location)
                self->scheduleMonitoredReload(location);
        }));
    DirectoryMonitor::Callback onEvent = [changeWaiting, delivered](DirectoryMonitorEvent event) {
        if (!changeWaiting->exchange(true))
            delivered(event);
    };
    const OwnerGuard guard(this);
    const auto adopt =
        [guard, self, generation](std::shared_ptr<std::vector<std::unique_ptr<DirectoryMonitor>>> monitors) {
            // Watches set up for a Trash the tab has left since go with this call's end.
            guard.post([self, generation, monitors] {
                if (self && self->m_otherTrashesGeneration == generation && self->m_otherTrashRelay) {
                    for (std::unique_ptr<DirectoryMonitor>& monitor : *monitors)
                        self->m_otherTrashMonitors.push_back(std::move(monitor));
                }
            });
        };
    const QString home = PathCodec::standardize(Trash::homeTrashPath());
    ThreadPools::utility()->start([volumes = m_environment.trashVolumes,
                                   folders = m_environment.volumeTrashFolders,
                                   start = m_environment.startVolumeTrashMonitor, onEvent, adopt, home] {
        for (const QString& volume : volumes()) {
            ThreadPools::forNetworkMount(ThreadPools::utility(), volume)->start([=] {
                auto monitors = std::make_shared<std::vector<std::unique_ptr<DirectoryMonitor>>>();
                for (const QString& folder : folders(volume)) {
                    if (PathCodec::standardize(folder) == home)
                        continue;
                    // A trash without a files/ folder holds nothing yet; the next listing of the Trash
                    // looks again.
                    Result<std::unique_ptr<DirectoryMonitor>> monitor =
                        start(PathCodec::join(folder, u"files"_s), onEvent);
                    if (monitor)
                        monitors->push_back(std::move(*monitor));
                }
                adopt(std::move(monitors));
            });
        }
    });
}

void BrowserModel::handleMonitorEvent(DirectoryMonitorEvent event, std::optional<QStringList> names,
                                      const QString& location) {
    if (!m_monitoredURL || *m_monitoredURL != location)
        return;
    if (event == DirectoryMonitorEvent::changed) {
        if (names)
            schedulePatch(location, *names);
        else
            scheduleMonitoredReload(location);
        return;
    }
    cancelMonitorReload();
    cancelPatch();
    m_pendingMonitoredReloadURL.reset();
    dropDirectoryMonitor();
    if (m_currentURL == location && !m_isLoading)
        performNavigation(m_currentURL, NavigationTransition::reload);
}

void BrowserModel::scheduleMonitoredReload(const QString& location) {
    // The wait under way only moves its end: a copy writing thousands of files into the folder costs no
    // task and no timer per change.
    m_monitorReloadDue = clock().steadyNow() + monitorDebounce;
    if (m_monitorReloadTask && !m_monitorReloadTask->isFinished() && m_monitorReloadLocation == location)
        return;
    cancelMonitorReload();
    auto control = std::make_shared<TaskControl>(scheduler());
    m_monitorReloadTask = control;
    m_monitorReloadLocation = location;
    QCoro::Task<> task = runMonitoredReload(QPointer<BrowserModel>(this), control, location);
    Q_UNUSED(task);
}

QCoro::Task<> BrowserModel::runMonitoredReload(QPointer<BrowserModel> self, TaskHandle control,
                                               QString location) {
    TaskFinisher finisher{control};
    for (;;) {
        const auto now = self->clock().steadyNow();
        if (now >= self->m_monitorReloadDue)
            break;
        TaskControl::SleepAwaiter sleeping =
            control->sleep(std::chrono::ceil<std::chrono::milliseconds>(self->m_monitorReloadDue - now));
        const bool slept = co_await sleeping;
        if (!slept || !self)
            co_return;
    }
    if (!self->isWatching(location))
        co_return;
    if (self->m_isLoading) {
        self->m_pendingMonitoredReloadURL = location;
        co_return;
    }
    self->performNavigation(self->m_currentURL, NavigationTransition::reload, Banner::keptForOperations);
}

void BrowserModel::schedulePatch(const QString& location, const QStringList& names) {
    for (const QString& name : names)
        m_pendingPatchNames.insert(name);
    if (m_pendingPatchNames.size() > DirectoryMonitor::maxNamesPerDelivery) {
        // Patches that fell behind that far: relisting is cheaper than reading each entry.
        m_pendingPatchNames.clear();
        scheduleMonitoredReload(location);
        return;
    }
    startPatchIfNeeded(location);
}

void BrowserModel::startPatchIfNeeded(const QString& location) {
    // A listing in flight is followed by the patch (it may have been read before the change); a patch
    // running reads the names gathered meanwhile when it is done.
    if (m_pendingPatchNames.isEmpty() || m_isLoading || (m_patchTask && !m_patchTask->isFinished()))
        return;
    if (m_currentURL != location || m_monitoredURL != location || m_disconnectedVolumeURL)
        return;
    const auto now = clock().steadyNow();
    if (m_lastPatchStart && now - *m_lastPatchStart < patchIntervalFor(m_items.size())) {
        schedulePatchStart(location);
        return;
    }
    m_lastPatchStart = now;
    auto control = std::make_shared<TaskControl>(scheduler());
    m_patchTask = control;
    QCoro::Task<> task = runPatch(QPointer<BrowserModel>(this), control, m_directoryService, location);
    Q_UNUSED(task);
}

std::chrono::milliseconds BrowserModel::patchIntervalFor(qsizetype items) {
    const auto scaled = std::chrono::milliseconds(patchInterval.count() * items / patchIntervalRows);
    return std::clamp(scaled, patchInterval, maxPatchInterval);
}

void BrowserModel::schedulePatchStart(const QString& location) {
    if (m_patchStartTimer)
        return;
    const auto due = m_lastPatchStart.value_or(clock().steadyNow()) + patchIntervalFor(m_items.size());
    const auto wait = std::max(std::chrono::milliseconds(0),
                               std::chrono::ceil<std::chrono::milliseconds>(due - clock().steadyNow()));
    m_patchStartTimer = scheduler().schedule(wait, this, [this, location] {
        m_patchStartTimer.reset();
        startPatchIfNeeded(location);
    });
}

QCoro::Task<> BrowserModel::runPatch(QPointer<BrowserModel> self, TaskHandle control,
                                     std::shared_ptr<DirectoryLoading> service, QString location) {
    TaskFinisher finisher{control};
    const auto applies = [&] {
        return !control->isCancelled() && self && self->m_currentURL == location &&
               self->m_monitoredURL == location && !self->m_disconnectedVolumeURL;
    };
    bool wantsCopy = false;
    while (applies() && !self->m_isLoading && !self->m_pendingPatchNames.isEmpty()) {
        const QSet<QString> names = std::exchange(self->m_pendingPatchNames, {});
        const int revision = self->m_itemsRevision;
        const bool hidden = self->m_showsHiddenFiles;
        const bool showsDSStore = self->m_showsDSStoreFiles;
        QSet<QString> paths;
        for (const QString& name : names)
            paths.insert(PathCodec::join(location, name));
        // A listing shared with a view, or full, would be copied or moved whole by the patch on the main
        // thread: the worker copies it instead, with room for this patch and the next ones. The copy comes
        // back through a box of its own, not as the future's result, which the future would keep sharing.
        const bool copies = wantsCopy || !patchesInPlace(self->m_items, names.size());
        auto roomyCopy = std::make_shared<std::optional<QList<FileItem>>>();
        // The listing is searched for the names while they are read. The worker drops its reference to
        // the listing before it answers, so patching the listing afterwards does not copy it.
        QThreadPool* const pool = ThreadPools::forPath(ThreadPools::userInitiated(), location);
        QFuture<QHash<QString, qsizetype>> located =
            QtConcurrent::run(pool, [listing = self->m_items, paths, copies, roomyCopy, pool]() mutable {
                QHash<QString, qsizetype> positions = FileItemListingPatch::positionsOf(listing, paths);
                if (copies) {
                    QList<FileItem> copy;
                    reserveInHugePages(copy, listing.size() + std::max(paths.size(), listing.size() / 2));
                    if (listing.size() >= parallelCopyThreshold)
                        faultInParallel(copy.data(), size_t(listing.size()) * sizeof(FileItem), pool);
                    copy.append(listing);
                    *roomyCopy = std::move(copy);
                }
                listing = {};
                return positions;
            });
        QCoro::Task<Result<QList<FileItem>>> reading =
            service->entries(location, QStringList(names.cbegin(), names.cend()), hidden, control->token());
        Result<QList<FileItem>> fresh = co_await std::move(reading);
        const QHash<QString, qsizetype> positions = co_await located;
        // Taken out of the box now, so that a copy left unused is freed off the main thread below.
        std::optional<QList<FileItem>> copy = std::exchange(*roomyCopy, std::nullopt);
        const auto dropCopy = [&copy] {
            if (copy)
                ThreadPools::releaseOffMainThread(*std::exchange(copy, std::nullopt));
        };
        if (!applies()) {
            dropCopy();
            co_return;
        }
        // Read against another listing or other settings: read again against the current one.
        const auto stale = [&] {
            return self->m_itemsRevision != revision || self->m_isLoading ||
                   self->m_showsHiddenFiles != hidden || self->m_showsDSStoreFiles != showsDSStore;
        };
        if (stale()) {
            dropCopy();
            self->m_pendingPatchNames.unite(names);
            continue;
        }
        // An entry that did not come back under a path asked for cannot be matched with the listing.
        const bool matched = fresh && std::all_of(fresh->cbegin(), fresh->cend(), [&](const FileItem& item) {
                                 return paths.contains(item.url);
                             });
        if (!matched) {
            dropCopy();
            self->scheduleMonitoredReload(location);
            co_return;
        }
        if (hidden && !showsDSStore)
            fresh->removeIf([](const FileItem& item) { return item.name == dsStoreName; });
        self->awaitDetails(location, *fresh);
        const FileItemListingPatch patch =
            FileItemListingPatch::make(std::as_const(self->m_items), positions, *fresh);
        if (patch.patch.isEmpty()) {
            dropCopy();
            continue;
        }
        // The copy holds the same items at the same places: the listing is still the one it was made of.
        if (copy)
            ThreadPools::releaseOffMainThread(
                std::exchange(self->m_items, *std::exchange(copy, std::nullopt)));
        // Shared or filled meanwhile (a view took the listing while the entries were read): read again,
        // with a copy made off the main thread.
        if (!patchesInPlace(self->m_items, patch.patch.inserted.size())) {
            wantsCopy = true;
            self->m_pendingPatchNames.unite(names);
            continue;
        }
        wantsCopy = false;
        self->applyPatch(patch);
        // What came meanwhile is read by the next patch, at the bounded rate.
        if (!self->m_pendingPatchNames.isEmpty())
            self->schedulePatchStart(location);
        co_return;
    }
}

void BrowserModel::applyPatch(const FileItemListingPatch& patch) {
    ++m_itemsRevision;
    // A listing the views still share is copied by patching it: copied here instead, into huge pages
    // where it is large, with room to grow, the copy costs a few page faults instead of thousands.
    if (!m_items.isDetached()) {
        QList<FileItem> own;
        reserveInHugePages(own, m_items.size() + m_items.size() / 16 + patch.patch.inserted.size());
        own.append(std::as_const(m_items));
        m_items = std::move(own);
    }
    // A listing in name order keeps it, so that a view showing that order can follow it as it is.
    std::optional<FileItemChangeSet> inOrder;
    if (m_itemsAreInNameOrder)
        inOrder = applyToSorted(m_items, patch.patch, FileSortOption::name, true);
    if (inOrder) {
        m_itemsChangeSet = std::move(*inOrder);
    } else {
        m_itemsChangeSet = patch.applyTo(m_items);
        m_itemsAreInNameOrder = m_items.isEmpty();
    }
    m_itemsPatch = patch.patch;
    Q_EMIT itemsChanged(m_items);
    Q_EMIT changed();
}

void BrowserModel::awaitDetails(const QString& location, const QList<FileItem>& items) {
    QStringList names;
    for (const FileItem& item : items) {
        if (item.isAwaitingDetails && !m_awaitedEntries.contains(item.url)) {
            m_awaitedEntries.insert(item.url);
            names.append(PathCodec::fileName(item.url));
        }
    }
    if (names.isEmpty())
        return;
    m_answerWaits.removeIf([](const TaskHandle& task) { return task->isFinished(); });
    auto control = std::make_shared<TaskControl>(scheduler());
    m_answerWaits.append(control);
    QCoro::Task<> task =
        runAnswerWait(QPointer<BrowserModel>(this), control, m_directoryService, location, names);
    Q_UNUSED(task);
}

QCoro::Task<> BrowserModel::runAnswerWait(QPointer<BrowserModel> self, TaskHandle control,
                                          std::shared_ptr<DirectoryLoading> service, QString location,
                                          QStringList names) {
    TaskFinisher finisher{control};
    QCoro::Task<> answering = service->untilEntriesAnswer(location, names, control->token());
    co_await std::move(answering);
    if (control->isCancelled() || !self || self->m_currentURL != location)
        co_return;
    for (const QString& name : std::as_const(names))
        self->m_awaitedEntries.remove(PathCodec::join(location, name));
    // The entries are read again like changed ones; a folder without a kernel watch is listed again.
    if (self->m_monitoredURL == location)
        self->schedulePatch(location, names);
    else
        self->scheduleMonitoredReload(location);
}

void BrowserModel::cancelAnswerWaits() {
    for (const TaskHandle& task : std::exchange(m_answerWaits, {}))
        task->cancel();
    m_awaitedEntries.clear();
    if (m_leftOutWait)
        std::exchange(m_leftOutWait, nullptr)->cancel();
}

void BrowserModel::awaitLeftOutVolumes(const QString& location) {
    // A wait under way covers the volumes still silent: when one answers, the listing starts the next.
    if (m_leftOutWait && !m_leftOutWait->isFinished())
        return;
    auto control = std::make_shared<TaskControl>(scheduler());
    m_leftOutWait = control;
    QCoro::Task<> task = runLeftOutWait(QPointer<BrowserModel>(this), control, m_directoryService, location);
    Q_UNUSED(task);
}

QCoro::Task<> BrowserModel::runLeftOutWait(QPointer<BrowserModel> self, TaskHandle control,
                                           std::shared_ptr<DirectoryLoading> service, QString location) {
    TaskFinisher finisher{control};
    QCoro::Task<bool> answering = service->untilLeftOutVolumesAnswer(location, control->token());
    const bool answered = co_await std::move(answering);
    if (!answered || control->isCancelled() || !self || self->m_currentURL != location)
        co_return;
    // Listed again like a changed folder; the banner that named the volume goes with the listing.
    if (self->isWatching(location))
        self->scheduleMonitoredReload(location);
    else if (!self->m_isLoading)
        self->performNavigation(self->m_currentURL, NavigationTransition::reload, Banner::keptForOperations);
}

void BrowserModel::cancelPatch() {
    if (m_patchTask)
        std::exchange(m_patchTask, nullptr)->cancel();
    if (m_patchStartTimer)
        scheduler().cancel(*std::exchange(m_patchStartTimer, std::nullopt));
    m_pendingPatchNames.clear();
}

bool BrowserModel::isWatching(const QString& location) const {
    return m_monitoredURL == location || m_remoteRefreshURL == location;
}

void BrowserModel::performPendingMonitoredReloadIfNeeded(const QString& location) {
    if (!m_pendingMonitoredReloadURL)
        return;
    const QString pending = *std::exchange(m_pendingMonitoredReloadURL, std::nullopt);
    if (pending == location && isWatching(pending))
        performNavigation(m_currentURL, NavigationTransition::reload, Banner::keptForOperations);
}

void BrowserModel::startRemoteRefreshMonitoring(const QString& location) {
    if (m_remoteRefreshURL == location)
        return;
    stopRemoteRefreshMonitoring();
    m_remoteRefreshURL = location;
    auto control = std::make_shared<TaskControl>(scheduler());
    m_remoteRefreshSetupTask = control;
    QCoro::Task<> task = runRemoteSetup(QPointer<BrowserModel>(this), control, location);
    Q_UNUSED(task);
}

QCoro::Task<> BrowserModel::runRemoteSetup(QPointer<BrowserModel> self, TaskHandle control,
                                           QString location) {
    TaskFinisher finisher{control};
    if (!location.startsWith(u'/'))
        co_return;
    const auto modeOf = self->m_environment.remoteMode;
    const QString home = self->homeDirectory();
    QFuture<RemoteDirectoryRefreshPolicy::Mode> computed =
        QtConcurrent::run(ThreadPools::forPath(ThreadPools::utility(), location),
                          [modeOf, location, home] { return modeOf(location, home); });
    const RemoteDirectoryRefreshPolicy::Mode mode = co_await computed;
    if (control->isCancelled() || !self || self->m_remoteRefreshURL != location)
        co_return;
    QPointer<BrowserModel> model = self;
    self->m_remoteRefreshMonitor =
        self->m_environment.makeRemoteMonitor(location, mode, remotePollingInterval, [model, location] {
            if (model)
                model->scheduleMonitoredReload(location);
        });
}

void BrowserModel::stopRemoteRefreshMonitoring() {
    if (m_remoteRefreshSetupTask)
        std::exchange(m_remoteRefreshSetupTask, nullptr)->cancel();
    if (m_remoteRefreshMonitor)
        std::exchange(m_remoteRefreshMonitor, nullptr)->cancel();
    m_remoteRefreshURL.reset();
}

void BrowserModel::cancelMonitorReload() {
    if (m_monitorReloadTask)
        std::exchange(m_monitorReloadTask, nullptr)->cancel();
}

void BrowserModel::dropDirectoryMonitor() {
    ++m_directoryMonitorGeneration;
    if (m_directoryMonitor)
        std::exchange(m_directoryMonitor, nullptr)->cancel();
    ++m_otherTrashesGeneration;
    if (m_otherTrashRelay)
        std::exchange(m_otherTrashRelay, std::nullopt)->stop();
    for (const std::unique_ptr<DirectoryMonitor>& monitor : std::exchange(m_otherTrashMonitors, {}))
        monitor->cancel();
    m_monitoredURL.reset();
}

void BrowserModel::stopLoadingAndMonitoring() {
    if (m_loadTask)
        std::exchange(m_loadTask, nullptr)->cancel();
    ++m_loadGeneration;
    m_pendingNavigationURL.reset();
    cancelMonitorReload();
    cancelPatch();
    m_pendingMonitoredReloadURL.reset();
    dropDirectoryMonitor();
    stopRemoteRefreshMonitoring();
    cancelAnswerWaits();
}

std::optional<QString> BrowserModel::affectedLocation(const QString& forUnmountedVolumePath) const {
    const QString volume = Location::standardized(forUnmountedVolumePath);
    if (m_pendingNavigationURL && isOnVolume(*m_pendingNavigationURL, volume))
        return m_pendingNavigationURL;
    if (isOnVolume(m_currentURL, volume))
        return m_currentURL;
    return std::nullopt;
}

void BrowserModel::handleUnmountedVolume(const QString& volumeURL) {
    const QString volume = Location::standardized(volumeURL);
    if (!affectedLocation(volume))
        return;
    stopLoadingAndMonitoring();
    setIsLoading(false);
    setAddressText(m_currentURL);
    if (!isOnVolume(m_currentURL, volume))
        return;
    setErrorMessage(std::nullopt);
    FileItemChangeSet emptied;
    emptied.requiresFullReload = true;
    setItems({}, true, std::move(emptied));
    setDisconnectedVolumeURL(volume);
}

void BrowserModel::restoreAfterRemount(const QString& location) {
    if (!m_disconnectedVolumeURL)
        return;
    const QString oldRoot = *m_disconnectedVolumeURL;
    setDisconnectedVolumeURL(std::nullopt);
    const QString target = Location::standardized(location);
    if (target == m_currentURL) {
        performNavigation(m_currentURL, NavigationTransition::reload);
        return;
    }
    const QStringList currentComponents = pathComponents(m_currentURL);
    const QStringList oldComponents = pathComponents(oldRoot);
    const QStringList targetComponents = pathComponents(target);
    const qsizetype depth = currentComponents.size() - oldComponents.size();
    const bool below = currentComponents.mid(0, oldComponents.size()) == oldComponents;
    if (depth >= 0 && depth < targetComponents.size() && below) {
        const QString newRoot = u"/"_s + targetComponents.mid(0, targetComponents.size() - depth).join(u'/');
        for (QString& entry : m_backStack)
            entry = rebased(entry, oldRoot, newRoot);
        for (QString& entry : m_forwardStack)
            entry = rebased(entry, oldRoot, newRoot);
    }
    performNavigation(target, NavigationTransition::reload);
}

} // namespace sorvandel
