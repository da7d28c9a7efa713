#include "FileTagService.h"

#include <memory>
#include <plist/plist.h>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

// Decimal integer with an optional leading sign and digits only; nullopt for anything else.
std::optional<qint64> parseDecimal(QStringView text) {
    const qsizetype first = (text.startsWith(u'+') || text.startsWith(u'-')) ? 1 : 0;
    if (first == text.size())
        return std::nullopt;
    for (qsizetype i = first; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

std::optional<FinderTag> FileTagService::decodeTag(const QString& stored) {
    // Split at the first line feed that ends a non-empty piece, omitting empty pieces.
    qsizetype start = 0;
    while (start < stored.size() && stored[start] == u'\n')
        ++start;
    if (start == stored.size())
        return std::nullopt;
    const qsizetype feed = stored.indexOf(u'\n', start);
    if (feed < 0)
        return FinderTag{stored.mid(start), FinderTagColor::none};
    const QString name = stored.mid(start, feed - start);
    const QStringView rest = QStringView(stored).sliced(feed + 1);
    if (rest.isEmpty())
        return FinderTag{name, FinderTagColor::none};
    const qint64 raw = parseDecimal(rest).value_or(0);
    return FinderTag{name, FinderTagColors::fromRawValue(raw).value_or(FinderTagColor::none)};
}

QString FileTagService::encodeTag(const FinderTag& tag) {
    if (tag.color == FinderTagColor::none)
        return tag.name;
    return tag.name + u'\n' + QString::number(FinderTagColors::toRawValue(tag.color));
}

Result<QList<FinderTag>> FileTagService::tags(const QString& path) const {
    Result<std::optional<QByteArray>> bytes = xattr.get(path, attributeName, maxAttributeSize);
    if (!bytes)
        return fail(bytes.error());
    if (!*bytes)
        return QList<FinderTag>();
    plist_t raw = nullptr;
    plist_from_memory((*bytes)->constData(), static_cast<uint32_t>((*bytes)->size()), &raw);
    const PlistPtr root(raw);
    if (!root)
        return fail(AppError::foundation(FoundationCode::fileReadCorruptFile, path));
    if (plist_get_node_type(root.get()) != PLIST_ARRAY)
        return QList<FinderTag>();
    const uint32_t count = plist_array_get_size(root.get());
    QStringList strings;
    strings.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        plist_t element = plist_array_get_item(root.get(), i);
        if (plist_get_node_type(element) != PLIST_STRING)
            return QList<FinderTag>();
        uint64_t length = 0;
        const char* utf8 = plist_get_string_ptr(element, &length);
        strings.append(QString::fromUtf8(utf8, static_cast<qsizetype>(length)));
    }
    QList<FinderTag> result;
    result.reserve(count);
    for (const QString& s : strings) {
        if (std::optional<FinderTag> tag = decodeTag(s))
            result.append(std::move(*tag));
    }
    return result;
}

Result<void> FileTagService::setTags(const QList<FinderTag>& tags, const QString& path) const {
    if (tags.isEmpty())
        return xattr.remove(path, attributeName);
    const PlistPtr array(plist_new_array());
    for (const FinderTag& tag : tags)
        plist_array_append_item(array.get(), plist_new_string(encodeTag(tag).toUtf8().constData()));
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(array.get(), &data, &length);
    if (!data)
        return fail(AppError::foundation(FoundationCode::fileWriteUnknown, path));
    const QByteArray bytes(data, length);
    plist_to_bin_free(data);
    return xattr.set(path, attributeName, bytes);
}

} // namespace sorvandel
