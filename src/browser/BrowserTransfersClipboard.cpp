// Copy and cut: the clipboard record, its writer and the reduction of a selection to its top-level items.

#include "BrowserTransfers.h"

#include "browser/BrowserModel.h"
#include "browser/BrowserTab.h"
#include "operations/FileDragDrop.h"
#include "platform/FileSystemCalls.h"
#include "platform/Location.h"
#include "platform/MountTable.h"
#include "platform/Pasteboard.h"
#include "platform/PathCodec.h"
#include "sidebar/WorkspacePaths.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace sorvandel {

std::optional<FileTransferPayload> BrowserTransfers::resolvedTransferPayload() const {
    const int changeCount = m_pasteboard->changeCount();
    // The counter ties the record to one state of the pasteboard. A cut stored at counter 7 is
    // returned as a move while the counter is still 7; once another program's copy has made it 8,
    // the record is passed over and the files are read from the pasteboard.
    if (m_transferPayload && m_transferPayload->pasteboardChangeCount == changeCount)
        return m_transferPayload;
    // An empty answer is stored too, so a clipboard without files is not asked again until its
    // counter changes.
    if (!m_pasteboardFiles || m_pasteboardFiles->changeCount != changeCount)
        m_pasteboardFiles = PasteboardFiles{changeCount, FileDragDrop::URLs(*m_pasteboard)};
    const QList<QString>& urls = m_pasteboardFiles->urls;
    if (urls.isEmpty())
        return std::nullopt;
    // Only paths are read here, with no operation beside them, so files another program put there
    // are taken as a copy.
    return FileTransferPayload{urls, FileTransferOperation::copy, changeCount};
}

bool BrowserTransfers::writeTransferPayload(const QList<QString>& urls, FileTransferOperation operation,
                                            BrowserModel* reportingTo) {
    const std::optional<int> changeCount =
        FileDragDrop::write(urls, *m_pasteboard, operation == FileTransferOperation::move);
    if (!changeCount) {
        setTransferPayload(std::nullopt);
        reportingBrowser(reportingTo).reportError(FileTransferPayloadError::pasteboardWriteFailedError());
        return false;
    }
    // The counter stored is the one the write itself returned, so the comparison in
    // resolvedTransferPayload() holds until the next write.
    setTransferPayload(FileTransferPayload{urls, operation, *changeCount});
    return true;
}

void BrowserTransfers::writeSelectionToPasteboard(FileTransferOperation operation) {
    const QList<QString> urls =
        topLevelTransferURLs(m_host.selectedURLList(), listedFolderTest(*m_host.selectedTab()));
    if (!urls.isEmpty())
        writeTransferPayload(urls, operation);
}

void BrowserTransfers::carryTransferPayload(const QList<FileOperationTransfer>& relocations) {
    if (!m_transferPayload)
        return;
    QList<QString> mapped;
    for (const QString& url : std::as_const(m_transferPayload->urls))
        mapped.append(WorkspacePaths::relocated(url, relocations));
    // An unmoved record must not be written again: a write would claim the clipboard even when
    // another program owns it by now.
    if (mapped == m_transferPayload->urls)
        return;
    // The same operation is written back, so a cut stays a cut under its new paths.
    if (m_pasteboard->changeCount() == m_transferPayload->pasteboardChangeCount)
        writeTransferPayload(mapped, m_transferPayload->operation);
    else
        setTransferPayload(std::nullopt);
}

// Only selected items go into the table, and the returned test owns it, so the test can outlive
// the tab.
BrowserTransfers::FolderTest BrowserTransfers::listedFolderTest(const BrowserTab& tab) {
    QHash<QString, bool> kinds;
    const QSet<QString>& selected = tab.selectedURLs();
    for (const FileItem& item : tab.itemsForSearch()) {
        if (selected.contains(item.url))
            kinds.insert(item.url, item.isDirectory);
    }
    return [kinds = std::move(kinds)](const QString& path) { return kinds.value(path, true); };
}

// Given /a/b, /a, /a/b/c and /a again, with all of them folders, the first pass leaves /a/b, /a,
// /a/b/c and the second keeps only /a.
QList<QString> BrowserTransfers::topLevelTransferURLs(const QList<QString>& urls,
                                                      const FolderTest& isFolder) {
    QList<QString> unique;
    unique.reserve(urls.size());
    QSet<QString> listed;
    listed.reserve(urls.size());
    for (const QString& url : urls) {
        const QString item = Location::standardized(url);
        if (!listed.contains(item)) {
            listed.insert(item);
            unique.append(item);
        }
    }
    // An item goes when one of its ancestors is listed and is a folder; each such ancestor is tested
    // on disk once. Walking up by whole components keeps "Project" out of a listed "Proj".
    QHash<QString, bool> folderTests;
    // A listed ancestor that is a file is remembered as false and hides nothing; the walk then
    // goes on above it.
    const auto isListedFolder = [&](const QString& ancestor) {
        if (!listed.contains(ancestor))
            return false;
        auto found = folderTests.constFind(ancestor);
        if (found == folderTests.cend())
            found = folderTests.insert(ancestor, isFolder(ancestor));
        return *found;
    };
    // Whether a folder or one of its ancestors is a listed folder, known once per folder: the items of
    // one folder share the walk up from it.
    QHash<QString, bool> answers;
    const auto isInsideListedFolder = [&](const QString& item) {
        QList<QString> walked;
        bool inside = false;
        QString previous = item;
        // The walk starts at the parent, so an item never drops itself, and it ends when a path is
        // its own parent.
        for (QString ancestor = PathCodec::parent(item); ancestor != previous;
             previous = ancestor, ancestor = PathCodec::parent(ancestor)) {
            if (const auto known = answers.constFind(ancestor); known != answers.cend()) {
                inside = *known;
                break;
            }
            walked.append(ancestor);
            if (isListedFolder(ancestor)) {
                inside = true;
                break;
            }
            // The root, or the first ancestor that is not absolute, has been tested by now and
            // ends the climb.
            if (ancestor == u"/"_s || !ancestor.startsWith(u'/'))
                break;
        }
        // The last folder looked at decides for all those walked below it. After /x/y/1 with
        // nothing listed above it, /x/y, /x and / are stored as false, and /x/y/2 needs a single
        // lookup.
        for (const QString& folder : std::as_const(walked))
            answers.insert(folder, inside);
        return inside;
    };
    QList<QString> result;
    result.reserve(unique.size());
    for (const QString& item : std::as_const(unique)) {
        if (!isInsideListedFolder(item))
            result.append(item);
    }
    return result;
}

bool BrowserTransfers::isDirectory(const QString& url) {
    const QString path = Location::standardized(url);
    // The mount test comes first, so that a remote path never reaches the call that touches the
    // disk.
    return MountTable::isOnRemoteFileSystem(path) || FileSystemCalls::isFolder(path);
}

} // namespace sorvandel
