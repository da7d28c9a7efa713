/*
 * Pins the raw strings of the preference enumerations and their conversion from and to JSON. Two
 * templates walk allCases() of an enumeration: one collects the raw strings for comparison with a
 * literal list, the other sends the cases through toRawValue() and back. The remaining tests cover
 * input that must be refused, both as single strings and inside JSON arrays. Stored preferences
 * hold these strings, so a changed one would make older records unreadable.
 */
#include "files/BrowserSearchScope.h"
#include "preferences/BrowserViewMode.h"
#include "preferences/DisplayDensity.h"
#include "preferences/FileConflictBehavior.h"
#include "preferences/FileInfoPresentation.h"
#include "preferences/FileListColumn.h"
#include "preferences/FileSortOption.h"
#include "preferences/NewTabViewPreference.h"
#include "preferences/OfficeFileOpeningMode.h"
#include "preferences/OneDriveDefaultFolderAppearance.h"
#include "preferences/ShortcutAction.h"
#include "preferences/ShortcutChoice.h"
#include "preferences/ToolbarAction.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// Keeps the order of allCases(), so the comparisons below fail on a reordered case as well as on a
// renamed, added or removed one.
template <RawValueEnum E>
QStringList rawValues() {
    QStringList out;
    for (E value : allCases<E>())
        out.append(toRawValue(value));
    return out;
}

// Every case survives the trip through its raw string.
template <RawValueEnum E>
void expectRoundTrip() {
    for (E value : allCases<E>())
        EXPECT_EQ(fromRawValue<E>(toRawValue(value)), value) << toRawValue(value).toStdString();
}

} // namespace

TEST(Enumerations, RawValuesInDeclarationOrder) {
    EXPECT_EQ(rawValues<OneDriveDefaultFolderAppearance>(), QStringList({u"finder"_s, u"oneDrive"_s}));
    EXPECT_EQ(rawValues<OfficeFileOpeningMode>(), QStringList({u"finder"_s, u"online"_s}));
    EXPECT_EQ(rawValues<NewTabViewPreference>(),
              QStringList({u"inheritCurrent"_s, u"list"_s, u"icons"_s, u"columns"_s}));
    EXPECT_EQ(rawValues<FileConflictBehavior>(),
              QStringList({u"ask"_s, u"keepBoth"_s, u"replace"_s, u"skip"_s}));
    EXPECT_EQ(rawValues<FileInfoPresentation>(), QStringList({u"finder"_s, u"sorvandel"_s}));
    EXPECT_EQ(rawValues<DisplayDensity>(), QStringList({u"compact"_s, u"standard"_s, u"spacious"_s}));
    EXPECT_EQ(rawValues<FileListColumn>(),
              QStringList({u"name"_s, u"modificationDate"_s, u"creationDate"_s, u"lastOpenedDate"_s,
                           u"addedDate"_s, u"fileSize"_s, u"kind"_s, u"tags"_s, u"cloud"_s}));
    EXPECT_EQ(rawValues<ToolbarAction>(),
              QStringList({u"fileOperations"_s, u"organize"_s, u"workspaces"_s, u"paneLayout"_s,
                           u"newFolder"_s, u"trash"_s, u"viewMode"_s, u"displayOptions"_s}));
    EXPECT_EQ(rawValues<ShortcutAction>(), QStringList({u"search"_s, u"newFolder"_s, u"rename"_s, u"path"_s,
                                                        u"info"_s, u"hiddenFiles"_s}));
    EXPECT_EQ(rawValues<ShortcutChoice>(), QStringList({u"standard"_s, u"alternate"_s, u"disabled"_s}));
    EXPECT_EQ(rawValues<FileSortOption>(),
              QStringList({u"name"_s, u"modificationDate"_s, u"fileSize"_s, u"kind"_s}));
    EXPECT_EQ(rawValues<BrowserViewMode>(), QStringList({u"list"_s, u"icons"_s, u"columns"_s}));
    EXPECT_EQ(rawValues<BrowserSearchScope>(), QStringList({u"currentFolder"_s, u"subfolders"_s}));

    expectRoundTrip<NewTabViewPreference>();
    expectRoundTrip<FileListColumn>();
    expectRoundTrip<ToolbarAction>();
    expectRoundTrip<ShortcutAction>();
    expectRoundTrip<FileSortOption>();
    expectRoundTrip<BrowserViewMode>();
}

TEST(Enumerations, OnlyAnExactRawStringNamesACase) {
    EXPECT_EQ(fromRawValue<FileListColumn>(u"name"), FileListColumn::name);
    // Matching neither trims nor folds case, and a null string names nothing. "size" fails because
    // the column's raw string is "fileSize".
    for (const QString& text : {u"Name"_s, u" name"_s, u"name "_s, QString(), u"size"_s})
        EXPECT_FALSE(fromRawValue<FileListColumn>(text)) << text.toStdString();
    EXPECT_FALSE(fromRawValue<DisplayDensity>(u"Compact"));
    // A near miss is refused too: the case is spelled "columns".
    EXPECT_FALSE(fromRawValue<BrowserViewMode>(u"column"));
}

TEST(Enumerations, ColumnListsEncodeAsStringArraysAndFailAsAWhole) {
    // The list order is kept in the array, here name before kind, since it carries the order of
    // the columns.
    const QJsonArray encoded = toJson(QList<FileListColumn>{FileListColumn::name, FileListColumn::kind});
    EXPECT_EQ(QJsonDocument(encoded).toJson(QJsonDocument::Compact), R"(["name","kind"])");

    const auto decoded = enumListFromJson<FileListColumn>(QJsonArray{u"kind"_s, u"tags"_s});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (QList<FileListColumn>{FileListColumn::kind, FileListColumn::tags}));

    // One unknown name fails the whole list; "kind" is not returned alone. A caller therefore gets
    // either the complete list or nothing, and has to check before using it.
    EXPECT_FALSE(enumListFromJson<FileListColumn>(QJsonArray{u"kind"_s, u"colour"_s}));
    // An element of the wrong type has the same effect as an unknown name: the number 3 makes the
    // valid "trash" beside it unusable.
    EXPECT_FALSE(enumListFromJson<ToolbarAction>(QJsonArray{u"trash"_s, 3}));
    // A number is not taken as the position of a case, although 1 would be a valid index into the
    // three view modes.
    EXPECT_FALSE(enumFromJson<BrowserViewMode>(QJsonValue(1)));
    EXPECT_EQ(enumFromJson<BrowserSearchScope>(QJsonValue(u"subfolders"_s)).value(),
              BrowserSearchScope::subfolders);
}
