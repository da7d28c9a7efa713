#pragma once

#include <QHash>
#include <QString>

namespace sorvandel {

// The one key under which the view-state stores remember a folder: its standardized absolute path ("."
// and ".." removed, symbolic links not resolved, no trailing "/" except for the root), so a folder never
// has two keys. A file URL is read back to its path first. Any other text (a virtual location's address)
// is its own key, unchanged.
QString folderPreferenceKey(const QString& folder);

// Adds a value read from a store under its folder's key. Stored keys written by older versions may be
// spelled otherwise ("/a/b/", "/a/./b", a file URL); where several spellings of one folder were stored,
// the one already in standard form wins, and otherwise the first read.
template <class T>
void insertUnderFolderKey(QHash<QString, T>& values, const QString& storedKey, const T& value) {
    const QString key = folderPreferenceKey(storedKey);
    if (key == storedKey || !values.contains(key))
        values.insert(key, value);
}

} // namespace sorvandel
