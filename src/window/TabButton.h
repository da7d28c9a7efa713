#pragma once

#include "browser/BrowserCommandTable.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <QPointer>

class QMenu;
class QToolButton;

namespace sorvandel {

class TabDragSession;

// What one tab of the strip shows and offers; equal inputs change nothing.
struct TabButtonInputs {
    QString title;
    bool isSelected = false;
    bool isPinned = false;
    // The enabled states of the command table's rows for this tab.
    bool canClose = false; // the pane holds more than one tab and this one is not pinned
    bool canOpenInNewWindow = false;
    bool showsMoveToOtherPane = false; // the window shows two panes
    bool canMoveToOtherPane = false;
    bool canReopenClosedTab = false;
    bool showsListColumnCommands = false; // the tab shows the list

    friend bool operator==(const TabButtonInputs&, const TabButtonInputs&) = default;
};

// One tab of the tab strip ("tabButton"): folder symbol, pin, the title cut in the middle, and the close
// button ("closeTabButton") while the tab can be closed; 90 to 260 wide at its natural width, 32 high.
// A click selects the tab, a double click also closes it (when it can be closed), the context menu holds
// the tab commands, and a dropped tab lands before it, or after it from 45 pixels on. The tab acts on
// nothing itself: it reports each of these through its signals, and its owner acts on the workspace.
// Main thread only.
class TabButton final : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 90;
    static constexpr int maximumWidth = 260;
    static constexpr int tabHeight = 32;
    // A drop this far from the left edge or further goes after the tab, whatever its width.
    static constexpr int placeAfterDistance = 45;

    explicit TabButton(QWidget* parent = nullptr);

    void setInputs(const TabButtonInputs& inputs);
    const TabButtonInputs& inputs() const { return m_inputs; }
    // The session a press arms; default the process's.
    void setDragSession(TabDragSession* session);

    QToolButton* closeButton() const { return m_closeButton; }
    // The title as drawn at the present width: whole when it fits, else cut in the middle.
    QString shownTitle() const;
    // The accessible value: "選択中" and "ピン留め" as they apply, joined by "、".
    QString accessibleValue() const;
    // The context menu, each action reporting its command table row; the caller owns it.
    QMenu* makeContextMenu(QWidget* parent);
    // Whether a drop at this x (in the tab's own coordinates) goes after the tab.
    static bool placesAfter(int x) { return x >= placeAfterDistance; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // A click on the tab.
    void selectRequested();
    // A command table row run on this tab: from the context menu, the close button (closeTab) or a
    // double click on a tab that can be closed (closeTab).
    void commandRequested(sorvandel::BrowserCommand command);
    // A dragged tab's envelope was dropped on this tab; `placeAfter` places it after this tab.
    void tabDropped(const QByteArray& envelope, bool placeAfter);
    // The mouse went down on this tab (not pinned) and moved the start distance: drag it. The tab may be
    // gone when the receivers return.
    void dragRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The width of the select part's content: padding, symbols, title.
    int labelWidth() const;
    // Where the title begins: after the padding, the folder symbol and the pin.
    int titleStart() const;
    TabDragSession& session();

    TabButtonInputs m_inputs;
    QToolButton* m_closeButton;
    QPointer<TabDragSession> m_session;
    QPoint m_pressPosition;
    bool m_pressed = false;
};

} // namespace sorvandel
