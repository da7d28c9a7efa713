/*
 * Hands the saved-workspace calls on to the browser session and keeps no copy of the list, so a
 * read gives the session's present state. Two signals of the session leave here as the one signal
 * savedWorkspacesChanged.
 */
#include "app/WorkspaceSavedWorkspaces.h"

#include "browser/BrowserSession.h"

namespace sorvandel {

WorkspaceSavedWorkspaces::WorkspaceSavedWorkspaces(BrowserSession& session, QObject* parent)
    : SavedWorkspaceManaging(parent)
    , m_session(session) {
    connect(&session, &BrowserSession::savedWorkspacesChanged, this,
            &SavedWorkspaceManaging::savedWorkspacesChanged);
    // The workspace in use is part of what a listener draws, so a switch is relayed like a change
    // of the list.
    connect(&session, &BrowserSession::activeWorkspaceIDChanged, this,
            &SavedWorkspaceManaging::savedWorkspacesChanged);
}

QList<SavedWorkspace> WorkspaceSavedWorkspaces::savedWorkspaces() const {
    return m_session.savedWorkspaces();
}

std::optional<QUuid> WorkspaceSavedWorkspaces::activeWorkspaceID() const {
    return m_session.activeWorkspaceID();
}

bool WorkspaceSavedWorkspaces::workspaceNameIsAvailable(const QString& name,
                                                        const std::optional<QUuid>& excluding) const {
    return m_session.workspaceNameIsAvailable(name, excluding);
}

std::optional<QUuid> WorkspaceSavedWorkspaces::createWorkspace(const QString& named) {
    return m_session.createWorkspace(named);
}

bool WorkspaceSavedWorkspaces::renameWorkspace(const QUuid& id, const QString& to) {
    return m_session.renameWorkspace(id, to);
}

std::optional<QUuid> WorkspaceSavedWorkspaces::duplicateWorkspace(const QUuid& id) {
    return m_session.duplicateWorkspace(id);
}

void WorkspaceSavedWorkspaces::moveWorkspaces(const QList<int>& fromOffsets, int toOffset) {
    // The session is given qsizetype offsets, and a QList<int> does not convert to such a list;
    // the values are copied one by one in the same order.
    QList<qsizetype> offsets;
    offsets.reserve(fromOffsets.size());
    for (int offset : fromOffsets)
        offsets.append(offset);
    m_session.moveWorkspaces(offsets, toOffset);
}

bool WorkspaceSavedWorkspaces::deleteWorkspace(const QUuid& id, std::function<void(bool deleted)> deleted) {
    // The result comes by two ways: the session's direct return value, and the callback, whose
    // timing is left to the session.
    return m_session.deleteWorkspace(id, std::move(deleted));
}

} // namespace sorvandel
