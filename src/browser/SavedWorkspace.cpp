/*
 * Converts saved workspaces to and from JSON and decides when two workspace names clash. Writing
 * goes from the list through each workspace to its tabs, and reading takes the same path back; the
 * first error met is passed up unchanged. A list can be read in two ways: decode() gives up at the
 * first bad element, while decodeEntries() sets bad elements apart and even searches text that
 * does not parse. Encoding is split into elements and their joining so that a caller can keep the
 * text of single workspaces.
 */
#include "SavedWorkspace.h"

#include "browser/BrowserRecordCoding.h"
#include "platform/RawValueEnum.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

using namespace RecordKeys;

// The key texts are part of the stored form. Reading requires each of them, so records saved under
// an old text would no longer decode after a change here.
const QString kPath = u"path"_s;

const QString kName = u"name"_s;
const QString kCreatedAt = u"createdAt"_s;

using RecordCoding::requiredEnum;

} // namespace

QJsonObject SavedWorkspaceTab::toJson() const {
    return QJsonObject{{kId, RecordCoding::toJson(id)},          {kPath, path},
                       {kViewMode, sorvandel::toJson(viewMode)}, {kSortOption, sorvandel::toJson(sortOption)},
                       {kSortsAscending, sortsAscending},        {kIsPinned, isPinned}};
}

Result<SavedWorkspaceTab> SavedWorkspaceTab::fromJson(const QJsonValue& value) {
    auto object = RecordCoding::objectFromJson(value, u"saved workspace tab"_s);
    if (!object)
        return fail(object.error());
    auto id = RecordCoding::uuidFromJson(object->value(kId), kId);
    if (!id)
        return fail(id.error());
    auto path = RecordCoding::requiredString(*object, kPath);
    if (!path)
        return fail(path.error());
    auto viewMode = requiredEnum<BrowserViewMode>(*object, kViewMode);
    if (!viewMode)
        return fail(viewMode.error());
    auto sortOption = requiredEnum<FileSortOption>(*object, kSortOption);
    if (!sortOption)
        return fail(sortOption.error());
    auto ascending = RecordCoding::requiredBool(*object, kSortsAscending);
    if (!ascending)
        return fail(ascending.error());
    auto pinned = RecordCoding::requiredBool(*object, kIsPinned);
    if (!pinned)
        return fail(pinned.error());
    // Filled by position, in the order the struct declares its members. The last two are both
    // bool, so swapping them in the struct or here would still compile and would exchange sort
    // direction and pinning.
    return SavedWorkspaceTab{*id, *path, *viewMode, *sortOption, *ascending, *pinned};
}

// mergeSavedWorkspaces() uses this to decide whether this instance's tabs and panes replace the
// stored ones. A new field of that group belongs both here and in the merge's copy; left out here,
// a change to that field alone would count as no change and the stored value would stand.
bool SavedWorkspace::sameTabsAndPanes(const SavedWorkspace& other) const {
    return tabs == other.tabs && selectedTabID == other.selectedTabID && paneLayout == other.paneLayout &&
           paneTabIDs == other.paneTabIDs && paneSelectedTabIDs == other.paneSelectedTabIDs;
}

Result<QJsonObject> SavedWorkspace::toJson() const {
    auto created = RecordCoding::dateToJson(createdAt, kCreatedAt);
    if (!created)
        return fail(created.error());
    // JSON has no NaN or infinity, and the layout's own toJson() result is used below without an
    // error check, so the fraction is tested before the object is built.
    if (auto fraction = RecordCoding::finiteNumber(paneLayout.splitFraction, u"splitFraction"_s); !fraction)
        return fail(fraction.error());
    QJsonArray savedTabs;
    for (const SavedWorkspaceTab& tab : tabs)
        savedTabs.append(tab.toJson());
    return QJsonObject{{kId, RecordCoding::toJson(id)},
                       {kName, name},
                       {kCreatedAt, *created},
                       {kTabs, savedTabs},
                       {kSelectedTabID, RecordCoding::toJson(selectedTabID)},
                       {kPaneLayout, paneLayout.toJson()},
                       {kPaneTabIDs, BrowserPaneMapCoding::toJson(paneTabIDs)},
                       {kPaneSelectedTabIDs, BrowserPaneMapCoding::toJson(paneSelectedTabIDs)}};
}

Result<SavedWorkspace> SavedWorkspace::fromJson(const QJsonValue& value) {
    auto object = RecordCoding::objectFromJson(value, u"saved workspace"_s);
    if (!object)
        return fail(object.error());
    // Filled field by field; a failure below returns the error instead, so a half-filled workspace
    // with default values never reaches the caller.
    SavedWorkspace workspace;
    auto id = RecordCoding::uuidFromJson(object->value(kId), kId);
    if (!id)
        return fail(id.error());
    workspace.id = *id;
    auto name = RecordCoding::requiredString(*object, kName);
    if (!name)
        return fail(name.error());
    workspace.name = *name;
    auto created = RecordCoding::dateFromJson(object->value(kCreatedAt), kCreatedAt);
    if (!created)
        return fail(created.error());
    workspace.createdAt = *created;

    // A missing key yields an undefined value, which is no array either, so it fails with the same
    // message as a wrong type. An empty array passes and gives a workspace without tabs.
    const QJsonValue tabsValue = object->value(kTabs);
    if (!tabsValue.isArray())
        return fail(decodingError(kTabs + u": expected an array"_s));
    for (const QJsonValue& tabValue : tabsValue.toArray()) {
        auto tab = SavedWorkspaceTab::fromJson(tabValue);
        if (!tab)
            return fail(tab.error());
        workspace.tabs.append(std::move(*tab));
    }

    auto selected = RecordCoding::uuidFromJson(object->value(kSelectedTabID), kSelectedTabID);
    if (!selected)
        return fail(selected.error());
    workspace.selectedTabID = *selected;
    auto layout = BrowserPaneLayout::fromJson(object->value(kPaneLayout));
    if (!layout)
        return fail(layout.error());
    workspace.paneLayout = *layout;
    auto paneTabIDs = BrowserPaneMapCoding::paneTabIDsFromJson(object->value(kPaneTabIDs), kPaneTabIDs);
    if (!paneTabIDs)
        return fail(paneTabIDs.error());
    workspace.paneTabIDs = std::move(*paneTabIDs);
    auto paneSelected = BrowserPaneMapCoding::paneSelectedTabIDsFromJson(object->value(kPaneSelectedTabIDs),
                                                                         kPaneSelectedTabIDs);
    if (!paneSelected)
        return fail(paneSelected.error());
    workspace.paneSelectedTabIDs = std::move(*paneSelected);
    return workspace;
}

namespace SavedWorkspaceListCoding {

Result<QByteArray> encode(const QList<SavedWorkspace>& workspaces) {
    QList<QByteArray> elements;
    elements.reserve(workspaces.size());
    for (const SavedWorkspace& workspace : workspaces) {
        auto encoded = encodeElement(workspace);
        if (!encoded)
            return fail(encoded.error());
        elements.append(std::move(*encoded));
    }
    return joinElements(elements);
}

Result<QByteArray> encodeElement(const SavedWorkspace& workspace) {
    auto object = workspace.toJson();
    if (!object)
        return fail(object.error());
    return RecordCoding::serialize(*object);
}

// Pure text joining, with no parsing: {"a":1} and {"b":2} give [{"a":1},{"b":2}], and no elements
// give []. Each element must therefore be complete JSON text already.
QByteArray joinElements(const QList<QByteArray>& elements) {
    return '[' + elements.join(',') + ']';
}

Result<QList<SavedWorkspace>> decode(const QByteArray& data) {
    auto value = RecordCoding::parse(data);
    if (!value)
        return fail(value.error());
    if (!value->isArray())
        return fail(decodingError(u"saved workspaces: expected an array"_s));
    QList<SavedWorkspace> workspaces;
    for (const QJsonValue& element : value->toArray()) {
        auto workspace = SavedWorkspace::fromJson(element);
        if (!workspace)
            return fail(workspace.error());
        workspaces.append(std::move(*workspace));
    }
    return workspaces;
}

Result<DecodedEntries> decodeEntries(const QByteArray& data) {
    auto value = RecordCoding::parse(data);
    // Broken text is not an error here: the result is a success with `damaged` set, even if no
    // workspace could be recovered. `unreadable` stays empty in that case.
    if (!value) {
        DecodedEntries salvaged;
        salvaged.damaged = true;
        RecordCoding::salvageObjects(data, [&salvaged](const QJsonObject& object) {
            // The full decoder decides what counts as a workspace, so a tab's object, were it
            // offered here, is refused for want of a name and a date. The return value reports
            // whether the object was taken.
            auto workspace = SavedWorkspace::fromJson(object);
            if (workspace)
                salvaged.workspaces.append(std::move(*workspace));
            return workspace.has_value();
        });
        return salvaged;
    }
    // Text that parses but has another shape holds no elements to sort, so this is the one case
    // that fails.
    if (!value->isArray())
        return fail(decodingError(u"saved workspaces: expected an array"_s));
    DecodedEntries decoded;
    for (const QJsonValue& element : value->toArray()) {
        // Every element lands in exactly one of the two lists: of three elements whose second
        // lacks its name, the first and third become workspaces and the second is kept as parsed.
        if (auto workspace = SavedWorkspace::fromJson(element))
            decoded.workspaces.append(std::move(*workspace));
        else
            decoded.unreadable.append(element);
    }
    return decoded;
}

} // namespace SavedWorkspaceListCoding

// Composing first makes "é" written as one character equal to "e" followed by a combining accent,
// which a case-insensitive comparison alone would tell apart.
bool sameWorkspaceName(const QString& a, const QString& b) {
    return a.normalized(QString::NormalizationForm_C)
               .compare(b.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive) == 0;
}

} // namespace sorvandel
