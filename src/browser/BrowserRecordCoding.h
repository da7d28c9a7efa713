#pragma once

#include "platform/AppError.h"
#include "platform/RawValueEnum.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace sorvandel {

// The keys that the session, the saved workspaces and a dragged tab write alike.
namespace RecordKeys {
inline const QString kId = QStringLiteral("id");
inline const QString kViewMode = QStringLiteral("viewMode");
inline const QString kSortOption = QStringLiteral("sortOption");
inline const QString kSortsAscending = QStringLiteral("sortsAscending");
inline const QString kIsPinned = QStringLiteral("isPinned");
inline const QString kTabs = QStringLiteral("tabs");
inline const QString kSelectedTabID = QStringLiteral("selectedTabID");
inline const QString kPaneLayout = QStringLiteral("paneLayout");
inline const QString kPaneTabIDs = QStringLiteral("paneTabIDs");
inline const QString kPaneSelectedTabIDs = QStringLiteral("paneSelectedTabIDs");
} // namespace RecordKeys

// The one JSON coding of the workspace's records (session, saved tabs, saved workspaces, the dragged
// tab). Writing: UUIDs in upper case with hyphens, dates as seconds since 2001-01-01 00:00 UTC (a
// double), optional values left out, compact output. Reading is strict: a missing required key, a value
// of the wrong JSON type, an identifier that is not a canonical UUID or a raw string naming no case fails
// the whole record; absent or null optional keys read as none; unknown keys are ignored.
// Pure functions, thread-safe.
namespace RecordCoding {

// The error of a record that cannot be written (a number that JSON cannot hold, an invalid date).
AppError encodingError(const QString& what);

// The canonical 8-4-4-4-12 hexadecimal form (either letter case, no braces); anything else is none.
std::optional<QUuid> parseCanonicalUuid(const QString& text);
QJsonValue toJson(const QUuid& uuid);
QJsonArray toJson(const QList<QUuid>& uuids);

Result<QUuid> uuidFromJson(const QJsonValue& value, const QString& what);
Result<QList<QUuid>> uuidListFromJson(const QJsonValue& value, const QString& what);

// Dates further than about 3,000 years from 2001 are refused when reading: no record of ours holds one,
// and converting them would overflow.
Result<double> dateToJson(const QDateTime& date, const QString& what);
Result<QDateTime> dateFromJson(const QJsonValue& value, const QString& what);

// A number that JSON can hold (finite), or an encoding error naming `what`.
Result<double> finiteNumber(double value, const QString& what);

// Required members of an object.
Result<QJsonObject> objectFromJson(const QJsonValue& value, const QString& what);
Result<QString> requiredString(const QJsonObject& object, const QString& key);
Result<bool> requiredBool(const QJsonObject& object, const QString& key);
Result<double> requiredNumber(const QJsonObject& object, const QString& key);
// A JSON number without a fraction within [minimum, maximum].
Result<qint64> requiredInteger(const QJsonObject& object, const QString& key, qint64 minimum, qint64 maximum);
Result<QStringList> requiredStringList(const QJsonObject& object, const QString& key);

// Optional members: absent or null is none, any other type than the expected one fails.
Result<std::optional<bool>> optionalBool(const QJsonObject& object, const QString& key);

// The compact JSON text of an object or an array.
QByteArray serialize(const QJsonObject& object);
QByteArray serialize(const QJsonArray& array);
// Parses JSON text; anything that is not JSON fails. The top level may be an object or an array.
Result<QJsonValue> parse(const QByteArray& data);

// What can still be read of a list of objects whose text no longer parses (a lost comma or quote, a
// stray byte, text cut short): each span that opens with "{" at the start of the text or after "[", ","
// or "}" (white space between), runs to its matching "}" and is a JSON object on its own is offered to
// `accept`, left to right. A span taken is passed over whole; after any other the search goes on at the
// next "{", so the objects nested in a damaged element are offered too and `accept` must refuse what is
// no element. The search ends early on a text built to make it slow (it looks at a bounded multiple of
// the text's length). Used only on text that failed to parse: a damaged element's bounds are a guess.
void salvageObjects(const QByteArray& data, const std::function<bool(const QJsonObject&)>& accept);

// A required enumeration: the key must name one of the cases; the error names the key.
template <RawValueEnum E>
Result<E> requiredEnum(const QJsonObject& object, const QString& key) {
    auto decoded = enumFromJson<E>(object.value(key));
    if (!decoded)
        return fail(decodingError(key + QStringLiteral(": ") + decoded.error().description));
    return *decoded;
}

} // namespace RecordCoding

} // namespace sorvandel
