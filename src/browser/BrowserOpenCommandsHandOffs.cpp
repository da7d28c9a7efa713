// Handing the selection to other programs: the desktop's file manager and the terminal of the settings.

#include "BrowserOpenCommands.h"

#include "browser/BrowserTab.h"
#include "files/TerminalAppService.h"
#include "platform/Location.h"
#include "platform/MainThread.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "preferences/AppPreferences.h"
#include "sidebar/WorkspacePaths.h"

#include <QPointer>
#include <QSet>

namespace sorvandel {

void BrowserOpenCommands::revealSelectionInFinder() {
    QStringList urls = m_selection.selectedURLList();
    if (urls.isEmpty())
        urls.append(m_selection.selectedTab()->browser().currentURL());
    revealItems(urls);
}

void BrowserOpenCommands::revealItems(const QList<QString>& urls) {
    if (urls.isEmpty())
        return;
    QPointer<BrowserOpenCommands> self(this);
    m_environment.showItemsInFileManager(urls, [self, urls](FileManagerHandOff::Answer answer) {
        // A file manager that did not answer in time may still show the items: no second view of them.
        if (answer != FileManagerHandOff::Answer::refused || !self)
            return;
        // No file manager shows them: the folder of the first item opens in a new tab with the items of
        // that folder selected once it has listed.
        const QString folder = PathCodec::parent(Location::standardized(urls.first()));
        QSet<QString> selection;
        for (const QString& url : urls) {
            const QString item = Location::standardized(url);
            if (PathCodec::parent(item) == folder)
                selection.insert(item);
        }
        const TabPointer tab = self->m_host.tab(self->m_host.addTab(folder, true));
        if (!tab)
            return;
        QCoro::Task<> selecting = [](TabPointer tab, QSet<QString> selection) -> QCoro::Task<> {
            QCoro::Task<> loaded = tab->browser().waitUntilLoaded();
            co_await std::move(loaded);
            tab->setSelectedURLs(selection);
        }(tab, selection);
        Q_UNUSED(selecting);
    });
}

void BrowserOpenCommands::openInTerminal() {
    const QList<FileItem> items = m_selection.selectedItems();
    if (!items.isEmpty() && items.first().isDirectory && !items.first().isPackage) {
        openInTerminal(items.first().url);
        return;
    }
    openInTerminal(m_selection.selectedTab()->browser().currentURL());
}

void BrowserOpenCommands::openInTerminal(const QString& folder) {
    const QString identifier = m_preferences.terminalAppBundleIdentifier();
    const QString customPath = m_preferences.customTerminalAppPath();
    QPointer<BrowserModel> browser(&m_selection.selectedTab()->browser());
    const OwnerGuard owner(this);
    // The folder is looked at before the terminal starts there: on its own pool, so that a server that
    // stopped answering holds neither the window nor another folder's work.
    m_environment.poolFor(ThreadPools::utility(), folder)
        ->start([open = m_environment.openTerminal, folder, identifier, customPath, owner, browser] {
            const QString application = TerminalAppService::resolvedApplicationURL(identifier, customPath);
            const Result<void> opened = open(folder, application);
            if (opened)
                return;
            owner.post([browser, error = opened.error()] {
                if (browser)
                    browser->reportError(error);
            });
        });
}

} // namespace sorvandel
