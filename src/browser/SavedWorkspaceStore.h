#pragma once

#include "browser/BrowserRecordStorage.h"
#include "browser/SavedWorkspace.h"
#include "platform/AppError.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace sorvandel {

class DefaultsStore;

// The saved-workspace list and the active workspace's identifier, stored beside the session under the
// session key followed by ".workspaces" (JSON data, the list in the user's order) and
// ".activeWorkspaceID" (the identifier as an upper-case UUID string). Both are written whether or not
// the session itself is saved.
//
// A list that fails to decode reads as empty, as a missing one does, and the workspace then writes a new
// list over it; one bad element must not cost the user every saved workspace, so the first write through
// this object keeps the unreadable value under ".workspaces.unreadable" first (BrowserRecordStorage).
//
// Thread: main thread. The defaults store must outlive this object.
class SavedWorkspaceStore {
public:
    SavedWorkspaceStore(DefaultsStore& defaults, const QString& sessionKey);

    static QString workspacesKey(const QString& sessionKey);
    static QString activeWorkspaceIDKey(const QString& sessionKey);

    // The list under `key` (the full ".workspaces" key): empty when nothing is stored, the value is not
    // data, or any element fails to decode. Logs nothing, writes nothing.
    static QList<SavedWorkspace> loadSavedWorkspaces(const DefaultsStore& defaults, const QString& key);

    QList<SavedWorkspace> loadSavedWorkspaces() const;
    // The stored active identifier when it is a UUID string (either letter case); none otherwise.
    std::optional<QUuid> activeWorkspaceID() const;

    // Encodes and stores the list at once. Every session save rewrites the list with only the active
    // workspace changed, so the text of each workspace is kept and reused while it stays equal. When it
    // cannot be encoded, logs "ワークスペースの保存に失敗しました error=…" (error level, persistence, the
    // error as a private value), leaves the stored list as it was and returns the error.
    Result<void> writeSavedWorkspaces(const QList<SavedWorkspace>& workspaces);
    void writeActiveWorkspaceID(const QUuid& id);

private:
    struct EncodedWorkspace {
        SavedWorkspace workspace;
        QByteArray text;
    };

    DefaultsStore& m_defaults;
    QString m_activeKey;
    BrowserRecordStorage m_storage;
    QHash<QUuid, EncodedWorkspace> m_encoded; // by id, the workspaces of the last write
};

} // namespace sorvandel
