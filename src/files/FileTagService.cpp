/*
 * Reads and writes an item's tags in two extended attributes and keeps them in step. Reading
 * decodes the property list first and then adds the desktop names it lacks, so colours come from
 * the property list alone. Writing goes in the same order, and a failed desktop write triggers an
 * attempt to put the earlier property list back. The static encode and decode functions hold the
 * two text formats and touch no file.
 */
#include "FileTagService.h"

#include <QVariant>
#include <algorithm>

#include "platform/PropertyList.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// Decimal integer with an optional leading sign and digits only; nullopt for anything else.
std::optional<qint64> parseDecimal(QStringView text) {
    // For an empty text or a lone sign, first equals the size, so both are rejected before the
    // digit loop, which would otherwise let them through.
    const qsizetype first = (text.startsWith(u'+') || text.startsWith(u'-')) ? 1 : 0;
    if (first == text.size())
        return std::nullopt;
    for (qsizetype i = first; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    }
    // Only digits after an optional sign get this far, so ok turns false just for values outside
    // the qint64 range, such as 9223372036854775808.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

std::optional<FinderTag> FileTagService::decodeTag(const QString& stored) {
    // Split at the first line feed that ends a non-empty piece, omitting empty pieces.
    qsizetype start = 0;
    // For "\n\nRed\n6", start stops at 2, the next feed is at 5, the name is "Red" and the rest is
    // "6". A string of feeds only, or an empty one, has no name and gives nullopt.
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
    // A damaged colour never costs the tag its name. In "Red\n6\n" the rest is "6\n", which fails
    // the digit check and becomes 0; a number that fromRawValue does not know ends as none.
    const qint64 raw = parseDecimal(rest).value_or(0);
    return FinderTag{name, FinderTagColors::fromRawValue(raw).value_or(FinderTagColor::none)};
}

// The number can be left out for none because decodeTag reads a bare name back with that colour.
QString FileTagService::encodeTag(const FinderTag& tag) {
    if (tag.color == FinderTagColor::none)
        return tag.name;
    return tag.name + u'\n' + QString::number(FinderTagColors::toRawValue(tag.color));
}

QStringList FileTagService::decodeDesktopTags(const QByteArray& stored) {
    QStringList names;
    // Duplicates are dropped by exact text and the first one keeps its place: "b,a,,b" gives b, a.
    for (const QString& name : QString::fromUtf8(stored).split(u',', Qt::SkipEmptyParts)) {
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

QByteArray FileTagService::encodeDesktopTags(const QList<FinderTag>& tags) {
    QStringList names;
    for (const FinderTag& tag : tags) {
        // Both sides are built from names alone, so FinderTag's own equality decides whether two
        // names are the same and differing colours cannot keep a name in twice.
        const bool known = std::ranges::any_of(
            names, [&](const QString& name) { return FinderTag{name} == FinderTag{tag.name}; });
        if (!known && !tag.name.isEmpty() && !tag.name.contains(u','))
            names.append(tag.name);
    }
    return names.join(u',').toUtf8();
}

// An error reading either attribute fails the whole call, so a caller never takes half of the tags
// for the full set.
Result<QList<FinderTag>> FileTagService::tags(const QString& path) const {
    Result<QList<FinderTag>> result = propertyListTags(path);
    if (!result)
        return result;
    const Result<std::optional<QByteArray>> desktop = xattr.get(path, desktopAttributeName, maxAttributeSize);
    if (!desktop)
        return fail(desktop.error());
    if (!*desktop)
        return result;
    // The check runs against the growing result, so it also catches desktop names that equal each
    // other as tags. With "Red\n6" in the property list and "Red,Work" here, Red keeps its stored
    // colour and Work is added without one.
    for (const QString& name : decodeDesktopTags(**desktop)) {
        const bool known = std::ranges::any_of(
            *result, [&](const FinderTag& tag) { return FinderTag{tag.name} == FinderTag{name}; });
        if (!known)
            result->append(FinderTag{name, FinderTagColor::none});
    }
    return result;
}

Result<QList<FinderTag>> FileTagService::propertyListTags(const QString& path) const {
    Result<std::optional<QByteArray>> bytes = xattr.get(path, attributeName, maxAttributeSize);
    if (!bytes)
        return fail(bytes.error());
    if (!*bytes)
        return QList<FinderTag>();
    // Undecodable bytes are reported as a corrupt file, unlike a valid property list of another
    // shape, which simply yields no tags.
    const Result<QVariant> root = PropertyList::decode(**bytes, maxAttributeSize);
    if (!root)
        return fail(
            AppError::foundation(FoundationCode::fileReadCorruptFile, path, root.error().description));
    if (root->typeId() != QMetaType::QVariantList)
        return QList<FinderTag>();
    const QVariantList elements = root->toList();
    // One element of another type makes the whole value foreign: no tags.
    for (const QVariant& element : elements) {
        if (element.typeId() != QMetaType::QString)
            return QList<FinderTag>();
    }
    QList<FinderTag> result;
    result.reserve(elements.size());
    for (const QVariant& element : elements) {
        if (std::optional<FinderTag> tag = decodeTag(element.toString()))
            result.append(std::move(*tag));
    }
    return result;
}

Result<void> FileTagService::setTags(const QList<FinderTag>& tags, const QString& path) const {
    // The property list is read first so that a failed second write can put it back. A value that
    // cannot be read (too large, say) is replaced all the same, as before there were two attributes.
    const Result<std::optional<QByteArray>> before = xattr.get(path, attributeName, maxAttributeSize);
    // If this write fails, the desktop attribute has not been touched yet, so there is nothing to
    // put back.
    if (const Result<void> written = writePropertyList(tags, path); !written)
        return written;
    const Result<void> desktop = writeDesktopTags(tags, path);
    // Restoring needs a value that was read successfully. An attribute that was absent counts as
    // one, and restore then removes what was just written; after a failed read the new property
    // list stays.
    if (!desktop && before) {
        // The write's error is the one reported; a failed restore only adds to the log.
        if (const Result<void> restored = restore(path, attributeName, *before); !restored)
            qCWarning(AppDiagnostics::fileOperations()).noquote()
                << u"タグを元に戻せませんでした errno=%1"_s.arg(restored.error().posixCode);
    }
    return desktop;
}

Result<void> FileTagService::writePropertyList(const QList<FinderTag>& tags, const QString& path) const {
    if (tags.isEmpty())
        return xattr.remove(path, attributeName);
    QStringList strings;
    strings.reserve(tags.size());
    for (const FinderTag& tag : tags)
        strings.append(encodeTag(tag));
    const Result<QByteArray> bytes = PropertyList::encodeBinary(strings);
    if (!bytes)
        return fail(AppError::foundation(FoundationCode::fileWriteUnknown, path, bytes.error().description));
    return xattr.set(path, attributeName, *bytes);
}

Result<void> FileTagService::writeDesktopTags(const QList<FinderTag>& tags, const QString& path) const {
    const QByteArray names = encodeDesktopTags(tags);
    // This also happens for a list that is not empty, such as a single tag named "a,b". Removing
    // the attribute keeps old names from showing up again when tags() merges the two.
    if (names.isEmpty())
        return xattr.remove(path, desktopAttributeName);
    return xattr.set(path, desktopAttributeName, names);
}

// Absent and empty are different states: nullopt removes the attribute, while an empty byte array
// is written back as an empty value.
Result<void> FileTagService::restore(const QString& path, const char* name,
                                     const std::optional<QByteArray>& value) const {
    return value ? xattr.set(path, name, *value) : xattr.remove(path, name);
}

QList<FileOperationItemFailure> FileTagService::setTags(const QList<FinderTag>& tags,
                                                        const QStringList& paths) const {
    QList<FileOperationItemFailure> failures;
    for (const QString& path : paths) {
        // Each item goes through the single-path overload, so the attempt to restore after a
        // failure concerns that item alone.
        if (const Result<void> written = setTags(tags, path); !written)
            failures.append({path, written.error().description});
    }
    return failures;
}

} // namespace sorvandel
