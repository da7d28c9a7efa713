#include "WorkspaceActivityStore.h"

#include "platform/DefaultsStore.h"
#include "platform/PathCodec.h"
#include "preferences/AppDiagnostics.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace sorvandel {

namespace {

// The one form a location takes in the history: file URLs are standardized and canonically encoded.
std::optional<QUrl> canonicalLocation(const QUrl& url) {
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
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
    load();
}

void WorkspaceActivityStore::load() {
    if (const auto data = m_defaults.data(savedSearchesKey())) {
        if (auto searches = decodeSavedSearches(*data))
            m_savedSearches = std::move(*searches);
        else
            qCWarning(AppDiagnostics::persistence()) << "saved searches unreadable; starting empty";
    }
    m_searchHistory = m_defaults.stringArray(searchHistoryKey()).value_or(QStringList());
    for (const QString& text : m_defaults.stringArray(locationHistoryKey()).value_or(QStringList())) {
        if (const auto url = canonicalLocation(QUrl(text, QUrl::StrictMode)))
            m_locationHistory.append(*url);
    }
}

void WorkspaceActivityStore::setSavedSearches(const QList<SavedSearch>& searches) {
    m_savedSearches = searches;
    Q_EMIT savedSearchesChanged(m_savedSearches);
    Q_EMIT changed();
}

void WorkspaceActivityStore::recordLocation(const QUrl& url) {
    const auto location = canonicalLocation(url);
    if (!location)
        return;
    m_locationHistory.removeAll(*location);
    m_locationHistory.prepend(*location);
    if (m_locationHistory.size() > maximumLocationHistory)
        m_locationHistory.resize(maximumLocationHistory);
    QVariantList stored;
    stored.reserve(m_locationHistory.size());
    for (const QUrl& entry : std::as_const(m_locationHistory))
        stored.append(locationString(entry));
    Q_EMIT locationHistoryChanged(m_locationHistory);
    Q_EMIT changed();
    m_defaults.set(locationHistoryKey(), stored);
}

void WorkspaceActivityStore::recordSearch(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    m_searchHistory.removeAll(trimmed);
    m_searchHistory.prepend(trimmed);
    if (m_searchHistory.size() > maximumSearchHistory)
        m_searchHistory.resize(maximumSearchHistory);
    Q_EMIT searchHistoryChanged(m_searchHistory);
    Q_EMIT changed();
    m_defaults.set(searchHistoryKey(), QVariantList(m_searchHistory.cbegin(), m_searchHistory.cend()));
}

void WorkspaceActivityStore::removeSavedSearch(const QUuid& id) {
    QList<SavedSearch> remaining;
    for (const SavedSearch& search : std::as_const(m_savedSearches)) {
        if (search.id != id)
            remaining.append(search);
    }
    setSavedSearches(remaining);
    persistSavedSearches();
}

void WorkspaceActivityStore::persistSavedSearches() {
    QJsonArray array;
    for (const SavedSearch& search : std::as_const(m_savedSearches))
        array.append(search.toJson());
    m_defaults.set(savedSearchesKey(), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace sorvandel
