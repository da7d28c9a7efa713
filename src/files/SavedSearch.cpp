/*
 * Converts a saved search to a JSON object and back. Reading checks the members one after another
 * and returns the first error, so a caller gets either a complete record or none.
 */
#include "SavedSearch.h"

#include "platform/JsonDates.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// Writing and reading share these keys; changing one makes records stored under the old key fail
// to load.
const QString kSearchID = u"id"_s;
const QString kSearchName = u"name"_s;
const QString kQuery = u"query"_s;
const QString kScope = u"scope"_s;
const QString kSearchCriteria = u"criteria"_s;

} // namespace

QJsonObject SavedSearch::toJson() const {
    return QJsonObject{{kSearchID, JsonDates::uuidString(id)},
                       {kSearchName, name},
                       {kQuery, query},
                       {kScope, toRawValue(scope)},
                       {kSearchCriteria, criteria.toJson()}};
}

Result<SavedSearch> SavedSearch::fromJson(const QJsonObject& object) {
    const auto id = object.value(kSearchID).isString()
                        ? JsonDates::parseUuid(object.value(kSearchID).toString())
                        : std::nullopt;
    if (!id)
        return fail(decodingError(kSearchID + u": UUID expected"_s));
    // A missing key yields an undefined value, which is not a string, so absence and a wrong type
    // give the same error. An empty name or query is accepted.
    for (const QString& key : {kSearchName, kQuery}) {
        if (!object.value(key).isString())
            return fail(decodingError(key + u": string expected"_s));
    }
    const auto scope = enumFromJson<BrowserSearchScope>(object.value(kScope));
    if (!scope)
        return fail(scope.error());
    if (!object.value(kSearchCriteria).isObject())
        return fail(decodingError(kSearchCriteria + u": object expected"_s));
    auto criteria = DetailedSearchCriteria::fromJson(object.value(kSearchCriteria).toObject());
    if (!criteria)
        return fail(criteria.error());
    return SavedSearch{*id, object.value(kSearchName).toString(), object.value(kQuery).toString(), *scope,
                       *criteria};
}

} // namespace sorvandel
