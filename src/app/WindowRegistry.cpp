#include "app/WindowRegistry.h"

#include "preferences/AppDiagnostics.h"

#include <QLayout>

using namespace Qt::StringLiterals;

namespace sorvandel {

WindowRegistry::WindowRegistry(QObject* parent)
    : QObject(parent) {}

WindowRegistry::~WindowRegistry() {
    for (Entry& entry : m_entries)
        delete entry.window.data();
}

void WindowRegistry::declare(const AppWindowDescriptor& descriptor, Factory factory) {
    if (!m_entries.contains(descriptor.identifier))
        m_order.append(descriptor.identifier);
    Entry& entry = m_entries[descriptor.identifier];
    entry.descriptor = descriptor;
    entry.factory = std::move(factory);
}

QWidget* WindowRegistry::open(const QString& identifier) {
    const auto it = m_entries.find(identifier);
    if (it == m_entries.end()) {
        qCWarning(AppDiagnostics::lifecycle()).noquote() << u"未知のウィンドウ id=%1"_s.arg(identifier);
        return nullptr;
    }
    Entry& entry = *it;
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
        entry.window = window;
        Q_EMIT windowCreated(identifier, window);
    }
    QWidget* window = entry.window;
    window->show();
    window->raise();
    window->activateWindow();
    return window;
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
