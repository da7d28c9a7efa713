#pragma once

#include "browser/BrowserCommandTable.h"
#include "files/FileItem.h"
#include "operations/FileTransferOperation.h"
#include "preferences/BrowserPaneLayout.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>

namespace sorvandel {

// The argument of setSortsAscending.
enum class SortOrder { ascending, descending };

// The argument of selectTab: a zero-based position among the active pane's tabs.
struct TabPosition {
    int index = 0;

    friend bool operator==(const TabPosition&, const TabPosition&) = default;
};

// Where one control runs a command from, and what with.
struct CommandContext {
    // The pane of the control: it becomes the active pane before the command runs. None: the command
    // runs on the active pane as it is (the menu bar, the active pane's keys).
    std::optional<BrowserPaneID> pane;
    // The control, whose rule decides whether the command is enabled and runs.
    BrowserCommandSurface surface = BrowserCommandSurface::standard;
    // The items the control acts on: a menu's items, which a column's menu has not selected yet. Empty:
    // the selection.
    QStringList items;
    // The state the enabled answer reads, when the control has it already (a menu's, with its items for
    // the selection). None: the workspace's as it is now.
    std::optional<BrowserCommandState> state;
    // The argument of a command that takes one: the application of openWith, the colour of
    // setLabelColor and of setOneDriveColor, the view mode of setViewMode, the sort key of setSortOption,
    // the order of setSortsAscending, the saved workspace of selectWorkspace and the position of
    // selectTab. A command without its argument does nothing.
    std::variant<std::monostate, OpenWithApplication, FinderTagColor, OneDriveFolderColor, BrowserViewMode,
                 FileSortOption, SortOrder, QUuid, TabPosition>
        argument;
    // The tab a tab command acts on (a tab button's) in place of the selected tab; the enabled answer
    // then reads that tab's own values (BrowserCommandState::forTab). None: the selected tab.
    std::optional<QUuid> tab;
};

// The one way from a window's controls to its workspace: every menu, key, toolbar button and item view of
// one window runs its commands here, through their rows of the command table. The views keep a reference
// to it from their construction on (it outlives them) and keep no callbacks of their own for commands.
// The few requests of a pane that are no row of the table (an in-place rename's new name, a drop) are
// members of their own. Virtual so that tests can record what the views ask. Main thread.
class BrowserCommandDispatcher {
public:
    // `target` is the window's part of the commands (the workspace and the window's hooks); its surface
    // and arguments are replaced by each run's context.
    explicit BrowserCommandDispatcher(BrowserCommandTarget target);
    virtual ~BrowserCommandDispatcher();
    BrowserCommandDispatcher(const BrowserCommandDispatcher&) = delete;
    BrowserCommandDispatcher& operator=(const BrowserCommandDispatcher&) = delete;

    // The row's rule for the context's surface over the context's state (else the workspace's), with the
    // context's tab's own values when it names one.
    virtual bool isEnabled(BrowserCommand command, const CommandContext& context) const;
    // The workspace's state as it is now, which isEnabled reads when the context brings none: a control
    // that asks about many commands takes it once and hands it in.
    virtual BrowserCommandState state() const;
    // Makes the context's pane active, then runs the row when it is enabled over the workspace as it is
    // then (BrowserCommandTable::run); a disabled row does nothing more.
    virtual void run(BrowserCommand command, const CommandContext& context);

    // Makes the pane the active pane (also when it already is: the workspace records it).
    virtual void activatePane(const BrowserPaneID& pane);
    // Renames the one selected item of the context's pane (made active first) to `name`.
    virtual void renameSelection(const CommandContext& context, const QString& name);
    // Copies or moves dropped items into `destination`; the context's pane becomes active first.
    virtual void dropItems(const CommandContext& context, const QList<QString>& paths,
                           const QString& destination, FileTransferOperation operation);
    // Remembers a view mode for a folder, so that a tab keeps it when it goes there.
    virtual void rememberViewMode(BrowserViewMode mode, const QString& folder);
    // Finds the applications that open every one of the context's items (none: the selection's) off the
    // main thread (the context's pane becomes active first); `done` gets them in the order to show, on the
    // main thread, unless `receiver` is gone by then.
    virtual void openWithApplications(const CommandContext& context, QObject* receiver,
                                      std::function<void(QList<OpenWithApplication>)> done);
    // Whether a paste can start: the pasteboard holds something to paste (a paste given while another is
    // prepared waits for its turn).
    virtual bool canPaste() const;
    // The selected items of the active pane's selected tab (a menu that marks them reads them as it opens).
    virtual QList<FileItem> selectedItems() const;

    const BrowserCommandTarget& target() const { return m_target; }

private:
    BrowserCommandTarget m_target;
};

} // namespace sorvandel
