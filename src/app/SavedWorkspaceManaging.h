#pragma once

#include "browser/SavedWorkspace.h"

#include <QList>
#include <QObject>
#include <QUuid>
#include <functional>
#include <optional>

namespace sorvandel {

// The saved-workspace operations the workspace-settings window calls: the workspace model's, reached
// through this interface so that the window can be tried on a fake. Every operation answers refusal by
// its result only. Main thread only.
class SavedWorkspaceManaging : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // In the user's order.
    virtual QList<SavedWorkspace> savedWorkspaces() const = 0;
    // The saved workspace in use, if any.
    virtual std::optional<QUuid> activeWorkspaceID() const = 0;
    // False for a name that is empty after trimming, or equal ignoring case to the name of a saved
    // workspace other than `excluding`.
    virtual bool workspaceNameIsAvailable(const QString& name,
                                          const std::optional<QUuid>& excluding) const = 0;
    // The new workspace's identifier; none when the name is not available. The workspace in use stays.
    virtual std::optional<QUuid> createWorkspace(const QString& named) = 0;
    virtual bool renameWorkspace(const QUuid& id, const QString& to) = 0;
    // The copy's identifier; none when there is no such workspace.
    virtual std::optional<QUuid> duplicateWorkspace(const QUuid& id) = 0;
    // Moves the entries at `fromOffsets` to stand before the entry that was at `toOffset` (the list's
    // length: to the end), keeping their order.
    virtual void moveWorkspaces(const QList<int>& fromOffsets, int toOffset) = 0;
    // False at once when fewer than two exist or the workspace is not found. Deleting the one in use
    // first switches to another, whose folders are checked off the main thread: `deleted` is told,
    // later and on the main thread, whether the workspace was deleted.
    virtual bool deleteWorkspace(const QUuid& id, std::function<void(bool deleted)> deleted) = 0;

Q_SIGNALS:
    // After every change of the list or of the workspace in use.
    void savedWorkspacesChanged();
};

} // namespace sorvandel
