#pragma once

#include "app/SettingsForm.h"
#include "files/TerminalAppService.h"
#include "preferences/ShortcutAction.h"
#include "preferences/ShortcutChoice.h"

#include <QWidget>
#include <functional>
#include <optional>

class QTabWidget;

namespace sorvandel {

class AppPreferences;
class SoftwareUpdaterModel;

// The actions the Settings window calls after its own confirmation (the icon-zoom reset at once). The
// application supplies them; an empty action does nothing. Main thread.
struct ResetActions {
    std::function<void()> onResetAll;
    std::function<void()> onResetIconZoom;
    std::function<void()> onResetDirectoryViewModes;
    std::function<void()> onResetColumnWidths;
    std::function<void()> onResetListColumnConfiguration;
};

// What the Settings window edits and calls. The settings object and the updater must outlive the view.
struct SettingsViewInputs {
    AppPreferences* preferences = nullptr;
    SoftwareUpdaterModel* updater = nullptr;
    // Shows again every frequently used place of the sidebar the user hid.
    std::function<void()> restoreFrequentlyUsedLocations;
    ResetActions resets;
};

// The Settings window's ways into the system, replaceable in tests.
struct SettingsViewServices {
    SettingsConfirmFunction confirm;
    // Asks for the custom terminal application; nullopt when the user cancels.
    std::function<std::optional<QString>(QWidget* parent)> chooseTerminalApplication;
    // Tells the user why a chosen file was refused.
    std::function<void(QWidget* parent, const QString& message)> showRefusal;
    std::function<QList<TerminalAppOption>()> installedTerminalApps;
    // Ends a folder-colour write that is still waiting, as cancelled.
    std::function<void()> cancelPendingColorWrite;

    // Message boxes, a file dialog in /usr/share/applications, the installed terminals and the shared
    // colour writer.
    static SettingsViewServices standard();
};

// The Settings window: six tabs whose controls edit the settings object directly (each change is
// written at once, there is no apply or cancel) and redraw from it on every change it announces. Resets
// that reach beyond the settings object are the application's actions, called after a confirmation.
// When OneDrive sign-in is switched off while the window exists, a pending colour write is cancelled.
// A tab's page is built the first time the tab is shown (the first tab's with the window): most are never
// looked at, and every page built with the window would be made, polished and laid out before it
// appears. Main thread only.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(SettingsViewInputs inputs,
                          SettingsViewServices services = SettingsViewServices::standard(),
                          QWidget* parent = nullptr);

    // widget(i) is tab i's page once the tab has been shown; until then a blank stand-in.
    QTabWidget* tabs() const { return m_tabs; }

    // "未選択" for an empty path; else the entry's Name, or the file's own name.
    static QString customTerminalAppDisplayName(const QString& path);
    // The label of one shortcut choice: its prefix, then the key in full-width parentheses.
    static QString shortcutTitle(ShortcutChoice choice, ShortcutAction action);
    static QString shortcutActionTitle(ShortcutAction action);

private:
    void addTab(std::function<QWidget*()> buildPage, const QIcon& icon, const QString& title);
    // Puts tab `index`'s page in place of its stand-in, once; the tab stays current.
    void buildPage(int index);

    QTabWidget* m_tabs = nullptr;
    // Per tab, what builds its page; empty once built.
    QList<std::function<QWidget*()>> m_pageBuilders;
    bool m_lastUsesOneDriveSignIn = false;
};

} // namespace sorvandel
