#pragma once

#include "browser/BrowserPaneMap.h"
#include "platform/AppError.h"
#include "preferences/BrowserPaneLayout.h"
#include "preferences/BrowserViewMode.h"
#include "preferences/FileSortOption.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

namespace sorvandel {

// One tab of a saved workspace. Every key is written and required. Plain value.
struct SavedWorkspaceTab {
    QUuid id;
    QString path; // the standardized absolute path of the tab's folder
    BrowserViewMode viewMode = BrowserViewMode::list;
    FileSortOption sortOption = FileSortOption::name;
    bool sortsAscending = true;
    bool isPinned = false;

    QJsonObject toJson() const;
    static Result<SavedWorkspaceTab> fromJson(const QJsonValue& value);

    friend bool operator==(const SavedWorkspaceTab&, const SavedWorkspaceTab&) = default;
};

// A named set of tabs and panes the user can switch to. Every key is written and required; the pane
// maps are alternating arrays (BrowserPaneMapCoding), "createdAt" seconds since 2001. Equality compares
// every field exactly (dates to the millisecond, which is all a date holds). Plain value.
struct SavedWorkspace {
    QUuid id;
    QString name;
    QDateTime createdAt;
    QList<SavedWorkspaceTab> tabs; // in tab-list order
    QUuid selectedTabID;
    BrowserPaneLayout paneLayout = BrowserPaneLayout::single();
    BrowserPaneTabIDs paneTabIDs;
    BrowserPaneSelectedTabIDs paneSelectedTabIDs;

    // Whether the tabs, the selected tab and the panes are equal (the name and the date are not compared).
    bool sameTabsAndPanes(const SavedWorkspace& other) const;

    // Fails on an invalid "createdAt" or a split fraction that is not finite.
    Result<QJsonObject> toJson() const;
    // A missing key, a wrong type, an unknown raw value or a malformed pane map fails the record.
    static Result<SavedWorkspace> fromJson(const QJsonValue& value);

    friend bool operator==(const SavedWorkspace&, const SavedWorkspace&) = default;
};

// The stored form of the saved-workspace list: one JSON array in the user's order.
namespace SavedWorkspaceListCoding {

Result<QByteArray> encode(const QList<SavedWorkspace>& workspaces);
// The pieces of encode(): one element's JSON text, and the array of such texts in order.
Result<QByteArray> encodeElement(const SavedWorkspace& workspace);
QByteArray joinElements(const QList<QByteArray>& elements);
// All or nothing: one element that fails to decode fails the list.
Result<QList<SavedWorkspace>> decode(const QByteArray& data);

// Element by element: the workspaces that decode, in order, and the elements that do not, as they were.
// When the text no longer parses (a byte lost or changed, text cut short), the workspaces are those that
// stand whole in it (RecordCoding::salvageObjects) and `damaged` is set: the damaged elements have no
// bounds to keep them by, so the caller keeps the whole text. JSON that is not an array fails.
struct DecodedEntries {
    QList<SavedWorkspace> workspaces;
    QJsonArray unreadable;
    bool damaged = false;
};
Result<DecodedEntries> decodeEntries(const QByteArray& data);

} // namespace SavedWorkspaceListCoding

// Whether two workspace names count as the same name: equal once both are in one Unicode normal form and
// compared case-insensitively. Nothing else is folded: kana type and character width make different
// names ("さぎょう" and "サギョウ", "Work" and "Ｗｏｒｋ").
bool sameWorkspaceName(const QString& a, const QString& b);

} // namespace sorvandel
