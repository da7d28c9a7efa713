#pragma once

#include "preferences/ListViewColumnConfiguration.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

namespace sorvandel {

class AppPreferences;
class BrowserTabs;
class DirectoryViewPreferencesStore;

// The list view's columns of every tab: a folder's own columns from the per-folder store, else the
// settings' default columns. It keeps the open tabs' columns in step when the default changes (in the
// settings or through one of its commands) and when a folder's own columns are forgotten.
//
// Ownership: the workspace owns it; the settings, the per-folder store and the tabs are borrowed and
// outlive it. Thread: main thread only.
class BrowserListColumns : public QObject {
    Q_OBJECT
public:
    BrowserListColumns(AppPreferences& preferences, DirectoryViewPreferencesStore& store, BrowserTabs& tabs,
                       QObject* parent = nullptr);

    // The folder's own columns, else the default.
    ListViewColumnConfiguration resolved(const QString& folder) const;
    // The settings' columns and widths, normalized.
    ListViewColumnConfiguration defaultConfiguration() const;

    // Makes the tab's columns the default: clears every folder's own columns, writes the settings and
    // gives every tab these columns. Nothing for an unknown tab.
    void makeDefault(const QUuid& fromTab);
    // Stores the tab's columns for its folder; other tabs keep theirs until their folder changes.
    void saveForFolder(const QUuid& fromTab);
    // Forgets the tab's folder's own columns and gives the default to every tab showing that folder.
    void resetFolderToDefault(const QUuid& fromTab);
    // Forgets every folder's columns, restores the factory default and gives it to every tab.
    void resetAll();

private:
    void setOnAllTabs(const ListViewColumnConfiguration& configuration);
    // The default changed in the settings: the tabs without columns of their folder's own take it.
    void defaultChanged();

    AppPreferences& m_preferences;
    DirectoryViewPreferencesStore& m_store;
    BrowserTabs& m_tabs;
};

} // namespace sorvandel
