#pragma once

#include "files/SavedSearch.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace sorvandel {

class DefaultsStore;

// The saved searches, the recent searches and the recent folders of one workspace model, each written to
// the defaults database the moment it changes. Several instances share the keys: the last writer wins.
// Stored form under the key prefix: ".savedSearches" (data: compact JSON array of saved searches),
// ".searchHistory" (array of strings, newest first) and ".locationHistory" (array of URL strings, newest
// first). Nothing is written while loading. A stored list that cannot be read whole (an entry that does
// not decode) is loaded as far as it can be, and its raw value is kept under the key + ".unreadable" in the
// same write that first replaces it.
//
// Thread: main thread only. The defaults store is not owned and must outlive this object.
class WorkspaceActivityStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<sorvandel::SavedSearch> savedSearches READ savedSearches WRITE setSavedSearches NOTIFY
                   savedSearchesChanged)
    Q_PROPERTY(QStringList searchHistory READ searchHistory NOTIFY searchHistoryChanged)
    Q_PROPERTY(QList<QUrl> locationHistory READ locationHistory NOTIFY locationHistoryChanged)
public:
    static constexpr int maximumSearchHistory = 30;
    static constexpr int maximumLocationHistory = 50;

    WorkspaceActivityStore(DefaultsStore& defaults, const QString& keyPrefix, QObject* parent = nullptr);

    const QList<SavedSearch>& savedSearches() const { return m_savedSearches; }
    // Publishes the list; the caller persists it with persistSavedSearches().
    void setSavedSearches(const QList<SavedSearch>& searches);
    const QStringList& searchHistory() const { return m_searchHistory; }
    const QList<QUrl>& locationHistory() const { return m_locationHistory; }

    QString savedSearchesKey() const { return m_keyPrefix + QStringLiteral(".savedSearches"); }
    QString searchHistoryKey() const { return m_keyPrefix + QStringLiteral(".searchHistory"); }
    QString locationHistoryKey() const { return m_keyPrefix + QStringLiteral(".locationHistory"); }

    // Moves the folder (standardized) to the front of the location history, keeps 50, writes the list.
    void recordLocation(const QUrl& url);
    // Moves the trimmed text to the front of the search history, keeps 30, writes the list. Blank text
    // changes and writes nothing.
    void recordSearch(const QString& text);
    // Removes every saved search with this identity and writes the list (also when none matched).
    void removeSavedSearch(const QUuid& id);
    // Writes the saved searches as one JSON array.
    void persistSavedSearches();

Q_SIGNALS:
    void savedSearchesChanged(const QList<sorvandel::SavedSearch>& searches);
    void searchHistoryChanged(const QStringList& history);
    void locationHistoryChanged(const QList<QUrl>& history);
    void changed();

private:
    void load();
    void keepAsideOnNextWrite(const QString& key, const QVariant& stored);
    void write(const QString& key, const QVariant& value);

    DefaultsStore& m_defaults;
    QString m_keyPrefix;
    QList<SavedSearch> m_savedSearches;
    QStringList m_searchHistory;
    QList<QUrl> m_locationHistory;
    // Raw stored values not wholly read, by key, until their key is next written.
    QHash<QString, QVariant> m_unreadable;
};

} // namespace sorvandel
