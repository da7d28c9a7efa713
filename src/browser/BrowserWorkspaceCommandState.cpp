// The state that the workspace's file commands share: the published flags and requests the window and
// the menus read, the two guards, the selection queries, the conflict question and its answer.

#include "BrowserWorkspaceModel.h"

#include "browser/FileProviderRefresh.h"
#include "browser/FinderTrashEmptying.h"
#include "files/FileManagerHandOff.h"
#include "files/QuickLookController.h"
#include "files/TerminalAppService.h"
#include "operations/DirectorySizeCalculationManager.h"
#include "operations/FileOperationManager.h"
#include "platform/Pasteboard.h"
#include "platform/PublishedProperty.h"
#include "preferences/AppPreferences.h"

#include <QPointer>
#include <algorithm>

namespace sorvandel {

void BrowserWorkspaceModel::setUpFileCommands() {
    m_pasteboard = m_configuration.pasteboard ? m_configuration.pasteboard : &Pasteboard::general();
    m_trashEmptier = m_configuration.trashEmptier;
    if (!m_trashEmptier)
        m_trashEmptier = std::make_shared<SystemFinderTrashEmptier>();
    if (!m_environment.fileOperationService)
        m_environment.fileOperationService = FileOperationService();
    if (!m_environment.managedFileOperationExecutor)
        m_environment.managedFileOperationExecutor = ManagedFileOperationExecutor();
    if (!m_environment.isQuickLookVisible)
        m_environment.isQuickLookVisible = [] { return QuickLookController::shared()->isPanelVisible(); };
    if (!m_environment.setQuickLookKeepsOpenWhenSelectionEmpties) {
        m_environment.setQuickLookKeepsOpenWhenSelectionEmpties = [](bool keepsOpen) {
            QuickLookController::shared()->setKeepsOpenWhenSelectionEmpties(keepsOpen);
        };
    }
    m_fileOperationManager =
        std::make_unique<FileOperationManager>(*m_environment.clock, *m_environment.scheduler);
    m_fileOperationHistory = std::make_unique<FileOperationHistory>();
    m_directorySizeCalculationManager = std::make_unique<DirectorySizeCalculationManager>();
    if (!m_environment.openWithService)
        m_environment.openWithService = OpenWithService();
    if (!m_environment.showItemsInFileManager)
        m_environment.showItemsInFileManager = [](const QStringList& paths, std::function<void(bool)> done) {
            FileManagerHandOff::showItems(paths, std::move(done));
        };
    if (!m_environment.showItemPropertiesInFileManager)
        m_environment.showItemPropertiesInFileManager = [](const QStringList& paths,
                                                           std::function<void(bool)> done) {
            FileManagerHandOff::showItemProperties(paths, std::move(done));
        };
    if (!m_environment.openTerminal)
        m_environment.openTerminal = &TerminalAppService::openDirectory;
    m_fileProviderRefresh = std::make_unique<FileProviderRefresh>(
        [this] { return m_tabs; }, [this] { return m_preferences->showsHiddenFiles(); },
        FileProviderRefreshEnvironment{m_environment.scheduler, m_environment.browser.homeDirectory, {}});
    // The queue running dry or filling changes isBusy, which the menus read on every relay.
    connect(m_fileOperationManager.get(), &FileOperationManager::changed, this,
            [this] { scheduleObjectWillChangeRelay(); });
}

void BrowserWorkspaceModel::reloadTab(const QUuid& id) {
    m_fileProviderRefresh->reloadTab(id);
}

// ----- Published setters -----

void BrowserWorkspaceModel::setTransferPayload(std::optional<FileTransferPayload> payload) {
    publish(this, m_transferPayload, std::move(payload), &BrowserWorkspaceModel::transferPayloadChanged);
}

void BrowserWorkspaceModel::setIsPreparingFileOperation(bool value) {
    publish(this, m_isPreparingFileOperation, value, &BrowserWorkspaceModel::isPreparingFileOperationChanged);
}

void BrowserWorkspaceModel::setIsPerformingFileOperation(bool value) {
    publish(this, m_isPerformingFileOperation, value,
            &BrowserWorkspaceModel::isPerformingFileOperationChanged);
}

void BrowserWorkspaceModel::setFileOperationStatusText(std::optional<QString> text) {
    publish(this, m_fileOperationStatusText, std::move(text),
            &BrowserWorkspaceModel::fileOperationStatusTextChanged);
}

void BrowserWorkspaceModel::setFileConflictRequest(std::optional<FileConflictRequest> request) {
    publish(this, m_fileConflictRequest, std::move(request),
            &BrowserWorkspaceModel::fileConflictRequestChanged);
}

void BrowserWorkspaceModel::refreshFileHistoryActionNames() {
    m_fileUndoActionName = m_fileOperationHistory->undoActionName();
    Q_EMIT fileUndoActionNameChanged(m_fileUndoActionName);
    m_fileRedoActionName = m_fileOperationHistory->redoActionName();
    Q_EMIT fileRedoActionNameChanged(m_fileRedoActionName);
    Q_EMIT changed();
}

// ----- Guards and queries -----

bool BrowserWorkspaceModel::isBusy() const {
    return m_isPreparingFileOperation || m_isPerformingFileOperation || m_fileConflictRequest.has_value() ||
           m_unrecordedTransfers > 0 || m_fileOperationManager->isBusy();
}

bool BrowserWorkspaceModel::canPrepareQueuedFileOperation() const {
    return !m_isPreparingFileOperation && !m_fileConflictRequest.has_value();
}

bool BrowserWorkspaceModel::hasDownloadableCloudSelection() const {
    const QList<FileItem> items = selectedItems();
    return std::any_of(items.begin(), items.end(), [](const FileItem& item) {
        return item.cloudState.kind == CloudItemState::Kind::notDownloaded ||
               item.cloudState.kind == CloudItemState::Kind::error;
    });
}

QStringList BrowserWorkspaceModel::selectedDirectoryURLs() const {
    QStringList urls;
    for (const FileItem& item : selectedItems()) {
        if (item.navigationURL)
            urls.append(*item.navigationURL);
    }
    return urls;
}

bool BrowserWorkspaceModel::selectionHasDirectory() const {
    const TabPointer tab = selectedTab();
    const QSet<QString>& selected = tab->selectedURLs();
    if (selected.isEmpty())
        return false;
    const QList<FileItem> items = tab->itemsForSearch();
    return std::any_of(items.cbegin(), items.cend(), [&](const FileItem& item) {
        return item.navigationURL && selected.contains(item.url);
    });
}

BrowserModel& BrowserWorkspaceModel::reportingBrowser(BrowserModel* given) const {
    return given ? *given : selectedTab()->browser();
}

// ----- The conflict question -----

QCoro::Task<std::optional<FileConflictDecision>>
BrowserWorkspaceModel::askFileConflict(FileConflictRequest request) {
    QPointer<BrowserWorkspaceModel> self(this);
    // An older question left open (never by the guarded commands) ends unanswered.
    m_conflictContinuation.reset();
    m_conflictContinuation.emplace();
    auto answer = m_conflictContinuation->answer();
    setFileConflictRequest(std::move(request));
    std::optional<FileConflictDecision> decision = co_await answer;
    if (!self)
        co_return std::nullopt;
    co_return decision;
}

void BrowserWorkspaceModel::resolveFileConflict(FileConflictResolution resolution, bool appliesToAll) {
    if (!m_conflictContinuation)
        return;
    OneShotAnswer<FileConflictDecision> waiting = std::move(*m_conflictContinuation);
    m_conflictContinuation.reset();
    setFileConflictRequest(std::nullopt);
    waiting.resolve(FileConflictDecision{resolution, appliesToAll});
}

void BrowserWorkspaceModel::cancelFileConflict() {
    if (!m_conflictContinuation) {
        setFileConflictRequest(std::nullopt);
        return;
    }
    OneShotAnswer<FileConflictDecision> waiting = std::move(*m_conflictContinuation);
    m_conflictContinuation.reset();
    setFileConflictRequest(std::nullopt);
    waiting.dismiss();
}

void BrowserWorkspaceModel::cancelCurrentFileOperation() {
    if (const std::optional<ManagedFileOperationRecord> running = m_fileOperationManager->activeRecord())
        m_fileOperationManager->cancelOperation(running->id);
}

} // namespace sorvandel
