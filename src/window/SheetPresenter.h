#pragma once

#include <QAction>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>

namespace sorvandel {

// Shows the window-modal dialogs of one browser window one at a time (QDialog::open()); a dialog
// presented while another is up waits in order, so no question is ever dropped. A presented dialog
// that is destroyed before its turn is skipped. The presenter is busy while a dialog is shown: that is
// when "a sheet is attached" to the window. Main thread only.
class SheetPresenter final : public QObject {
    Q_OBJECT
public:
    explicit SheetPresenter(QWidget* window, QObject* parent = nullptr);

    // Takes the dialog (re-parented to the window, deleted after it finishes) and shows it now or after
    // the dialogs before it.
    void present(QDialog* dialog);

    // An action of the window that stays at hand while a sheet is shown (the quit key): every sheet
    // presented from now on takes it, so its key works there too.
    void keepAvailableInSheets(QAction* action);

    bool isBusy() const { return m_busy; }
    // Whether the window of `widget` shows a sheet: its presenter (made with the window as its parent)
    // is busy. False for a window without one.
    static bool isShownIn(const QWidget* widget);
    QDialog* currentSheet() const { return m_current; }
    int queuedCount() const { return int(m_queue.size()); }

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    void showNext();

    QPointer<QWidget> m_window;
    QPointer<QDialog> m_current;
    bool m_busy = false;
    QQueue<QPointer<QDialog>> m_queue;
    QList<QPointer<QAction>> m_availableInSheets;
};

} // namespace sorvandel
