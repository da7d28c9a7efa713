#include "window/BrowserWindow.h"

#include "window/ContentView.h"
#include "window/SheetPresenter.h"

using namespace Qt::StringLiterals;

namespace sorvandel {

BrowserWindow::BrowserWindow(ContentView* content, QWidget* parent)
    : QMainWindow(parent)
    , m_content(content)
    , m_sheets(new SheetPresenter(this, this)) {
    setObjectName(u"browserWindow"_s);
    setCentralWidget(content);
    setUnifiedTitleAndToolBarOnMac(false);
}

void BrowserWindow::setFolder(const QString& folder) {
    setWindowTitle(ContentView::windowTitle(folder));
}

} // namespace sorvandel
