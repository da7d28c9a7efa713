// Commands that act on the selection without changing a file: open, open with, select all, open
// folders in new tabs, information and folder sizes.

#include "BrowserWorkspaceModel.h"

#include "files/QuickLookController.h"
#include "operations/DirectorySizeCalculationManager.h"
#include "platform/PathCodec.h"
#include "preferences/AppPreferences.h"

#include <QPointer>
#include <QSet>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Turns the current selection into an action: opening it, opening its folders in tabs, selecting
// everything, showing information or measuring sizes. Most commands read the selection once at the
// start and return when it is empty, so later steps work on that snapshot. When several items are
// opened, folders become new tabs and files open through the tab that was selected before. The
// preview panel is closed before files open, through the environment's callback if there is one
// and otherwise through the shared Quick Look controller. Work that finishes later checks a
// QPointer before it reports.
void closePreviewPanel(const BrowserWorkspaceEnvironment& environment) {
    if (environment.browser.closePreviewPanel)
        environment.browser.closePreviewPanel();
    else
        QuickLookController::shared()->orderOut();
}

// Takes its arguments by value because the caller drops the task and returns: the copies live in
// the coroutine's frame, where references to the caller's locals would dangle after the first
// wait. A failure is reported only if the browser still exists.
QCoro::Task<> openWith(QPointer<BrowserModel> browser, OpenWithService service, QStringList urls,
                       OpenWithApplication application) {
    QCoro::Task<Result<void>> opening = service.open(urls, application);
    const Result<void> opened = co_await std::move(opening);
    if (!opened && browser)
        browser->reportError(opened.error());
}

} // namespace

void BrowserWorkspaceModel::openSelection() {
    const QList<FileItem> items = selectedItems();
    if (items.isEmpty())
        return;
    // A single item goes through openItem in the current tab, so one folder does not get a new tab
    // here.
    if (items.size() == 1) {
        m_browserTabs->selectedTab()->browser().openItem(items.first());
        return;
    }
    QStringList folders;
    QStringList files;
    for (const FileItem& item : items) {
        // A navigationURL decides what opens as a tab. Two folders and one file give two new tabs
        // and one openFile call.
        if (item.navigationURL)
            folders.append(*item.navigationURL);
        else
            files.append(item.url);
    }
    // Taken before any tab is added: the files open, and report, on the tab the command came from.
    const TabPointer source = m_browserTabs->selectedTab();
    std::optional<QUuid> last;
    for (const QString& folder : std::as_const(folders))
        last = m_browserTabs->addTab(folder, m_browserTabs->newTabViewMode(), false);
    // Tabs are added unselected and the last one is selected once at the end. With files alone,
    // last stays empty and the current tab remains selected.
    if (last)
        m_browserTabs->selectTab(*last);
    if (files.isEmpty())
        return;
    closePreviewPanel(m_environment);
    // An archive among several items opens like any file.
    for (const QString& file : std::as_const(files)) {
        QCoro::Task<bool> opened = source->browser().openFile(file);
        Q_UNUSED(opened);
    }
}

void BrowserWorkspaceModel::openSelection(const OpenWithApplication& application) {
    const QStringList urls = selectedURLList();
    if (urls.isEmpty())
        return;
    const QList<FileItem> items = selectedItems();
    // The panel stays open when each selected item can be navigated into; one plain file among
    // them is enough to close it.
    if (std::any_of(items.begin(), items.end(), [](const FileItem& item) { return !item.navigationURL; }))
        closePreviewPanel(m_environment);
    QCoro::Task<> task = openWith(QPointer<BrowserModel>(&m_browserTabs->selectedTab()->browser()),
                                  openWithService(), urls, application);
    Q_UNUSED(task);
}

void BrowserWorkspaceModel::selectAllItems() {
    const TabPointer tab = m_browserTabs->selectedTab();
    const QList<FileItem> items = tab->itemsForSearch();
    QSet<QString> all;
    all.reserve(items.size());
    for (const FileItem& item : items)
        all.insert(item.url);
    // Replaces the earlier selection in one call; with no items the set is empty and the selection
    // is cleared.
    tab->setSelectedURLs(all);
    updateQuickLook();
}

void BrowserWorkspaceModel::openSelectedDirectoriesInNewTabs() {
    const QStringList folders = selectedDirectoryURLs();
    if (folders.isEmpty())
        return;
    QUuid last;
    for (const QString& folder : folders)
        last = m_browserTabs->addTab(folder, m_browserTabs->newTabViewMode(), false);
    // The early return guarantees at least one folder, so last holds a real tab id here.
    m_browserTabs->selectTab(last);
}

void BrowserWorkspaceModel::requestFileInfo() {
    const QList<FileItem> items = selectedItems();
    if (items.isEmpty())
        return;
    // A snapshot that cannot be made clears the request, so information about an earlier selection
    // does not stay up.
    const auto ownPanel = [this](const QList<FileItem>& of) {
        Result<FileInfoSnapshot> snapshot = FileInfoSnapshot::make(of);
        setFileInfoRequest(snapshot ? std::optional<FileInfoSnapshot>(std::move(*snapshot)) : std::nullopt);
    };
    if (m_preferences->fileInfoPresentation() == FileInfoPresentation::sorvandel) {
        ownPanel(items);
        return;
    }
    // Withdraws the program's own panel first, so it does not remain beside the file manager's
    // window with older items.
    setFileInfoRequest(std::nullopt);
    QPointer<BrowserWorkspaceModel> self(this);
    // The answer may come after the selection has changed, so the fallback uses the items captured
    // now. The self test must come before ownPanel, which uses the raw this pointer.
    m_environment.showItemPropertiesInFileManager(selectedURLList(), [self, ownPanel, items](bool accepted) {
        // Where no file manager shows properties, the program's own panel does.
        if (!accepted && self)
            ownPanel(items);
    });
}

void BrowserWorkspaceModel::requestDirectorySizeCalculation() {
    const QList<FileItem> items = selectedItems();
    if (items.isEmpty())
        return;
    // One item gives its own name as the title; three items give 3項目.
    const QString title = items.size() == 1 ? items.first().name : QString::number(items.size()) + u"項目"_s;
    QList<QString> urls;
    for (const FileItem& item : items)
        urls.append(item.url);
    m_directorySizeCalculationManager->start(urls, title);
}

// One affected URL withdraws the whole request, even if it describes several items. Without a
// request the predicate is not called.
void BrowserWorkspaceModel::withdrawFileInfoRequest(const std::function<bool(const QString& url)>& affects) {
    if (!m_fileInfoRequest)
        return;
    const QList<QString>& urls = m_fileInfoRequest->urls;
    if (std::any_of(urls.begin(), urls.end(), affects))
        setFileInfoRequest(std::nullopt);
}

} // namespace sorvandel
