#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

#include "browser/BrowserFileCommandServices.h"
#include "files/FileInfoSnapshot.h"
#include "files/FileManagerHandOff.h"
#include "files/OpenWithService.h"

namespace sorvandel {

class AppPreferences;
class BrowserTab;
class DirectorySizeCalculationManager;

// What the open commands reach of the workspace: its tabs, new tabs, the selected folders and the
// information request. Main thread; it outlives the commands.
class BrowserOpenHost {
public:
    using TabPointer = std::shared_ptr<BrowserTab>;

    virtual ~BrowserOpenHost() = default;

    // The tab with the id, or null.
    virtual TabPointer tab(const QUuid& id) const = 0;
    // Adds a tab at the folder in the view mode of a tab opened by a command, selected when asked; its id.
    virtual QUuid addTab(const QString& folder, bool select) = 0;
    virtual void selectTab(const QUuid& id) = 0;
    // The folders the selected items open into, in the order of the selected items.
    virtual QStringList selectedDirectoryURLs() const = 0;
    // Publishes the information the window shows as its panel; none: no panel.
    virtual void setFileInfoRequest(std::optional<FileInfoSnapshot> request) = 0;
};

// What the open commands use of the desktop. Plain value; every member is set.
struct BrowserOpenCommandsEnvironment {
    // The applications that open items, and opening with one of them.
    OpenWithService openWithService;
    // Ask the desktop's file manager to show items selected in their folders, or their properties; the
    // completion runs later on the main thread with the answer, `refused` letting the commands fall
    // back to a view of their own.
    using FileManagerRequest =
        std::function<void(const QStringList& paths, FileManagerHandOff::Completion completion)>;
    FileManagerRequest showItemsInFileManager;
    FileManagerRequest showItemPropertiesInFileManager;
    // Starts a terminal at the folder with the resolved application; called on the folder's pool.
    std::function<Result<void>(const QString& folder, const QString& application)> openTerminal;
    // Closes the preview panel before files open in other programs.
    std::function<void()> closePreviewPanel;
    // The pool for work on `path` meant for the shared `pool` (a network mount's own).
    std::function<QThreadPool*(QThreadPool* pool, const QString& path)> poolFor;
};

// The commands that open or hand on the selection without changing a file: open, open with, open
// folders in new tabs, information, folder sizes, and the hand-offs to the desktop's file manager and to
// the terminal of the settings. None tests the busy guard; each acts on the selected tab's selection at
// the moment of the call.
//
// Ownership: the workspace owns the commands and is their host; the selection, the settings and the
// folder-size manager are the workspace's, borrowed. A completion that arrives after the commands went
// away does nothing.
//
// Thread: main thread only; the terminal's folder is looked at off it.
class BrowserOpenCommands : public QObject {
    Q_OBJECT
public:
    using Environment = BrowserOpenCommandsEnvironment;
    using TabPointer = std::shared_ptr<BrowserTab>;

    BrowserOpenCommands(BrowserOpenHost& host, BrowserSelectionSource& selection, AppPreferences& preferences,
                        DirectorySizeCalculationManager& sizes, Environment environment,
                        QObject* parent = nullptr);

    // One folder is entered; one ZIP archive goes to the tab's archive handler; one file opens with its
    // default application (never executed). Several items: one new tab per folder (the last selected),
    // and every file opened with its default application.
    void openSelection();
    // Opens every selected item (folders too) with the application; returns at once, a failure is
    // shown in the banner of the tab selected when the command started.
    void openSelection(const OpenWithApplication& application);
    // One new tab per selected folder, the last one selected; files are ignored.
    void openSelectedDirectoriesInNewTabs();
    // Information on the selected items: the program's own panel (publishes the information request,
    // none when reading the items' dates fails), or the file manager's properties windows by setting,
    // falling back to the own panel where no file manager is there. A file manager that did not answer
    // in time may still show them, so no panel opens by itself then: the banner of the tab selected when
    // the command started says so and offers the own panel. Nothing with nothing selected.
    void requestFileInfo();
    // The program's own information panel for `items` (none when reading their dates fails).
    void showOwnFileInfo(const QList<FileItem>& items);
    // Starts counting the sizes of the selected items (title: the one item's name, else "N項目"); the
    // caller then shows the folder-size window.
    void requestDirectorySizeCalculation();
    // Shows the selected items (nothing selected: the tab's folder) in the file manager; where none
    // answers, their folder opens in a new tab with them selected.
    void revealSelectionInFinder();
    void revealItems(const QList<QString>& urls);
    // Opens the terminal of the settings at the first selected item when that is a folder (not a
    // package), else at the selected tab's folder. The folder is checked and the terminal started off
    // the main thread; a failure is shown afterwards in the banner of the tab that was selected.
    void openInTerminal();
    void openInTerminal(const QString& folder);

private:
    BrowserOpenHost& m_host;
    BrowserSelectionSource& m_selection;
    AppPreferences& m_preferences;
    DirectorySizeCalculationManager& m_sizes;
    Environment m_environment;
};

} // namespace sorvandel
