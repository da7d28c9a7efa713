#include "SavedSearch.h"

#include "platform/JsonDates.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

const QString kId = u"id"_s;
const QString kName = u"name"_s;
const QString kQuery = u"query"_s;
const QString kScope = u"scope"_s;
const QString kCriteria = u"criteria"_s;

} // namespace

QJsonObject SavedSearch::toJson() const {
    return QJsonObject{{kId, JsonDates::uuidString(id)},
                       {kName, name},
                       {kQuery, query},
                       {kScope, toRawValue(scope)},
                       {kCriteria, criteria.toJson()}};
}

Result<SavedSearch> SavedSearch::fromJson(const QJsonObject& object) {
    const auto id =
        object.value(kId).isString() ? JsonDates::parseUuid(object.value(kId).toString()) : std::nullopt;
    if (!id)
        return fail(decodingError(kId + u": UUID expected"_s));
    for (const QString& key : {kName, kQuery}) {
        if (!object.value(key).isString())
            return fail(decodingError(key + u": string expected"_s));
    }
    const auto scope = enumFromJson<BrowserSearchScope>(object.value(kScope));
    if (!scope)
        return fail(scope.error());
    if (!object.value(kCriteria).isObject())
        return fail(decodingError(kCriteria + u": object expected"_s));
    auto criteria = DetailedSearchCriteria::fromJson(object.value(kCriteria).toObject());
    if (!criteria)
        return fail(criteria.error());
    return SavedSearch{*id, object.value(kName).toString(), object.value(kQuery).toString(), *scope,
                       *criteria};
}

} // namespace sorvandel
