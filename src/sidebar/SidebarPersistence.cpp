#include "SidebarModel.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "files/SessionFileReferenceResolver.h"
#include "platform/DefaultsStore.h"
#include "platform/PathCodec.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

// One favourite in its saved form.
struct SidebarModel::StoredFavorite {
    QString url; // as stored: an absolute URL string
    std::optional<QString> name;
    std::optional<QString> group;
    std::optional<SessionFileReference> reference;
    bool isSeparator = false;
};

namespace {

// Stored records are outside data: more than this is not a favourites list.
constexpr qsizetype kMaximumMetadataBytes = 8 * 1024 * 1024;
constexpr qsizetype kMaximumRecords = 10000;

QVariantList variantList(const QStringList& strings) {
    return QVariantList(strings.cbegin(), strings.cend());
}

// The compact JSON text of one value.
QByteArray jsonText(const QJsonValue& value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

void appendMember(QByteArray& out, bool& first, const char* key, const QJsonValue& value) {
    if (!first)
        out.append(',');
    first = false;
    out.append(jsonText(QString::fromLatin1(key)));
    out.append(':');
    out.append(jsonText(value));
}

// A reference in its five keys, in their declared order; no bookmark is kept (none exists on Linux).
QByteArray referenceText(const SessionFileReference& reference) {
    QByteArray out("{");
    bool first = true;
    appendMember(out, first, "path", reference.path);
    if (reference.volumeIdentifier)
        appendMember(out, first, "volumeIdentifier", *reference.volumeIdentifier);
    if (reference.volumeRelativePathComponents)
        appendMember(out, first, "volumeRelativePathComponents",
                     QJsonArray::fromStringList(*reference.volumeRelativePathComponents));
    if (reference.volumeRemountURL)
        appendMember(out, first, "volumeRemountURL", *reference.volumeRemountURL);
    out.append('}');
    return out;
}

bool isURLString(const QString& text) {
    return !text.isEmpty() && QUrl(text, QUrl::StrictMode).isValid() && !QUrl(text).scheme().isEmpty();
}

// The one form under which a stored URL string is looked up: a file URL in the canonical form.
QString canonicalURLText(const QString& text) {
    if (const auto path = PathCodec::pathFromFileUrl(text))
        return PathCodec::fileUrlString(*path);
    return text;
}

std::optional<QString> optionalString(const QJsonObject& object, const QString& key, bool& ok) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        ok = false;
    return value.toString();
}

bool isStringArray(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList list = value.toList();
    return std::ranges::all_of(list, [](const QVariant& v) { return v.typeId() == QMetaType::QString; });
}

} // namespace

QString SidebarModel::metadataKey() const {
    return m_favoritesKey + u".metadata.v2"_s;
}
QString SidebarModel::groupsKey() const {
    return m_favoritesKey + u".groups.v1"_s;
}
QString SidebarModel::hiddenFrequentlyUsedKey() const {
    return m_favoritesKey + u".hiddenFrequentlyUsed.v1"_s;
}
QString SidebarModel::frequentlyUsedOrderKey() const {
    return m_favoritesKey + u".frequentlyUsedOrder.v1"_s;
}
QString SidebarModel::networkSharesKey() const {
    return m_favoritesKey + u".networkShares.v1"_s;
}

namespace {

// Strict: a JSON array of objects with a valid "url" string and optional "name", "group" (strings),
// "reference" (a reference object) and "isSeparator" (a Boolean); null counts as absent; other keys are
// ignored. Anything else makes the whole list unreadable.
template <class Record>
std::optional<QList<Record>> decodeStoredFavorites(const QByteArray& data) {
    if (data.size() > kMaximumMetadataBytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() ||
        document.array().size() > kMaximumRecords)
        return std::nullopt;
    QList<Record> records;
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        const QJsonValue url = object.value(u"url"_s);
        if (!url.isString() || !isURLString(url.toString()))
            return std::nullopt;
        Record record;
        record.url = url.toString();
        bool ok = true;
        record.name = optionalString(object, u"name"_s, ok);
        record.group = optionalString(object, u"group"_s, ok);
        const QJsonValue reference = object.value(u"reference"_s);
        if (reference.isObject()) {
            auto decoded = SessionFileReference::fromJson(reference.toObject());
            if (!decoded)
                return std::nullopt;
            decoded->bookmarkData.reset(); // a bookmark of another system is not ours to follow
            record.reference = std::move(*decoded);
        } else if (!reference.isUndefined() && !reference.isNull()) {
            return std::nullopt;
        }
        const QJsonValue separator = object.value(u"isSeparator"_s);
        if (separator.isBool())
            record.isSeparator = separator.toBool();
        else if (!separator.isUndefined() && !separator.isNull())
            return std::nullopt;
        if (!ok)
            return std::nullopt;
        records.append(std::move(record));
    }
    return records;
}

} // namespace

void SidebarModel::writeKeptAside(const QList<std::pair<QString, QVariant>>& entries) {
    QList<DefaultsStore::Entry> writes;
    for (const auto& [key, value] : entries) {
        if (!m_checkedForUnreadable.contains(key)) {
            m_checkedForUnreadable.insert(key);
            const std::optional<QVariant> stored = m_defaults.object(key);
            const bool readable =
                !stored || (key == metadataKey()
                                ? stored->typeId() == QMetaType::QByteArray &&
                                      decodeStoredFavorites<StoredFavorite>(stored->toByteArray()).has_value()
                                : isStringArray(*stored));
            if (!readable) {
                const QString aside = key + u".unreadable"_s;
                qCWarning(AppDiagnostics::persistence()).noquote()
                    << u"The stored value of %1 is unreadable; keeping it under %2 before replacing it"_s.arg(
                           key, aside);
                writes.append({aside, *stored});
            }
        }
        writes.append({key, value});
    }
    m_defaults.setMany(writes);
}

void SidebarModel::persistFavorites() {
    QStringList urls;
    QByteArray metadata("[");
    for (const SidebarLocation& entry : m_favorites) {
        const QString url = SidebarLocations::absoluteString(entry.url);
        urls.append(url);
        if (metadata.size() > 1)
            metadata.append(',');
        metadata.append('{');
        bool first = true;
        appendMember(metadata, first, "url", url);
        if (entry.hasCustomName)
            appendMember(metadata, first, "name", entry.name);
        appendMember(metadata, first, "group", entry.group);
        if (!entry.isSeparator) {
            const SessionFileReference reference = m_resolver.referenceWithoutBookmark(entry.url);
            metadata.append(",\"reference\":");
            metadata.append(referenceText(reference));
        } else {
            appendMember(metadata, first, "isSeparator", true);
        }
        metadata.append('}');
    }
    metadata.append(']');
    const QStringList groups = favoriteGroups();
    m_favoriteGroupNames = groups;
    writeKeptAside(
        {{m_favoritesKey, variantList(urls)}, {metadataKey(), metadata}, {groupsKey(), variantList(groups)}});
    Q_EMIT favoriteGroupNamesChanged(m_favoriteGroupNames);
    Q_EMIT changed();
}

void SidebarModel::restoreFavorites() {
    std::optional<QList<StoredFavorite>> records;
    if (const auto data = m_defaults.data(metadataKey()))
        records = decodeStoredFavorites<StoredFavorite>(*data);
    const bool hasMetadata = records.has_value();
    const QStringList stored = m_defaults.stringArray(m_favoritesKey).value_or(QStringList());

    QHash<QString, StoredFavorite> byURL;
    for (const StoredFavorite& record : records.value_or(QList<StoredFavorite>())) {
        const QString key = canonicalURLText(record.url);
        if (!byURL.contains(key)) // the first record of a repeated URL counts
            byURL.insert(key, record);
    }
    QList<StoredFavorite> chosen;
    for (const QString& text : stored) {
        if (!isURLString(text))
            continue;
        const QString key = canonicalURLText(text);
        chosen.append(byURL.contains(key) ? byURL.value(key) : StoredFavorite{text, {}, {}, {}, false});
    }

    QSet<QString> taken;
    QList<SidebarLocation> favorites;
    const QString defaultGroup = SidebarLocations::defaultGroupName();
    for (const StoredFavorite& record : chosen) {
        if (record.isSeparator || SidebarLocations::isSeparatorURL(record.url)) {
            if (taken.contains(record.url))
                continue;
            taken.insert(record.url);
            favorites.append({record.url, QString(), record.group.value_or(defaultGroup), false, true});
            continue;
        }
        std::optional<QString> candidate;
        if (record.reference)
            candidate = m_resolver.currentURL(*record.reference);
        if (!candidate)
            candidate = PathCodec::pathFromFileUrl(record.url);
        if (!candidate || !candidate->startsWith(u'/'))
            continue;
        const QString path = PathCodec::standardize(*candidate);
        if (!m_environment.isOnRemoteVolume(path) && m_environment.isNonFolder(path))
            continue;
        SidebarLocation entry = location(path);
        if (taken.contains(entry.url))
            continue;
        taken.insert(entry.url);
        if (record.name) {
            entry.name = *record.name;
            entry.hasCustomName = true;
        }
        entry.group = record.group.value_or(defaultGroup);
        favorites.append(entry);
    }
    setFavorites(favorites);

    const QStringList groups = m_defaults.stringArray(groupsKey()).value_or(QStringList());
    if (!groups.isEmpty()) {
        setFavoriteGroupNames(groups);
    } else {
        setFavoriteGroupNames(favoriteGroups());
        writeKeptAside({{groupsKey(), variantList(m_favoriteGroupNames)}});
    }
    if (!hasMetadata && !stored.isEmpty())
        persistFavorites();
}

void SidebarModel::clearFavorites() {
    setFavorites({});
    m_defaults.remove(m_favoritesKey);
    m_defaults.remove(metadataKey());
}

} // namespace sorvandel
