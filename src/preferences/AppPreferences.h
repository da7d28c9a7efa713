#pragma once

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

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

namespace sorvandel {

class DefaultsStore;

// The settings of one running instance. Each setting is read from the defaults once, at creation, and
// written back the moment it is assigned (every assignment writes, equal values included). Bounded and
// structured settings are kept canonical: an assignment that is not canonical is announced, then
// replaced by its canonical form (announced again), which alone is written. An enumeration stored in an
// unreadable form is repaired in the store while loading; nothing else is written at load.
//
// Each setting has a getter, a setter, and a signal carrying the new value after it is stored; every
// setter also emits changed(). Writes by other instances are not observed.
//
// Thread: main thread only. The defaults store must outlive this object.
class AppPreferences : public QObject {
    Q_OBJECT
public:
    using ShortcutChoices = QMap<ShortcutAction, ShortcutChoice>;

    // The defaults key of each setting.
    struct Keys {
        static QString oneDriveDefaultFolderAppearance();
        static QString officeFileOpeningMode();
        static QString usesOneDriveSignIn();
        static QString restorePreviousSession();
        static QString newTabViewPreference();
        static QString fileConflictBehavior();
        static QString fileInfoPresentation();
        static QString showsHiddenFiles();
        static QString showsDSStoreFiles();
        static QString showsTransferProgressWindow();
        static QString fileSortOption();
        static QString sortsAscending();
        static QString displayDensity();
        static QString uiZoomPercent();
        static QString fileFontSize();
        static QString showsFrequentlyUsed();
        static QString visibleColumns();
        static QString listColumnWidths();
        static QString toolbarItems();
        static QString terminalAppBundleIdentifier();
        static QString customTerminalAppPath();
        static QString shortcutChoices();
        // All twenty-two, in the order of the settings.
        static QStringList all();
    };

    static constexpr qint64 minimumZoomPercent = 50;
    static constexpr qint64 maximumZoomPercent = 200;
    static constexpr qint64 minimumFileFontSize = 12;
    static constexpr qint64 maximumFileFontSize = 32;

    static QList<FileListColumn> defaultColumns() { return defaultFileListColumns(); }
    static QList<ToolbarAction> defaultToolbarItems() { return allCases<ToolbarAction>(); }
    static QString defaultTerminalAppBundleIdentifier() { return QStringLiteral("com.apple.Terminal"); }

    // Removes repeats (first occurrence kept); an empty result gives the default columns; name first.
    static QList<FileListColumn> normalizedColumns(const QList<FileListColumn>& columns);
    // Removes repeats (first occurrence kept); an empty input gives all eight groups.
    static QList<ToolbarAction> normalizedToolbarItems(const QList<ToolbarAction>& items);

    explicit AppPreferences(DefaultsStore& defaults, QObject* parent = nullptr);

    OneDriveDefaultFolderAppearance oneDriveDefaultFolderAppearance() const {
        return m_oneDriveDefaultFolderAppearance;
    }
    OfficeFileOpeningMode officeFileOpeningMode() const { return m_officeFileOpeningMode; }
    bool usesOneDriveSignIn() const { return m_usesOneDriveSignIn; }
    bool restorePreviousSession() const { return m_restorePreviousSession; }
    NewTabViewPreference newTabViewPreference() const { return m_newTabViewPreference; }
    FileConflictBehavior fileConflictBehavior() const { return m_fileConflictBehavior; }
    FileInfoPresentation fileInfoPresentation() const { return m_fileInfoPresentation; }
    bool showsHiddenFiles() const { return m_showsHiddenFiles; }
    bool showsDSStoreFiles() const { return m_showsDSStoreFiles; }
    bool showsTransferProgressWindow() const { return m_showsTransferProgressWindow; }
    FileSortOption fileSortOption() const { return m_fileSortOption; }
    bool sortsAscending() const { return m_sortsAscending; }
    DisplayDensity displayDensity() const { return m_displayDensity; }
    qint64 uiZoomPercent() const { return m_uiZoomPercent; }
    qint64 fileFontSize() const { return m_fileFontSize; }
    bool showsFrequentlyUsed() const { return m_showsFrequentlyUsed; }
    QList<FileListColumn> visibleColumns() const { return m_visibleColumns; }
    QMap<QString, double> listColumnWidthsAtEighteenPoints() const {
        return m_listColumnWidthsAtEighteenPoints;
    }
    QList<ToolbarAction> toolbarItems() const { return m_toolbarItems; }
    QString terminalAppBundleIdentifier() const { return m_terminalAppBundleIdentifier; }
    QString customTerminalAppPath() const { return m_customTerminalAppPath; }
    ShortcutChoices shortcutChoices() const { return m_shortcutChoices; }

    void setOneDriveDefaultFolderAppearance(OneDriveDefaultFolderAppearance value);
    void setOfficeFileOpeningMode(OfficeFileOpeningMode value);
    void setUsesOneDriveSignIn(bool value);
    void setRestorePreviousSession(bool value);
    void setNewTabViewPreference(NewTabViewPreference value);
    void setFileConflictBehavior(FileConflictBehavior value);
    void setFileInfoPresentation(FileInfoPresentation value);
    void setShowsHiddenFiles(bool value);
    void setShowsDSStoreFiles(bool value);
    void setShowsTransferProgressWindow(bool value);
    void setFileSortOption(FileSortOption value);
    void setSortsAscending(bool value);
    void setDisplayDensity(DisplayDensity value);
    void setUiZoomPercent(qint64 value);
    void setFileFontSize(qint64 value);
    void setShowsFrequentlyUsed(bool value);
    void setVisibleColumns(const QList<FileListColumn>& value);
    void setListColumnWidthsAtEighteenPoints(const QMap<QString, double>& value);
    void setToolbarItems(const QList<ToolbarAction>& value);
    void setTerminalAppBundleIdentifier(const QString& value);
    void setCustomTerminalAppPath(const QString& value);
    void setShortcutChoices(const ShortcutChoices& value);

    // uiZoomPercent as a factor (100 gives 1.0).
    double uiZoomScale() const { return double(m_uiZoomPercent) / 100.0; }
    // Plus or minus 10 percent; the bounds clamp.
    void increaseZoom();
    void decreaseZoom();

    // Showing a group already shown does nothing; hiding removes every occurrence (hiding the last group
    // shows all eight again).
    void setToolbarItem(ToolbarAction item, bool isVisible);
    // The name column is never changed. Showing appends; hiding removes every occurrence.
    void setColumn(FileListColumn column, bool isVisible);

    // standard when the dictionary has no entry for the action.
    ShortcutChoice shortcutChoice(ShortcutAction action) const;
    void setShortcutChoice(ShortcutChoice choice, ShortcutAction action);

    // Assigns every default, each written through its own rule: all twenty-two keys are written.
    void resetToDefaults();

Q_SIGNALS:
    void oneDriveDefaultFolderAppearanceChanged(sorvandel::OneDriveDefaultFolderAppearance value);
    void officeFileOpeningModeChanged(sorvandel::OfficeFileOpeningMode value);
    void usesOneDriveSignInChanged(bool value);
    void restorePreviousSessionChanged(bool value);
    void newTabViewPreferenceChanged(sorvandel::NewTabViewPreference value);
    void fileConflictBehaviorChanged(sorvandel::FileConflictBehavior value);
    void fileInfoPresentationChanged(sorvandel::FileInfoPresentation value);
    void showsHiddenFilesChanged(bool value);
    void showsDSStoreFilesChanged(bool value);
    void showsTransferProgressWindowChanged(bool value);
    void fileSortOptionChanged(sorvandel::FileSortOption value);
    void sortsAscendingChanged(bool value);
    void displayDensityChanged(sorvandel::DisplayDensity value);
    void uiZoomPercentChanged(qint64 value);
    void fileFontSizeChanged(qint64 value);
    void showsFrequentlyUsedChanged(bool value);
    void visibleColumnsChanged(const QList<sorvandel::FileListColumn>& value);
    void listColumnWidthsAtEighteenPointsChanged(const QMap<QString, double>& value);
    void toolbarItemsChanged(const QList<sorvandel::ToolbarAction>& value);
    void terminalAppBundleIdentifierChanged(const QString& value);
    void customTerminalAppPathChanged(const QString& value);
    void shortcutChoicesChanged(const sorvandel::AppPreferences::ShortcutChoices& value);
    // Emitted by every setter, after the setting's own signal.
    void changed();

private:
    template <RawValueEnum E, class Signal>
    void assignEnum(E& field, E value, const QString& key, Signal signal);
    template <class Signal>
    void assignBool(bool& field, bool value, const QString& key, Signal signal);
    template <class Signal>
    void assignString(QString& field, const QString& value, const QString& key, Signal signal);

    template <RawValueEnum E>
    E loadEnum(const QString& key, E fallback);
    bool loadBool(const QString& key, bool fallback) const;
    qint64 loadInteger(const QString& key, qint64 fallback, qint64 minimum, qint64 maximum) const;
    template <RawValueEnum E>
    QList<E> loadList(const QString& key);
    QMap<QString, double> loadWidths();
    ShortcutChoices loadShortcutChoices();
    // Keeps a stored value that cannot be read at all under the key plus ".unreadable", so the next
    // write of the setting does not destroy it.
    void keepUnreadable(const QString& key, const QVariant& stored);

    DefaultsStore& m_defaults;

    OneDriveDefaultFolderAppearance m_oneDriveDefaultFolderAppearance;
    OfficeFileOpeningMode m_officeFileOpeningMode;
    bool m_usesOneDriveSignIn;
    bool m_restorePreviousSession;
    NewTabViewPreference m_newTabViewPreference;
    FileConflictBehavior m_fileConflictBehavior;
    FileInfoPresentation m_fileInfoPresentation;
    bool m_showsHiddenFiles;
    bool m_showsDSStoreFiles;
    bool m_showsTransferProgressWindow;
    FileSortOption m_fileSortOption;
    bool m_sortsAscending;
    DisplayDensity m_displayDensity;
    qint64 m_uiZoomPercent;
    qint64 m_fileFontSize;
    bool m_showsFrequentlyUsed;
    QList<FileListColumn> m_visibleColumns;
    QMap<QString, double> m_listColumnWidthsAtEighteenPoints;
    QList<ToolbarAction> m_toolbarItems;
    QString m_terminalAppBundleIdentifier;
    QString m_customTerminalAppPath;
    ShortcutChoices m_shortcutChoices;
};

} // namespace sorvandel
