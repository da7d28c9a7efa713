#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace sorvandel::Trash {

// Trash::isInTrash() for many paths: the trash locations are worked out once, when it is made (the home
// trash follows the environment of that moment), and a path whose folder was the last one asked about is
// decided by that folder (only a name "files" can make a trash's files folder), so that a large
// selection's paths, mostly in one folder, are each only compared with it. Not thread-safe.
class Locations {
public:
    Locations();
    bool contains(const QString& path);

private:
    bool containsPath(QStringView path) const;

    QString m_homeFiles;
    QString m_homeFilesFolder; // with the closing '/'
    QString m_markers[2];
    std::optional<QString> m_lastFolder;
    bool m_lastFolderInTrash = false;
};

} // namespace sorvandel::Trash
