/*
 * Converts between property-list bytes and QVariant by way of libplist's node tree. Reading runs
 * from readFile() through decode() to toVariant(), writing from encodeBinary() to toNode(); each
 * converter calls itself through its container helpers and passes a depth along, which bounds the
 * recursion. The first failure at any level ends the whole conversion, so there are no partial
 * results. A tree is owned by one PlistNode at its root: nodes fetched from it are only borrowed,
 * while keys and iterators that libplist allocates are freed here.
 */
#include "PropertyList.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QTimeZone>

#include <cerrno>
#include <fcntl.h>
#include <plist/plist.h>
#include <unistd.h>

#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

// plist_free() frees a node with everything below it, so a PlistNode may hold only a root or a
// node not yet attached to a parent.
void PlistNodeDeleter::operator()(void* node) const {
    if (node)
        plist_free(static_cast<plist_t>(node));
}

namespace PropertyList {

namespace {

// Property-list dates count seconds from 2001-01-01 00:00 UTC.
const QDateTime& referenceDate() {
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

// The path stays empty, since decode() knows only bytes; readFile() fills it in.
AppError corrupt(const QString& reason) {
    AppError error = AppError::foundation(FoundationCode::fileReadCorruptFile, {});
    error.failureReason = reason;
    return error;
}

AppError unencodable(const QString& reason) {
    return AppError::service(u"PropertyList"_s, 1,
                             u"値をプロパティリストに変換できませんでした。"_s + reason);
}

// Fails on bad bytes, where QString::fromUtf8() would put replacement characters and could make
// two different keys equal. Stateless makes a sequence cut off at the end an error too, instead of
// keeping it for a next call.
std::optional<QString> strictUtf8(const char* data, qsizetype length) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(data, length));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

Result<QVariant> toVariant(plist_t node, int depth);

Result<QVariant> dictionaryToVariant(plist_t node, int depth) {
    QVariantMap map;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    // The iterator is plain malloc'd memory.
    const std::unique_ptr<void, decltype(&free)> iterOwner(iter, &free);
    for (;;) {
        char* rawKey = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &rawKey, &value);
        // A null value marks the end of the dictionary. The key has no owner yet at this point, so
        // it is freed by hand.
        if (!value) {
            free(rawKey);
            break;
        }
        const std::unique_ptr<char, decltype(&free)> keyOwner(rawKey, &free);
        const auto key = rawKey ? strictUtf8(rawKey, qstrlen(rawKey)) : std::nullopt;
        if (!key)
            return fail(corrupt(u"辞書のキーが正しくありません。"_s));
        auto converted = toVariant(value, depth + 1);
        if (!converted)
            return converted;
        // The map sorts by key, so the order of the entries in the file is not kept.
        map.insert(*key, *converted);
    }
    return QVariant(map);
}

Result<QVariant> arrayToVariant(plist_t node, int depth) {
    QVariantList list;
    const uint32_t count = plist_array_get_size(node);
    list.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The item still belongs to the array and must not be freed here.
        auto converted = toVariant(plist_array_get_item(node, i), depth + 1);
        if (!converted)
            return converted;
        list.append(*converted);
    }
    return QVariant(list);
}

Result<QVariant> toVariant(plist_t node, int depth) {
    if (!node)
        return fail(corrupt(u"値がありません。"_s));
    // The root has depth 0, so a value at depth maximumDepth still passes and the next level
    // fails. toNode() counts the same way.
    if (depth > maximumDepth)
        return fail(corrupt(u"入れ子が深すぎます。"_s));
    switch (plist_get_node_type(node)) {
    case PLIST_DICT:
        return dictionaryToVariant(node, depth);
    case PLIST_ARRAY:
        return arrayToVariant(node, depth);
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant(static_cast<qint64>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* data = plist_get_string_ptr(node, &length);
        // A null pointer counts as an empty string, not as an error.
        const auto text =
            data ? strictUtf8(data, static_cast<qsizetype>(length)) : std::optional<QString>(QString());
        if (!text)
            return fail(corrupt(u"文字列が UTF-8 ではありません。"_s));
        return QVariant(*text);
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* data = plist_get_data_ptr(node, &length);
        // The length is passed because the data may hold zero bytes.
        return QVariant(QByteArray(data, static_cast<qsizetype>(length)));
    }
    case PLIST_DATE: {
        int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // Widened first, because 32-bit seconds times 1000 would overflow. -2 s and 500000 µs give
        // -1500 ms; anything finer than a millisecond is dropped.
        const qint64 ms = qint64(seconds) * 1000 + microseconds / 1000;
        return QVariant(referenceDate().addMSecs(ms));
    }
    default:
        return fail(corrupt(u"対応していない種類の値です。"_s));
    }
}

Result<PlistNode> toNode(const QVariant& value, int depth);

Result<PlistNode> listToNode(const QVariantList& list, int depth) {
    PlistNode array(plist_new_array());
    for (const QVariant& item : list) {
        auto child = toNode(item, depth + 1);
        if (!child)
            return child;
        // The array takes the child over, so its owner must let go of it or it would be freed
        // twice. On an early return, `array` frees the children gathered so far.
        plist_array_append_item(array.get(), child->release());
    }
    return array;
}

// Serves both QVariantMap and QVariantHash. A map writes its entries sorted by key, a hash in no
// fixed order.
template <class Map>
Result<PlistNode> mapToNode(const Map& map, int depth) {
    PlistNode dict(plist_new_dict());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        auto child = toNode(it.value(), depth + 1);
        if (!child)
            return child;
        plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), child->release());
    }
    return dict;
}

Result<PlistNode> toNode(const QVariant& value, int depth) {
    if (depth > maximumDepth)
        return fail(unencodable(u"入れ子が深すぎます。"_s));
    // Goes by the exact stored type; a type not listed fails the whole encoding rather than being
    // turned into a string.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return PlistNode(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
        return PlistNode(plist_new_uint(static_cast<uint64_t>(value.toLongLong())));
    case QMetaType::ULongLong:
        return PlistNode(plist_new_uint(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return PlistNode(plist_new_real(value.toDouble()));
    case QMetaType::QString:
        return PlistNode(plist_new_string(value.toString().toUtf8().constData()));
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return PlistNode(plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size())));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = referenceDate().msecsTo(value.toDateTime());
        // Rounds down, also before 2001, so that the microseconds are never negative: -1500 ms
        // gives -(2499 / 1000) = -2 s and (-1500 + 2000) * 1000 = 500000 µs. Plain division would
        // give -1 s.
        const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        // The node takes 32-bit seconds, about 68 years either side of 2001.
        if (seconds < INT32_MIN || seconds > INT32_MAX)
            return fail(unencodable(u"日付が範囲外です。"_s));
        return PlistNode(plist_new_date(static_cast<int32_t>(seconds),
                                        static_cast<int32_t>((ms - seconds * 1000) * 1000)));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return listToNode(value.toList(), depth);
    case QMetaType::QVariantMap:
        return mapToNode(value.toMap(), depth);
    case QMetaType::QVariantHash:
        return mapToNode(value.toHash(), depth);
    default:
        return fail(unencodable(QString::fromLatin1(value.typeName() ? value.typeName() : "null")));
    }
}

// Looks only at the first character after a byte-order mark and white space; whether the rest is
// sound is left to the parser. Text such as JSON is refused here.
bool looksLikeXml(QByteArrayView bytes) {
    qsizetype i = 0;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < bytes.size() && QChar::isSpace(uchar(bytes[i])))
        ++i;
    return i < bytes.size() && bytes[i] == '<';
}

} // namespace

Result<QVariant> decode(QByteArrayView bytes, qsizetype maximumSize) {
    // Checked before the size is narrowed to the 32 bits libplist takes; the cast below is exact
    // as long as maximumSize is under 4 GiB.
    if (bytes.size() > maximumSize) {
        AppError error = AppError::foundation(FoundationCode::fileReadTooLarge, {});
        error.failureReason = u"プロパティリストが大きすぎます。"_s;
        return fail(error);
    }
    if (bytes.isEmpty())
        return fail(corrupt(u"データが空です。"_s));
    plist_t raw = nullptr;
    const auto length = static_cast<uint32_t>(bytes.size());
    if (plist_is_binary(bytes.data(), length)) {
        plist_from_bin(bytes.data(), length, &raw);
    } else if (looksLikeXml(bytes)) {
        plist_from_xml(bytes.data(), length, &raw);
    } else {
        return fail(corrupt(u"プロパティリストの形式ではありません。"_s));
    }
    // Owned from here on, so the tree is freed on every way out. A parser that yields no tree
    // leaves `raw` null, and that is the test for failure.
    const PlistNode root(raw);
    if (!root)
        return fail(corrupt(u"プロパティリストを解析できませんでした。"_s));
    return toVariant(root.get(), 0);
}

Result<QByteArray> encodeBinary(const QVariant& value) {
    auto node = toNode(value, 0);
    if (!node)
        return fail(node.error());
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(node->get(), &data, &length);
    if (!data)
        return fail(unencodable(u"書き出しに失敗しました。"_s));
    // Copies the buffer, which libplist allocated and must free itself.
    QByteArray bytes(data, static_cast<qsizetype>(length));
    plist_to_bin_free(data);
    return bytes;
}

Result<QVariant> readFile(const QString& path, qsizetype maximumSize) {
    // The shared reader opens without following a link and without blocking, and refuses anything but
    // a regular file: a FIFO planted among the sync client's files must not hang the reader.
    auto read = FileSystemCalls::readSmallFile(path, maximumSize);
    if (!read) {
        // EFBIG stands for a file over maximumSize and is reworded to the error decode() gives for
        // too much data, here with the path. Other read errors pass through unchanged.
        if (read.error().posixCode != EFBIG)
            return fail(read.error());
        AppError error = AppError::foundation(FoundationCode::fileReadTooLarge, path);
        error.failureReason = u"プロパティリストが大きすぎます。"_s;
        return fail(error);
    }
    const QByteArray& bytes = *read;
    auto decoded = decode(bytes, maximumSize);
    if (!decoded) {
        AppError error = decoded.error();
        error.path = path;
        return fail(error);
    }
    return decoded;
}

} // namespace PropertyList

} // namespace sorvandel
