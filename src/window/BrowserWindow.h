#pragma once

#include "preferences/BrowserPaneLayout.h"

#include <QMainWindow>
#include <functional>

class QToolButton;

namespace sorvandel {

class ContentView;
class SheetPresenter;

// The browser window ("main"): the menu bar, the content root and the one sheet presenter of the
// window. The window closing ends the program (the other windows are auxiliary). Main thread only.
class BrowserWindow final : public QMainWindow {
    Q_OBJECT
public:
    // What the toolbar's pane-layout menu "ペイン構成" does: one pane, two side by side, two stacked.
    struct PaneLayoutCommands {
        std::function<void()> showSinglePane;
        std::function<void(BrowserSplitAxis)> showTwoPanes;
    };

    explicit BrowserWindow(ContentView* content, QWidget* parent = nullptr);

    // The toolbar offers the pane-layout menu once its commands are set.
    void setPaneLayoutCommands(PaneLayoutCommands commands);
    // The menu's symbol shows whether two panes are shown.
    void setShowsTwoPanes(bool two);
    QToolButton* paneLayoutButton() const { return m_paneLayoutButton; }

    ContentView* content() const { return m_content; }
    SheetPresenter* sheets() const { return m_sheets; }

    // Sets the title from the active pane's folder.
    void setFolder(const QString& folder);

private:
    ContentView* m_content;
    SheetPresenter* m_sheets;
    QToolButton* m_paneLayoutButton;
    PaneLayoutCommands m_paneLayoutCommands;
};

} // namespace sorvandel
