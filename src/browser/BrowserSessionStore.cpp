/*
 * Connects the session record to one key of the defaults store. The static readers turn every
 * failure into an empty optional, and the member readers forward to them with this object's store
 * and key. A write encodes first and then passes the bytes to the record storage. It does not
 * consult the version gate, so callers must ask versionAllowsWriting beforehand.
 */
#include "BrowserSessionStore.h"

#include "platform/DefaultsStore.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

// The predicate tells the storage whether given bytes decode as a session. It ignores the version
// range: a version 9 record with a readable body passes.
BrowserSessionStore::BrowserSessionStore(DefaultsStore& defaults, const QString& sessionKey)
    : m_defaults(defaults)
    , m_storage(defaults, sessionKey,
                [](const QByteArray& data) { return BrowserSessionState::decode(data).has_value(); }) {}

std::optional<qint64> BrowserSessionStore::storedSessionVersion(const DefaultsStore& defaults,
                                                                const QString& key) {
    const auto data = defaults.data(key);
    if (!data)
        return std::nullopt;
    const auto header = BrowserSessionVersionHeader::decode(*data);
    if (!header)
        return std::nullopt;
    return header->version;
}

bool BrowserSessionStore::versionAllowsWriting(std::optional<qint64> storedVersion) {
    // An empty version also stands for data whose header cannot be read, and writing is allowed
    // then. Version 5 gives true, 6 and 0 give false.
    return !storedVersion || BrowserSessionState::isSupportedVersion(*storedVersion);
}

std::optional<BrowserSessionState> BrowserSessionStore::restoreState(const DefaultsStore& defaults,
                                                                     const QString& key) {
    const auto data = defaults.data(key);
    if (!data)
        return std::nullopt;
    auto state = BrowserSessionState::decode(*data);
    // Decoding accepts any integer version, so the range has to be tested here.
    if (!state || !BrowserSessionState::isSupportedVersion(state->version))
        return std::nullopt;
    return std::move(*state);
}

std::optional<qint64> BrowserSessionStore::storedSessionVersion() const {
    return storedSessionVersion(m_defaults, key());
}

std::optional<BrowserSessionState> BrowserSessionStore::restoreState() const {
    return restoreState(m_defaults, key());
}

Result<void> BrowserSessionStore::write(const BrowserSessionState& state) {
    const auto data = state.encode();
    if (!data) {
        qCCritical(AppDiagnostics::persistence()).noquote()
            << u"セッションの保存に失敗しました error="_s +
                   AppDiagnostics::privateValue(data.error().description);
        return fail(data.error());
    }
    m_storage.write(*data);
    return {};
}

} // namespace sorvandel
