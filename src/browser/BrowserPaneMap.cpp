/*
 * Sorts panes and converts the pane maps to and from their alternating JSON array. One template
 * writes that array and one reads it; the public functions differ only in the RecordCoding
 * function they pass for the values, so a change to the array's shape belongs in the two
 * templates. Writing simply walks the map, which is why the comparison also decides the order of
 * the stored pairs.
 */
#include "BrowserPaneMap.h"

#include "browser/BrowserRecordCoding.h"
#include "platform/RawValueEnum.h"

#include <functional>
#include <tuple>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

int rank(const BrowserPaneID& pane) {
    if (pane == BrowserPaneID::primary())
        return 0;
    if (pane == BrowserPaneID::secondary())
        return 1;
    return 2;
}

template <class T, class EncodeValue>
QJsonArray encodeMap(const BrowserPaneMap<T>& map, EncodeValue encodeValue) {
    QJsonArray array;
    for (const auto& [pane, value] : map) {
        array.append(pane.rawValue);
        array.append(encodeValue(value));
    }
    return array;
}

template <class T, class DecodeValue>
Result<BrowserPaneMap<T>> decodeMap(const QJsonValue& value, const QString& what, DecodeValue decodeValue) {
    if (!value.isArray())
        return fail(decodingError(what + u": expected an array alternating pane and value"_s));
    const QJsonArray array = value.toArray();
    if (array.size() % 2 != 0)
        return fail(decodingError(what + u": odd number of elements"_s));
    BrowserPaneMap<T> map;
    for (qsizetype i = 0; i < array.size(); i += 2) {
        if (!array.at(i).isString())
            return fail(decodingError(what + u": expected a pane name"_s));
        // The even length checked above guarantees that i + 1 is a valid index.
        Result<T> decoded = decodeValue(array.at(i + 1), what);
        if (!decoded)
            return fail(decoded.error());
        // With insert() or emplace() a repeated pane would keep its first value instead.
        map.insert_or_assign(BrowserPaneID{array.at(i).toString()}, std::move(*decoded));
    }
    return map;
}

} // namespace

bool BrowserPaneOrder::operator()(const BrowserPaneID& a, const BrowserPaneID& b) const {
    // Rank decides before the name, so "secondary" (1) comes before "alpha" (2) although it is
    // later in the alphabet. Other names share rank 2, and the name must break that tie or the map
    // would treat them as one pane.
    return std::forward_as_tuple(rank(a), a.rawValue) < std::forward_as_tuple(rank(b), b.rawValue);
}

namespace BrowserPaneMapCoding {

QJsonArray toJson(const BrowserPaneTabIDs& map) {
    return encodeMap(map, [](const QList<QUuid>& ids) { return RecordCoding::toJson(ids); });
}

QJsonArray toJson(const BrowserPaneSelectedTabIDs& map) {
    return encodeMap(map, [](const QUuid& id) { return RecordCoding::toJson(id); });
}

Result<BrowserPaneTabIDs> paneTabIDsFromJson(const QJsonValue& value, const QString& what) {
    return decodeMap<QList<QUuid>>(value, what, RecordCoding::uuidListFromJson);
}

Result<BrowserPaneSelectedTabIDs> paneSelectedTabIDsFromJson(const QJsonValue& value, const QString& what) {
    return decodeMap<QUuid>(value, what, RecordCoding::uuidFromJson);
}

} // namespace BrowserPaneMapCoding

} // namespace sorvandel
