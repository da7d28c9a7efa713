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
// window. The window closing ends the program (the other windows are auxiliary). Its minimum size is its
// layout's, bounded by the available area of its screen (less the window manager's frame): a window is
// never wider or taller than that area, and where the panes' minimum widths add up to more, they give
// way. Main thread only.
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

protected:
    bool event(QEvent* event) override;

private:
    // Sets the minimum size from the layout's, bounded by the screen; where a changed minimum leaves the
    // window's frame past the screen's edge, fits it back inside.
    void boundMinimumSize();

    ContentView* m_content;
    SheetPresenter* m_sheets;
    BrowserCommandActions* m_commandActions;
    BrowserToolbar* m_toolbar;
};

} // namespace sorvandel
