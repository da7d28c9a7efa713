#include "window/BrowserWindow.h"

#include "views/SymbolIcons.h"
#include "window/ContentView.h"
#include "window/SheetPresenter.h"

#include <QMenu>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace sorvandel {

BrowserWindow::BrowserWindow(ContentView* content, QWidget* parent)
    : QMainWindow(parent)
    , m_content(content)
    , m_sheets(new SheetPresenter(this, this)) {
    setObjectName(u"browserWindow"_s);
    setCentralWidget(content);
    setUnifiedTitleAndToolBarOnMac(false);

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(u"windowToolbar"_s);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->toggleViewAction()->setEnabled(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, toolbar);

    m_paneLayoutButton = new QToolButton(toolbar);
    m_paneLayoutButton->setObjectName(u"paneLayoutMenu"_s);
    m_paneLayoutButton->setToolTip(u"ペイン構成"_s);
    m_paneLayoutButton->setAccessibleName(u"ペイン構成"_s);
    m_paneLayoutButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_paneLayoutButton);
    menu->setObjectName(u"paneLayoutMenuItems"_s);
    const auto add = [&](const QString& name, const QString& title, std::function<void()> run) {
        QAction* action = menu->addAction(title);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, std::move(run));
    };
    add(u"singlePaneAction"_s, u"1ペイン"_s, [this] {
        if (m_paneLayoutCommands.showSinglePane)
            m_paneLayoutCommands.showSinglePane();
    });
    add(u"sideBySidePanesAction"_s, u"左右2ペイン"_s, [this] {
        if (m_paneLayoutCommands.showTwoPanes)
            m_paneLayoutCommands.showTwoPanes(BrowserSplitAxis::horizontal);
    });
    add(u"stackedPanesAction"_s, u"上下2ペイン"_s, [this] {
        if (m_paneLayoutCommands.showTwoPanes)
            m_paneLayoutCommands.showTwoPanes(BrowserSplitAxis::vertical);
    });
    m_paneLayoutButton->setMenu(menu);
    toolbar->addWidget(m_paneLayoutButton);
    setShowsTwoPanes(false);
    setPaneLayoutCommands({});
}

void BrowserWindow::setPaneLayoutCommands(PaneLayoutCommands commands) {
    m_paneLayoutCommands = std::move(commands);
    m_paneLayoutButton->setEnabled(m_paneLayoutCommands.showSinglePane && m_paneLayoutCommands.showTwoPanes);
}

void BrowserWindow::setShowsTwoPanes(bool two) {
    m_paneLayoutButton->setIcon(
        SymbolIcons::icon(two ? u"rectangle.split.2x1.fill"_s : u"rectangle.split.2x1"_s));
}

void BrowserWindow::setFolder(const QString& folder) {
    setWindowTitle(ContentView::windowTitle(folder));
}

} // namespace sorvandel
