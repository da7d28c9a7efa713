// Commands that act on the selection without changing a file: open, open with, open folders in new tabs,
// information and folder sizes. The hand-offs are in BrowserOpenCommandsHandOffs.cpp.

#include "BrowserOpenCommands.h"

#include "browser/BrowserTab.h"
#include "operations/DirectorySizeCalculationManager.h"
#include "platform/DesktopWords.h"
#include "platform/PathCodec.h"
#include "preferences/AppPreferences.h"

#include <QPointer>
#include <QSet>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Runs detached from the command that starts it, so the service, paths and application are taken
// by value and live in the coroutine's frame across the wait. The browser is held weakly because
// its tab can close meanwhile; a failure is then dropped, otherwise it goes to that browser's
// banner.
QCoro::Task<> openWith(QPointer<BrowserModel> browser, OpenWithService service, QStringList urls,
                       OpenWithApplication application) {
    QCoro::Task<Result<void>> opening = service.open(urls, application);
    const Result<void> opened = co_await std::move(opening);
    if (!opened && browser)
        browser->reportError(opened.error());
}

} // namespace

BrowserOpenCommands::BrowserOpenCommands(BrowserOpenHost& host, BrowserSelectionSource& selection,
                                         AppPreferences& preferences, DirectorySizeCalculationManager& sizes,
                                         Environment environment, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_selection(selection)
    , m_preferences(preferences)
    , m_sizes(sizes)
    , m_environment(std::move(environment)) {}

void BrowserOpenCommands::openSelection() {
    const QList<FileItem> items = m_selection.selectedItems();
    if (items.isEmpty())
        return;
    // A single item follows the double-click path, so a folder opens in the same tab and an
    // archive can reach the ZIP handler. Several items are split instead: with folders A and B and
    // file c selected, A and B get new tabs, B ends up selected, and c opens from the original
    // tab.
    if (items.size() == 1) {
        m_selection.selectedTab()->browser().openItem(items.first());
        return;
    }
    QStringList folders;
    QStringList files;
    for (const FileItem& item : items) {
        if (item.navigationURL)
            folders.append(*item.navigationURL);
        else
            files.append(item.url);
    }
    // Taken before any tab is added: the files open, and report, on the tab the command came from.
    const TabPointer source = m_selection.selectedTab();
    // Stays empty when no folder is selected, which leaves the current tab selected.
    std::optional<QUuid> last;
    for (const QString& folder : std::as_const(folders))
        last = m_host.addTab(folder, false);
    if (last)
        m_host.selectTab(*last);
    if (files.isEmpty())
        return;
    // The files go over in one call because separate openFile calls would supersede one another
    // and only the last would open.
    m_environment.closePreviewPanel();
    // An archive among several items opens like any file.
    source->browser().openFiles(files);
}

void BrowserOpenCommands::openSelection(const OpenWithApplication& application) {
    const QStringList urls = m_selection.selectedURLList();
    if (urls.isEmpty())
        return;
    const QList<FileItem> items = m_selection.selectedItems();
    // The preview panel closes only if at least one item has no navigation target; a selection of
    // folders alone leaves it up.
    if (std::any_of(items.begin(), items.end(), [](const FileItem& item) { return !item.navigationURL; }))
        m_environment.closePreviewPanel();
    // The task starts running at once and carries on after this handle is destroyed, so nothing
    // waits for it here.
    QCoro::Task<> task = openWith(QPointer<BrowserModel>(&m_selection.selectedTab()->browser()),
                                  m_environment.openWithService, urls, application);
    Q_UNUSED(task);
}

void BrowserOpenCommands::openSelectedDirectoriesInNewTabs() {
    const QStringList folders = m_host.selectedDirectoryURLs();
    if (folders.isEmpty())
        return;
    // A plain id is enough: the list is not empty here, so the loop assigns it at least once.
    QUuid last;
    for (const QString& folder : folders)
        last = m_host.addTab(folder, false);
    m_host.selectTab(last);
}

void BrowserOpenCommands::requestFileInfo() {
    const QList<FileItem> items = m_selection.selectedItems();
    if (items.isEmpty())
        return;
    if (m_preferences.fileInfoPresentation() == FileInfoPresentation::sorvandel) {
        showOwnFileInfo(items);
        return;
    }
    // Withdraws any earlier request before the file manager is asked, so old information does not
    // stay up beside the new answer.
    m_host.setFileInfoRequest(std::nullopt);
    QPointer<BrowserOpenCommands> self(this);
    // Held weakly so that a pending answer does not keep a closed tab alive. The items are
    // captured by value, so the answer concerns what was selected at the time of the command,
    // whatever is selected since.
    std::weak_ptr<BrowserTab> source = m_selection.selectedTab();
    m_environment.showItemPropertiesInFileManager(
        m_selection.selectedURLList(), [self, source, items](FileManagerHandOff::Answer answer) {
            if (!self)
                return;
            // Where no file manager shows properties, the program's own panel does. One that did not
            // answer in time may still show them: the panel would come on top of it, so it is only
            // offered.
            if (answer == FileManagerHandOff::Answer::refused)
                self->showOwnFileInfo(items);
            else if (const TabPointer tab = source.lock();
                     tab && answer == FileManagerHandOff::Answer::unanswered)
                tab->browser().offerFileInfo(DesktopWords::fileManager + u"が応答しませんでした。"_s, items);
        });
}

void BrowserOpenCommands::showOwnFileInfo(const QList<FileItem>& items) {
    // When no snapshot can be made, the request is cleared rather than left showing earlier items.
    Result<FileInfoSnapshot> snapshot = FileInfoSnapshot::make(items);
    m_host.setFileInfoRequest(snapshot ? std::optional<FileInfoSnapshot>(std::move(*snapshot))
                                       : std::nullopt);
}

void BrowserOpenCommands::requestDirectorySizeCalculation() {
    const QList<FileItem> items = m_selection.selectedItems();
    if (items.isEmpty())
        return;
    // One item gives its own name as the title, three give "3項目".
    const QString title = items.size() == 1 ? items.first().name : QString::number(items.size()) + u"項目"_s;
    QList<QString> urls;
    for (const FileItem& item : items)
        urls.append(item.url);
    m_sizes.start(urls, title);
}

} // namespace sorvandel
