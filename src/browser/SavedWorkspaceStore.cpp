#include "SavedWorkspaceStore.h"

#include "browser/BrowserRecordCoding.h"
#include "platform/DefaultsStore.h"
#include "platform/JsonDates.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

SavedWorkspaceStore::SavedWorkspaceStore(DefaultsStore& defaults, const QString& sessionKey)
    : m_defaults(defaults)
    , m_activeKey(activeWorkspaceIDKey(sessionKey))
    , m_storage(defaults, workspacesKey(sessionKey),
                [](const QByteArray& data) { return SavedWorkspaceListCoding::decode(data).has_value(); }) {}

QString SavedWorkspaceStore::workspacesKey(const QString& sessionKey) {
    return sessionKey + u".workspaces"_s;
}

QString SavedWorkspaceStore::activeWorkspaceIDKey(const QString& sessionKey) {
    return sessionKey + u".activeWorkspaceID"_s;
}

QList<SavedWorkspace> SavedWorkspaceStore::loadSavedWorkspaces(const DefaultsStore& defaults,
                                                               const QString& key) {
    const auto data = defaults.data(key);
    if (!data)
        return {};
    return SavedWorkspaceListCoding::decode(*data).value_or(QList<SavedWorkspace>());
}

QList<SavedWorkspace> SavedWorkspaceStore::loadSavedWorkspaces() const {
    return loadSavedWorkspaces(m_defaults, m_storage.key());
}

std::optional<QUuid> SavedWorkspaceStore::activeWorkspaceID() const {
    const auto stored = m_defaults.object(m_activeKey);
    if (!stored || stored->typeId() != QMetaType::QString)
        return std::nullopt;
    return RecordCoding::parseCanonicalUuid(stored->toString());
}

Result<void> SavedWorkspaceStore::writeSavedWorkspaces(const QList<SavedWorkspace>& workspaces) {
    QHash<QUuid, EncodedWorkspace> encoded;
    QList<QByteArray> elements;
    elements.reserve(workspaces.size());
    for (const SavedWorkspace& workspace : workspaces) {
        const auto cached = m_encoded.constFind(workspace.id);
        if (cached != m_encoded.constEnd() && cached->workspace == workspace) {
            elements.append(cached->text);
            encoded.insert(workspace.id, *cached);
            continue;
        }
        auto text = SavedWorkspaceListCoding::encodeElement(workspace);
        if (!text) {
            qCCritical(AppDiagnostics::persistence()).noquote()
                << u"ワークスペースの保存に失敗しました error="_s +
                       AppDiagnostics::privateValue(text.error().description);
            return fail(text.error());
        }
        elements.append(*text);
        encoded.insert(workspace.id, {workspace, *text});
    }
    m_storage.write(SavedWorkspaceListCoding::joinElements(elements));
    m_encoded = std::move(encoded);
    return {};
}

void SavedWorkspaceStore::writeActiveWorkspaceID(const QUuid& id) {
    m_defaults.set(m_activeKey, JsonDates::uuidString(id));
}

} // namespace sorvandel
