// Named saved workspaces: the list, the active one, and switching between them.

#include "BrowserSession.h"

#include "browser/FutureDelivery.h"
#include "browser/SavedWorkspaceStore.h"
#include "platform/Clock.h"
#include "platform/Location.h"
#include "platform/PublishedProperty.h"
#include "preferences/AppPreferences.h"

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QtConcurrentRun>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Keeps the list of named workspaces and the active one, and swaps the live tabs when another is
// selected. List edits work on a copy, publish it through setSavedWorkspaces, then store it with
// persistSavedWorkspaces, which may publish again with changes merged from other instances. A
// switch is asynchronous: selectWorkspace starts folder checks on worker threads,
// takeWorkspaceChecks re-reads the stored workspace once they finish, and switchTo replaces tabs
// and panes. m_switchGeneration ties each answer to its request, so a later choice cancels an
// earlier one. Deleting the active workspace goes through the same switch first.
QString trimmedName(const QString& name) {
    return name.trimmed();
}

// Linear search by ID, -1 when absent. The index holds only until the list is next replaced, which
// persistSavedWorkspaces can also do when it takes in a merged list, so look it up again after
// such a call.
qsizetype indexOf(const QList<SavedWorkspace>& workspaces, const QUuid& id) {
    for (qsizetype i = 0; i < workspaces.size(); ++i) {
        if (workspaces.at(i).id == id)
            return i;
    }
    return -1;
}

} // namespace

void BrowserSession::setSavedWorkspaces(QList<SavedWorkspace> workspaces) {
    publish(this, m_savedWorkspaces, std::move(workspaces), &BrowserSession::savedWorkspacesChanged);
}

// Changes the choice in memory and announces it, but does not store it: persistActiveWorkspaceID
// is a separate step, which switchTo leaves out for a window that saves no session.
void BrowserSession::setActiveWorkspaceID(std::optional<QUuid> id) {
    publish(this, m_activeWorkspaceID, std::move(id), &BrowserSession::activeWorkspaceIDChanged);
}

// Compares the trimmed name with the saved ones through sameWorkspaceName; a blank name is never
// available. A rename passes its own ID as excluding so that its current name does not block it.
// With no ID given, the inequality below holds for every workspace and all of them are compared.
bool BrowserSession::workspaceNameIsAvailable(const QString& name,
                                              const std::optional<QUuid>& excluding) const {
    const QString trimmed = trimmedName(name);
    if (trimmed.isEmpty())
        return false;
    return std::none_of(m_savedWorkspaces.cbegin(), m_savedWorkspaces.cend(),
                        [&](const SavedWorkspace& workspace) {
                            return workspace.id != excluding && sameWorkspaceName(trimmed, workspace.name);
                        });
}

QString BrowserSession::availableWorkspaceName(const QString& startingWith) const {
    if (workspaceNameIsAvailable(startingWith))
        return startingWith;
    // Numbering starts at 2 because the plain name counts as the first: with "A" and "A 2" taken,
    // the result is "A 3".
    for (int number = 2;; ++number) {
        const QString candidate = startingWith + u' ' + QString::number(number);
        if (workspaceNameIsAvailable(candidate))
            return candidate;
    }
}

// Builds the record from the host's live tabs and the live panes, whichever workspace they belong
// to. The caller supplies the identity, so it must pair the right ID with the tabs now open.
SavedWorkspace BrowserSession::currentWorkspaceSnapshot(const QUuid& id, const QString& name,
                                                        const QDateTime& createdAt) const {
    SavedWorkspace snapshot;
    snapshot.id = id;
    snapshot.name = name;
    snapshot.createdAt = createdAt;
    for (const TabPointer& tab : m_host.tabs()) {
        snapshot.tabs.append({tab->id(), tab->sessionURL(), tab->viewMode(), tab->sortOption(),
                              tab->sortsAscending(), tab->isPinned()});
    }
    copyLivePanes(snapshot);
    return snapshot;
}

// Overwrites the active workspace's entry with the live tabs and panes, keeping its ID, name and
// creation time. Does nothing when no workspace is active or its entry has left the list.
void BrowserSession::persistActiveWorkspaceSnapshot() {
    if (!m_activeWorkspaceID)
        return;
    const qsizetype index = indexOf(m_savedWorkspaces, *m_activeWorkspaceID);
    if (index < 0)
        return;
    QList<SavedWorkspace> workspaces = m_savedWorkspaces;
    SavedWorkspace& entry = workspaces[index];
    SavedWorkspace snapshot = currentWorkspaceSnapshot(entry.id, entry.name, entry.createdAt);
    // A launch alone changes no saved workspace: the tabs it opened are written only once they changed.
    if (m_launchState) {
        // While the launch state is held, an identical snapshot writes nothing. The first
        // difference drops that state for good, so later calls write without comparing, even if
        // the tabs return to how they were at launch.
        if (snapshot.sameTabsAndPanes(*m_launchState))
            return;
        m_launchState.reset();
    }
    entry = std::move(snapshot);
    setSavedWorkspaces(std::move(workspaces));
    persistSavedWorkspaces();
}

void BrowserSession::persistSavedWorkspaces() {
    // A list that cannot be encoded is logged by the store, which keeps the stored one. The stored list
    // may hold other instances' changes: they are taken in.
    const auto merged = m_savedWorkspaceStore->writeSavedWorkspaces(m_savedWorkspaces);
    // Publishes a second time only when the merge brought in something different. Callers must
    // therefore not assume that the list they just set is still the current one.
    if (merged && *merged != m_savedWorkspaces)
        setSavedWorkspaces(*merged);
}

void BrowserSession::persistActiveWorkspaceID() {
    if (m_activeWorkspaceID)
        m_savedWorkspaceStore->writeActiveWorkspaceID(*m_activeWorkspaceID);
}

// At start-up: the stored active workspace when it exists, else the live tabs saved as a new default one.
void BrowserSession::settleActiveWorkspace() {
    const std::optional<QUuid> stored = m_savedWorkspaceStore->activeWorkspaceID();
    // A stored ID whose workspace is no longer in the list counts as no choice at all, and a new
    // default workspace is made.
    if (stored && indexOf(m_savedWorkspaces, *stored) >= 0) {
        m_activeWorkspaceID = stored;
        return;
    }
    const QUuid id = QUuid::createUuid();
    // Both members are set directly here rather than through the publishing setters, so these
    // assignments announce no change by themselves.
    m_activeWorkspaceID = id;
    m_savedWorkspaces.append(
        currentWorkspaceSnapshot(id, availableWorkspaceName(u"デフォルト"_s), m_environment.clock->now()));
    // The list goes first, so that the active ID written next refers to a workspace already handed
    // to the store.
    persistSavedWorkspaces();
    persistActiveWorkspaceID();
}

// Adds a workspace with one unpinned list-view tab at the initial URL, sorted by the current
// preferences. It is not opened: the caller gets the ID and can pass it to selectWorkspace.
// Returns nothing when the name is blank or taken.
std::optional<QUuid> BrowserSession::createWorkspace(const QString& named) {
    const QString name = trimmedName(named);
    if (!workspaceNameIsAvailable(name))
        return std::nullopt;
    const QUuid tabID = QUuid::createUuid();
    SavedWorkspace workspace;
    workspace.id = QUuid::createUuid();
    workspace.name = name;
    workspace.createdAt = m_environment.clock->now();
    workspace.tabs = {{tabID, m_environment.initialURL, BrowserViewMode::list,
                       m_environment.preferences->fileSortOption(),
                       m_environment.preferences->sortsAscending(), false}};
    // The selection and both pane maps must use the same ID as the tab above, since switchTo
    // matches panes and selection to the built tabs by ID.
    workspace.selectedTabID = tabID;
    workspace.paneLayout = BrowserPaneLayout::single();
    workspace.paneTabIDs = {{BrowserPaneID::primary(), {tabID}}};
    workspace.paneSelectedTabIDs = {{BrowserPaneID::primary(), tabID}};
    QList<SavedWorkspace> workspaces = m_savedWorkspaces;
    workspaces.append(workspace);
    setSavedWorkspaces(std::move(workspaces));
    persistSavedWorkspaces();
    return workspace.id;
}

// False means a blank or taken name or an unknown ID. Giving a workspace exactly the name it
// already has succeeds without publishing or writing.
bool BrowserSession::renameWorkspace(const QUuid& id, const QString& to) {
    const QString name = trimmedName(to);
    if (!workspaceNameIsAvailable(name, id))
        return false;
    const qsizetype index = indexOf(m_savedWorkspaces, id);
    if (index < 0)
        return false;
    if (m_savedWorkspaces.at(index).name == name)
        return true;
    QList<SavedWorkspace> workspaces = m_savedWorkspaces;
    workspaces[index].name = name;
    setSavedWorkspaces(std::move(workspaces));
    persistSavedWorkspaces();
    return true;
}

std::optional<QUuid> BrowserSession::duplicateWorkspace(const QUuid& id) {
    const qsizetype index = indexOf(m_savedWorkspaces, id);
    if (index < 0)
        return std::nullopt;
    // Taken by value, so the source stays intact whatever happens to the list. The copy is made
    // from the list entry, not from the live tabs.
    const SavedWorkspace source = m_savedWorkspaces.at(index);
    SavedWorkspace copy;
    copy.id = QUuid::createUuid();
    copy.name = availableWorkspaceName(source.name + u"のコピー"_s);
    QHash<QUuid, QUuid> newIDs;
    for (const SavedWorkspaceTab& tab : source.tabs) {
        // Each distinct tab ID gets one new ID, and everything below is translated through this
        // map. Saved tabs that share an ID share the new one too, so IDs x, y, x become p, q, p.
        if (!newIDs.contains(tab.id))
            newIDs.insert(tab.id, QUuid::createUuid());
    }
    for (const SavedWorkspaceTab& tab : source.tabs) {
        SavedWorkspaceTab copied = tab;
        copied.id = newIDs.value(tab.id);
        copy.tabs.append(copied);
    }
    // A selection that matches no saved tab falls back to the first copied tab. With no tabs at
    // all it gets a fresh ID that matches nothing.
    if (newIDs.contains(source.selectedTabID))
        copy.selectedTabID = newIDs.value(source.selectedTabID);
    else
        copy.selectedTabID = copy.tabs.isEmpty() ? QUuid::createUuid() : copy.tabs.first().id;
    copy.paneLayout = source.paneLayout;
    for (const auto& [pane, ids] : source.paneTabIDs) {
        QList<QUuid> mapped;
        for (const QUuid& tabID : ids) {
            // Pane entries naming a tab the workspace does not have are dropped, as they have no
            // new ID. The pane itself stays in the map, possibly with an empty list, while a pane
            // selection without a match is left out below.
            if (newIDs.contains(tabID))
                mapped.append(newIDs.value(tabID));
        }
        copy.paneTabIDs.insert_or_assign(pane, mapped);
    }
    for (const auto& [pane, tabID] : source.paneSelectedTabIDs) {
        if (newIDs.contains(tabID))
            copy.paneSelectedTabIDs.insert_or_assign(pane, newIDs.value(tabID));
    }
    copy.createdAt = m_environment.clock->now();
    QList<SavedWorkspace> workspaces = m_savedWorkspaces;
    workspaces.append(copy);
    setSavedWorkspaces(std::move(workspaces));
    persistSavedWorkspaces();
    return copy.id;
}

// Moves the workspaces at fromOffsets in front of the one at toOffset, with both counted in the
// list before the move. Offsets out of range or repeated are ignored, and the moved ones keep
// their order in the list, not the order in which they were passed.
void BrowserSession::moveWorkspaces(const QList<qsizetype>& fromOffsets, qsizetype toOffset) {
    QList<qsizetype> offsets;
    for (const qsizetype offset : fromOffsets) {
        if (offset >= 0 && offset < m_savedWorkspaces.size() && !offsets.contains(offset))
            offsets.append(offset);
    }
    if (offsets.isEmpty())
        return;
    std::sort(offsets.begin(), offsets.end());
    QList<SavedWorkspace> moved;
    QList<SavedWorkspace> remaining;
    for (qsizetype i = 0; i < m_savedWorkspaces.size(); ++i)
        (offsets.contains(i) ? moved : remaining).append(m_savedWorkspaces.at(i));
    const qsizetype below =
        std::count_if(offsets.begin(), offsets.end(), [toOffset](qsizetype o) { return o < toOffset; });
    // Each moved item that stood before the target shifts it down by one. Moving offset 0 to 3 in
    // A, B, C, D leaves B, C, D with below = 1, so A goes in at 2 and the result is B, C, A, D.
    // The clamp turns a target outside the list into its start or end.
    const qsizetype insertion = std::clamp(toOffset - below, qsizetype(0), remaining.size());
    setSavedWorkspaces(remaining);
    for (qsizetype i = 0; i < moved.size(); ++i)
        remaining.insert(insertion + i, moved.at(i));
    setSavedWorkspaces(std::move(remaining));
    persistSavedWorkspaces();
}

QList<BrowserSession::TabPointer> BrowserSession::tabsOf(const SavedWorkspace& workspace,
                                                         const QList<bool>& exists) {
    QList<TabPointer> built;
    for (qsizetype i = 0; i < workspace.tabs.size(); ++i) {
        // exists runs parallel to workspace.tabs, and value() yields false past its end, so a tab
        // without an answer is skipped. Answers true, false, true for three tabs build the first
        // and the third.
        if (!exists.value(i))
            continue;
        const SavedWorkspaceTab& saved = workspace.tabs.at(i);
        BrowserTabSettings settings;
        settings.viewMode = saved.viewMode;
        settings.sortOption = saved.sortOption;
        settings.sortsAscending = saved.sortsAscending;
        settings.isPinned = saved.isPinned;
        built.append(m_host.makeTab(saved.id, Location::standardized(saved.path), settings));
    }
    return built;
}

// False means an unknown ID: nothing starts and the callback is not called. True only means the
// request was accepted; whether the switch took place is told through the callback, usually later,
// but at once when the workspace is already active or has no folder to check.
bool BrowserSession::selectWorkspace(const QUuid& id, WorkspaceAnswer switched) {
    if (m_activeWorkspaceID == id) {
        // Staying is the newer choice: a switch still waiting for its checks is dropped.
        ++m_switchGeneration;
        if (switched)
            switched(true);
        return true;
    }
    const qsizetype index = indexOf(m_savedWorkspaces, id);
    if (index < 0)
        return false;
    // The raised number marks this request as the newest. If request 5 is waiting and another
    // selection makes the counter 6, the answer for 5 is reported as false and changes nothing.
    checkWorkspaceFolders(m_savedWorkspaces.at(index), {}, ++m_switchGeneration, std::move(switched));
    return true;
}

// Goes on to switchTo once every folder has an answer in known; otherwise it checks the missing
// ones and comes back through takeWorkspaceChecks. Folders are compared in standardized form, so
// tabs on the same folder cost one check.
void BrowserSession::checkWorkspaceFolders(const SavedWorkspace& target, QHash<QString, bool> known,
                                           int generation, WorkspaceAnswer switched) {
    QStringList unknown;
    for (const SavedWorkspaceTab& saved : target.tabs) {
        const QString folder = Location::standardized(saved.path);
        // A path that is not absolute is recorded as missing without asking the disk.
        if (!folder.startsWith(u'/'))
            known.insert(folder, false);
        else if (!known.contains(folder) && !unknown.contains(folder))
            unknown.append(folder);
    }
    if (unknown.isEmpty()) {
        QList<bool> exists;
        for (const SavedWorkspaceTab& saved : target.tabs)
            exists.append(known.value(Location::standardized(saved.path)));
        switchTo(target, exists, switched);
        return;
    }
    QList<QFuture<bool>> checks;
    for (const QString& folder : std::as_const(unknown)) {
        // The task holds its own copies of the check function and the folder, so the worker thread
        // does not touch the session.
        checks.append(QtConcurrent::run(
            poolFor(folder), [exists = m_environment.directoryExists, folder] { return exists(folder); }));
    }
    // Delivered on the main thread while the session lives, always on a later turn of its loop: checks
    // that ended before this line would otherwise switch inside selectWorkspace.
    deliverWhileAlive(QtFuture::whenAll(checks.begin(), checks.end()), this,
                      [self = QPointer(this), id = target.id, unknown, known, generation,
                       switched](const QList<QFuture<bool>>& checked) {
                          QHash<QString, bool> answered = known;
                          // Results come in the order of unknown, so the index pairs folder and
                          // answer. All checks have finished by now, so result() does not wait.
                          for (qsizetype i = 0; i < unknown.size(); ++i)
                              answered.insert(unknown.at(i), checked.at(i).result());
                          QMetaObject::invokeMethod(
                              self,
                              [self, id, answered, generation, switched] {
                                  if (self)
                                      self->takeWorkspaceChecks(id, answered, generation, switched);
                              },
                              Qt::QueuedConnection);
                      });
}

void BrowserSession::takeWorkspaceChecks(const QUuid& id, const QHash<QString, bool>& known, int generation,
                                         const WorkspaceAnswer& switched) {
    // A newer choice was made while the checks ran. The caller still gets its answer, so that a
    // pending deletion, for example, is not left hanging.
    if (m_switchGeneration != generation) {
        if (switched)
            switched(false);
        return;
    }
    // Another instance may have changed the workspace while its folders were checked: it is taken as
    // stored now, never as copied when the switch was asked, and folders it gained are checked.
    const QList<SavedWorkspace> stored = loadSavedWorkspaces(
        *m_environment.defaults, SavedWorkspaceStore::workspacesKey(m_environment.sessionKey));
    const qsizetype index = indexOf(stored, id);
    if (index < 0) {
        if (switched)
            switched(false);
        return;
    }
    // Usually every folder is known now and this leads straight to the switch. If the stored
    // workspace gained a folder, only that one is checked, under the same generation, and the
    // result returns here.
    checkWorkspaceFolders(stored.at(index), known, generation, switched);
}

// Requires one answer in exists per saved tab. All refusals come before the first change: when the
// workspace has left this session's list or no tab can be built, the current tabs stay and the
// callback gets false.
void BrowserSession::switchTo(const SavedWorkspace& target, const QList<bool>& exists,
                              const WorkspaceAnswer& switched) {
    const QList<TabPointer> built =
        indexOf(m_savedWorkspaces, target.id) < 0 ? QList<TabPointer>() : tabsOf(target, exists);
    if (built.isEmpty()) {
        if (switched)
            switched(false);
        return;
    }

    // A window that saves no session keeps its tabs to itself: they never overwrite a saved workspace,
    // nor does its choice of workspace become the one the next launch opens.
    if (m_persistenceEnabled)
        persistActiveWorkspaceSnapshot();
    // The outgoing workspace had to be saved before this line: its snapshot reads the host's tabs
    // and goes to the entry of the active ID, and both are about to change.
    m_host.replaceTabs(built);
    QSet<QUuid> builtIDs;
    for (const TabPointer& tab : built)
        builtIDs.insert(tab->id());
    const QUuid fallback = built.first()->id();

    BrowserPaneLayout layout = target.paneLayout;
    const auto secondary = target.paneTabIDs.find(BrowserPaneID::secondary());
    const bool secondaryEmpty =
        secondary == target.paneTabIDs.end() ||
        std::none_of(secondary->second.begin(), secondary->second.end(),
                     [&builtIDs](const QUuid& tabID) { return builtIDs.contains(tabID); });
    // Tabs whose folder is missing were not built, which can leave the second pane with nothing to
    // show. The layout then shrinks to the primary pane alone; the saved record itself is not
    // altered.
    if (layout.visiblePanes.size() == 2 && secondaryEmpty) {
        layout.visiblePanes = {BrowserPaneID::primary()};
        layout.activePaneID = BrowserPaneID::primary();
    }
    replacePaneStateFromRecord(layout, target.paneTabIDs, target.paneSelectedTabIDs, fallback);
    // A saved selection whose tab was not built is not applied, so the selected ID does not point
    // at a tab that is absent.
    if (builtIDs.contains(target.selectedTabID))
        m_host.setSelectedTabID(target.selectedTabID);

    setActiveWorkspaceID(target.id);
    if (m_persistenceEnabled)
        persistActiveWorkspaceID();
    m_host.observeTabs(built);
    persistSession();
    if (switched)
        switched(true);
}

// The last workspace cannot be deleted. For an inactive one the return value is the outcome; for
// the active one, true means only that a switch to another workspace was accepted, and the outcome
// comes through the callback. The early refusals return false without calling it.
bool BrowserSession::deleteWorkspace(const QUuid& id, WorkspaceAnswer deleted) {
    if (m_savedWorkspaces.size() <= 1)
        return false;
    if (indexOf(m_savedWorkspaces, id) < 0)
        return false;
    if (m_activeWorkspaceID != id) {
        const bool removed = removeWorkspace(id);
        if (deleted)
            deleted(removed);
        return removed;
    }
    // The first other workspace in list order takes over. At least two entries exist at this
    // point, so there is one to find.
    const auto other = std::find_if(m_savedWorkspaces.cbegin(), m_savedWorkspaces.cend(),
                                    [&id](const SavedWorkspace& workspace) { return workspace.id != id; });
    return selectWorkspace(other->id,
                           [self = QPointer(this), id, deleted = std::move(deleted)](bool switched) {
                               // Removal depends on the switch having succeeded: if no tab of the
                               // other workspace could be built, or a newer choice replaced the
                               // request, the workspace stays and the callback gets false.
                               const bool removed = switched && self && self->removeWorkspace(id);
                               if (deleted)
                                   deleted(removed);
                           });
}

// Removes a workspace that is not the active one, unless it is the last.
bool BrowserSession::removeWorkspace(const QUuid& id) {
    // The conditions are tested again here because, after a switch, this runs on a later turn,
    // when the list or the active workspace may differ from what deleteWorkspace saw.
    if (m_savedWorkspaces.size() <= 1 || m_activeWorkspaceID == id || indexOf(m_savedWorkspaces, id) < 0)
        return false;
    QList<SavedWorkspace> workspaces = m_savedWorkspaces;
    workspaces.removeIf([&id](const SavedWorkspace& workspace) { return workspace.id == id; });
    setSavedWorkspaces(std::move(workspaces));
    persistSavedWorkspaces();
    return true;
}

QString BrowserSession::savedWorkspacesUnreadableMessage() {
    return u"保存されたワークスペースの一部を読み込めませんでした。読み込めなかったデータは別に保管してあります。"_s;
}

} // namespace sorvandel
