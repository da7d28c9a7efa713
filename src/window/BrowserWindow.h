#pragma once

#include <QMainWindow>

namespace sorvandel {

class AppPreferences;
class BrowserCommandActions;
class BrowserCommandDispatcher;
class BrowserToolbar;
class ContentView;
class SheetPresenter;

// The browser window ("main"): the menu bar, the content root and the one sheet presenter of the
// window. The window closing ends the program (the other windows are auxiliary). Main thread only.
class BrowserWindow final : public QMainWindow {
    Q_OBJECT
public:
    // The window's controls run their commands through `dispatcher`; the shared actions take their keys
    // from `preferences`. Both outlive the window.
    BrowserWindow(ContentView* content, BrowserCommandDispatcher& dispatcher, AppPreferences& preferences,
                  QWidget* parent = nullptr);

    // The window's one action per argument-free command row, which its menus and toolbar share.
    BrowserCommandActions* commandActions() const { return m_commandActions; }
    // The window toolbar's content; the active pane fills it.
    BrowserToolbar* toolbar() const { return m_toolbar; }

    ContentView* content() const { return m_content; }
    SheetPresenter* sheets() const { return m_sheets; }

    // Sets the title from the active pane's folder.
    void setFolder(const QString& folder);

private:
    ContentView* m_content;
    SheetPresenter* m_sheets;
    BrowserCommandActions* m_commandActions;
    BrowserToolbar* m_toolbar;
};

} // namespace sorvandel
