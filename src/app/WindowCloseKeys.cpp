#include "app/WindowCloseKeys.h"

#include "preferences/KeyTable.h"
#include "views/KeyRouter.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QShortcut>
#include <QWidget>
#include <QWindow>

namespace sorvandel {

void closeWithKeys(QWidget* window) {
    // The router keeps Escape from the window's shortcut while a drop-down of the window is open: a
    // drop-down closes itself as the key arrives, after which the shortcut would match the window.
    KeyRouter::instance();
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), KeyTable::closeTab}) {
        auto* shortcut = new QShortcut(key, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

namespace {

// Watches every widget's hiding (an application event filter) for a window that had the keyboard.
class KeyboardReturn final : public QObject {
public:
    explicit KeyboardReturn(QWidget* mainWindow)
        : QObject(mainWindow)
        , m_mainWindow(mainWindow) {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && watched->isWidgetType() &&
            hadKeyboard(static_cast<QWidget*>(watched)))
            // After the hide has settled: the window system reports the lost focus later.
            QMetaObject::invokeMethod(this, &KeyboardReturn::giveBack, Qt::QueuedConnection);
        return false;
    }

private:
    bool hadKeyboard(const QWidget* widget) const {
        if (!widget->isWindow() || widget == m_mainWindow)
            return false;
        const Qt::WindowType type = widget->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
            return false;
        const QWindow* focused = QGuiApplication::focusWindow();
        return QApplication::activeWindow() == widget || (focused && focused == widget->windowHandle());
    }

    void giveBack() const {
        if (!m_mainWindow || !m_mainWindow->isVisible())
            return;
        // Another window of the program took the keyboard meanwhile (the next sheet of a queue).
        const QWindow* focused = QGuiApplication::focusWindow();
        if (focused && focused->isVisible())
            return;
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* target = modal && modal->isVisible() ? modal : m_mainWindow.data();
        target->activateWindow();
    }

    QPointer<QWidget> m_mainWindow;
};

} // namespace

void returnKeyboardOnClose(QWidget* mainWindow) {
    new KeyboardReturn(mainWindow);
}

} // namespace sorvandel
