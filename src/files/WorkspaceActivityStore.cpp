/*
 * Holds three lists in memory, fills them from the defaults store at construction, and writes a
 * list back whole after a change. Locations pass through one canonical form both when loaded and
 * when recorded, so that equal folders compare equal. Loading remembers the raw value of a list it
 * could not fully read, and write() is the one place that saves that value before replacing it, so
 * every list must be stored through it.
 */
#include "WorkspaceActivityStore.h"

#include "platform/DefaultsStore.h"
#include "platform/PathCodec.h"
#include "platform/PublishedProperty.h"
#include "preferences/AppDiagnostics.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// The one form a location takes in the history: file URLs are standardized and canonically encoded.
std::optional<QUrl> canonicalLocation(const QUrl& url) {
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    // Other schemes, such as the program's virtual locations, are kept exactly as given.
    if (!url.isLocalFile())
        return url;
    const auto path = PathCodec::pathFromFileUrl(url.toString(QUrl::FullyEncoded));
    if (!path)
        return std::nullopt;
    return QUrl(PathCodec::fileUrlString(*path), QUrl::StrictMode);
}

QString locationString(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QList<SavedSearch>> decodeSavedSearches(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // All or nothing: one bad element rejects the whole array, so the caller keeps the raw data
    // instead of a shortened list. An empty array is valid and gives an empty list.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<SavedSearch> searches;
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject())
            return std::nullopt;
        auto search = SavedSearch::fromJson(value.toObject());
        if (!search)
            return std::nullopt;
        searches.append(std::move(*search));
    }
    return searches;
}

} // namespace

WorkspaceActivityStore::WorkspaceActivityStore(DefaultsStore& defaults, const QString& keyPrefix,
                                               QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_keyPrefix(keyPrefix) {
    // Loading assigns the members directly and emits no signals; nothing could be connected yet.
    load();
}

void WorkspaceActivityStore::load() {
    if (const auto stored = m_defaults.object(savedSearchesKey())) {
        // The type is checked first because toByteArray() would also convert a plain string, which
        // is not the stored form.
        const auto searches = stored->typeId() == QMetaType::QByteArray
                                  ? decodeSavedSearches(stored->toByteArray())
                                  : std::nullopt;
        if (searches)
            m_savedSearches = *searches;
        else
            keepAsideOnNextWrite(savedSearchesKey(), *stored);
    }
    // The raw object is fetched first to tell a missing key from one of the wrong type: a missing
    // key leaves the list empty with nothing to set aside.
    if (const auto stored = m_defaults.object(searchHistoryKey())) {
        if (const auto history = m_defaults.stringArray(searchHistoryKey()))
            m_searchHistory = *history;
        else
            keepAsideOnNextWrite(searchHistoryKey(), *stored);
    }
    if (const auto stored = m_defaults.object(locationHistoryKey())) {
        const auto texts = m_defaults.stringArray(locationHistoryKey());
        for (const QString& text : texts.value_or(QStringList())) {
            if (const auto url = canonicalLocation(QUrl(text, QUrl::StrictMode)))
                m_locationHistory.append(*url);
        }
        // A dropped entry shows as a difference in size: three stored texts with one unreadable
        // give two locations, so the raw list is kept. The test of `texts` must come first, as it
        // may hold nothing.
        if (!texts || m_locationHistory.size() != texts->size())
            keepAsideOnNextWrite(locationHistoryKey(), *stored);
    }
}

void WorkspaceActivityStore::keepAsideOnNextWrite(const QString& key, const QVariant& stored) {
    qCWarning(AppDiagnostics::persistence()).noquote()
        << u"The stored value of %1 is not wholly readable; it goes to %2 when the list is next written"_s
               .arg(key, key + u".unreadable"_s);
    m_unreadable.insert(key, stored);
}

void WorkspaceActivityStore::write(const QString& key, const QVariant& value) {
    const auto unreadable = m_unreadable.constFind(key);
    if (unreadable == m_unreadable.cend()) {
        m_defaults.set(key, value);
        return;
    }
    // Both keys go in one call, so the old value is not replaced without its copy being handed
    // over too. Forgetting it afterwards sends later writes down the plain path, where they leave
    // that copy alone.
    m_defaults.setMany({{key + u".unreadable"_s, *unreadable}, {key, value}});
    m_unreadable.erase(unreadable);
}

void WorkspaceActivityStore::setSavedSearches(const QList<SavedSearch>& searches) {
    publish(this, m_savedSearches, searches, &WorkspaceActivityStore::savedSearchesChanged);
}

void WorkspaceActivityStore::recordLocation(const QUrl& url) {
    const auto location = canonicalLocation(url);
    if (!location)
        return;
    // Removing before prepending keeps the list free of a second copy: recording B in [A, B, C]
    // gives [B, A, C].
    m_locationHistory.removeAll(*location);
    m_locationHistory.prepend(*location);
    // The cut takes the oldest entries from the end. Loading does not trim, so a stored list of 60
    // shrinks to 50 only here.
    if (m_locationHistory.size() > maximumLocationHistory)
        m_locationHistory.resize(maximumLocationHistory);
    QVariantList stored;
    stored.reserve(m_locationHistory.size());
    for (const QUrl& entry : std::as_const(m_locationHistory))
        stored.append(locationString(entry));
    // Directly connected slots run before the write: they see the new list in this object, but
    // still the old one in the defaults store.
    Q_EMIT locationHistoryChanged(m_locationHistory);
    Q_EMIT changed();
    write(locationHistoryKey(), stored);
}

void WorkspaceActivityStore::recordSearch(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    // The comparison is case-sensitive, so "Report" and "report" stay as separate entries.
    m_searchHistory.removeAll(trimmed);
    m_searchHistory.prepend(trimmed);
    if (m_searchHistory.size() > maximumSearchHistory)
        m_searchHistory.resize(maximumSearchHistory);
    Q_EMIT searchHistoryChanged(m_searchHistory);
    Q_EMIT changed();
    write(searchHistoryKey(), QVariantList(m_searchHistory.cbegin(), m_searchHistory.cend()));
}

void WorkspaceActivityStore::removeSavedSearch(const QUuid& id) {
    QList<SavedSearch> remaining;
    for (const SavedSearch& search : std::as_const(m_savedSearches)) {
        if (search.id != id)
            remaining.append(search);
    }
    // The list must be set before it is persisted, since persistSavedSearches() serializes the
    // member and not `remaining`.
    setSavedSearches(remaining);
    persistSavedSearches();
}

void WorkspaceActivityStore::persistSavedSearches() {
    QJsonArray array;
    for (const SavedSearch& search : std::as_const(m_savedSearches))
        array.append(search.toJson());
    write(savedSearchesKey(), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace sorvandel
