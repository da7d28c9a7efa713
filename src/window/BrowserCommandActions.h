#pragma once

#include "browser/BrowserCommandDispatcher.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

class QAction;
class QWidget;

namespace sorvandel {

class AppPreferences;

// The window's one QAction for each row of the command table that takes no argument, shared by every
// control that shows the row as the row is (the menu bar, the toolbar's menus): one action per row, so a
// key is registered once whatever the number of menus that show it. Each action is named by its row,
// titled by it, carries the row's key under the user's choices (again whenever the settings announce a
// change) and is enabled by the row's standard rule over the state set last; triggered, it runs the row
// through the dispatcher. The rows a control offers with an argument (a sort key, a tab, an application,
// …) have no action here: their controls make their own entries.
//
// Copy, cut, paste, undo and redo go to a focused text field that can take them first; undo and redo are
// enabled and titled for that field when it can take them back. Rename's key (Return or F2) is shown but
// taken only by the item views (through the window's key monitor). The hidden-files and preview-pane
// switches are checkable: the first shows the setting, the second what the control that shows it sets. The
// actions show their keys in the menu bar but not in the toolbar's popup menus.
//
// `dispatcher` and `preferences` outlive this object. Main thread only.
class BrowserCommandActions final : public QObject {
    Q_OBJECT
public:
    BrowserCommandActions(BrowserCommandDispatcher& dispatcher, AppPreferences& preferences,
                          QObject* parent = nullptr);

    // The row's action; nullptr for a row that takes an argument.
    QAction* action(BrowserCommand command) const;
    // Whether a control needs an argument to run the row (it then has no shared action).
    static bool takesArgument(BrowserCommand command);

    // The workspace state the enabled rules read from now on; every action's enabled state is brought
    // in step with it, then stateChanged() is emitted.
    void setState(const BrowserCommandState& state);
    const BrowserCommandState& state() const { return m_state; }
    // Brings the enabled states and the undo and redo titles in step with the state and the focused text
    // field as they are now (a field's own undo history changes without telling anyone).
    void refresh();

    BrowserCommandDispatcher& dispatcher() const { return m_dispatcher; }

    // The focused editable text widget of the active window that can take `operation` ("copy", "cut",
    // "paste", "undo", "redo"), or nullptr.
    static QWidget* textTarget(const QString& operation);
    static QString undoTitle(bool textCanUndo, const std::optional<QString>& fileActionName);
    static QString redoTitle(bool textCanRedo, const std::optional<QString>& fileActionName);

Q_SIGNALS:
    // The state was set: controls that read it for entries of their own follow.
    void stateChanged();

private:
    void trigger(BrowserCommand command);
    // The keys under the user's choices and the hidden-files switch's check.
    void applySettings();

    BrowserCommandDispatcher& m_dispatcher;
    AppPreferences& m_preferences;
    BrowserCommandState m_state;
    QHash<BrowserCommand, QAction*> m_actions;
};

} // namespace sorvandel
