/*
 * Keeps two maps under the same folder keys: the decoded settings, which answer lookups, and each
 * entry's ready JSON text, which is what gets written. The constructor fills both from the stored
 * value. A setter goes through update, which changes a copy, puts it into both maps with store and
 * then writes everything with persist; the reset methods do the same over all entries with a
 * single write. A change to one map must be matched in the other before persist runs, or the
 * stored value drifts from memory.
 */
#include "DirectoryViewPreferencesStore.h"

#include "platform/DefaultsStore.h"
#include "preferences/AppDiagnostics.h"
#include "preferences/FolderKey.h"

#include <QJsonDocument>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// `"key":{...}`: one member of the stored JSON object, with the key escaped by the JSON writer.
QByteArray encodeMember(const QString& key, const QJsonObject& value) {
    const QByteArray object = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact);
    // Cuts off the outer braces: {"/a":{"sortsAscending":true}} becomes
    // "/a":{"sortsAscending":true}. This relies on the compact format, which puts nothing before
    // or after the braces.
    return object.mid(1, object.size() - 2);
}

// The outer optional is empty when the key is absent or null; otherwise the inner Result tells
// whether the value decoded.
template <class T>
std::optional<Result<T>> decodeOptional(const QJsonObject& object, const QString& key,
                                        Result<T> (*decode)(const QJsonValue&)) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return decode(value);
}

Result<double> doubleFromJson(const QJsonValue& value) {
    if (!value.isDouble())
        return fail(decodingError(u"expected a number"_s));
    return value.toDouble();
}

Result<bool> boolFromJson(const QJsonValue& value) {
    if (!value.isBool())
        return fail(decodingError(u"expected a boolean"_s));
    return value.toBool();
}

} // namespace

// Entries for which this is true may be dropped, so a new field must be tested here too, or an
// entry holding only that field could be lost.
bool DirectoryViewPreferencesStore::Settings::isEmpty() const {
    return !viewMode && !iconZoomScale && !sortOption && !sortsAscending && !listColumnConfiguration;
}

QJsonObject DirectoryViewPreferencesStore::Settings::toJson() const {
    QJsonObject object;
    if (viewMode)
        object.insert(u"viewMode"_s, sorvandel::toJson(*viewMode));
    if (iconZoomScale)
        object.insert(u"iconZoomScale"_s, *iconZoomScale);
    if (sortOption)
        object.insert(u"sortOption"_s, sorvandel::toJson(*sortOption));
    if (sortsAscending)
        object.insert(u"sortsAscending"_s, *sortsAscending);
    if (listColumnConfiguration)
        object.insert(u"listColumnConfiguration"_s, listColumnConfiguration->toJson());
    return object;
}

Result<DirectoryViewPreferencesStore::Settings>
DirectoryViewPreferencesStore::Settings::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return fail(decodingError(u"folder view settings: expected an object"_s));
    const QJsonObject object = value.toObject();
    Settings settings;
    // Each present field either decodes or fails the record.
    auto take = [&object](const QString& key, auto decode, auto& field) -> Result<void> {
        // Three layers: an empty optional leaves the field unset, *decoded is the Result and
        // **decoded the value.
        if (auto decoded = decodeOptional(object, key, decode)) {
            if (!*decoded)
                return fail(decoded->error());
            field = **decoded;
        }
        return {};
    };
    // All five steps run, in this order, even after one has failed; the loop below then reports
    // the first failure, and the partly filled settings are discarded.
    const Result<void> steps[] = {
        take(u"viewMode"_s, &enumFromJson<BrowserViewMode>, settings.viewMode),
        take(u"iconZoomScale"_s, &doubleFromJson, settings.iconZoomScale),
        take(u"sortOption"_s, &enumFromJson<FileSortOption>, settings.sortOption),
        take(u"sortsAscending"_s, &boolFromJson, settings.sortsAscending),
        take(u"listColumnConfiguration"_s, &ListViewColumnConfiguration::fromJson,
             settings.listColumnConfiguration),
    };
    for (const Result<void>& step : steps) {
        if (!step)
            return fail(step.error());
    }
    return settings;
}

DirectoryViewPreferencesStore& DirectoryViewPreferencesStore::shared() {
    static const std::unique_ptr<DirectoryViewPreferencesStore> store =
        std::make_unique<DirectoryViewPreferencesStore>(DefaultsStore::standard());
    return *store;
}

DirectoryViewPreferencesStore::DirectoryViewPreferencesStore(DefaultsStore& defaults)
    : m_defaults(defaults) {
    const auto stored = m_defaults.object(defaultsKey());
    if (!stored)
        return;
    QJsonParseError error{};
    // A stored value that is not a byte array gives a null document, which is no object, and so
    // takes the same path as broken JSON.
    const QJsonDocument document = stored->typeId() == QMetaType::QByteArray
                                       ? QJsonDocument::fromJson(stored->toByteArray(), &error)
                                       : QJsonDocument();
    // Entries gather in a local map, so a failure halfway leaves the members empty instead of
    // partly filled.
    QHash<QString, Settings> loaded;
    bool readable = document.isObject();
    const QJsonObject object = document.object();
    // One entry that fails to decode ends the loop and makes the whole stored value count as
    // unreadable.
    for (auto it = object.constBegin(); readable && it != object.constEnd(); ++it) {
        auto settings = Settings::fromJson(it.value());
        readable = settings.has_value();
        if (readable)
            insertUnderFolderKey(loaded, it.key(), *settings);
    }
    if (!readable) {
        qCWarning(AppDiagnostics::persistence())
            << "The stored folder view settings are unreadable; starting empty and keeping them aside";
        // The copy is needed because the next persist overwrites the main key with the new, almost
        // empty map.
        m_defaults.set(defaultsKey() + u".unreadable"_s, *stored);
        return;
    }
    m_settingsByPath = std::move(loaded);
    // Encodes under the standardized keys, not the spellings that were read. Nothing is written
    // here, so old spellings stay in the stored value until the next change.
    for (auto it = m_settingsByPath.constBegin(); it != m_settingsByPath.constEnd(); ++it)
        m_encodedByPath.insert(it.key(), encodeMember(it.key(), it->toJson()));
}

std::optional<DirectoryViewPreferencesStore::Settings>
DirectoryViewPreferencesStore::settings(const QString& folder) const {
    const auto it = m_settingsByPath.constFind(folderPreferenceKey(folder));
    if (it == m_settingsByPath.constEnd())
        return std::nullopt;
    return *it;
}

// A folder without an entry starts from default settings, so the first setViewMode creates an
// entry holding only the view mode. The write happens even when the new value equals the old one.
template <class Change>
void DirectoryViewPreferencesStore::update(const QString& folder, Change change) {
    const QString key = folderPreferenceKey(folder);
    Settings settings = m_settingsByPath.value(key);
    change(settings);
    store(key, settings);
    persist();
}

// Replaces the entry in both maps. It does not write, so that resetAll can store many entries and
// persist once.
void DirectoryViewPreferencesStore::store(const QString& key, const Settings& settings) {
    m_settingsByPath.insert(key, settings);
    m_encodedByPath.insert(key, encodeMember(key, settings.toJson()));
}

void DirectoryViewPreferencesStore::setViewMode(BrowserViewMode viewMode, const QString& folder) {
    update(folder, [&](Settings& s) { s.viewMode = viewMode; });
}

void DirectoryViewPreferencesStore::setIconZoomScale(double scale, const QString& folder) {
    // Returns before update, so a rejected scale neither creates an entry nor causes a write.
    if (!std::isfinite(scale)) {
        qCWarning(AppDiagnostics::persistence()) << "Ignoring an icon zoom scale that is not finite";
        return;
    }
    update(folder, [&](Settings& s) { s.iconZoomScale = scale; });
}

void DirectoryViewPreferencesStore::setSortOption(FileSortOption option, const QString& folder) {
    update(folder, [&](Settings& s) { s.sortOption = option; });
}

void DirectoryViewPreferencesStore::setSortsAscending(bool ascending, const QString& folder) {
    update(folder, [&](Settings& s) { s.sortsAscending = ascending; });
}

void DirectoryViewPreferencesStore::setListColumnConfiguration(
    const ListViewColumnConfiguration& configuration, const QString& folder) {
    update(folder, [&](Settings& s) { s.listColumnConfiguration = configuration; });
}

void DirectoryViewPreferencesStore::removeListColumnConfiguration(const QString& folder) {
    const QString key = folderPreferenceKey(folder);
    const auto it = m_settingsByPath.constFind(key);
    if (it != m_settingsByPath.constEnd()) {
        // Works on a copy, since the iterator is read-only and store or remove then alters the map
        // it points into.
        Settings settings = *it;
        settings.listColumnConfiguration.reset();
        if (settings.isEmpty()) {
            m_settingsByPath.remove(key);
            m_encodedByPath.remove(key);
        } else {
            store(key, settings);
        }
    }
    persist();
}

// The change function returns whether it cleared anything, which spares untouched entries a new
// encoding.
template <class Change>
void DirectoryViewPreferencesStore::resetAll(Change change, bool dropEmptied) {
    // Iterates over a copy of the keys because the loop removes and replaces entries in the map
    // itself.
    const QStringList keys = m_settingsByPath.keys();
    for (const QString& key : keys) {
        Settings settings = m_settingsByPath.value(key);
        const bool changed = change(settings);
        // This test comes before the changed test, so it also drops entries that were already
        // empty, such as those an earlier zoom reset left behind.
        if (dropEmptied && settings.isEmpty()) {
            m_settingsByPath.remove(key);
            m_encodedByPath.remove(key);
        } else if (changed) {
            store(key, settings);
        }
    }
    persist();
}

void DirectoryViewPreferencesStore::resetAllViewModes() {
    // std::exchange clears the field and hands back its old value, so has_value tells whether
    // there was something to clear.
    resetAll([](Settings& s) { return std::exchange(s.viewMode, std::nullopt).has_value(); }, true);
}

void DirectoryViewPreferencesStore::resetAllIconZoomScales() {
    resetAll([](Settings& s) { return std::exchange(s.iconZoomScale, std::nullopt).has_value(); }, false);
}

void DirectoryViewPreferencesStore::resetAllListColumnConfigurations() {
    resetAll([](Settings& s) { return std::exchange(s.listColumnConfiguration, std::nullopt).has_value(); },
             true);
}

void DirectoryViewPreferencesStore::persist() {
    QByteArray json;
    // Two bytes for the braces plus one comma per member. Members of 10 and 20 bytes reserve 34,
    // one more than the 33 needed, as the first member has no comma.
    qsizetype size = 2;
    for (const QByteArray& member : std::as_const(m_encodedByPath))
        size += member.size() + 1;
    json.reserve(size);
    json.append('{');
    for (const QByteArray& member : std::as_const(m_encodedByPath)) {
        // A size above 1 means that a member already follows the opening brace. With no entries
        // the result is {}.
        if (json.size() > 1)
            json.append(',');
        json.append(member);
    }
    json.append('}');
    m_defaults.set(defaultsKey(), json);
}

} // namespace sorvandel
