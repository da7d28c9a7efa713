/*
 * Loads the user's settings from a key-value defaults store into member fields and writes each one
 * back when it is assigned. The constructor pulls every field through a load helper that checks
 * the stored type and supplies a fallback, so damaged data never stops construction. Setters
 * publish the new value first and write to the store second. Zoom, font size, columns, widths and
 * toolbar items also pass through a normalizing step, and a setter whose input was not canonical
 * calls itself with the corrected value. Toggling and reset operations go through the same
 * setters, so they share those rules.
 */
#include "AppPreferences.h"

#include "platform/DefaultsStore.h"
#include "platform/PublishedProperty.h"
#include "preferences/AppDiagnostics.h"
#include "preferences/ListViewColumnConfiguration.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Gives every setting a common prefix, so uiZoomPercent is stored under
// "AppPreferences.uiZoomPercent". These strings are the persistent format: changing a property
// text here or in Keys leaves the value a user already saved under the old key unread, and the
// setting falls back to its default.
QString key(const char16_t* property) {
    return u"AppPreferences."_s + QString::fromUtf16(property);
}

// An integer number: an integer type, or a double with a whole value in range.
std::optional<qint64> integerNumber(const QVariant& value) {
    // Stores may hand back a whole number as floating point, so 110.0 is accepted as 110, while
    // 110.5 is refused rather than rounded. The caller then uses its fallback.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        // The finite test rejects infinities and not-a-number. The 9.0e18 limit stays below the
        // largest qint64, about 9.22e18, because converting a double outside the integer's range
        // is undefined behaviour.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.0e18)
            return qint64(d);
        return std::nullopt;
    }
    if (DefaultsStore::isNumber(value))
        return value.toLongLong();
    return std::nullopt;
}

// Stores enumerators by raw value and not by position, keeping the list's order. loadList reads
// the same form back through fromRawValue, so reordering an enumeration does not disturb saved
// lists.
template <RawValueEnum E>
QVariantList rawList(const QList<E>& values) {
    QVariantList list;
    for (E value : values)
        list.append(toRawValue(value));
    return list;
}

} // namespace

QString AppPreferences::Keys::oneDriveDefaultFolderAppearance() {
    return key(u"oneDriveDefaultFolderAppearance");
}
QString AppPreferences::Keys::officeFileOpeningMode() {
    return key(u"officeFileOpeningMode");
}
QString AppPreferences::Keys::usesOneDriveSignIn() {
    return key(u"usesOneDriveSignIn");
}
QString AppPreferences::Keys::restorePreviousSession() {
    return key(u"restorePreviousSession");
}
QString AppPreferences::Keys::newTabViewPreference() {
    return key(u"newTabViewPreference");
}
QString AppPreferences::Keys::fileConflictBehavior() {
    return key(u"fileConflictBehavior");
}
QString AppPreferences::Keys::fileInfoPresentation() {
    return key(u"fileInfoPresentation");
}
QString AppPreferences::Keys::showsHiddenFiles() {
    return key(u"showsHiddenFiles");
}
QString AppPreferences::Keys::showsDSStoreFiles() {
    return key(u"showsDSStoreFiles");
}
QString AppPreferences::Keys::showsTransferProgressWindow() {
    return key(u"showsTransferProgressWindow");
}
QString AppPreferences::Keys::fileSortOption() {
    return key(u"fileSortOption");
}
QString AppPreferences::Keys::sortsAscending() {
    return key(u"sortsAscending");
}
QString AppPreferences::Keys::displayDensity() {
    return key(u"displayDensity");
}
QString AppPreferences::Keys::uiZoomPercent() {
    return key(u"uiZoomPercent");
}
QString AppPreferences::Keys::fileFontSize() {
    return key(u"fileFontSize");
}
QString AppPreferences::Keys::showsFrequentlyUsed() {
    return key(u"showsFrequentlyUsed");
}
QString AppPreferences::Keys::visibleColumns() {
    return key(u"visibleColumns");
}
// The key is shorter than the property it belongs to, listColumnWidthsAtEighteenPoints. Aligning
// the two names would lose saved widths.
QString AppPreferences::Keys::listColumnWidths() {
    return key(u"listColumnWidths");
}
QString AppPreferences::Keys::toolbarItems() {
    return key(u"toolbarItems");
}
QString AppPreferences::Keys::terminalAppBundleIdentifier() {
    return key(u"terminalAppBundleIdentifier");
}
QString AppPreferences::Keys::customTerminalAppPath() {
    return key(u"customTerminalAppPath");
}
QString AppPreferences::Keys::shortcutChoices() {
    return key(u"shortcutChoices");
}

// Written by hand, so a new setting needs a line here as well as its own key function. The
// ".unreadable" copies made by keepUnreadable are not listed.
QStringList AppPreferences::Keys::all() {
    return {oneDriveDefaultFolderAppearance(),
            officeFileOpeningMode(),
            usesOneDriveSignIn(),
            restorePreviousSession(),
            newTabViewPreference(),
            fileConflictBehavior(),
            fileInfoPresentation(),
            showsHiddenFiles(),
            showsDSStoreFiles(),
            showsTransferProgressWindow(),
            fileSortOption(),
            sortsAscending(),
            displayDensity(),
            uiZoomPercent(),
            fileFontSize(),
            showsFrequentlyUsed(),
            visibleColumns(),
            listColumnWidths(),
            toolbarItems(),
            terminalAppBundleIdentifier(),
            customTerminalAppPath(),
            shortcutChoices()};
}

// The one column rule shared by the constructor and setVisibleColumns, so loaded and assigned
// lists end up in the same form.
QList<FileListColumn> AppPreferences::normalizedColumns(const QList<FileListColumn>& columns) {
    return ListViewColumnConfiguration::normalizedColumns(columns);
}

// Keeps the order of first occurrences: A, B, A becomes A, B. Only an empty input needs the
// default, since removing repeats from a non-empty list always leaves at least one item.
QList<ToolbarAction> AppPreferences::normalizedToolbarItems(const QList<ToolbarAction>& items) {
    if (items.isEmpty())
        return defaultToolbarItems();
    QList<ToolbarAction> kept;
    for (ToolbarAction item : items) {
        if (!kept.contains(item))
            kept.append(item);
    }
    return kept;
}

// Members are initialized in the order the class declares them, and m_defaults is declared first,
// so the load helpers can already use it here. Each helper may touch only m_defaults, as later
// fields do not have values yet. Numbers that were clamped and lists that were normalized are
// corrected in memory only; the store keeps the old form until the setting is next assigned. The
// literal defaults are repeated in resetToDefaults and must be changed in both places.
AppPreferences::AppPreferences(DefaultsStore& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_oneDriveDefaultFolderAppearance(
          loadEnum(Keys::oneDriveDefaultFolderAppearance(), OneDriveDefaultFolderAppearance::oneDrive))
    , m_officeFileOpeningMode(loadEnum(Keys::officeFileOpeningMode(), OfficeFileOpeningMode::finder))
    , m_usesOneDriveSignIn(loadBool(Keys::usesOneDriveSignIn(), false))
    , m_restorePreviousSession(loadBool(Keys::restorePreviousSession(), true))
    , m_newTabViewPreference(loadEnum(Keys::newTabViewPreference(), NewTabViewPreference::inheritCurrent))
    , m_fileConflictBehavior(loadEnum(Keys::fileConflictBehavior(), FileConflictBehavior::ask))
    , m_fileInfoPresentation(loadEnum(Keys::fileInfoPresentation(), FileInfoPresentation::finder))
    , m_showsHiddenFiles(loadBool(Keys::showsHiddenFiles(), false))
    , m_showsDSStoreFiles(loadBool(Keys::showsDSStoreFiles(), true))
    , m_showsTransferProgressWindow(loadBool(Keys::showsTransferProgressWindow(), true))
    , m_fileSortOption(loadEnum(Keys::fileSortOption(), FileSortOption::name))
    , m_sortsAscending(loadBool(Keys::sortsAscending(), true))
    , m_displayDensity(loadEnum(Keys::displayDensity(), DisplayDensity::standard))
    , m_uiZoomPercent(loadInteger(Keys::uiZoomPercent(), 100, minimumZoomPercent, maximumZoomPercent))
    , m_fileFontSize(loadInteger(Keys::fileFontSize(), 18, minimumFileFontSize, maximumFileFontSize))
    , m_showsFrequentlyUsed(loadBool(Keys::showsFrequentlyUsed(), true))
    , m_visibleColumns(normalizedColumns(loadList<FileListColumn>(Keys::visibleColumns())))
    , m_listColumnWidthsAtEighteenPoints(loadWidths())
    , m_toolbarItems(normalizedToolbarItems(loadList<ToolbarAction>(Keys::toolbarItems())))
    , m_terminalAppBundleIdentifier(m_defaults.string(Keys::terminalAppBundleIdentifier())
                                        .value_or(defaultTerminalAppBundleIdentifier()))
    , m_customTerminalAppPath(m_defaults.string(Keys::customTerminalAppPath()).value_or(QString()))
    , m_shortcutChoices(loadShortcutChoices()) {}

// Loading

template <RawValueEnum E>
E AppPreferences::loadEnum(const QString& key, E fallback) {
    // An absent key returns the fallback without writing it, so a setting the user never touched
    // follows a later change of the default.
    const auto stored = m_defaults.object(key);
    if (!stored)
        return fallback;
    // The type is checked first because QVariant would turn a number into text, and that text
    // would then be looked up as a raw value.
    if (stored->typeId() == QMetaType::QString) {
        if (const auto value = fromRawValue<E>(stored->toString()))
            return *value;
    }
    // Reached for a value of another type or a string that matches no enumerator. It is
    // overwritten at once, with no copy kept, unlike the list and dictionary settings.
    m_defaults.set(key, toRawValue(fallback));
    return fallback;
}

// Accepts a real boolean only. A stored 1 or "true" gives the fallback, and the stored value is
// left as it is.
bool AppPreferences::loadBool(const QString& key, bool fallback) const {
    const auto stored = m_defaults.object(key);
    return stored && stored->typeId() == QMetaType::Bool ? stored->toBool() : fallback;
}

// The clamp comes last, so it covers stored values and the fallback alike. With the zoom bounds 50
// to 200, a stored 250 loads as 200, while a stored 110.5 is not an integer and loads as the
// fallback 100.
qint64 AppPreferences::loadInteger(const QString& key, qint64 fallback, qint64 minimum,
                                   qint64 maximum) const {
    const auto stored = m_defaults.object(key);
    const qint64 value = stored ? integerNumber(*stored).value_or(fallback) : fallback;
    return std::clamp(value, minimum, maximum);
}

// Returns an empty list both for a missing key and for an unreadable value; the constructor passes
// the result to a normalizer, which turns empty into the defaults. Repeats are left in for that
// normalizer to remove.
template <RawValueEnum E>
QList<E> AppPreferences::loadList(const QString& key) {
    const auto stored = m_defaults.object(key);
    if (!stored)
        return {};
    const auto strings = m_defaults.stringArray(key);
    // The value exists but is not a list of strings. It is copied aside before the defaults take
    // its place in memory, since the next assignment will overwrite the key.
    if (!strings) {
        keepUnreadable(key, *stored);
        return {};
    }
    QList<E> values;
    // An unknown string is skipped without spoiling its neighbours. It stays in the store only
    // until the list is next assigned, and no copy is kept of it.
    for (const QString& raw : *strings) {
        if (const auto value = fromRawValue<E>(raw))
            values.append(*value);
    }
    return values;
}

// Works like loadList for a dictionary: a value that is no dictionary is kept aside and read as
// empty, while a single entry that is not a number is just left out. The remaining widths then go
// through the same normalization as assigned ones.
QMap<QString, double> AppPreferences::loadWidths() {
    const QString key = Keys::listColumnWidths();
    const auto stored = m_defaults.object(key);
    if (!stored)
        return {};
    const auto dictionary = m_defaults.dictionary(key);
    if (!dictionary) {
        keepUnreadable(key, *stored);
        return {};
    }
    QMap<QString, double> widths;
    for (auto it = dictionary->constBegin(); it != dictionary->constEnd(); ++it) {
        if (DefaultsStore::isNumber(it.value()))
            widths.insert(it.key(), it.value().toDouble());
    }
    return ListViewColumnConfiguration::normalizedWidths(widths);
}

// Treats the dictionary as a whole: one value that is not a string discards all the choices, after
// a copy is kept. A string that matches no choice affects its own action only, which becomes
// standard.
AppPreferences::ShortcutChoices AppPreferences::loadShortcutChoices() {
    const QString key = Keys::shortcutChoices();
    const auto stored = m_defaults.object(key);
    QVariantMap dictionary = m_defaults.dictionary(key).value_or(QVariantMap());
    // True for an empty dictionary as well, so a value that is not a dictionary has to be caught
    // by the type test below.
    const bool allStrings = std::all_of(dictionary.cbegin(), dictionary.cend(), [](const QVariant& value) {
        return value.typeId() == QMetaType::QString;
    });
    if (stored && (stored->typeId() != QMetaType::QVariantMap || !allStrings))
        keepUnreadable(key, *stored);
    if (!allStrings)
        dictionary.clear();
    ShortcutChoices choices;
    // Looping over the known actions, not over the stored entries, gives each of them an entry in
    // the result and drops stored keys that name no action.
    for (ShortcutAction action : allCases<ShortcutAction>()) {
        const auto choice = fromRawValue<ShortcutChoice>(dictionary.value(toRawValue(action)).toString());
        choices.insert(action, choice.value_or(ShortcutChoice::standard));
    }
    return choices;
}

// The original key is not changed, so the warning and the copy repeat at each start until the
// setting is assigned. The copy has one slot per key: a later unreadable value replaces an earlier
// one. Only the key goes to the log, never the value.
void AppPreferences::keepUnreadable(const QString& key, const QVariant& stored) {
    qCWarning(AppDiagnostics::persistence()) << "Unreadable stored setting kept aside:" << key;
    m_defaults.set(key + u".unreadable"_s, stored);
}

// Assigning and persisting

template <RawValueEnum E, class Signal>
void AppPreferences::assignEnum(E& field, E value, const QString& key, Signal signal) {
    // Published before the store is written, so a slot that runs directly from the signal still
    // finds the old value under the key. Such a slot should use the signal's argument or the
    // getter. The other setters keep this order too.
    publish(this, field, value, signal);
    m_defaults.set(key, toRawValue(value));
}

template <class Signal>
void AppPreferences::assignBool(bool& field, bool value, const QString& key, Signal signal) {
    publish(this, field, value, signal);
    m_defaults.set(key, value);
}

template <class Signal>
void AppPreferences::assignString(QString& field, const QString& value, const QString& key, Signal signal) {
    publish(this, field, value, signal);
    m_defaults.set(key, value);
}

void AppPreferences::setOneDriveDefaultFolderAppearance(OneDriveDefaultFolderAppearance value) {
    assignEnum(m_oneDriveDefaultFolderAppearance, value, Keys::oneDriveDefaultFolderAppearance(),
               &AppPreferences::oneDriveDefaultFolderAppearanceChanged);
}

void AppPreferences::setOfficeFileOpeningMode(OfficeFileOpeningMode value) {
    assignEnum(m_officeFileOpeningMode, value, Keys::officeFileOpeningMode(),
               &AppPreferences::officeFileOpeningModeChanged);
}

void AppPreferences::setUsesOneDriveSignIn(bool value) {
    assignBool(m_usesOneDriveSignIn, value, Keys::usesOneDriveSignIn(),
               &AppPreferences::usesOneDriveSignInChanged);
}

void AppPreferences::setRestorePreviousSession(bool value) {
    assignBool(m_restorePreviousSession, value, Keys::restorePreviousSession(),
               &AppPreferences::restorePreviousSessionChanged);
}

void AppPreferences::setNewTabViewPreference(NewTabViewPreference value) {
    assignEnum(m_newTabViewPreference, value, Keys::newTabViewPreference(),
               &AppPreferences::newTabViewPreferenceChanged);
}

void AppPreferences::setFileConflictBehavior(FileConflictBehavior value) {
    assignEnum(m_fileConflictBehavior, value, Keys::fileConflictBehavior(),
               &AppPreferences::fileConflictBehaviorChanged);
}

void AppPreferences::setFileInfoPresentation(FileInfoPresentation value) {
    assignEnum(m_fileInfoPresentation, value, Keys::fileInfoPresentation(),
               &AppPreferences::fileInfoPresentationChanged);
}

void AppPreferences::setShowsHiddenFiles(bool value) {
    assignBool(m_showsHiddenFiles, value, Keys::showsHiddenFiles(), &AppPreferences::showsHiddenFilesChanged);
}

void AppPreferences::setShowsDSStoreFiles(bool value) {
    assignBool(m_showsDSStoreFiles, value, Keys::showsDSStoreFiles(),
               &AppPreferences::showsDSStoreFilesChanged);
}

void AppPreferences::setShowsTransferProgressWindow(bool value) {
    assignBool(m_showsTransferProgressWindow, value, Keys::showsTransferProgressWindow(),
               &AppPreferences::showsTransferProgressWindowChanged);
}

void AppPreferences::setFileSortOption(FileSortOption value) {
    assignEnum(m_fileSortOption, value, Keys::fileSortOption(), &AppPreferences::fileSortOptionChanged);
}

void AppPreferences::setSortsAscending(bool value) {
    assignBool(m_sortsAscending, value, Keys::sortsAscending(), &AppPreferences::sortsAscendingChanged);
}

void AppPreferences::setDisplayDensity(DisplayDensity value) {
    assignEnum(m_displayDensity, value, Keys::displayDensity(), &AppPreferences::displayDensityChanged);
}

// An out-of-range value is announced before it is corrected. For 205, listeners receive 205, then
// the second call publishes 200 and writes it. The recursion stops there, because a clamped value
// is already within the bounds.
void AppPreferences::setUiZoomPercent(qint64 value) {
    publish(this, m_uiZoomPercent, value, &AppPreferences::uiZoomPercentChanged);
    const qint64 clamped = std::clamp(value, minimumZoomPercent, maximumZoomPercent);
    // Returning here keeps the out-of-range value from reaching the store; only the inner call
    // gets to the write.
    if (clamped != value)
        return setUiZoomPercent(clamped);
    m_defaults.set(Keys::uiZoomPercent(), value);
}

// Follows the pattern of setUiZoomPercent with bounds 12 to 32: assigning 40 announces 40, then
// announces and stores 32.
void AppPreferences::setFileFontSize(qint64 value) {
    publish(this, m_fileFontSize, value, &AppPreferences::fileFontSizeChanged);
    const qint64 clamped = std::clamp(value, minimumFileFontSize, maximumFileFontSize);
    if (clamped != value)
        return setFileFontSize(clamped);
    m_defaults.set(Keys::fileFontSize(), value);
}

void AppPreferences::setShowsFrequentlyUsed(bool value) {
    assignBool(m_showsFrequentlyUsed, value, Keys::showsFrequentlyUsed(),
               &AppPreferences::showsFrequentlyUsedChanged);
}

// The second call must receive a list that normalizedColumns leaves unchanged, otherwise the
// setter would keep calling itself. Any change to that rule has to preserve this.
void AppPreferences::setVisibleColumns(const QList<FileListColumn>& value) {
    publish(this, m_visibleColumns, value, &AppPreferences::visibleColumnsChanged);
    const QList<FileListColumn> normalized = normalizedColumns(value);
    if (normalized != value)
        return setVisibleColumns(normalized);
    m_defaults.set(Keys::visibleColumns(), rawList(value));
}

void AppPreferences::setListColumnWidthsAtEighteenPoints(const QMap<QString, double>& value) {
    publish(this, m_listColumnWidthsAtEighteenPoints, value,
            &AppPreferences::listColumnWidthsAtEighteenPointsChanged);
    // The test below looks at keys alone, so it relies on normalization removing whole entries and
    // not adjusting a width under a key that stays.
    const QMap<QString, double> normalized = ListViewColumnConfiguration::normalizedWidths(value);
    // Compared by size and keys: a map holding not-a-number never equals itself.
    if (normalized.size() != value.size() || normalized.keys() != value.keys())
        return setListColumnWidthsAtEighteenPoints(normalized);
    QVariantMap stored;
    for (auto it = value.constBegin(); it != value.constEnd(); ++it)
        stored.insert(it.key(), it.value());
    m_defaults.set(Keys::listColumnWidths(), stored);
}

// Assigning an empty list announces the empty list first and then the full default set, which is
// what gets stored. Listeners must therefore cope with a moment without items.
void AppPreferences::setToolbarItems(const QList<ToolbarAction>& value) {
    publish(this, m_toolbarItems, value, &AppPreferences::toolbarItemsChanged);
    const QList<ToolbarAction> normalized = normalizedToolbarItems(value);
    if (normalized != value)
        return setToolbarItems(normalized);
    m_defaults.set(Keys::toolbarItems(), rawList(value));
}

// Stored exactly as given; nothing here checks that the identifier belongs to an installed
// application.
void AppPreferences::setTerminalAppBundleIdentifier(const QString& value) {
    assignString(m_terminalAppBundleIdentifier, value, Keys::terminalAppBundleIdentifier(),
                 &AppPreferences::terminalAppBundleIdentifierChanged);
}

// The path is not checked for existence. An empty string is the default.
void AppPreferences::setCustomTerminalAppPath(const QString& value) {
    assignString(m_customTerminalAppPath, value, Keys::customTerminalAppPath(),
                 &AppPreferences::customTerminalAppPathChanged);
}

// Has no normalizing step: a map lacking some actions is kept and written that way. shortcutChoice
// covers the gaps while running, and the next load fills them in.
void AppPreferences::setShortcutChoices(const ShortcutChoices& value) {
    publish(this, m_shortcutChoices, value, &AppPreferences::shortcutChoicesChanged);
    QVariantMap stored;
    for (auto it = value.constBegin(); it != value.constEnd(); ++it)
        stored.insert(toRawValue(it.key()), toRawValue(it.value()));
    m_defaults.set(Keys::shortcutChoices(), stored);
}

// Operations

void AppPreferences::increaseZoom() {
    // The field lies between 50 and 200 once a setter has finished, so the sum cannot overflow. At
    // 200 this announces 210 and then 200 again.
    setUiZoomPercent(m_uiZoomPercent + 10);
}

void AppPreferences::decreaseZoom() {
    setUiZoomPercent(m_uiZoomPercent - 10);
}

void AppPreferences::setToolbarItem(ToolbarAction item, bool isVisible) {
    // Edits a copy, so the field changes only inside the setter, together with its signal and the
    // write.
    QList<ToolbarAction> items = m_toolbarItems;
    if (isVisible) {
        // Leaves without a signal or a write. Hiding an item that is not there takes the other
        // path and still announces and stores the unchanged list.
        if (items.contains(item))
            return;
        items.append(item);
    } else {
        items.removeAll(item);
    }
    setToolbarItems(items);
}

void AppPreferences::setColumn(FileListColumn column, bool isVisible) {
    // Without this return, hiding the name column would announce a list lacking it before
    // normalization could put it back.
    if (column == FileListColumn::name)
        return;
    QList<FileListColumn> columns = m_visibleColumns;
    if (isVisible) {
        if (columns.contains(column))
            return;
        columns.append(column);
    } else {
        columns.removeAll(column);
    }
    setVisibleColumns(columns);
}

ShortcutChoice AppPreferences::shortcutChoice(ShortcutAction action) const {
    return m_shortcutChoices.value(action, ShortcutChoice::standard);
}

// Replaces one entry in a copy of the map, then hands over the whole map, so the signal carries
// all choices and the complete dictionary is rewritten.
void AppPreferences::setShortcutChoice(ShortcutChoice choice, ShortcutAction action) {
    ShortcutChoices choices = m_shortcutChoices;
    choices.insert(action, choice);
    setShortcutChoices(choices);
}

// Runs the ordinary setters one after another, so listeners are notified per setting and can
// observe a mix of old and default values until the last call returns. Copies under ".unreadable"
// keys are not removed.
void AppPreferences::resetToDefaults() {
    setOneDriveDefaultFolderAppearance(OneDriveDefaultFolderAppearance::oneDrive);
    setOfficeFileOpeningMode(OfficeFileOpeningMode::finder);
    setUsesOneDriveSignIn(false);
    setRestorePreviousSession(true);
    setNewTabViewPreference(NewTabViewPreference::inheritCurrent);
    setFileConflictBehavior(FileConflictBehavior::ask);
    setFileInfoPresentation(FileInfoPresentation::finder);
    setShowsHiddenFiles(false);
    setShowsDSStoreFiles(true);
    setShowsTransferProgressWindow(true);
    setTerminalAppBundleIdentifier(defaultTerminalAppBundleIdentifier());
    setCustomTerminalAppPath(QString());
    setFileSortOption(FileSortOption::name);
    setSortsAscending(true);
    setDisplayDensity(DisplayDensity::standard);
    setUiZoomPercent(100);
    setFileFontSize(18);
    setShowsFrequentlyUsed(true);
    setVisibleColumns(defaultColumns());
    setListColumnWidthsAtEighteenPoints({});
    setToolbarItems(defaultToolbarItems());
    // Builds an explicit entry for each action, matching what loadShortcutChoices produces, so the
    // map after a reset equals the one a fresh start would give.
    ShortcutChoices standard;
    for (ShortcutAction action : allCases<ShortcutAction>())
        standard.insert(action, ShortcutChoice::standard);
    setShortcutChoices(standard);
}

} // namespace sorvandel
