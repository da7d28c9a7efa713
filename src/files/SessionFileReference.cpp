/*
 * Converts a remembered folder to JSON and back, and tells whether it carries more than its path.
 * Reading goes through two helpers that keep an absent member apart from a malformed one: absent
 * gives an empty optional, malformed fails the whole record. No partly filled reference is
 * returned.
 */
#include "SessionFileReference.h"

#include "platform/RawValueEnum.h"

#include <QJsonArray>
#include <QUrl>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

const QString kReferencePath = u"path"_s;
const QString kBookmark = u"bookmarkData"_s;
const QString kVolume = u"volumeIdentifier"_s;
const QString kComponents = u"volumeRelativePathComponents"_s;
const QString kRemount = u"volumeRemountURL"_s;

// A member that may be absent or null; any other type than a string fails the record.
Result<std::optional<QString>> optionalString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QString>();
    if (!value.isString())
        return fail(decodingError(key + u": expected a string"_s));
    return std::optional<QString>(value.toString());
}

// One element that is not a string fails the whole list, because a path with a component left out
// would name another folder. An empty array gives a list that is present but empty, which is not
// the same as none.
Result<std::optional<QStringList>> optionalStringList(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QStringList>();
    if (!value.isArray())
        return fail(decodingError(key + u": expected an array"_s));
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return fail(decodingError(key + u": expected strings"_s));
        list.append(element.toString());
    }
    return std::optional<QStringList>(list);
}

} // namespace

bool SessionFileReference::hasPersistentIdentity() const {
    // The components count by their presence, not their number: an empty list stands for the
    // volume's root and is enough beside an identifier or a remount address.
    return bookmarkData.has_value() ||
           (volumeRelativePathComponents && (volumeIdentifier || volumeRemountURL));
}

QJsonObject SessionFileReference::toJson() const {
    QJsonObject object{{kReferencePath, path}};
    // The blob is binary, which a JSON string cannot hold as it is; Base64 is plain ASCII, so the
    // Latin-1 conversion loses nothing.
    if (bookmarkData)
        object.insert(kBookmark, QString::fromLatin1(bookmarkData->toBase64()));
    if (volumeIdentifier)
        object.insert(kVolume, *volumeIdentifier);
    if (volumeRelativePathComponents)
        object.insert(kComponents, QJsonArray::fromStringList(*volumeRelativePathComponents));
    if (volumeRemountURL)
        object.insert(kRemount, *volumeRemountURL);
    return object;
}

Result<SessionFileReference> SessionFileReference::fromJson(const QJsonObject& object) {
    if (!object.value(kReferencePath).isString())
        return fail(decodingError(kReferencePath + u": expected a string"_s));
    SessionFileReference reference;
    reference.path = object.value(kReferencePath).toString();
    const auto bookmark = optionalString(object, kBookmark);
    const auto volume = optionalString(object, kVolume);
    const auto components = optionalStringList(object, kComponents);
    const auto remount = optionalString(object, kRemount);
    // Each result has two layers: the outer one says whether the member was well formed, the inner
    // one whether it was there. The outer one must be checked before the dereferences below.
    if (!bookmark)
        return fail(bookmark.error());
    if (!volume)
        return fail(volume.error());
    if (!components)
        return fail(components.error());
    if (!remount)
        return fail(remount.error());
    if (*bookmark) {
        // Without the abort option Qt skips invalid characters and would return altered bytes as
        // if they were the bookmark.
        const auto decoded = QByteArray::fromBase64Encoding(bookmark->value().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return fail(decodingError(kBookmark + u": invalid Base64"_s));
        reference.bookmarkData = *decoded;
    }
    if (*remount) {
        const QUrl url(**remount, QUrl::StrictMode);
        if (!url.isValid() || url.isRelative())
            return fail(decodingError(kRemount + u": expected an absolute URL"_s));
        reference.volumeRemountURL = **remount;
    }
    reference.volumeIdentifier = *volume;
    reference.volumeRelativePathComponents = *components;
    return reference;
}

} // namespace sorvandel
