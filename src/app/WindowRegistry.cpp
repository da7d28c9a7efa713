#include "app/WindowRegistry.h"

#include "platform/DefaultsStore.h"
#include "preferences/AppDiagnostics.h"
#include "views/WindowPlacement.h"

#include <QEvent>
#include <QLayout>

using namespace Qt::StringLiterals;

namespace sorvandel {

WindowRegistry::WindowRegistry(QObject* parent)
    : QObject(parent) {}

WindowRegistry::~WindowRegistry() {
    storeFrames();
    for (Entry& entry : m_entries)
        delete entry.window.data();
}

void WindowRegistry::rememberFramesIn(DefaultsStore* store) {
    m_frames = store;
    if (m_frameWrite)
        return;
    // A drag sends a stream of moves: the frame is written once it has rested.
    m_frameWrite = new QTimer(this);
    m_frameWrite->setSingleShot(true);
    m_frameWrite->setInterval(500);
    connect(m_frameWrite, &QTimer::timeout, this, &WindowRegistry::storeFrames);
}

QString WindowRegistry::frameKey(const QString& identifier) {
    return u"WindowFrame."_s + identifier;
}

bool WindowRegistry::restoreFrame(const QString& identifier, QWidget& window) const {
    if (!m_frames)
        return false;
    const std::optional<QByteArray> frame = m_frames->data(frameKey(identifier));
    return frame && !frame->isEmpty() && window.restoreGeometry(*frame);
}

void WindowRegistry::storeFrames() {
    if (!m_frames)
        return;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->window && !it->descriptor.sizedByContent && it->window->isVisible())
            m_frames->set(frameKey(it.key()), it->window->saveGeometry());
    }
}

bool WindowRegistry::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        if (m_frameWrite)
            m_frameWrite->start();
        break;
    case QEvent::Hide:
        // Still visible to storeFrames until the event is handled.
        if (m_frames) {
            for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
                if (it->window == watched && !it->descriptor.sizedByContent)
                    m_frames->set(frameKey(it.key()), it->window->saveGeometry());
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void WindowRegistry::declare(const AppWindowDescriptor& descriptor, Factory factory) {
    if (!m_entries.contains(descriptor.identifier))
        m_order.append(descriptor.identifier);
    Entry& entry = m_entries[descriptor.identifier];
    entry.descriptor = descriptor;
    entry.factory = std::move(factory);
}

QWidget* WindowRegistry::open(const QString& identifier) {
    QWidget* window = show(identifier, true);
    if (window)
        window->activateWindow();
    return window;
}

QWidget* WindowRegistry::openInBackground(const QString& identifier) {
    return show(identifier, false);
}

QWidget* WindowRegistry::show(const QString& identifier, bool activates) {
    const auto it = m_entries.find(identifier);
    if (it == m_entries.end()) {
        qCWarning(AppDiagnostics::lifecycle()).noquote() << u"未知のウィンドウ id=%1"_s.arg(identifier);
        return nullptr;
    }
    Entry& entry = *it;
    // A window built now without a stored frame opens over the browser window.
    bool centre = false;
    if (!entry.window) {
        QWidget* window = entry.factory ? entry.factory() : nullptr;
        if (!window) {
            qCWarning(AppDiagnostics::lifecycle()).noquote()
                << u"ウィンドウを作成できません id=%1"_s.arg(identifier);
            return nullptr;
        }
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        if (window->windowTitle().isEmpty())
            window->setWindowTitle(entry.descriptor.title);
        window->resize(entry.descriptor.defaultSize);
        if (entry.descriptor.sizedByContent && window->layout())
            window->layout()->setSizeConstraint(QLayout::SetMinAndMaxSize);
        centre = true;
        if (!entry.descriptor.sizedByContent) {
            centre = !restoreFrame(identifier, *window);
            if (!centre && identifier == AppWindowIdentifiers::main && m_cascadesMainWindow)
                WindowPlacement::cascade(*window);
            window->installEventFilter(this);
        }
        // Its first or restored size may be larger than the screen it opens on (a frame stored on a
        // larger screen, the default size on a small or scaled one).
        if (identifier == AppWindowIdentifiers::main)
            WindowPlacement::fitInside(*window);
        entry.window = window;
        Q_EMIT windowCreated(identifier, window);
    }
    QWidget* window = entry.window;
    // The browser window keeps the place the desktop gives it; the others open on its screen, kept above
    // it.
    if (identifier != AppWindowIdentifiers::main) {
        QWidget* browser = this->window(AppWindowIdentifiers::main);
        WindowPlacement::placeInside(*window, browser, centre);
        keepAbove(*window, browser);
    }
    // The hint tells the window system not to give the keyboard to the window as it maps it.
    window->setAttribute(Qt::WA_ShowWithoutActivating, !activates);
    window->show();
    window->raise();
    return window;
}

void WindowRegistry::keepAbove(QWidget& window, QWidget* browser) {
    if (!browser || browser == &window || window.parentWidget() == browser)
        return;
    // A dialog-type window whose parent is the browser window: Qt makes the browser window its transient
    // parent each time it shows, and tells the window manager so only for such a type (a plain window's
    // transient parent stays inside Qt). Set on the native window alone, the transient parent would be
    // replaced by the widget's own (none) as it shows.
    window.setParent(browser, (window.windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
}

void WindowRegistry::dismiss(const QString& identifier) {
    if (QWidget* existing = window(identifier))
        existing->hide();
}

QWidget* WindowRegistry::window(const QString& identifier) const {
    const auto it = m_entries.constFind(identifier);
    return it == m_entries.cend() ? nullptr : it->window.data();
}

} // namespace sorvandel
