/*
 * Turns values and whole documents of the workspace's records into JSON and back. The value
 * readers return either the value or a decoding error that starts with the key or the caller's
 * `what`, so a record's reader can hand the first failure straight up, and the list readers return
 * nothing partial. Intact text enters through parse(); salvageObjects() is the separate, lenient
 * way in, which finds object spans by scanning bytes and then parses them one at a time. The
 * functions keep no state between calls.
 */
#include "BrowserRecordCoding.h"

#include "platform/JsonDates.h"
#include "platform/RawValueEnum.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace sorvandel::RecordCoding {

using namespace Qt::StringLiterals;

namespace {

// About 3,000 years in seconds: far beyond any date a record holds, far below what milliseconds in a
// 64-bit integer can express.
constexpr double kDateLimitSeconds = 1.0e11;

// Only ASCII ranges count; QChar::isDigit would also let the decimal digits of other scripts
// through.
bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// How many times its own length salvageObjects() may look at a text. An element is looked at once when it
// is whole and a few times more per nested object when it is damaged; only a text made of unclosed
// objects comes near this.
constexpr qsizetype kSalvageWorkPerByte = 64;

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether the "{" at `at` may open an element of a list.
bool opensElement(const QByteArray& data, qsizetype at) {
    qsizetype before = at;
    while (before > 0 && isJsonSpace(data[before - 1]))
        --before;
    // A "{" after a colon is a member's value and is turned down here. Allowing "}" finds the
    // second object of {"a":1}{"b":2}, where the comma was lost.
    return before == 0 || data[before - 1] == '[' || data[before - 1] == ',' || data[before - 1] == '}';
}

// Just past the "}" that closes the object opening at `from`, strings read as JSON reads them; -1 when the
// text ends first or a "]" closes it. Adds the bytes looked at to `work`.
qsizetype objectEnd(const QByteArray& data, qsizetype from, qsizetype& work) {
    // One counter serves both kinds of bracket, so a mismatched text such as {[}} still yields a
    // span, and it is the parse in salvageObjects() that rejects it. Scanning bytes works for
    // UTF-8 because no byte of a multi-byte character equals a quote, a backslash or a bracket.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = from; i < data.size(); ++i) {
        ++work;
        const char c = data[i];
        if (inString) {
            // The character after a backslash is skipped unread, so \" does not end the string,
            // while the quote in \\" does.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return c == '}' ? i + 1 : -1;
        }
    }
    return -1;
}

} // namespace

AppError encodingError(const QString& what) {
    return AppError::service(u"EncodingError"_s, 0, what);
}

std::optional<QUuid> parseCanonicalUuid(const QString& text) {
    if (text.size() != 36)
        return std::nullopt;
    // The shape is checked first because QUuid::fromString is more lenient, accepting braces for
    // example, and reports bad text as a null UUID rather than as an error.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != u'-' : !isHexDigit(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QJsonValue toJson(const QUuid& uuid) {
    return JsonDates::uuidString(uuid);
}

QJsonArray toJson(const QList<QUuid>& uuids) {
    QJsonArray array;
    for (const QUuid& uuid : uuids)
        array.append(toJson(uuid));
    return array;
}

Result<QUuid> uuidFromJson(const QJsonValue& value, const QString& what) {
    if (!value.isString())
        return fail(decodingError(what + u": expected a UUID string"_s));
    if (const auto uuid = parseCanonicalUuid(value.toString()))
        return *uuid;
    return fail(decodingError(what + u": not a UUID"_s));
}

Result<QList<QUuid>> uuidListFromJson(const QJsonValue& value, const QString& what) {
    if (!value.isArray())
        return fail(decodingError(what + u": expected an array"_s));
    QList<QUuid> uuids;
    for (const QJsonValue& element : value.toArray()) {
        auto uuid = uuidFromJson(element, what);
        if (!uuid)
            return fail(uuid.error());
        uuids.append(*uuid);
    }
    return uuids;
}

Result<double> dateToJson(const QDateTime& date, const QString& what) {
    if (!date.isValid())
        return fail(encodingError(what + u": invalid date"_s));
    return JsonDates::toReferenceSeconds(date);
}

Result<QDateTime> dateFromJson(const QJsonValue& value, const QString& what) {
    if (!value.isDouble())
        return fail(decodingError(what + u": expected a date number"_s));
    const double seconds = value.toDouble();
    // NaN compares false with any limit, so the range test alone would let it through.
    if (!std::isfinite(seconds) || std::abs(seconds) > kDateLimitSeconds)
        return fail(decodingError(what + u": date out of range"_s));
    return JsonDates::fromReferenceSeconds(seconds);
}

Result<double> finiteNumber(double value, const QString& what) {
    // Qt writes a non-finite double as null, which requiredNumber() would refuse on reading;
    // failing here keeps such a record from being written.
    if (!std::isfinite(value))
        return fail(encodingError(what + u": not a finite number"_s));
    return value;
}

Result<QJsonObject> objectFromJson(const QJsonValue& value, const QString& what) {
    if (!value.isObject())
        return fail(decodingError(what + u": expected an object"_s));
    return value.toObject();
}

Result<QString> requiredString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    // A missing key gives an undefined value, which fails this type test too, so the required
    // readers need no separate check for absence.
    if (!value.isString())
        return fail(decodingError(key + u": expected a string"_s));
    return value.toString();
}

Result<bool> requiredBool(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        return fail(decodingError(key + u": expected a Boolean"_s));
    return value.toBool();
}

Result<double> requiredNumber(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return fail(decodingError(key + u": expected a number"_s));
    return value.toDouble();
}

Result<qint64> requiredInteger(const QJsonObject& object, const QString& key, qint64 minimum,
                               qint64 maximum) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return fail(decodingError(key + u": expected an integer"_s));
    // This double serves the checks and the fallback below. 9007199254740993 is rounded to
    // 9007199254740992 here, yet toInteger() still returns the stored integer. The limit of 9.2e18
    // lies slightly below the 64-bit maximum, so integers between the two are refused even when
    // `maximum` would allow them.
    const double number = value.toDouble();
    // Beyond ±9.2e18 a double no longer converts safely to a 64-bit integer.
    if (std::trunc(number) != number || std::abs(number) > 9.2e18)
        return fail(decodingError(key + u": expected an integer in range"_s));
    // The parser keeps integers exactly; a double without a fraction converts.
    const qint64 integer = value.toInteger(static_cast<qint64>(number));
    if (integer < minimum || integer > maximum)
        return fail(decodingError(key + u": expected an integer in range"_s));
    return integer;
}

Result<QStringList> requiredStringList(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return fail(decodingError(key + u": expected an array"_s));
    QStringList strings;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return fail(decodingError(key + u": expected strings"_s));
        strings.append(element.toString());
    }
    return strings;
}

Result<std::optional<bool>> optionalBool(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    // The outer Result tells failure and the inner optional tells absence, so a caller must test
    // both before using the Boolean.
    if (value.isUndefined() || value.isNull())
        return std::optional<bool>();
    if (!value.isBool())
        return fail(decodingError(key + u": expected a Boolean"_s));
    return std::optional<bool>(value.toBool());
}

QByteArray serialize(const QJsonObject& object) {
    // QJsonObject keeps its members sorted by key, so equal records give equal bytes whatever
    // order they were filled in.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray serialize(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

Result<QJsonValue> parse(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return fail(decodingError(u"not JSON: "_s + error.errorString()));
    if (document.isObject())
        return QJsonValue(document.object());
    if (document.isArray())
        return QJsonValue(document.array());
    return fail(decodingError(u"not JSON"_s));
}

void salvageObjects(const QByteArray& data, const std::function<bool(const QJsonObject&)>& accept) {
    // The extra 16 bytes keep the budget from being tiny for short texts: 1,000 bytes allow 64 *
    // 1,016 = 65,024 steps. The budget is tested only between candidates, so the last scan and
    // parse may run past it.
    const qsizetype budget = kSalvageWorkPerByte * (data.size() + 16);
    qsizetype work = 0;
    for (qsizetype at = data.indexOf('{'); at >= 0 && work <= budget; at = data.indexOf('{', at + 1)) {
        if (!opensElement(data, at))
            continue;
        const qsizetype end = objectEnd(data, at, work);
        // An unclosed element costs a scan but not what follows it. In [{"a":1,{"b":2}] the object
        // at 1 meets "]" at depth 0 and gives -1; the search then reaches the "{" at 8, whose span
        // ends at 15 and is offered as {"b":2}.
        if (end < 0)
            continue;
        work += end - at; // the parse
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(data.sliced(at, end - at), &error);
        // accept() runs last, so it sees only spans that parsed. When it takes one, `at` moves to
        // the closing brace and the next search starts just past it; otherwise `at` stays on the
        // opening brace and the search continues inside the span.
        if (error.error == QJsonParseError::NoError && document.isObject() && accept(document.object()))
            at = end - 1;
    }
}

} // namespace sorvandel::RecordCoding
