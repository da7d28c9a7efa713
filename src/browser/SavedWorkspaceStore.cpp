/*
 * Keeps the saved-workspace list in the defaults store and merges this instance's edits with what
 * others stored meanwhile. Loading sorts the stored value into readable workspaces and a
 * remainder, and remembers the readable ones as the merge base. Writing encodes the caller's list,
 * then, inside the store's update, reads the list again, merges, encodes the result and hands back
 * the entries to store. The member loadSavedWorkspaces() should run before the first write: with
 * an empty base, a workspace missing from the caller's list cannot be recognised as deleted.
 */
#include "SavedWorkspaceStore.h"

#include "browser/BrowserRecordCoding.h"
#include "platform/DefaultsStore.h"
#include "platform/JsonDates.h"
#include "platform/ThreeWayListMerge.h"
#include "preferences/AppDiagnostics.h"

#include <QSet>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// What a stored value holds: the workspaces that decode, and what is to be kept aside (none when every
// element was read).
struct StoredList {
    QList<SavedWorkspace> workspaces;
    // Either the stored value as it was, whatever its type, or a byte array with only the refused
    // elements.
    std::optional<QVariant> unreadable;
};

StoredList readStored(const DefaultsStore& defaults, const QString& key) {
    const std::optional<QVariant> stored = defaults.object(key);
    if (!stored)
        return {};
    // A value of another type, such as a string, is not converted; it gives no workspaces and is
    // kept whole.
    if (stored->typeId() != QMetaType::QByteArray)
        return {{}, *stored};
    auto decoded = SavedWorkspaceListCoding::decodeEntries(stored->toByteArray());
    if (!decoded)
        return {{}, *stored};
    StoredList list{std::move(decoded->workspaces), std::nullopt};
    // Damaged text is kept entire, so workspaces salvaged from it stand both in the list and in
    // the copy kept aside.
    if (decoded->damaged)
        list.unreadable = *stored;
    else if (!decoded->unreadable.isEmpty())
        list.unreadable = QVariant(RecordCoding::serialize(decoded->unreadable));
    return list;
}

// `except` is the index of the workspace that wants the name, skipped so that it does not clash
// with itself.
bool nameIsFree(const QList<SavedWorkspace>& workspaces, const QString& name, qsizetype except) {
    for (qsizetype i = 0; i < workspaces.size(); ++i) {
        if (i != except && sameWorkspaceName(workspaces.at(i).name, name))
            return false;
    }
    return true;
}

} // namespace

QList<SavedWorkspace> mergeSavedWorkspaces(const QList<SavedWorkspace>& base,
                                           const QList<SavedWorkspace>& mine,
                                           const QList<SavedWorkspace>& theirs) {
    QSet<QUuid> namedHere; // workspaces whose name this write brings
    QHash<QUuid, QString> baseNames;
    for (const SavedWorkspace& workspace : base)
        baseNames.insert(workspace.id, workspace.name);
    for (const SavedWorkspace& workspace : mine) {
        const auto known = baseNames.constFind(workspace.id);
        // True for a workspace the base does not know and for one renamed since; a name merely
        // carried along is not recorded and is never renumbered below.
        if (known == baseNames.cend() || *known != workspace.name)
            namedHere.insert(workspace.id);
    }

    QList<SavedWorkspace> merged = threeWayListMerge(
        base, mine, theirs, [](const SavedWorkspace& workspace) { return workspace.id; },
        [&](const SavedWorkspace& was, const SavedWorkspace& ours, const SavedWorkspace& stored) {
            // Starting from the stored version keeps whatever this instance did not change, and
            // its creation date in any case.
            SavedWorkspace result = stored;
            if (ours.name != was.name)
                result.name = ours.name;
            else
                namedHere.remove(ours.id);
            // Tabs, selection and panes move as one group, because the pane maps and selections
            // refer to tabs by identifier; mixing two versions could leave identifiers without a
            // tab.
            if (!ours.sameTabsAndPanes(was)) {
                result.tabs = ours.tabs;
                result.selectedTabID = ours.selectedTabID;
                result.paneLayout = ours.paneLayout;
                result.paneTabIDs = ours.paneTabIDs;
                result.paneSelectedTabIDs = ours.paneSelectedTabIDs;
            }
            return result;
        });

    // Names stay distinct: a name this write brings yields to one already stored.
    for (qsizetype i = 0; i < merged.size(); ++i) {
        // A reference, so a new name is seen by the checks that follow. If this write brings two
        // workspaces named "Work", the first becomes "Work 2" and the second then finds "Work"
        // free.
        SavedWorkspace& workspace = merged[i];
        if (!namedHere.contains(workspace.id) || nameIsFree(merged, workspace.name, i))
            continue;
        const QString stem = workspace.name;
        // With "Work" and "Work 2" taken, a brought "Work" becomes "Work 3". The loop ends because
        // the list is finite and each number gives a different name.
        for (int number = 2;; ++number) {
            const QString candidate = stem + u' ' + QString::number(number);
            if (nameIsFree(merged, candidate, i)) {
                workspace.name = candidate;
                break;
            }
        }
    }
    return merged;
}

SavedWorkspaceStore::SavedWorkspaceStore(DefaultsStore& defaults, const QString& sessionKey)
    : m_defaults(defaults)
    , m_key(workspacesKey(sessionKey))
    , m_activeKey(activeWorkspaceIDKey(sessionKey)) {}

QString SavedWorkspaceStore::workspacesKey(const QString& sessionKey) {
    return sessionKey + u".workspaces"_s;
}

QString SavedWorkspaceStore::activeWorkspaceIDKey(const QString& sessionKey) {
    return sessionKey + u".activeWorkspaceID"_s;
}

QList<SavedWorkspace> SavedWorkspaceStore::loadSavedWorkspaces(const DefaultsStore& defaults,
                                                               const QString& key) {
    return readStored(defaults, key).workspaces;
}

QList<SavedWorkspace> SavedWorkspaceStore::loadSavedWorkspaces() {
    StoredList stored = readStored(m_defaults, m_key);
    // Set before the write below, which merges against it. As the list passed there equals the
    // base, it counts as no change, and the result is whatever is stored by then.
    m_base = stored.workspaces;
    m_unreadableAtLoad = stored.unreadable.has_value();
    if (m_unreadableAtLoad) {
        // If the write fails, the workspaces read above are still returned.
        if (auto written = writeSavedWorkspaces(stored.workspaces))
            return *written;
    }
    return stored.workspaces;
}

std::optional<QUuid> SavedWorkspaceStore::activeWorkspaceID() const {
    const auto stored = m_defaults.object(m_activeKey);
    if (!stored || stored->typeId() != QMetaType::QString)
        return std::nullopt;
    return RecordCoding::parseCanonicalUuid(stored->toString());
}

// Every session save rewrites the list with at most the active workspace changed, so the text of each
// workspace is kept and reused while it stays equal.
Result<QByteArray> SavedWorkspaceStore::encode(const QList<SavedWorkspace>& workspaces) {
    // Built anew instead of updating the old map, so texts of removed workspaces drop out, and a
    // failure midway leaves the previous cache whole.
    QHash<QUuid, EncodedWorkspace> encoded;
    QList<QByteArray> elements;
    elements.reserve(workspaces.size());
    for (const SavedWorkspace& workspace : workspaces) {
        const auto cached = m_encoded.constFind(workspace.id);
        // The identifier only finds the entry; the full comparison makes a renamed or edited
        // workspace be encoded again.
        if (cached != m_encoded.constEnd() && cached->workspace == workspace) {
            elements.append(cached->text);
            encoded.insert(workspace.id, *cached);
            continue;
        }
        auto text = SavedWorkspaceListCoding::encodeElement(workspace);
        if (!text)
            return fail(text.error());
        elements.append(*text);
        encoded.insert(workspace.id, {workspace, *text});
    }
    m_encoded = std::move(encoded);
    return SavedWorkspaceListCoding::joinElements(elements);
}

Result<QList<SavedWorkspace>>
SavedWorkspaceStore::writeSavedWorkspaces(const QList<SavedWorkspace>& workspaces) {
    // This instance's own workspaces are checked before the store is locked.
    if (auto checked = encode(workspaces); !checked) {
        qCCritical(AppDiagnostics::persistence()).noquote()
            << u"ワークスペースの保存に失敗しました error="_s +
                   AppDiagnostics::privateValue(checked.error().description);
        return fail(checked.error());
    }
    QList<SavedWorkspace> merged;
    std::optional<AppError> failure;
    m_defaults.update([&](const DefaultsStore& current) -> QList<DefaultsStore::Entry> {
        // Read from `current`, the state handed in by the update, not from what was loaded
        // earlier, so that another instance's latest write takes part in the merge.
        const StoredList stored = readStored(current, m_key);
        merged = mergeSavedWorkspaces(m_base, workspaces, stored.workspaces);
        // The check above has already filled the cache, so only workspaces that the merge changed
        // or brought in are encoded here.
        auto data = encode(merged);
        if (!data) {
            failure = data.error();
            return {};
        }
        failure.reset();
        QList<DefaultsStore::Entry> entries;
        if (stored.unreadable) {
            const QString aside = current.unusedUnreadableKey(m_key);
            qCWarning(AppDiagnostics::persistence()).noquote()
                << u"Saved workspaces under %1 are unreadable; keeping them under %2"_s.arg(m_key, aside);
            entries.append({aside, *stored.unreadable});
        }
        entries.append({m_key, *data});
        return entries;
    });
    if (failure) {
        qCCritical(AppDiagnostics::persistence()).noquote()
            << u"ワークスペースの保存に失敗しました error="_s +
                   AppDiagnostics::privateValue(failure->description);
        return fail(*failure);
    }
    // The base becomes the merged list, not the caller's. Had another instance's new workspace
    // come in without entering the base, deleting it here later would look like a fresh creation
    // elsewhere, and it would return.
    m_base = merged;
    return merged;
}

void SavedWorkspaceStore::writeActiveWorkspaceID(const QUuid& id) {
    m_defaults.set(m_activeKey, JsonDates::uuidString(id));
}

} // namespace sorvandel
