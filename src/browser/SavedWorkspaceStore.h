#pragma once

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
// Several running instances share the list. Each write re-reads the stored list and merges this
// instance's changes into it inside one write transaction (DefaultsStore::update), against the base: the
// list as this object last read or wrote it. What this instance did not change is taken as stored, so
// another instance's work survives. Per kind of concurrent change:
// - create / create: both workspaces are kept (their identifiers differ); when their names clash, the
//   one this write brings gets the first free numbered name ("Work 2"), the stored one keeps its name.
// - rename / rename of one workspace: the later write wins. Rename in one, new tabs (a session save) in
//   the other: both, since the name and the tabs and panes are merged apart.
// - delete / edit: a delete removes a workspace only when no other instance changed it since this one
//   read it; a workspace that one instance deleted and the other renamed or saved tabs into stays, with
//   that change. No edit is lost; the deleting instance sees it back after its write.
// - order: the writer that reordered wins for the workspaces both know; a workspace created meanwhile
//   stands after its neighbour.
// The active identifier is one value: the last writer wins.
//
// A stored list is read entry by entry: the workspaces that decode are read, and the elements that do not
// are kept aside, as a JSON array of those elements, under ".workspaces.unreadable" (numbered when an
// earlier copy is there) by the first write, in the same transaction that drops them from the list. A
// text that no longer parses as JSON gives the workspaces that stand whole in it, and the whole text is
// what is kept aside; a value that is no JSON array of data gives none and is kept aside whole.
//
// Thread: main thread. The defaults store must outlive this object.
class SavedWorkspaceStore {
public:
    SavedWorkspaceStore(DefaultsStore& defaults, const QString& sessionKey);

    static QString workspacesKey(const QString& sessionKey);
    static QString activeWorkspaceIDKey(const QString& sessionKey);

    // The workspaces under `key` (the full ".workspaces" key) that decode, in order: empty when nothing
    // is stored or the value is no JSON array of data. Logs nothing, writes nothing.
    static QList<SavedWorkspace> loadSavedWorkspaces(const DefaultsStore& defaults, const QString& key);

    // The stored workspaces that decode, which become the base of the next write. When some could not be
    // read, they are kept aside at once (a write that changes nothing else) and unreadableAtLoad() says so.
    QList<SavedWorkspace> loadSavedWorkspaces();
    // Whether the last loadSavedWorkspaces() found stored data it could not read (and kept it aside).
    bool unreadableAtLoad() const { return m_unreadableAtLoad; }
    // The stored active identifier when it is a UUID string (either letter case); none otherwise.
    std::optional<QUuid> activeWorkspaceID() const;

    // Merges `workspaces` (this instance's list) into the stored list as told above, stores the result
    // and returns it: the list this instance holds from now on. When a workspace cannot be encoded, logs
    // "ワークスペースの保存に失敗しました error=…" (error level, persistence, the error as a private value),
    // leaves the stored list as it was and returns the error.
    Result<QList<SavedWorkspace>> writeSavedWorkspaces(const QList<SavedWorkspace>& workspaces);
    void writeActiveWorkspaceID(const QUuid& id);

private:
    struct EncodedWorkspace {
        SavedWorkspace workspace;
        QByteArray text;
    };

    Result<QByteArray> encode(const QList<SavedWorkspace>& workspaces);

    DefaultsStore& m_defaults;
    QString m_key;
    QString m_activeKey;
    QList<SavedWorkspace> m_base;             // the stored list as last read or written
    QHash<QUuid, EncodedWorkspace> m_encoded; // by id, the workspaces of the last write
    bool m_unreadableAtLoad = false;
};

// The merge of SavedWorkspaceStore, on its own: `mine` changed from `base`, `theirs` as stored now.
QList<SavedWorkspace> mergeSavedWorkspaces(const QList<SavedWorkspace>& base,
                                           const QList<SavedWorkspace>& mine,
                                           const QList<SavedWorkspace>& theirs);

} // namespace sorvandel
