#pragma once

#include "app/SavedWorkspaceManaging.h"

namespace sorvandel {

class BrowserSession;

// The session's saved workspaces as the workspace-settings window reaches them. Borrows the session,
// which must outlive this object (the window it serves is closed before the workspace that owns the
// session goes); relays every change of the list or of the workspace in use. Main thread only.
class WorkspaceSavedWorkspaces final : public SavedWorkspaceManaging {
    Q_OBJECT
public:
    explicit WorkspaceSavedWorkspaces(BrowserSession& session, QObject* parent = nullptr);

    QList<SavedWorkspace> savedWorkspaces() const override;
    std::optional<QUuid> activeWorkspaceID() const override;
    bool workspaceNameIsAvailable(const QString& name, const std::optional<QUuid>& excluding) const override;
    std::optional<QUuid> createWorkspace(const QString& named) override;
    bool renameWorkspace(const QUuid& id, const QString& to) override;
    std::optional<QUuid> duplicateWorkspace(const QUuid& id) override;
    void moveWorkspaces(const QList<int>& fromOffsets, int toOffset) override;
    bool deleteWorkspace(const QUuid& id, std::function<void(bool deleted)> deleted) override;

private:
    BrowserSession& m_session;
};

} // namespace sorvandel
