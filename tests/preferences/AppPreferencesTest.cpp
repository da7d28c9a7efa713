/*
 * Checks how typed preferences are read from a key-value store, corrected, and written back to it.
 * A test usually puts raw values into the store first, then builds an AppPreferences on that same
 * store and compares its getters with what the store holds afterwards. That shared store is the
 * only link between the two sides, so seeding has to come before construction. Scalars,
 * enumerations and lists recover from bad values in different ways, and the tests pin down which
 * of them rewrite the store and which leave it alone.
 */
#include "preferences/AppPreferences.h"
#include "support/DefaultsStoreKinds.h"
#include "support/QtPrinters.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

using Keys = AppPreferences::Keys;

// Adds nothing to its base. Because that base depends on the template parameter, test bodies have
// to reach the store through `this->defaults()`.
template <class Store>
class AppPreferencesTest : public DefaultsStoreTest<Store> {};

// Every typed test below runs once for each store type in DefaultsStoreKinds, so an expectation
// must hold for all of them.
TYPED_TEST_SUITE(AppPreferencesTest, DefaultsStoreKinds);

// Builds a QVariantList rather than a QStringList because a QVariant compares unequal to one
// holding the other list type, even when the texts match.
QVariantList strings(const QStringList& list) {
    QVariantList out;
    for (const QString& s : list)
        out.append(s);
    return out;
}

} // namespace

TYPED_TEST(AppPreferencesTest, AnEmptyStoreGivesEveryDefaultAndWritesNothing) {
    AppPreferences prefs(this->defaults());
    EXPECT_EQ(prefs.oneDriveDefaultFolderAppearance(), OneDriveDefaultFolderAppearance::oneDrive);
    EXPECT_EQ(prefs.officeFileOpeningMode(), OfficeFileOpeningMode::finder);
    EXPECT_FALSE(prefs.usesOneDriveSignIn());
    EXPECT_TRUE(prefs.restorePreviousSession());
    EXPECT_EQ(prefs.newTabViewPreference(), NewTabViewPreference::inheritCurrent);
    EXPECT_EQ(prefs.fileConflictBehavior(), FileConflictBehavior::ask);
    EXPECT_EQ(prefs.fileInfoPresentation(), FileInfoPresentation::finder);
    EXPECT_FALSE(prefs.showsHiddenFiles());
    EXPECT_TRUE(prefs.showsDSStoreFiles());
    EXPECT_TRUE(prefs.showsTransferProgressWindow());
    EXPECT_EQ(prefs.fileSortOption(), FileSortOption::name);
    EXPECT_TRUE(prefs.sortsAscending());
    EXPECT_EQ(prefs.displayDensity(), DisplayDensity::standard);
    EXPECT_EQ(prefs.uiZoomPercent(), 100);
    EXPECT_EQ(prefs.uiZoomScale(), 1.0);
    EXPECT_EQ(prefs.fileFontSize(), 18);
    EXPECT_TRUE(prefs.showsFrequentlyUsed());
    EXPECT_EQ(prefs.visibleColumns(), AppPreferences::defaultColumns());
    EXPECT_TRUE(prefs.listColumnWidthsAtEighteenPoints().isEmpty());
    EXPECT_EQ(prefs.toolbarItems().size(), 8);
    EXPECT_EQ(prefs.terminalAppBundleIdentifier(), u"com.apple.Terminal"_s);
    EXPECT_EQ(prefs.customTerminalAppPath(), QString());
    // No choice is stored, yet the map still has an entry for each of the six actions.
    EXPECT_EQ(prefs.shortcutChoices().size(), 6);
    EXPECT_EQ(prefs.shortcutChoice(ShortcutAction::hiddenFiles), ShortcutChoice::standard);
    // Must stay last: it shows that neither construction nor any getter above wrote a default into
    // the store.
    EXPECT_TRUE(this->defaults().keys().isEmpty());
}

// Text that names no case, a number and a list all fall back to the default, and the default's
// text replaces the stored value. The readable "kind" is the control: it must survive.
TYPED_TEST(AppPreferencesTest, UnreadableEnumerationsAreRepairedInTheStore) {
    DefaultsStore& d = this->defaults();
    d.set(Keys::displayDensity(), u"Compact"_s);
    d.set(Keys::fileConflictBehavior(), qint64(1));
    d.set(Keys::fileSortOption(), u"kind"_s);
    d.set(Keys::newTabViewPreference(), QVariantList{u"list"_s});
    AppPreferences prefs(d);
    EXPECT_EQ(prefs.displayDensity(), DisplayDensity::standard);
    EXPECT_EQ(d.object(Keys::displayDensity()), QVariant(u"standard"_s));
    EXPECT_EQ(prefs.fileConflictBehavior(), FileConflictBehavior::ask);
    EXPECT_EQ(d.object(Keys::fileConflictBehavior()), QVariant(u"ask"_s));
    EXPECT_EQ(prefs.fileSortOption(), FileSortOption::kind);
    EXPECT_EQ(prefs.newTabViewPreference(), NewTabViewPreference::inheritCurrent);
    EXPECT_EQ(d.object(Keys::newTabViewPreference()), QVariant(u"inheritCurrent"_s));
}

// Unlike enumerations, a scalar of the wrong type is not repaired. Conversion is selective: the
// double 20.0 is accepted as the integer 20 and the integer 7 as the text "7", but the text "150"
// is no integer, "true" is no boolean and a list is no text. `sortsAscending` is stored as false,
// against its default of true, to prove that valid neighbours are still read.
TYPED_TEST(AppPreferencesTest, WrongTypesGiveDefaultsAndStayInTheStore) {
    DefaultsStore& d = this->defaults();
    d.setMany({{Keys::showsHiddenFiles(), u"true"_s},
               {Keys::restorePreviousSession(), QDateTime::currentDateTimeUtc()},
               {Keys::sortsAscending(), false},
               {Keys::uiZoomPercent(), u"150"_s},
               {Keys::fileFontSize(), 20.0},
               {Keys::terminalAppBundleIdentifier(), QVariantList{u"x"_s}},
               {Keys::customTerminalAppPath(), qint64(7)}});
    AppPreferences prefs(d);
    EXPECT_FALSE(prefs.showsHiddenFiles());
    EXPECT_TRUE(prefs.restorePreviousSession());
    EXPECT_FALSE(prefs.sortsAscending());
    EXPECT_EQ(prefs.uiZoomPercent(), 100);
    EXPECT_EQ(prefs.fileFontSize(), 20);
    EXPECT_EQ(prefs.terminalAppBundleIdentifier(), u"com.apple.Terminal"_s);
    EXPECT_EQ(prefs.customTerminalAppPath(), u"7"_s);
    EXPECT_EQ(d.object(Keys::showsHiddenFiles()), QVariant(u"true"_s));
}

TYPED_TEST(AppPreferencesTest, IntegersClampOnLoadAndOnAssignment) {
    DefaultsStore& d = this->defaults();
    d.set(Keys::uiZoomPercent(), qint64(500));
    d.set(Keys::fileFontSize(), qint64(-4));
    AppPreferences prefs(d);
    EXPECT_EQ(prefs.uiZoomPercent(), 200);
    EXPECT_EQ(prefs.fileFontSize(), 12);
    // Clamping on load changes only the value in memory; the store keeps 500 although the getter
    // gives 200.
    EXPECT_EQ(d.integer(Keys::uiZoomPercent()), 500);

    QSignalSpy seen(&prefs, &AppPreferences::uiZoomPercentChanged);
    QSignalSpy writes(&d, &DefaultsStore::valueChanged);
    prefs.setUiZoomPercent(30);
    // An assignment out of range is announced twice, first with the raw 30 and then with the
    // clamped 50, but only the clamped value reaches the store, in a single write.
    ASSERT_EQ(seen.count(), 2);
    EXPECT_EQ(seen.at(0).at(0).toLongLong(), 30);
    EXPECT_EQ(seen.at(1).at(0).toLongLong(), 50);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(d.integer(Keys::uiZoomPercent()), 50);

    prefs.decreaseZoom();
    EXPECT_EQ(prefs.uiZoomPercent(), 50);
    // Zooming out at the lower limit leaves 50 in place and still writes it once more.
    EXPECT_EQ(writes.count(), 2);
    prefs.setUiZoomPercent(195);
    prefs.increaseZoom();
    // 195 plus one zoom step would pass the upper limit, so it stops at 200, which gives the scale
    // 200 / 100 = 2.0.
    EXPECT_EQ(prefs.uiZoomPercent(), 200);
    EXPECT_EQ(prefs.uiZoomScale(), 2.0);
    EXPECT_EQ(d.integer(Keys::uiZoomPercent()), 200);
}

TYPED_TEST(AppPreferencesTest, ListsAreStoredCanonical) {
    DefaultsStore& d = this->defaults();
    AppPreferences prefs(d);
    // The repeated column collapses to one and the missing name column is put in front, so {kind,
    // kind} is stored as name, kind.
    prefs.setVisibleColumns({FileListColumn::kind, FileListColumn::kind});
    EXPECT_EQ(d.object(Keys::visibleColumns()), QVariant(strings({u"name"_s, u"kind"_s})));
    // An empty list is not stored as such; the five columns below take its place.
    prefs.setVisibleColumns({});
    EXPECT_EQ(d.stringArray(Keys::visibleColumns()),
              QStringList({u"name"_s, u"modificationDate"_s, u"fileSize"_s, u"kind"_s, u"tags"_s}));

    QSignalSpy writes(&d, &DefaultsStore::valueChanged);
    // Neither call may write: the name column cannot be hidden, and kind is already visible after
    // the step above.
    prefs.setColumn(FileListColumn::name, false);
    prefs.setColumn(FileListColumn::kind, true);
    EXPECT_EQ(writes.count(), 0);
    prefs.setColumn(FileListColumn::creationDate, true);
    prefs.setColumn(FileListColumn::kind, false);
    EXPECT_EQ(prefs.visibleColumns(),
              (QList<FileListColumn>{FileListColumn::name, FileListColumn::modificationDate,
                                     FileListColumn::fileSize, FileListColumn::tags,
                                     FileListColumn::creationDate}));

    prefs.setToolbarItems({ToolbarAction::trash});
    prefs.setToolbarItem(ToolbarAction::trash, true);
    EXPECT_EQ(prefs.toolbarItems(), QList<ToolbarAction>{ToolbarAction::trash});
    // Removing the last item would leave the toolbar empty, so the eight default items come back
    // instead.
    prefs.setToolbarItem(ToolbarAction::trash, false);
    EXPECT_EQ(prefs.toolbarItems(), AppPreferences::defaultToolbarItems());
    EXPECT_EQ(d.stringArray(Keys::toolbarItems())->size(), 8);

    // Widths are kept only under known column names. The size column is called "fileSize", so
    // "size" is dropped, and 200 is stored as a double.
    prefs.setListColumnWidthsAtEighteenPoints({{u"name"_s, 200}, {u"size"_s, 80}});
    EXPECT_EQ(d.dictionary(Keys::listColumnWidths()), (QVariantMap{{u"name"_s, 200.0}}));
}

// Lists of the right shape lose only their bad entries. "Kind" fails because matching is
// case-sensitive, the name column is added in front, and the stored order of tags before kind is
// kept. A second "trash", a negative width and a width given as text also go, while an unknown
// shortcut choice reads as standard.
TYPED_TEST(AppPreferencesTest, StoredListsDropWhatTheyCannotRead) {
    DefaultsStore& d = this->defaults();
    d.setMany(
        {{Keys::visibleColumns(), strings({u"tags"_s, u"Kind"_s, u"kind"_s})},
         {Keys::toolbarItems(), strings({u"trash"_s, u"trash"_s, u"bogus"_s})},
         {Keys::listColumnWidths(),
          QVariantMap{{u"name"_s, 200.0}, {u"size"_s, 80.0}, {u"kind"_s, -5.0}, {u"tags"_s, u"wide"_s}}},
         {Keys::shortcutChoices(), QVariantMap{{u"search"_s, u"alternate"_s},
                                               {u"rename"_s, u"odd"_s},
                                               {u"unknown"_s, u"disabled"_s}}}});
    AppPreferences prefs(d);
    EXPECT_EQ(prefs.visibleColumns(),
              (QList<FileListColumn>{FileListColumn::name, FileListColumn::tags, FileListColumn::kind}));
    EXPECT_EQ(prefs.toolbarItems(), QList<ToolbarAction>{ToolbarAction::trash});
    EXPECT_EQ(prefs.listColumnWidthsAtEighteenPoints(), (QMap<QString, double>{{u"name"_s, 200}}));
    EXPECT_EQ(prefs.shortcutChoice(ShortcutAction::search), ShortcutChoice::alternate);
    EXPECT_EQ(prefs.shortcutChoice(ShortcutAction::rename), ShortcutChoice::standard);
    EXPECT_EQ(prefs.shortcutChoices().size(), 6);
    EXPECT_FALSE(d.contains(Keys::visibleColumns() + u".unreadable"_s));
}

// One element of the wrong type makes the whole value unreadable, unlike an unknown text, which
// costs only itself. So the number 3 discards the valid "trash" beside it, and the number under
// "rename" also costs "search" its alternate choice.
TYPED_TEST(AppPreferencesTest, UnreadableListsAreKeptAsideBeforeTheyAreOverwritten) {
    DefaultsStore& d = this->defaults();
    const QVariantMap shortcuts{{u"search"_s, u"alternate"_s}, {u"rename"_s, qint64(1)}};
    d.setMany({{Keys::visibleColumns(), u"name,kind"_s},
               {Keys::toolbarItems(), QVariantList{u"trash"_s, qint64(3)}},
               {Keys::shortcutChoices(), shortcuts}});
    AppPreferences prefs(d);
    EXPECT_EQ(prefs.visibleColumns(), AppPreferences::defaultColumns());
    EXPECT_EQ(prefs.toolbarItems(), AppPreferences::defaultToolbarItems());
    for (ShortcutAction action : allCases<ShortcutAction>())
        EXPECT_EQ(prefs.shortcutChoice(action), ShortcutChoice::standard);

    // The reset overwrites all three keys, so afterwards the original values must be found under
    // the same keys with ".unreadable" added.
    prefs.resetToDefaults();
    EXPECT_EQ(d.object(Keys::visibleColumns() + u".unreadable"_s), QVariant(u"name,kind"_s));
    EXPECT_EQ(d.array(Keys::toolbarItems() + u".unreadable"_s)->size(), 2);
    EXPECT_EQ(d.dictionary(Keys::shortcutChoices() + u".unreadable"_s), shortcuts);
}

TYPED_TEST(AppPreferencesTest, ShortcutChoicesAndRoundTrip) {
    DefaultsStore& d = this->defaults();
    {
        AppPreferences prefs(d);
        prefs.setShortcutChoices({{ShortcutAction::path, ShortcutChoice::disabled}});
        EXPECT_EQ(prefs.shortcutChoice(ShortcutAction::search), ShortcutChoice::standard);
        // Only the action that was set is stored; the others read as standard without an entry.
        EXPECT_EQ(d.dictionary(Keys::shortcutChoices()), (QVariantMap{{u"path"_s, u"disabled"_s}}));
        // Takes the choice first and the action second. It must add to the stored map, since the
        // choice for path is checked again below.
        prefs.setShortcutChoice(ShortcutChoice::alternate, ShortcutAction::info);
        prefs.setDisplayDensity(DisplayDensity::spacious);
        prefs.setShowsHiddenFiles(true);
        prefs.setFileFontSize(24);
        prefs.setCustomTerminalAppPath(u"/opt/term"_s);
        prefs.setListColumnWidthsAtEighteenPoints({{u"kind"_s, 90.5}});
    }
    // The first object is gone by now, so these values can only have come from the store.
    AppPreferences again(d);
    EXPECT_EQ(again.shortcutChoice(ShortcutAction::path), ShortcutChoice::disabled);
    EXPECT_EQ(again.shortcutChoice(ShortcutAction::info), ShortcutChoice::alternate);
    EXPECT_EQ(again.displayDensity(), DisplayDensity::spacious);
    EXPECT_TRUE(again.showsHiddenFiles());
    EXPECT_EQ(again.fileFontSize(), 24);
    EXPECT_EQ(again.customTerminalAppPath(), u"/opt/term"_s);
    EXPECT_EQ(again.listColumnWidthsAtEighteenPoints(), (QMap<QString, double>{{u"kind"_s, 90.5}}));
}

TYPED_TEST(AppPreferencesTest, ResetWritesEveryKey) {
    DefaultsStore& d = this->defaults();
    AppPreferences prefs(d);
    prefs.setUiZoomPercent(150);
    // Created after the zoom was set, so that change is not counted below.
    QSignalSpy changed(&prefs, &AppPreferences::changed);
    prefs.resetToDefaults();
    for (const QString& key : AppPreferences::Keys::all())
        EXPECT_TRUE(d.contains(key)) << key.toStdString();
    EXPECT_EQ(AppPreferences::Keys::all().size(), 22);
    // An empty map is written rather than the key being removed, which the check on every key
    // relies on.
    EXPECT_EQ(d.dictionary(Keys::listColumnWidths()), QVariantMap());
    EXPECT_EQ(d.integer(Keys::uiZoomPercent()), 100);
    EXPECT_EQ(d.object(Keys::usesOneDriveSignIn()), QVariant(false));
    // One signal for each of the 22 keys, though only the zoom differed from its default. A new
    // key changes both this count and the one above.
    EXPECT_EQ(changed.count(), 22);
}
