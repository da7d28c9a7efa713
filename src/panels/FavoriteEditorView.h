#pragma once

#include "sidebar/SidebarLocation.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sorvandel {

// The sheet that edits one favourite: its display name, its group and, for a folder on disk, the
// folder (typed, or chosen in a folder chooser). "保存" announces the name and group as typed and the new
// folder, when it differs from the present one (`saved`), then closes. Whether the typed folder exists is
// checked off the main thread (a dead network mount must not stop the window); "保存" waits for the answer,
// and the sheet says so while it waits. Main thread only.
class FavoriteEditorView final : public QDialog {
    Q_OBJECT
public:
    // Whether a folder stands at the path; runs on the utility pool.
    using FolderCheck = std::function<bool(const QString& path)>;
    // Runs a folder chooser starting in `folder`; the chosen folder, or nullopt when cancelled.
    using FolderChooser = std::function<std::optional<QString>(const QString& folder)>;

    // The checker and the chooser are the program's own when empty (tests replace them).
    explicit FavoriteEditorView(SidebarLocation favorite, QWidget* parent = nullptr,
                                FolderCheck isFolder = {}, FolderChooser chooseFolder = {});

    // The folder the typed path names, standardized, or nullopt when nothing changes: the favourite is
    // not a folder on disk, the trimmed path is empty, or it names the present folder. A leading "~" or
    // "~user" is the home folder; a relative path is taken inside `home` (never the process's folder).
    static std::optional<QString> editedURL(const SidebarLocation& favorite, const QString& typedPath,
                                            const QString& home);
    // The favourite's row shows a path: a folder on disk, not a separator.
    static bool editsPath(const SidebarLocation& favorite);
    static bool canSave(const QString& name, bool pathIsMissing);

    QLineEdit* nameField() const { return m_nameField; }
    QLineEdit* groupField() const { return m_groupField; }
    QLineEdit* pathField() const { return m_pathField; }
    // A folder was typed that is not there (or the check has not answered yet: `isChecking`).
    bool pathIsMissing() const { return m_pathIsMissing; }
    bool isChecking() const { return m_checking; }

    // Every way of closing emits `closed` once.
    void done(int result) override;

Q_SIGNALS:
    // The check of the typed folder has answered.
    void pathChecked();
    // "保存": the name and group as typed, and the new folder (nullopt: unchanged). Emitted before the
    // sheet closes; a receiver that ends the sheet uses deleteLater.
    void saved(const QString& name, const QString& group, const std::optional<QString>& url);
    // The sheet is closing, by any way; emitted once.
    void closed();

private:
    void pathChanged();
    void updateSaveButton();
    void save();
    void choosePath();

    SidebarLocation m_favorite;
    FolderCheck m_isFolder;
    FolderChooser m_chooseFolder;
    QString m_home;
    quint64 m_checkGeneration = 0;
    bool m_checking = false;
    bool m_pathIsMissing = false;
    bool m_closed = false;

    QLineEdit* m_nameField;
    QLineEdit* m_groupField;
    QLineEdit* m_pathField = nullptr;
    QLabel* m_missingLabel = nullptr;
    QLabel* m_checkingLabel = nullptr;
    QPushButton* m_saveButton;
};

// The sheet that renames one favourites group; a name another group already has is refused.
// Main thread only.
class FavoriteGroupRenameView final : public QDialog {
    Q_OBJECT
public:
    FavoriteGroupRenameView(QString currentName, QStringList existingNames, QWidget* parent = nullptr);

    // The trimmed name is another group's (whole text, case-sensitive, canonically equivalent forms
    // equal); the present name is never a duplicate.
    static bool isDuplicate(const QString& name, const QString& currentName,
                            const QStringList& existingNames);
    static bool canSave(const QString& name, const QString& currentName, const QStringList& existingNames);

    QLineEdit* nameField() const { return m_nameField; }

    // Every way of closing emits `closed` once.
    void done(int result) override;

Q_SIGNALS:
    // "保存": the new name, trimmed. Emitted before the sheet closes.
    void saved(const QString& name);
    // The sheet is closing, by any way; emitted once.
    void closed();

private:
    void update();
    void save();

    QString m_currentName;
    QStringList m_existingNames;
    bool m_closed = false;

    QLineEdit* m_nameField;
    QLabel* m_duplicateLabel;
    QPushButton* m_saveButton;
};

} // namespace sorvandel
