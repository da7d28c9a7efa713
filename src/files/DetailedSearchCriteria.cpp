/*
 * Tells whether a detailed search filters anything, tests modification dates by local calendar
 * day, and converts the criteria to and from JSON. The helpers for optional members keep three
 * outcomes apart: no value, a value, or an error. fromJson() returns criteria only when every
 * member it reads is well formed, so a bad record never yields a partly filled result.
 */
#include "DetailedSearchCriteria.h"

#include "platform/JsonDates.h"

#include <QJsonValue>
#include <cmath>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// These names are shared by writing and reading. After a change, an optional member in an older
// record would silently read as none, and a required one would fail the record.
const QString kKind = u"kind"_s;
const QString kMinimumSize = u"minimumSize"_s;
const QString kMaximumSize = u"maximumSize"_s;
const QString kModifiedAfter = u"modifiedAfter"_s;
const QString kModifiedBefore = u"modifiedBefore"_s;
const QString kRequiredTag = u"requiredTag"_s;

// An optional member: absent or null is none; a value of another type fails the record.
Result<std::optional<qint64>> optionalInteger(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<qint64>();
    const double number = value.toDouble();
    // The bound lies just under 2^63 (about 9.223e18), so an accepted number fits qint64. 1024.0
    // passes, 1.5 does not.
    if (!value.isDouble() || std::trunc(number) != number || std::abs(number) > 9.2e18)
        return fail(decodingError(key + u": expected an integer"_s));
    return std::optional<qint64>(value.toInteger());
}

Result<std::optional<QDateTime>> optionalDate(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QDateTime>();
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return fail(decodingError(key + u": expected a date"_s));
    return std::optional<QDateTime>(JsonDates::fromReferenceSeconds(value.toDouble()));
}

} // namespace

QDate DetailedSearchCriteria::dayOf(const QDateTime& date) {
    return date.toLocalTime().date();
}

bool DetailedSearchCriteria::admitsModificationDate(const QDateTime& modified) const {
    // A start stored as Tuesday 14:30 admits items from Tuesday 00:00 on.
    if (modifiedAfter && modified < dayOf(*modifiedAfter).startOfDay())
        return false;
    // The bound is exclusive: an end stored as Tuesday admits everything before Wednesday 00:00.
    // Adding a calendar day instead of 24 hours stays right when the clocks change.
    if (modifiedBefore && modified >= dayOf(*modifiedBefore).addDays(1).startOfDay())
        return false;
    return true;
}

bool DetailedSearchCriteria::isActive() const {
    // Tests whether the sizes are present, not their values, so a minimum of 0 counts as active.
    return kind != DetailedSearchKind::any || minimumSize || maximumSize || modifiedAfter || modifiedBefore ||
           !requiredTag.trimmed().isEmpty();
}

QJsonObject DetailedSearchCriteria::toJson() const {
    QJsonObject object{{kKind, toRawValue(kind)}, {kRequiredTag, requiredTag}};
    if (minimumSize)
        object.insert(kMinimumSize, *minimumSize);
    if (maximumSize)
        object.insert(kMaximumSize, *maximumSize);
    if (modifiedAfter)
        object.insert(kModifiedAfter, JsonDates::toReferenceSeconds(*modifiedAfter));
    if (modifiedBefore)
        object.insert(kModifiedBefore, JsonDates::toReferenceSeconds(*modifiedBefore));
    return object;
}

Result<DetailedSearchCriteria> DetailedSearchCriteria::fromJson(const QJsonObject& object) {
    const auto kind = enumFromJson<DetailedSearchKind>(object.value(kKind));
    if (!kind)
        return fail(kind.error());
    const QJsonValue tag = object.value(kRequiredTag);
    if (!tag.isString())
        return fail(decodingError(u"requiredTag: expected a string"_s));
    DetailedSearchCriteria criteria;
    criteria.kind = *kind;
    criteria.requiredTag = tag.toString();
    const auto minimum = optionalInteger(object, kMinimumSize);
    const auto maximum = optionalInteger(object, kMaximumSize);
    const auto after = optionalDate(object, kModifiedAfter);
    const auto before = optionalDate(object, kModifiedBefore);
    // With several bad members, the first in this order is the one reported.
    if (!minimum)
        return fail(minimum.error());
    if (!maximum)
        return fail(maximum.error());
    if (!after)
        return fail(after.error());
    if (!before)
        return fail(before.error());
    // This unwraps only the Result; the optional inside may still be empty.
    criteria.minimumSize = *minimum;
    criteria.maximumSize = *maximum;
    criteria.modifiedAfter = *after;
    criteria.modifiedBefore = *before;
    return criteria;
}

} // namespace sorvandel
