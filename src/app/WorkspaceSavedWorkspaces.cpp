#include "app/WorkspaceSavedWorkspaces.h"

#include "browser/BrowserWorkspaceModel.h"

namespace sorvandel {

WorkspaceSavedWorkspaces::WorkspaceSavedWorkspaces(BrowserWorkspaceModel& workspace, QObject* parent)
    : SavedWorkspaceManaging(parent)
    , m_workspace(workspace) {
    connect(&workspace, &BrowserWorkspaceModel::savedWorkspacesChanged, this,
            &SavedWorkspaceManaging::savedWorkspacesChanged);
    connect(&workspace, &BrowserWorkspaceModel::activeWorkspaceIDChanged, this,
            &SavedWorkspaceManaging::savedWorkspacesChanged);
}

QList<SavedWorkspace> WorkspaceSavedWorkspaces::savedWorkspaces() const {
    return m_workspace.savedWorkspaces();
}

std::optional<QUuid> WorkspaceSavedWorkspaces::activeWorkspaceID() const {
    return m_workspace.activeWorkspaceID();
}

bool WorkspaceSavedWorkspaces::workspaceNameIsAvailable(const QString& name,
                                                        const std::optional<QUuid>& excluding) const {
    return m_workspace.workspaceNameIsAvailable(name, excluding);
}

std::optional<QUuid> WorkspaceSavedWorkspaces::createWorkspace(const QString& named) {
    return m_workspace.createWorkspace(named);
}

bool WorkspaceSavedWorkspaces::renameWorkspace(const QUuid& id, const QString& to) {
    return m_workspace.renameWorkspace(id, to);
}

std::optional<QUuid> WorkspaceSavedWorkspaces::duplicateWorkspace(const QUuid& id) {
    return m_workspace.duplicateWorkspace(id);
}

void WorkspaceSavedWorkspaces::moveWorkspaces(const QList<int>& fromOffsets, int toOffset) {
    QList<qsizetype> offsets;
    offsets.reserve(fromOffsets.size());
    for (int offset : fromOffsets)
        offsets.append(offset);
    m_workspace.moveWorkspaces(offsets, toOffset);
}

bool WorkspaceSavedWorkspaces::deleteWorkspace(const QUuid& id) {
    return m_workspace.deleteWorkspace(id);
}

} // namespace sorvandel
