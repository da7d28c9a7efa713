#pragma once

#include "window/AppWindowIdentifiers.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace sorvandel {

class DefaultsStore;

// The windows of one process by identifier. Each declared identifier names one single window: the first
// open() builds it through its factory, and every later open() shows and raises the same window; closing
// a window only hides it. The registry owns the windows it built (the other windows are the browser
// window's children, so they also end with it). Main thread only.
class WindowRegistry final : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*()>;

    explicit WindowRegistry(QObject* parent = nullptr);
    ~WindowRegistry() override;

    // Where each freely resizable window's size and position are kept ("WindowFrame.<identifier>"), as
    // the desktop keeps them for other programs: a window is built with its stored frame (its default
    // size when none is stored) and its frame is stored when it is hidden, shortly after it is moved or
    // resized, and when the registry ends. nullptr (the default) keeps none. The store outlives the
    // registry.
    void rememberFramesIn(DefaultsStore* store);
    static QString frameKey(const QString& identifier);

    // Whether the browser window is a further one of the program (its other windows run in other
    // processes and share the stored frames): it then opens cascaded from the stored frame
    // (WindowPlacement::cascade) instead of exactly over the window that stored it. Off by default.
    void setCascadesMainWindow(bool cascades) { m_cascadesMainWindow = cascades; }

    // Declares (or re-declares, before it is first opened) a window. The factory returns a parentless
    // widget whose ownership passes to the registry.
    void declare(const AppWindowDescriptor& descriptor, Factory factory);

    // Builds the window on first use (sized from its descriptor, and titled from it unless the window has
    // a title of its own), then shows, raises and activates it. The browser window's first or restored
    // frame is fitted into its screen's available area. Every other window opens inside the available
    // area of the browser window's screen (WindowPlacement), over the browser window when it has no
    // stored frame yet, with the browser window as its transient parent, so that the window manager
    // keeps it above the browser window. nullptr for an identifier that is not declared or whose
    // factory gives nothing.
    QWidget* open(const QString& identifier);
    // As open(), for a window the program opens by itself (the progress of a running operation): the
    // window is shown and raised without taking the keyboard, which stays with the window that has it
    // (the browser window, another window of the program, another program). Activating it would take
    // the keys from the window the user works in, and while a window-modal sheet of the browser window
    // is up, Qt would hand them to the browser window beneath the sheet.
    QWidget* openInBackground(const QString& identifier);
    // Hides the window when it exists.
    void dismiss(const QString& identifier);
    // The window when it has been built, else nullptr.
    QWidget* window(const QString& identifier) const;

    QStringList identifiers() const { return m_order; }

Q_SIGNALS:
    void windowCreated(const QString& identifier, QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Builds the window on first use, places it, shows and raises it; `activates` says whether the
    // window system may give it the keyboard as it maps it.
    QWidget* show(const QString& identifier, bool activates);
    // Whether a stored frame was restored.
    bool restoreFrame(const QString& identifier, QWidget& window) const;
    void storeFrames();
    // Makes `browser` the transient parent of `window`, which stays a window of its own and owned by the
    // registry (nothing without a browser window).
    static void keepAbove(QWidget& window, QWidget* browser);

    DefaultsStore* m_frames = nullptr;
    bool m_cascadesMainWindow = false;
    QTimer* m_frameWrite = nullptr;
    struct Entry {
        AppWindowDescriptor descriptor;
        Factory factory;
        QPointer<QWidget> window;
    };
    QHash<QString, Entry> m_entries;
    QStringList m_order;
};

} // namespace sorvandel
