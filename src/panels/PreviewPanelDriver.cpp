/*
 * Puts real widgets behind the interfaces the shared quick look controller works with. install()
 * hands that controller two factories: one makes the panel's driver, the other finds the adapter
 * of the window active at that moment. present() creates the panel if there is none; close() only
 * hides it, so the same window is shown again until its parent or the driver deletes it.
 */
#include "PreviewPanelDriver.h"

#include "files/QuickLookController.h"
#include "panels/QuickLookPreviewWindow.h"
#include "views/WindowPlacement.h"

#include <QApplication>

namespace sorvandel {

QuickLookPreviewWindow* PreviewPanelDriver::window() const {
    return m_window;
}

PreviewPanelDriver::~PreviewPanelDriver() {
    // The pointer clears itself when the owner window deletes the panel first, and deleting null
    // does nothing.
    delete m_window.data();
}

bool PreviewPanelDriver::isVisible() const {
    return m_window && m_window->isVisible();
}

bool PreviewPanelDriver::present(QuickLookPreviewDataSource* dataSource, QuickLookPanelDelegate* delegate) {
    // Taken before the window is made, since afterwards a first showing could not be told from a
    // later one.
    const bool made = !m_window;
    if (made)
        m_window = new QuickLookPreviewWindow(QApplication::activeWindow());
    m_window->setDataSource(dataSource);
    m_window->setDelegate(delegate);
    m_window->reload(0);
    // First over the browser window, later where the user left it; inside its screen either way.
    WindowPlacement::placeInside(*m_window, m_window->parentWidget(), made);
    m_window->show();
    m_window->raise();
    return true;
}

void PreviewPanelDriver::close() {
    if (m_window)
        m_window->hide();
}

bool PreviewPanelDriver::isPanel(const QObject* object) const {
    // Without the null test, a null object would match the empty pointer while no panel exists.
    return object && object == m_window.data();
}

void PreviewPanelDriver::install() {
    QuickLookController::setSharedDrivers([] { return std::make_shared<PreviewPanelDriver>(); },
                                          [] -> QuickLookSourceWindowDriving* {
                                              return WidgetQuickLookSourceWindow::forWindow(
                                                  QApplication::activeWindow());
                                          });
}

WidgetQuickLookSourceWindow::WidgetQuickLookSourceWindow(QWidget* window)
    : QObject(window)
    , m_window(window) {}

WidgetQuickLookSourceWindow* WidgetQuickLookSourceWindow::forWindow(QWidget* widget) {
    if (!widget)
        return nullptr;
    QWidget* window = widget->window();
    // Direct children only, because a dialog can be a child of this window and hold its own
    // adapter.
    if (auto* existing =
            window->findChild<WidgetQuickLookSourceWindow*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new WidgetQuickLookSourceWindow(window);
}

bool WidgetQuickLookSourceWindow::isVisible() const {
    return m_window->isVisible();
}

bool WidgetQuickLookSourceWindow::isKeyWindow() const {
    return m_window->isActiveWindow();
}

void WidgetQuickLookSourceWindow::makeKey() {
    m_window->activateWindow();
}

} // namespace sorvandel
