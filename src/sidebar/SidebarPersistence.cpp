#include "SidebarModel.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "files/SessionFileReferenceResolver.h"
#include "platform/DefaultsStore.h"
#include "platform/Location.h"
#include "platform/MainThread.h"
#include "platform/PathCodec.h"
#include "platform/PublishedProperty.h"
#include "platform/ThreadPools.h"
#include "platform/ThreeWayListMerge.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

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

// A reference in its keys, in their declared order; the bookmark is our own blob, as Base64.
QByteArray referenceText(const SessionFileReference& reference) {
    QByteArray out("{");
    bool first = true;
    appendMember(out, first, "path", reference.path);
    if (reference.bookmarkData)
        appendMember(out, first, "bookmarkData", QString::fromLatin1(reference.bookmarkData->toBase64()));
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

// One record: an object with a valid "url" string and optional "name", "group" (strings), "reference" (a
// reference object) and "isSeparator" (a Boolean); null counts as absent; other keys are ignored. None
// for anything else.
std::optional<SidebarModel::StoredFavoriteRecord> decodeStoredFavorite(const QJsonValue& element) {
    if (!element.isObject())
        return std::nullopt;
    const QJsonObject object = element.toObject();
    const QJsonValue url = object.value(u"url"_s);
    if (!url.isString() || !isURLString(url.toString()))
        return std::nullopt;
    SidebarModel::StoredFavoriteRecord record;
    record.url = url.toString();
    bool ok = true;
    record.name = optionalString(object, u"name"_s, ok);
    record.group = optionalString(object, u"group"_s, ok);
    const QJsonValue reference = object.value(u"reference"_s);
    if (reference.isObject()) {
        // A bookmark that is not ours does not resolve (the resolver checks its form), so it is kept.
        auto decoded = SessionFileReference::fromJson(reference.toObject());
        if (!decoded)
            return std::nullopt;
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
    return record;
}

// A JSON array of records, read record by record: the records that decode, and the elements that do
// not (or the whole value when it is no such array), to be kept aside.
struct DecodedRecords {
    QList<SidebarModel::StoredFavoriteRecord> records;
    std::optional<QVariant> unreadable;
};

DecodedRecords decodeStoredFavorites(const QVariant& stored) {
    if (stored.typeId() != QMetaType::QByteArray || stored.toByteArray().size() > kMaximumMetadataBytes)
        return {{}, stored};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() ||
        document.array().size() > kMaximumRecords)
        return {{}, stored};
    DecodedRecords decoded;
    QJsonArray failed;
    for (const QJsonValue& element : document.array()) {
        if (auto record = decodeStoredFavorite(element))
            decoded.records.append(std::move(*record));
        else
            failed.append(element);
    }
    if (!failed.isEmpty())
        decoded.unreadable = QVariant(QJsonDocument(failed).toJson(QJsonDocument::Compact));
    return decoded;
}

// A list of strings, element by element: the strings that `accepts` (others are skipped), and the
// elements that are no strings (or the whole value when it is no list), to be kept aside.
struct DecodedStrings {
    QStringList strings;
    std::optional<QVariant> unreadable;
};

DecodedStrings decodeStrings(const QVariant& stored, const std::function<bool(const QString&)>& accepts) {
    if (stored.typeId() != QMetaType::QVariantList)
        return {{}, stored};
    DecodedStrings decoded;
    QVariantList failed;
    for (const QVariant& element : stored.toList()) {
        if (element.typeId() != QMetaType::QString)
            failed.append(element);
        else if (accepts(element.toString()))
            decoded.strings.append(element.toString());
    }
    if (!failed.isEmpty())
        decoded.unreadable = QVariant(failed);
    return decoded;
}

} // namespace

void SidebarModel::writeKeptAside(const QList<std::pair<QString, QVariant>>& entries) {
    QList<DefaultsStore::Entry> writes;
    for (const auto& [key, value] : entries) {
        if (!m_checkedForUnreadable.contains(key)) {
            m_checkedForUnreadable.insert(key);
            const std::optional<QVariant> stored = m_defaults.object(key);
            if (stored && !isStringArray(*stored)) {
                const QString aside = m_defaults.unusedUnreadableKey(key);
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

// The three favourites values as one instance finds them in the store, read entry by entry.
struct SidebarModel::StoredFavorites {
    QList<StoredFavoriteRecord> records; // the entries, in list order
    bool hasMetadata = false;            // the metadata was there and read, at least in part
    bool hasList = false;                // the URL list was there and read, at least in part
    std::optional<QStringList> groups;   // the stored group names, when there are any
    // Per key, what could not be read, to keep aside before the key is written again.
    QList<DefaultsStore::Entry> unreadable;
};

// The URL list decides which entries exist and in which order, the metadata what they carry. When part
// of the list cannot be read, the metadata (a record per entry, in list order) gives the entries, followed
// by listed URLs it has no record of, so a damaged list costs no favourite.
SidebarModel::StoredFavorites SidebarModel::readStoredFavorites(const DefaultsStore& store) const {
    StoredFavorites stored;
    DecodedRecords metadata;
    if (const auto value = store.object(metadataKey())) {
        metadata = decodeStoredFavorites(*value);
        stored.hasMetadata = !metadata.unreadable || !metadata.records.isEmpty();
        if (metadata.unreadable)
            stored.unreadable.append({metadataKey(), *metadata.unreadable});
    }
    DecodedStrings list;
    if (const auto value = store.object(m_favoritesKey)) {
        list = decodeStrings(*value, isURLString);
        stored.hasList = !list.unreadable || !list.strings.isEmpty();
        if (list.unreadable)
            stored.unreadable.append({m_favoritesKey, *list.unreadable});
    }
    if (const auto value = store.object(groupsKey())) {
        DecodedStrings groups = decodeStrings(*value, [](const QString&) { return true; });
        if (!groups.strings.isEmpty())
            stored.groups = groups.strings;
        if (groups.unreadable)
            stored.unreadable.append({groupsKey(), *groups.unreadable});
    }

    QHash<QString, StoredFavoriteRecord> byURL;
    for (const StoredFavoriteRecord& record : std::as_const(metadata.records)) {
        const QString key = canonicalURLText(record.url);
        if (!byURL.contains(key)) // the first record of a repeated URL counts
            byURL.insert(key, record);
    }
    QSet<QString> listed;
    if (list.unreadable) {
        for (const StoredFavoriteRecord& record : std::as_const(metadata.records)) {
            if (!listed.contains(canonicalURLText(record.url))) {
                listed.insert(canonicalURLText(record.url));
                stored.records.append(record);
            }
        }
    }
    for (const QString& text : std::as_const(list.strings)) {
        const QString key = canonicalURLText(text);
        if (listed.contains(key))
            continue;
        listed.insert(key);
        stored.records.append(byURL.contains(key) ? byURL.value(key)
                                                  : StoredFavoriteRecord{text, {}, {}, {}, false});
    }
    return stored;
}

// A stored record as an entry, as the instance that wrote it had it: nothing is resolved or checked.
std::optional<SidebarLocation> SidebarModel::storedLocation(const StoredFavoriteRecord& record) const {
    const QString defaultGroup = SidebarLocations::defaultGroupName();
    if (record.isSeparator || SidebarLocations::isSeparatorURL(record.url))
        return SidebarLocation{record.url, QString(), record.group.value_or(defaultGroup), false, true};
    const auto path = PathCodec::pathFromFileUrl(record.url);
    if (!path || !path->startsWith(u'/'))
        return std::nullopt;
    SidebarLocation entry = location(*path);
    if (record.name) {
        entry.name = *record.name;
        entry.hasCustomName = true;
    }
    entry.group = record.group.value_or(defaultGroup);
    return entry;
}

QList<SidebarLocation> SidebarModel::storedLocations(const QList<StoredFavoriteRecord>& records) const {
    QList<SidebarLocation> entries;
    for (const StoredFavoriteRecord& record : records) {
        if (auto entry = storedLocation(record))
            entries.append(std::move(*entry));
    }
    return entries;
}

QHash<QString, SessionFileReference> SidebarModel::referencesToSave(const QList<SidebarLocation>& favorites,
                                                                    const QList<StoredFavoriteRecord>& stored,
                                                                    QStringList& unknown) const {
    // A stored reference with a bookmark made at the favourite's own path is what an instance took there
    // (another one's, or ours before this start had looked): writing it back loses nothing.
    QHash<QString, SessionFileReference> storedWithBookmark;
    for (const StoredFavoriteRecord& record : stored) {
        if (record.reference && record.reference->bookmarkData &&
            !storedWithBookmark.contains(record.reference->path))
            storedWithBookmark.insert(record.reference->path, *record.reference);
    }
    QHash<QString, SessionFileReference> references;
    for (const SidebarLocation& entry : favorites) {
        if (entry.isSeparator || references.contains(entry.url))
            continue;
        if (const auto taken = m_references.constFind(entry.url); taken != m_references.cend()) {
            references.insert(entry.url, *taken);
        } else if (const auto kept = storedWithBookmark.constFind(entry.url);
                   kept != storedWithBookmark.cend()) {
            references.insert(entry.url, *kept);
        } else {
            references.insert(entry.url, m_resolver->referenceWithoutBookmark(entry.url));
            unknown.append(entry.url);
        }
    }
    return references;
}

QByteArray SidebarModel::metadataText(const QList<SidebarLocation>& favorites,
                                      const QHash<QString, SessionFileReference>& references) const {
    QByteArray metadata("[");
    for (const SidebarLocation& entry : favorites) {
        if (metadata.size() > 1)
            metadata.append(',');
        metadata.append('{');
        bool first = true;
        appendMember(metadata, first, "url", SidebarLocations::absoluteString(entry.url));
        if (entry.hasCustomName)
            appendMember(metadata, first, "name", entry.name);
        appendMember(metadata, first, "group", entry.group);
        if (!entry.isSeparator) {
            metadata.append(",\"reference\":");
            metadata.append(referenceText(references.value(entry.url)));
        } else {
            appendMember(metadata, first, "isSeparator", true);
        }
        metadata.append('}');
    }
    metadata.append(']');
    return metadata;
}

void SidebarModel::persistFavorites() {
    const QList<SidebarLocation> mine = m_favorites;
    const QStringList mineGroups = favoriteGroups();
    const QString readBackKey = metadataKey() + u".readBack"_s;
    QList<SidebarLocation> merged;
    QStringList mergedGroups;
    QStringList unknownReferences;
    m_defaults.update([&](const DefaultsStore& current) {
        const StoredFavorites theirs = readStoredFavorites(current);
        merged = threeWayListMerge(
            m_storedFavorites, mine, storedLocations(theirs.records),
            [](const SidebarLocation& entry) { return SidebarLocations::absoluteString(entry.url); },
            [](const SidebarLocation& was, const SidebarLocation& ours, const SidebarLocation& stored) {
                SidebarLocation result = stored;
                if (ours.name != was.name || ours.hasCustomName != was.hasCustomName) {
                    result.name = ours.name;
                    result.hasCustomName = ours.hasCustomName;
                }
                if (ours.group != was.group)
                    result.group = ours.group;
                return result;
            });
        mergedGroups = threeWayListMerge(
            m_storedGroupNames, mineGroups, theirs.groups.value_or(QStringList()),
            [](const QString& name) { return name; },
            [](const QString&, const QString& ours, const QString&) { return ours; });
        for (const SidebarLocation& entry : std::as_const(merged)) {
            if (!mergedGroups.contains(entry.group))
                mergedGroups.append(entry.group);
        }
        QStringList urls;
        for (const SidebarLocation& entry : std::as_const(merged))
            urls.append(SidebarLocations::absoluteString(entry.url));
        QList<DefaultsStore::Entry> entries;
        for (const auto& [key, value] : theirs.unreadable) {
            const QString aside = current.unusedUnreadableKey(key);
            qCWarning(AppDiagnostics::persistence()).noquote()
                << u"Part of the stored value of %1 is unreadable; keeping it under %2"_s.arg(key, aside);
            entries.append({aside, value});
        }
        entries.append({m_favoritesKey, variantList(urls)});
        unknownReferences.clear();
        entries.append({metadataKey(),
                        metadataText(merged, referencesToSave(merged, theirs.records, unknownReferences))});
        entries.append({groupsKey(), variantList(mergedGroups)});
        if (!m_readBackToMark.isEmpty()) {
            QStringList done = current.stringArray(readBackKey).value_or(QStringList());
            for (const QString& aside : std::as_const(m_readBackToMark)) {
                if (!done.contains(aside))
                    done.append(aside);
            }
            entries.append({readBackKey, variantList(done)});
        }
        return entries;
    });
    m_saveAfterRestoring = false;
    m_readBackToMark.clear();
    m_storedFavorites = merged;
    m_storedGroupNames = mergedGroups;
    if (merged != m_favorites)
        setFavorites(merged);
    publish(this, m_favoriteGroupNames, mergedGroups, &SidebarModel::favoriteGroupNamesChanged);
    takeReferences(unknownReferences);
}

void SidebarModel::takeReferences(const QStringList& paths) {
    QStringList wanted;
    for (const QString& path : paths) {
        if (!m_references.contains(path) && !m_referencesBeingTaken.contains(path) && !wanted.contains(path))
            wanted.append(path);
    }
    if (wanted.isEmpty())
        return;
    for (const QString& path : std::as_const(wanted))
        m_referencesBeingTaken.insert(path);
    for (const ThreadPools::PoolGroup& group : ThreadPools::groupedByPool(ThreadPools::utility(), wanted)) {
        QStringList own;
        for (const qsizetype index : group.indexes)
            own.append(wanted[index]);
        takeReferencesOn(group.pool, own);
    }
}

void SidebarModel::takeReferencesOn(QThreadPool* pool, const QStringList& wanted) {
    const OwnerGuard guard(this);
    QPointer<SidebarModel> self(this);
    ++m_pendingFolderLooks;
    pool->start([resolver = m_resolver, wanted, guard, self] {
        QHash<QString, SessionFileReference> taken;
        for (const QString& path : wanted)
            taken.insert(path, resolver->reference(path));
        guard.post([self, taken] {
            if (!self)
                return;
            --self->m_pendingFolderLooks;
            bool stillFavorite = false;
            for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
                self->m_referencesBeingTaken.remove(it.key());
                if (!self->m_references.contains(it.key()))
                    self->m_references.insert(it.key(), it.value());
                stillFavorite = stillFavorite || self->indexOfExactURL(it.key()) >= 0;
            }
            if (stillFavorite)
                self->persistFavorites();
        });
    });
}

// Metadata kept aside by an earlier start (a value that could not be read then, which may have cost the
// favourites their names and groups) gives back a name to each record that has none and a group to each
// record in the default group. Each copy is read back once: its key is remembered under K.metadata.v2
// followed by ".readBack", in the transaction of the save that writes what it gave back. Returns the keys
// read back now.
QStringList SidebarModel::readBackKeptAside(QList<StoredFavoriteRecord>& records) const {
    const QString readBackKey = metadataKey() + u".readBack"_s;
    const QStringList done = m_defaults.stringArray(readBackKey).value_or(QStringList());
    QStringList readNow;
    const QString defaultGroup = SidebarLocations::defaultGroupName();
    const QString first = metadataKey() + u".unreadable"_s;
    for (int number = 1;; ++number) {
        const QString aside = number == 1 ? first : first + u'.' + QString::number(number);
        const std::optional<QVariant> value = m_defaults.object(aside);
        if (!value)
            break;
        if (done.contains(aside))
            continue;
        readNow.append(aside);
        QHash<QString, StoredFavoriteRecord> byURL;
        for (const StoredFavoriteRecord& record : decodeStoredFavorites(*value).records)
            byURL.insert(canonicalURLText(record.url), byURL.value(canonicalURLText(record.url), record));
        for (StoredFavoriteRecord& record : records) {
            const auto kept = byURL.constFind(canonicalURLText(record.url));
            if (kept == byURL.cend() || record.isSeparator)
                continue;
            if (!record.name)
                record.name = kept->name;
            if (kept->group && record.group.value_or(defaultGroup) == defaultGroup)
                record.group = kept->group;
            if (!record.reference)
                record.reference = kept->reference;
        }
    }
    return readNow;
}

// A restored favourite's folder to resolve and check: its URL as shown, and its stored reference.
struct SidebarModel::FolderLook {
    QString url;
    std::optional<SessionFileReference> reference;
};

// What the look at the restored favourites' folders found, by URL as shown.
struct SidebarModel::FolderAnswers {
    QHash<QString, QString> moved; // the folder is now elsewhere
    QSet<QString> dropped;         // something that is not a folder is there now
    // By folder: a stored reference that resolved at its own path, or one taken now.
    QHash<QString, SessionFileReference> references;
};

void SidebarModel::restoreFavorites() {
    StoredFavorites stored = readStoredFavorites(m_defaults);
    m_storedFavorites = storedLocations(stored.records);
    m_storedGroupNames = stored.groups.value_or(QStringList());
    m_readBackToMark = readBackKeptAside(stored.records);

    // Shown at once as stored; the folders are looked at afterwards, off the main thread.
    QSet<QString> taken;
    QList<SidebarLocation> favorites;
    QList<FolderLook> looks;
    for (const StoredFavoriteRecord& record : std::as_const(stored.records)) {
        const std::optional<SidebarLocation> entry = storedLocation(record);
        if (!entry || taken.contains(entry->url))
            continue;
        taken.insert(entry->url);
        favorites.append(*entry);
        if (!entry->isSeparator)
            looks.append({entry->url, record.reference});
    }
    setFavorites(favorites);

    if (stored.groups) {
        setFavoriteGroupNames(*stored.groups);
    } else {
        setFavoriteGroupNames(favoriteGroups());
        m_defaults.update([this](const DefaultsStore& current) -> QList<DefaultsStore::Entry> {
            if (current.contains(groupsKey()))
                return {};
            return {{groupsKey(), variantList(m_favoriteGroupNames)}};
        });
        m_storedGroupNames = m_favoriteGroupNames;
    }
    m_saveAfterRestoring = (!stored.hasMetadata && stored.hasList) || !m_readBackToMark.isEmpty();
    if (!looks.isEmpty())
        lookAtRestoredFolders(looks);
    else if (m_saveAfterRestoring)
        persistFavorites();
}

void SidebarModel::lookAtRestoredFolders(const QList<FolderLook>& looks) {
    const OwnerGuard guard(this);
    QPointer<SidebarModel> self(this);
    QStringList urls;
    for (const FolderLook& look : looks)
        urls.append(look.url);
    const QList<ThreadPools::PoolGroup> groups = ThreadPools::groupedByPool(ThreadPools::utility(), urls);
    // The save that the restore owes, if any, waits for every volume's answer: it writes them all at once.
    auto unanswered = std::make_shared<qsizetype>(groups.size());
    for (const ThreadPools::PoolGroup& group : groups) {
        QList<FolderLook> own;
        for (const qsizetype index : group.indexes)
            own.append(looks[index]);
        ++m_pendingFolderLooks;
        group.pool->start([resolver = m_resolver, isNonFolder = m_environment.isNonFolder,
                           isOnRemoteVolume = m_environment.isOnRemoteVolume, own, guard, self, unanswered] {
            const FolderAnswers answers =
                resolveRestoredFolders(*resolver, isNonFolder, isOnRemoteVolume, own);
            guard.post([self, answers, unanswered] {
                if (!self)
                    return;
                --self->m_pendingFolderLooks;
                self->applyRestoredFolders(answers, --*unanswered == 0);
            });
        });
    }
}

SidebarModel::FolderAnswers SidebarModel::resolveRestoredFolders(
    const SessionFileReferenceResolving& resolver, const std::function<bool(const QString&)>& isNonFolder,
    const std::function<bool(const QString&)>& isOnRemoteVolume, const QList<FolderLook>& looks) {
    FolderAnswers answers;
    for (const FolderLook& look : looks) {
        std::optional<QString> candidate;
        if (look.reference)
            candidate = resolver.currentURL(*look.reference);
        if (!candidate || !candidate->startsWith(u'/'))
            candidate = look.url;
        const QString path = Location::standardized(*candidate);
        if (!isOnRemoteVolume(path) && isNonFolder(path)) {
            answers.dropped.insert(look.url);
            continue;
        }
        if (path != look.url)
            answers.moved.insert(look.url, path);
        // The next save needs the folder's reference: the stored one when it led to its own path, else
        // one taken now, while this thread is looking anyway.
        if (path == look.url && look.reference)
            answers.references.insert(path, *look.reference);
        else if (!answers.references.contains(path))
            answers.references.insert(path, resolver.reference(path));
    }
    return answers;
}

void SidebarModel::applyRestoredFolders(const FolderAnswers& answers, bool last) {
    for (auto it = answers.references.cbegin(); it != answers.references.cend(); ++it) {
        if (!m_references.contains(it.key()))
            m_references.insert(it.key(), it.value());
    }
    // Applied by URL to the favourites of now: what the user removed stays removed, and names, groups and
    // the order given meanwhile stay.
    if (auto rebuilt = relocatedFavorites(answers.moved, answers.dropped))
        setFavorites(std::move(*rebuilt));
    if (last && m_saveAfterRestoring)
        persistFavorites();
}

void SidebarModel::clearFavorites() {
    m_saveAfterRestoring = false;
    setFavorites({});
    m_storedFavorites.clear();
    m_defaults.remove(m_favoritesKey);
    m_defaults.remove(metadataKey());
}

} // namespace sorvandel
