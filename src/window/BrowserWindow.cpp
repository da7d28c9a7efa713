#include "window/BrowserWindow.h"

#include "window/BrowserCommandActions.h"
#include "window/BrowserToolbar.h"
#include "window/ContentView.h"
#include "window/SheetPresenter.h"

#include "views/WindowPlacement.h"

#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace sorvandel {

BrowserWindow::BrowserWindow(ContentView* content, BrowserCommandDispatcher& dispatcher,
                             AppPreferences& preferences, QWidget* parent)
    : QMainWindow(parent)
    , m_content(content)
    , m_sheets(new SheetPresenter(this, this))
    , m_commandActions(new BrowserCommandActions(dispatcher, preferences, this)) {
    setObjectName(u"browserWindow"_s);
    menuBar()->setObjectName(u"menuBar"_s);
    setCentralWidget(content);
    setUnifiedTitleAndToolBarOnMac(false);

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(u"windowToolbar"_s);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->toggleViewAction()->setEnabled(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, toolbar);

    m_toolbar = new BrowserToolbar(m_commandActions, toolbar);
    toolbar->addWidget(m_toolbar);

    // A minimum set here is the window's own: the layout no longer sets it (to a size that may be wider
    // than the screen, which Qt then gives the window), and boundMinimumSize follows the layout instead.
    setMinimumSize(1, 1);
    boundMinimumSize();
}

bool BrowserWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::Show:
    case QEvent::ScreenChangeInternal:
    // A window manager's frame arrives with a move or the window's activation; the room left is smaller.
    case QEvent::Move:
    case QEvent::WindowActivate:
        boundMinimumSize();
        break;
    default:
        break;
    }
    return handled;
}

void BrowserWindow::boundMinimumSize() {
    QScreen* screen = this->screen();
    if (!screen || !layout())
        return;
    const QWindow* handle = windowHandle();
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    const QRect area = screen->availableGeometry();
    const QSize minimum =
        layout()->totalMinimumSize().boundedTo(area.marginsRemoved(frame).size()).expandedTo(QSize(1, 1));
    if (minimum == minimumSize())
        return;
    setMinimumSize(minimum);
    // A window the new minimum made larger may now run past the screen's edge; one the user placed
    // partly off the screen is left there while its minimum holds still.
    if ((windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) ||
        area.contains(geometry().marginsAdded(frame)))
        return;
    const QRect fitted = WindowPlacement::fittedContents(geometry(), frame, area);
    if (fitted != geometry())
        setGeometry(fitted);
}

void BrowserWindow::setFolder(const QString& folder) {
    setWindowTitle(ContentView::windowTitle(folder));
}

} // namespace sorvandel
