#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "browser/AnnouncedRelocations.h"
#include "operations/FileOperationTransfer.h"

#include <qcoro/qcorotask.h>

namespace sorvandel {

class BrowserTab;
class SidebarModel;

// What the relocations reach of the workspace around them: its tabs and closed tabs, the clipboard
// record, the information request, the reloads and searches, the preview panel and the session. Main
// thread; it outlives the relocations.
class BrowserRelocationHost {
public:
    using TabPointer = std::shared_ptr<BrowserTab>;

    virtual ~BrowserRelocationHost() = default;

    // Every open tab, in order of creation.
    virtual const QList<TabPointer>& tabs() const = 0;
    // Carries the closed tabs' locations through `carry`.
    virtual void relocateClosedTabs(const std::function<QString(const QString& url)>& carry) = 0;
    // Carries the clipboard record over to the relocations: rewritten while the pasteboard is still its
    // own, else forgotten.
    virtual void carryTransferPayload(const QList<FileOperationTransfer>& relocations) = 0;
    // Withdraws the information request when `affects` holds for one of its items.
    virtual void withdrawFileInfoRequest(const std::function<bool(const QString& url)>& affects) = 0;
    // Waits for each tab of `listed` to finish its listing, then reruns the search of each tab of
    // `searched` and waits for it, one tab after another; ends early when the workspace goes away.
    virtual QCoro::Task<> awaitListingsAndSearches(QList<TabPointer> listed, QList<TabPointer> searched) = 0;
    // Lets the preview panel follow the selected tab's selection.
    virtual void updateQuickLook() = 0;
    // Saves the session.
    virtual void persistSession() = 0;
};

// Carrying every open reference over to folders the program moved or renamed: the tabs (location,
// history, selection, search), the closed tabs, the favourites and the clipboard record. Every road that
// moves or renames folders (the transfers, the item commands, undo and redo) passes here.
//
// Ownership: the workspace owns it and is its host; the sidebar is borrowed (none: no favourites to
// carry). A relocation whose relocations object goes away stops at its next suspension point.
//
// Thread: main thread only.
class BrowserRelocations : public QObject {
    Q_OBJECT
public:
    using TabPointer = std::shared_ptr<BrowserTab>;

    BrowserRelocations(BrowserRelocationHost& host, SidebarModel* sidebar, QObject* parent = nullptr);

    // Announces folders the program moved, then follows them.
    QCoro::Task<> applyDirectoryRelocations(QList<FileOperationTransfer> transfers);
    // Every road that moves or renames folders passes here once, as soon as its work is done and before
    // any tab is listed again: each tab hears of the relocations (standardized, deepest source first,
    // without those that stayed in place), so that a view keeping paths of its own (the column view)
    // carries them over rather than finding its folders gone. Told once per operation: a second telling
    // would carry paths through the same moves again.
    AnnouncedRelocations announceDirectoryRelocations(const QList<FileOperationTransfer>& transfers);
    // Carries tabs (location, history, selection, search), closed tabs, favourites and the clipboard
    // record over to announced relocations; reloads the tabs showing a folder that held or holds a moved
    // item unless they were listed again since; waits for reloads and searches, then saves the session.
    QCoro::Task<> followDirectoryRelocations(AnnouncedRelocations relocations);
    // The transfers standardized, without those that stayed in place, deepest source first (stable).
    static QList<FileOperationTransfer> relocationList(const QList<FileOperationTransfer>& transfers);
    // `url` carried through the first relocation of the list that holds it (whole path components).
    static QString relocated(const QString& url, const QList<FileOperationTransfer>& through);

private:
    BrowserRelocationHost& m_host;
    SidebarModel* m_sidebar = nullptr;
};

} // namespace sorvandel
