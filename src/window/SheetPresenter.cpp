/*
 * Queues window-modal dialogs and opens them one after another. present() prepares and enqueues a
 * dialog, and showNext() takes the next living one whenever the current dialog finishes or is
 * destroyed. The busy flag stays set between two queued dialogs, so busyChanged() fires only at
 * the start and the end of a run.
 */
#include "window/SheetPresenter.h"
#include "views/WindowPlacement.h"

namespace sorvandel {

SheetPresenter::SheetPresenter(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window) {}

void SheetPresenter::present(QDialog* dialog) {
    if (!dialog)
        return;
    dialog->setParent(m_window, dialog->windowFlags() | Qt::Sheet | Qt::Dialog);
    dialog->setWindowModality(Qt::WindowModal);
    // The window's shortcuts do not reach a modal sheet; the sheet holds these actions itself.
    for (const QPointer<QAction>& action : std::as_const(m_availableInSheets)) {
        if (action)
            dialog->addAction(action);
    }
    m_queue.enqueue(dialog);
    if (!m_current)
        showNext();
}

void SheetPresenter::keepAvailableInSheets(QAction* action) {
    m_availableInSheets.append(action);
}

void SheetPresenter::showNext() {
    const bool wasBusy = m_busy;
    m_current = nullptr;
    while (!m_queue.isEmpty() && !m_current)
        m_current = m_queue.dequeue();
    if (!m_current) {
        m_busy = false;
        if (wasBusy)
            Q_EMIT busyChanged(false);
        return;
    }
    QDialog* dialog = m_current;
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_current == dialog) {
            dialog->deleteLater();
            showNext();
        }
    });
    // A dialog destroyed without finishing leaves m_current null, so the queue moves on here.
    // After a normal finish this runs once more for the deferred delete; it then finds either
    // another dialog up or an empty queue, and changes nothing.
    connect(dialog, &QObject::destroyed, this, [this, dialog] {
        if (m_current == dialog || m_current.isNull())
            showNext();
    });
    m_busy = true;
    WindowPlacement::placeInside(*dialog, m_window, true);
    dialog->open();
    if (!wasBusy)
        Q_EMIT busyChanged(true);
}

bool SheetPresenter::isShownIn(const QWidget* widget) {
    const QWidget* window = widget ? widget->window() : nullptr;
    const auto* sheets =
        window ? window->findChild<SheetPresenter*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return sheets && sheets->isBusy();
}

} // namespace sorvandel
