#pragma once

#include <QListWidget>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>
#include <variant>

class QPushButton;

namespace sorvandel {

class SavedWorkspaceManaging;
class WorkspaceNameEditor;

// The list of the workspace-settings window: single selection, rows dragged to new places. A drop is not
// applied by the list itself: it reports the moved rows and the destination (the row the moved rows go
// before; the row count for the end) and the owner redraws from the model. Main thread only.
class WorkspaceSettingsList final : public QListWidget {
    Q_OBJECT
public:
    explicit WorkspaceSettingsList(QWidget* parent = nullptr);

    std::function<void(const QList<int>& rows, int destination)> onMove;
    // The destination for a drop at `position` in the viewport: before the row under it when in its
    // upper half, after it when in its lower half, the end below the last row.
    int destinationAt(const QPoint& position) const;
    // Reports the selected rows as dropped at `position`; what a drop from this list does.
    void dropSelectedRows(const QPoint& position);

protected:
    void dropEvent(QDropEvent* event) override;
};

// The content of the window "workspace-settings": the saved workspaces in the user's order with the one
// in use marked, reordered by dragging; create, rename, duplicate and delete; a name sheet that refuses
// names already taken; a deletion the model did not make is told in an alert. Every change goes to the
// model, which the list redraws from; the window keeps only its selection and the open sheet. Main thread
// only.
class WorkspaceSettingsView final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceSettingsView(SavedWorkspaceManaging* workspace, QWidget* parent = nullptr);
    ~WorkspaceSettingsView() override;

    struct CreateSheet {};
    struct RenameSheet {
        QUuid id;
        QString currentName;
    };
    using NameSheet = std::variant<CreateSheet, RenameSheet>;
    // "create", or "rename." and the identifier.
    static QString identity(const NameSheet& sheet);

    std::optional<QUuid> selectedWorkspaceID() const { return m_selectedWorkspaceID; }
    void setSelectedWorkspaceID(const std::optional<QUuid>& id);
    // The open name sheet, or nullptr.
    WorkspaceNameEditor* nameSheet() const;
    // Opens the rename sheet for that workspace after selecting it (a double click or the row's menu).
    void beginRename(const QUuid& id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* makeRow(const QUuid& id, const QString& name, bool inUse);
    void refreshButtons();
    void openSheet(const NameSheet& sheet);
    void duplicateSelected();
    void deleteSelected();
    // Tells, in a window-modal alert, that the workspace `name` was not deleted and why.
    void showNotDeleted(const QString& name);

    QPointer<SavedWorkspaceManaging> m_workspace;
    WorkspaceSettingsList* m_list = nullptr;
    QPushButton* m_rename = nullptr;
    QPushButton* m_duplicate = nullptr;
    QPushButton* m_delete = nullptr;
    std::optional<QUuid> m_selectedWorkspaceID;
    std::optional<NameSheet> m_nameSheet;
    QPointer<WorkspaceNameEditor> m_sheet;
    bool m_rebuilding = false;
};

} // namespace sorvandel
