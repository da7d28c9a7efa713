#pragma once

#include "platform/AppError.h"
#include "preferences/BrowserViewMode.h"
#include "preferences/FileSortOption.h"
#include "preferences/ListViewColumnConfiguration.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace sorvandel {

class DefaultsStore;

// Remembers per folder how the user last viewed it: view mode, icon zoom, sort key and direction, and the
// list-column configuration. The whole map lives in memory and is written, as one JSON value under
// "AppPreferences.directoryViewSettings", after every change. A missing or unreadable stored value starts
// an empty map; an unreadable one is first kept under the key plus ".unreadable".
//
// Folders are keyed by folderPreferenceKey(): one key per folder, however the path is spelled.
// Other running instances' changes are not seen; the last writer wins.
//
// Thread: main thread only. The defaults store must outlive this object.
class DirectoryViewPreferencesStore {
public:
    // What is remembered for one folder. An absent field means "nothing remembered": the caller uses its
    // own default.
    struct Settings {
        std::optional<BrowserViewMode> viewMode;
        std::optional<double> iconZoomScale;
        std::optional<FileSortOption> sortOption;
        std::optional<bool> sortsAscending;
        std::optional<ListViewColumnConfiguration> listColumnConfiguration;

        bool isEmpty() const;
        // Writes only the fields that are present.
        QJsonObject toJson() const;
        // Every key is optional; a value of the wrong type or a raw string that names no case fails.
        static Result<Settings> fromJson(const QJsonValue& value);

        friend bool operator==(const Settings&, const Settings&) = default;
    };

    static QString defaultsKey() { return QStringLiteral("AppPreferences.directoryViewSettings"); }

    // The process-wide store on the standard defaults, made on first use.
    static DirectoryViewPreferencesStore& shared();

    explicit DirectoryViewPreferencesStore(DefaultsStore& defaults);

    std::optional<Settings> settings(const QString& folder) const;

    void setViewMode(BrowserViewMode viewMode, const QString& folder);
    // A zoom scale that is not finite cannot be written as JSON and is ignored.
    void setIconZoomScale(double scale, const QString& folder);
    void setSortOption(FileSortOption option, const QString& folder);
    void setSortsAscending(bool ascending, const QString& folder);
    // Stored as given, without normalisation.
    void setListColumnConfiguration(const ListViewColumnConfiguration& configuration, const QString& folder);
    // Clears the folder's configuration, drops an entry left empty, and writes (also with no entry).
    void removeListColumnConfiguration(const QString& folder);

    // Clear the field in every entry and write once. The first two drop entries left empty; the zoom
    // reset keeps them as empty records.
    void resetAllViewModes();
    void resetAllIconZoomScales();
    void resetAllListColumnConfigurations();

    qsizetype count() const { return m_settingsByPath.size(); }

private:
    template <class Change>
    void update(const QString& folder, Change change);
    template <class Change>
    void resetAll(Change change, bool dropEmptied);
    void store(const QString& key, const Settings& settings);
    void persist();

    DefaultsStore& m_defaults;
    QHash<QString, Settings> m_settingsByPath;
    // Each entry's JSON member text ("key":{...}), kept so a change re-encodes only its own entry.
    QHash<QString, QByteArray> m_encodedByPath;
};

} // namespace sorvandel
