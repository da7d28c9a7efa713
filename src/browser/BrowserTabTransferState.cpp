/*
 * Turns one dragged tab, and the envelope around it, into JSON bytes and back. encode() takes the
 * tab through toJson() and serializes the result; decode() checks the size, parses, reads the
 * envelope's own keys and hands the nested tab object to fromJson(). Each step yields a Result and
 * the first failure is passed up, so a caller gets a complete record or an error. Paths are
 * filtered on the reading side; the writing side sorts the selection but tests no path.
 */
#include "BrowserTabTransferState.h"

#include "browser/BrowserRecordCoding.h"
#include "platform/PathCodec.h"
#include "platform/RawValueEnum.h"

#include <algorithm>
#include <limits>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

using namespace RecordKeys;

const QString kDirectoryPath = u"directoryPath"_s;
const QString kIconZoomScale = u"iconZoomScale"_s;
const QString kSearchText = u"searchText"_s;
const QString kSearchScope = u"searchScope"_s;
const QString kSelectedPaths = u"selectedPaths"_s;

const QString kSourceProcessIdentifier = u"sourceProcessIdentifier"_s;
const QString kDragToken = u"dragToken"_s;
const QString kTab = u"tab"_s;

using RecordCoding::requiredEnum;

// Absolute, short enough for the file system, and free of NUL (which would cut the name short there).
bool isUsablePath(const QString& path) {
    // The limit counts encoded bytes, not QString characters: 2,000 characters that encode to
    // three bytes each make 6,000 and are refused. An empty path already fails the test for the
    // leading slash.
    return path.startsWith(u'/') && !path.contains(QChar(u'\0')) &&
           PathCodec::encode(path).size() <= BrowserTabTransferState::maximumPathBytes;
}

// Whether the standardized `path` lies below the standardized absolute `folder`.
bool isInside(const QString& path, const QString& folder) {
    // The root needs its own case because it ends in the separator itself. The general test below
    // would look for a slash at index 1 and so refuse "/home". The size test leaves out the root
    // itself.
    if (folder == u"/")
        return path.size() > 1 && path.startsWith(u'/');
    // The slash after the prefix keeps siblings out: for the folder "/a/b", the path "/a/bc"
    // shares the prefix but has "c" at index 4. The size test comes first so that this index
    // exists, and it also excludes the folder itself.
    return path.size() > folder.size() + 1 && path.startsWith(folder) && path[folder.size()] == u'/';
}

// The selected paths worth keeping: absolute, short enough, inside the folder once standardized.
// A relative path would resolve against whatever the receiving process's working folder is.
QStringList keptSelection(const QStringList& paths, const QString& folder) {
    QStringList kept;
    for (const QString& path : paths) {
        if (!isUsablePath(path))
            continue;
        // The standardized form is both tested and stored, so what is kept is exactly what was
        // compared with the folder.
        const QString standardized = PathCodec::standardize(path);
        if (isInside(standardized, folder))
            kept.append(standardized);
    }
    // std::unique drops only neighbouring duplicates, so the sort must come first. Two spellings
    // that standardize to one path are merged here.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

} // namespace

Result<QJsonObject> BrowserTabTransferState::toJson() const {
    // JSON cannot express a NaN or an infinity, so the zoom is checked before the object is built.
    auto zoom = RecordCoding::finiteNumber(iconZoomScale, kIconZoomScale);
    if (!zoom)
        return fail(zoom.error());
    // A copy is sorted because the method is const. A state whose own selection was unsorted
    // therefore compares unequal to its decoded copy, as list equality depends on order.
    QStringList sorted = selectedPaths;
    std::sort(sorted.begin(), sorted.end());
    return QJsonObject{{kId, RecordCoding::toJson(id)},
                       {kDirectoryPath, directoryPath},
                       {kViewMode, sorvandel::toJson(viewMode)},
                       {kIconZoomScale, *zoom},
                       {kSortOption, sorvandel::toJson(sortOption)},
                       {kSortsAscending, sortsAscending},
                       {kSearchText, searchText},
                       {kSearchScope, sorvandel::toJson(searchScope)},
                       {kIsPinned, isPinned},
                       {kSelectedPaths, QJsonArray::fromStringList(sorted)}};
}

Result<BrowserTabTransferState> BrowserTabTransferState::fromJson(const QJsonValue& value) {
    auto object = RecordCoding::objectFromJson(value, kTab);
    if (!object)
        return fail(object.error());
    BrowserTabTransferState state;
    // value() gives an undefined value for an absent key, so a missing id and a malformed one are
    // handled by the same call.
    auto id = RecordCoding::uuidFromJson(object->value(kId), kId);
    if (!id)
        return fail(id.error());
    state.id = *id;
    auto directory = RecordCoding::requiredString(*object, kDirectoryPath);
    if (!directory)
        return fail(directory.error());
    if (!isUsablePath(*directory))
        return fail(decodingError(kDirectoryPath + u": expected an absolute path"_s));
    state.directoryPath = PathCodec::standardize(*directory);
    auto viewMode = requiredEnum<BrowserViewMode>(*object, kViewMode);
    if (!viewMode)
        return fail(viewMode.error());
    state.viewMode = *viewMode;
    auto zoom = RecordCoding::requiredNumber(*object, kIconZoomScale);
    if (!zoom)
        return fail(zoom.error());
    state.iconZoomScale = *zoom;
    auto sortOption = requiredEnum<FileSortOption>(*object, kSortOption);
    if (!sortOption)
        return fail(sortOption.error());
    state.sortOption = *sortOption;
    auto ascending = RecordCoding::requiredBool(*object, kSortsAscending);
    if (!ascending)
        return fail(ascending.error());
    state.sortsAscending = *ascending;
    auto text = RecordCoding::requiredString(*object, kSearchText);
    if (!text)
        return fail(text.error());
    state.searchText = *text;
    auto scope = requiredEnum<BrowserSearchScope>(*object, kSearchScope);
    if (!scope)
        return fail(scope.error());
    state.searchScope = *scope;
    auto pinned = RecordCoding::requiredBool(*object, kIsPinned);
    if (!pinned)
        return fail(pinned.error());
    state.isPinned = *pinned;
    auto selected = RecordCoding::requiredStringList(*object, kSelectedPaths);
    if (!selected)
        return fail(selected.error());
    // This needs the standardized folder set above. A selection whose paths are all dropped gives
    // an empty list, not an error.
    state.selectedPaths = keptSelection(*selected, state.directoryPath);
    return state;
}

Result<QByteArray> BrowserTabTransferEnvelope::encode() const {
    auto encodedTab = tab.toJson();
    if (!encodedTab)
        return fail(encodedTab.error());
    return RecordCoding::serialize(QJsonObject{{kSourceProcessIdentifier, sourceProcessIdentifier},
                                               {kDragToken, RecordCoding::toJson(dragToken)},
                                               {kTab, *encodedTab}});
}

Result<BrowserTabTransferEnvelope> BrowserTabTransferEnvelope::decode(const QByteArray& data) {
    // Tested before parsing, so an oversized record costs no parsing work. Exactly 16,777,216
    // bytes still pass; one more is refused.
    if (data.size() > maximumEncodedBytes)
        return fail(decodingError(u"tab record: larger than allowed"_s));
    auto value = RecordCoding::parse(data);
    if (!value)
        return fail(value.error());
    auto object = RecordCoding::objectFromJson(*value, u"tab record"_s);
    if (!object)
        return fail(object.error());
    // These bounds make the narrowing cast at the end lossless: 2,147,483,648 is refused here
    // rather than wrapping to a negative identifier.
    auto process =
        RecordCoding::requiredInteger(*object, kSourceProcessIdentifier, std::numeric_limits<qint32>::min(),
                                      std::numeric_limits<qint32>::max());
    if (!process)
        return fail(process.error());
    auto token = RecordCoding::uuidFromJson(object->value(kDragToken), kDragToken);
    if (!token)
        return fail(token.error());
    auto tab = BrowserTabTransferState::fromJson(object->value(kTab));
    if (!tab)
        return fail(tab.error());
    return BrowserTabTransferEnvelope{static_cast<qint32>(*process), *token, std::move(*tab)};
}

} // namespace sorvandel
