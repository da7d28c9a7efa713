/*
 * Looks the account up in a stored map and writes a new UUID when the recorded one cannot be used.
 * The map is read from the defaults at each call, so no copy in memory can go stale.
 */
#include "OneDriveAuthenticationProfiles.h"

#include "platform/JsonDates.h"

namespace sorvandel {

namespace {

// The stored map when it is a dictionary of strings; anything else counts as empty.
QVariantMap storedProfiles(const DefaultsStore& defaults) {
    const auto map = defaults.dictionary(OneDriveAuthenticationProfiles::key());
    if (!map)
        return {};
    // One value that is not a string makes the whole map count as empty, and the next identifier()
    // call then stores a map with just its own account.
    for (const QVariant& value : *map) {
        if (value.typeId() != QMetaType::QString)
            return {};
    }
    return *map;
}

bool sharedWithAnother(const QVariantMap& profiles, const QString& accountID, const QString& text) {
    // UUID text means the same in either case, so both sides are lowered.
    const QString lowered = text.toLower();
    for (auto it = profiles.cbegin(); it != profiles.cend(); ++it) {
        if (it.key() != accountID && it.value().toString().toLower() == lowered)
            return true;
    }
    return false;
}

} // namespace

OneDriveAuthenticationProfiles& OneDriveAuthenticationProfiles::shared() {
    static OneDriveAuthenticationProfiles profiles(DefaultsStore::standard());
    return profiles;
}

QUuid OneDriveAuthenticationProfiles::identifier(const OneDriveAccountIdentity& account) {
    QVariantMap profiles = storedProfiles(m_defaults);
    const auto stored = profiles.constFind(account.id);
    if (stored != profiles.cend()) {
        const QString text = stored->toString();
        const auto uuid = JsonDates::parseUuid(text);
        // If accounts A and B hold the same UUID, the one asked for first gets a fresh one, and
        // the other then keeps the old one.
        if (uuid && !uuid->isNull() && !sharedWithAnother(profiles, account.id, text))
            return *uuid;
    }
    const QUuid fresh = QUuid::createUuid();
    profiles.insert(account.id, JsonDates::uuidString(fresh));
    m_defaults.set(key(), profiles);
    return fresh;
}

} // namespace sorvandel
