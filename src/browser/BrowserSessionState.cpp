/*
 * Converts the saved session between its structs and JSON. Encoding goes from encode through the
 * session's toJson into each tab's toJson; decoding goes from decode through fromJson into each
 * tab's fromJson. Both directions use the same key constants, so a renamed key changes reading and
 * writing together. Steps that can fail return a Result, and the first error is handed up
 * unchanged or with a field name in front, so a caller gets a whole record or an error and no
 * half-filled state. The version header takes the same parse route but stops at one integer.
 */
#include "BrowserSessionState.h"

#include "browser/BrowserRecordCoding.h"
#include "platform/RawValueEnum.h"

#include <limits>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

using namespace RecordKeys;

const QString kCriteria = u"detailedSearchCriteria"_s;

const QString kVersion = u"version"_s;

// Bounds that span all of qint64: a stored version such as 99 decodes here and is left for
// isSupportedVersion to judge.
constexpr qint64 kIntMin = std::numeric_limits<qint64>::min();
constexpr qint64 kIntMax = std::numeric_limits<qint64>::max();

// QJsonObject::value gives undefined for a missing key and null for a written null; the optional
// fields treat both alike.
bool isAbsent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

// An optional enumeration: absent or null is none; anything else must name a case.
template <RawValueEnum E>
Result<std::optional<E>> optionalEnum(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::optional<E>();
    auto decoded = enumFromJson<E>(value);
    // The key goes in front of the error text, so the message names the field that failed and not
    // just the bad value.
    if (!decoded)
        return fail(decodingError(key + u": "_s + decoded.error().description));
    return std::optional<E>(*decoded);
}

// Absent criteria stay an empty optional instead of becoming default criteria, so the caller can
// still tell "not stored" from "stored but empty".
Result<std::optional<DetailedSearchCriteria>> optionalCriteria(const QJsonObject& object) {
    const QJsonValue value = object.value(kCriteria);
    if (isAbsent(value))
        return std::optional<DetailedSearchCriteria>();
    auto criteriaObject = RecordCoding::objectFromJson(value, kCriteria);
    if (!criteriaObject)
        return fail(criteriaObject.error());
    auto criteria = DetailedSearchCriteria::fromJson(*criteriaObject);
    if (!criteria)
        return fail(criteria.error());
    return std::optional<DetailedSearchCriteria>(*criteria);
}

// Checked ahead of encoding because the criteria's own toJson returns a plain value and has no way
// to report a failure. A date that is not set passes.
Result<void> checkCriteriaDates(const DetailedSearchCriteria& criteria) {
    for (const auto& date : {criteria.modifiedAfter, criteria.modifiedBefore}) {
        if (date && !date->isValid())
            return fail(RecordCoding::encodingError(kCriteria + u": invalid date"_s));
    }
    return {};
}

} // namespace

Result<QJsonObject> SavedBrowserTab::toJson() const {
    // The reference's object is the base, so its keys lie flat beside the tab's own and are not
    // nested. SavedBrowserTab::fromJson depends on this when it hands the whole tab object to the
    // reference's decoder.
    QJsonObject object = reference.toJson();
    object.insert(kId, RecordCoding::toJson(id));
    // An unset field leaves its key out and writes no null. The namespace is spelled out because
    // the member toJson would otherwise hide the free functions.
    if (viewMode)
        object.insert(kViewMode, sorvandel::toJson(*viewMode));
    if (sortOption)
        object.insert(kSortOption, sorvandel::toJson(*sortOption));
    if (sortsAscending)
        object.insert(kSortsAscending, *sortsAscending);
    if (isPinned)
        object.insert(kIsPinned, *isPinned);
    if (detailedSearchCriteria) {
        if (auto checked = checkCriteriaDates(*detailedSearchCriteria); !checked)
            return fail(checked.error());
        object.insert(kCriteria, detailedSearchCriteria->toJson());
    }
    return object;
}

Result<SavedBrowserTab> SavedBrowserTab::fromJson(const QJsonValue& value) {
    auto object = RecordCoding::objectFromJson(value, u"saved tab"_s);
    if (!object)
        return fail(object.error());
    auto id = RecordCoding::uuidFromJson(object->value(kId), kId);
    if (!id)
        return fail(id.error());
    // Gets the same object as the tab itself, since the reference has no key of its own.
    auto reference = SessionFileReference::fromJson(*object);
    if (!reference)
        return fail(reference.error());
    auto viewMode = optionalEnum<BrowserViewMode>(*object, kViewMode);
    if (!viewMode)
        return fail(viewMode.error());
    auto sortOption = optionalEnum<FileSortOption>(*object, kSortOption);
    if (!sortOption)
        return fail(sortOption.error());
    auto ascending = RecordCoding::optionalBool(*object, kSortsAscending);
    if (!ascending)
        return fail(ascending.error());
    auto pinned = RecordCoding::optionalBool(*object, kIsPinned);
    if (!pinned)
        return fail(pinned.error());
    auto criteria = optionalCriteria(*object);
    if (!criteria)
        return fail(criteria.error());
    // The values follow the declaration order of the struct. The sort direction and the pinned
    // flag have the same type, so swapping them would still compile.
    return SavedBrowserTab{*id, *reference, *viewMode, *sortOption, *ascending, *pinned, *criteria};
}

Result<QJsonObject> BrowserSessionState::toJson() const {
    QJsonArray savedTabs;
    // One tab that cannot be encoded fails the whole session, so a session is not written with a
    // tab silently dropped.
    for (const SavedBrowserTab& tab : tabs) {
        auto encoded = tab.toJson();
        if (!encoded)
            return fail(encoded.error());
        savedTabs.append(*encoded);
    }
    // Writes the version the state holds, not currentVersion: a state decoded from version 3 and
    // encoded again still says 3 unless the caller changes it.
    QJsonObject object{
        {kVersion, version}, {kTabs, savedTabs}, {kSelectedTabID, RecordCoding::toJson(selectedTabID)}};
    // The fraction is checked first because the layout's toJson returns no Result, and Qt would
    // write an infinite or NaN number as null.
    if (paneLayout) {
        if (auto fraction = RecordCoding::finiteNumber(paneLayout->splitFraction, u"splitFraction"_s);
            !fraction)
            return fail(fraction.error());
        object.insert(kPaneLayout, paneLayout->toJson());
    }
    if (paneTabIDs)
        object.insert(kPaneTabIDs, BrowserPaneMapCoding::toJson(*paneTabIDs));
    if (paneSelectedTabIDs)
        object.insert(kPaneSelectedTabIDs, BrowserPaneMapCoding::toJson(*paneSelectedTabIDs));
    return object;
}

Result<QByteArray> BrowserSessionState::encode() const {
    auto object = toJson();
    if (!object)
        return fail(object.error());
    return RecordCoding::serialize(*object);
}

Result<BrowserSessionState> BrowserSessionState::fromJson(const QJsonValue& value) {
    auto object = RecordCoding::objectFromJson(value, u"session"_s);
    if (!object)
        return fail(object.error());
    BrowserSessionState state;
    auto version = RecordCoding::requiredInteger(*object, kVersion, kIntMin, kIntMax);
    if (!version)
        return fail(version.error());
    // Replaces the default of currentVersion, so an older record keeps its own number after
    // decoding.
    state.version = *version;

    // A missing key gives an undefined value, which is no array and fails here too. An empty array
    // is accepted and gives a session without tabs.
    const QJsonValue tabsValue = object->value(kTabs);
    if (!tabsValue.isArray())
        return fail(decodingError(kTabs + u": expected an array"_s));
    for (const QJsonValue& tabValue : tabsValue.toArray()) {
        auto tab = SavedBrowserTab::fromJson(tabValue);
        if (!tab)
            return fail(tab.error());
        state.tabs.append(std::move(*tab));
    }

    auto selected = RecordCoding::uuidFromJson(object->value(kSelectedTabID), kSelectedTabID);
    if (!selected)
        return fail(selected.error());
    // The id is not compared with the decoded tabs, so a caller must be ready for a selection that
    // matches none of them.
    state.selectedTabID = *selected;

    // The three pane fields are read independently: each may be absent while the others are set,
    // and their agreement is not checked here.
    if (const QJsonValue layout = object->value(kPaneLayout); !isAbsent(layout)) {
        auto decoded = BrowserPaneLayout::fromJson(layout);
        if (!decoded)
            return fail(decoded.error());
        state.paneLayout = *decoded;
    }
    if (const QJsonValue map = object->value(kPaneTabIDs); !isAbsent(map)) {
        auto decoded = BrowserPaneMapCoding::paneTabIDsFromJson(map, kPaneTabIDs);
        if (!decoded)
            return fail(decoded.error());
        state.paneTabIDs = std::move(*decoded);
    }
    if (const QJsonValue map = object->value(kPaneSelectedTabIDs); !isAbsent(map)) {
        auto decoded = BrowserPaneMapCoding::paneSelectedTabIDsFromJson(map, kPaneSelectedTabIDs);
        if (!decoded)
            return fail(decoded.error());
        state.paneSelectedTabIDs = std::move(*decoded);
    }
    return state;
}

Result<BrowserSessionState> BrowserSessionState::decode(const QByteArray& data) {
    auto value = RecordCoding::parse(data);
    if (!value)
        return fail(value.error());
    return fromJson(*value);
}

Result<BrowserSessionVersionHeader> BrowserSessionVersionHeader::decode(const QByteArray& data) {
    // The whole text is parsed even though one key is read, so broken JSON anywhere in the data
    // fails the header as well.
    auto value = RecordCoding::parse(data);
    if (!value)
        return fail(value.error());
    auto object = RecordCoding::objectFromJson(*value, u"session"_s);
    if (!object)
        return fail(object.error());
    auto version = RecordCoding::requiredInteger(*object, kVersion, kIntMin, kIntMax);
    if (!version)
        return fail(version.error());
    return BrowserSessionVersionHeader{*version};
}

} // namespace sorvandel
