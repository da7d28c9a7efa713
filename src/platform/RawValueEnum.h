#pragma once

#include "platform/AppError.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>
#include <cstddef>
#include <iterator>
#include <optional>
#include <type_traits>

namespace sorvandel {

// Enumerations with string raw values. An enumeration opts in by specialising RawValues with the raw
// strings of its cases in declaration order (the cases must be 0, 1, 2, ... in that order):
//
//     enum class DisplayDensity { compact, standard, spacious };
//     template <> struct RawValues<DisplayDensity> {
//         static constexpr const char16_t* names[] = {u"compact", u"standard", u"spacious"};
//     };
//
// Then toRawValue(), fromRawValue<E>(), allCases<E>() and the JSON helpers work for it. Matching is
// exact and case-sensitive: other letter case, blanks or the empty string name no case.
template <class E>
struct RawValues;

template <class E>
concept RawValueEnum = std::is_enum_v<E> && requires {
    std::size(RawValues<E>::names);
};

template <RawValueEnum E>
QString toRawValue(E value) {
    const auto index = static_cast<std::size_t>(value);
    Q_ASSERT(index < std::size(RawValues<E>::names));
    return QStringView(RawValues<E>::names[index]).toString();
}

template <RawValueEnum E>
std::optional<E> fromRawValue(QStringView raw) {
    const auto& names = RawValues<E>::names;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (QStringView(names[i]) == raw)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// Every case once, in declaration order.
template <RawValueEnum E>
QList<E> allCases() {
    QList<E> cases;
    for (std::size_t i = 0; i < std::size(RawValues<E>::names); ++i)
        cases.append(static_cast<E>(i));
    return cases;
}

// The error of a JSON record that does not decode (a missing key, a value of the wrong type, a raw
// string that names no case). The enclosing record fails with it as a whole.
inline AppError decodingError(const QString& what) {
    return AppError::service(QStringLiteral("DecodingError"), 0, what);
}

// An enumeration encodes as its bare raw-value string.
template <RawValueEnum E>
QJsonValue toJson(E value) {
    return QJsonValue(toRawValue(value));
}

template <RawValueEnum E>
Result<E> enumFromJson(const QJsonValue& value) {
    if (!value.isString())
        return fail(decodingError(QStringLiteral("expected a string")));
    const QString raw = value.toString();
    if (const auto decoded = fromRawValue<E>(raw))
        return *decoded;
    return fail(decodingError(QStringLiteral("no case named \"%1\"").arg(raw)));
}

template <RawValueEnum E>
QJsonArray toJson(const QList<E>& values) {
    QJsonArray array;
    for (E value : values)
        array.append(toJson(value));
    return array;
}

// Decodes an array of raw strings; any element that names no case fails the whole array.
template <RawValueEnum E>
Result<QList<E>> enumListFromJson(const QJsonValue& value) {
    if (!value.isArray())
        return fail(decodingError(QStringLiteral("expected an array")));
    QList<E> out;
    for (const QJsonValue& element : value.toArray()) {
        auto decoded = enumFromJson<E>(element);
        if (!decoded)
            return fail(decoded.error());
        out.append(*decoded);
    }
    return out;
}

} // namespace sorvandel
