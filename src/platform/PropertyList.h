#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <memory>

#include "platform/AppError.h"

namespace sorvandel {

// Owns one libplist node tree and frees it with plist_free. The pointer type is libplist's opaque plist_t.
struct PlistNodeDeleter {
    void operator()(void* node) const;
};
using PlistNode = std::unique_ptr<void, PlistNodeDeleter>;

// Converts between property-list bytes (XML or binary) and QVariant. All functions are pure and
// thread-safe.
//
// Decoding is strict: the input must be a complete property list of at most `maximumSize` bytes, strings
// must be valid UTF-8, nesting is limited, and UID values (keyed archives) are refused. Types map as:
// dictionary -> QVariantMap, array -> QVariantList, string -> QString, boolean -> bool,
// integer -> qint64 (64-bit two's complement, as the formats store it), real -> double,
// date -> QDateTime in UTC, data -> QByteArray.
//
// Encoding writes a binary property list from bool, any integer type, double, QString, QByteArray,
// QDateTime, QVariantList / QStringList and QVariantMap / QVariantHash; any other type is an error.
namespace PropertyList {

inline constexpr qsizetype defaultMaximumSize = 16 * 1024 * 1024;
inline constexpr int maximumDepth = 128;

Result<QVariant> decode(QByteArrayView bytes, qsizetype maximumSize = defaultMaximumSize);
Result<QByteArray> encodeBinary(const QVariant& value);

// Reads a file of at most `maximumSize` bytes and decodes it. A missing or unreadable file is an error.
Result<QVariant> readFile(const QString& path, qsizetype maximumSize = defaultMaximumSize);

} // namespace PropertyList

} // namespace sorvandel
