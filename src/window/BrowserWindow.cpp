#include "window/BrowserWindow.h"

#include "window/BrowserCommandActions.h"
#include "window/BrowserToolbar.h"
#include "window/ContentView.h"
#include "window/SheetPresenter.h"

#include <QMenuBar>
#include <QToolBar>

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
}

void BrowserWindow::setFolder(const QString& folder) {
    setWindowTitle(ContentView::windowTitle(folder));
}

} // namespace sorvandel
