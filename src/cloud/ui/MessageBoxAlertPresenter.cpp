/*
 * Shows an alert request as a blocking message box and returns the picked button as an index into
 * the request's buttons.
 */
#include "MessageBoxAlertPresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace sorvandel {

using namespace Qt::StringLiterals;

MessageBoxAlertPresenter& MessageBoxAlertPresenter::shared() {
    static MessageBoxAlertPresenter presenter;
    return presenter;
}

int MessageBoxAlertPresenter::present(const AlertRequest& request) {
    QMessageBox box(QApplication::activeWindow());
    box.setObjectName(u"alert"_s);
    box.setIcon(QMessageBox::Warning);
    box.setWindowModality(Qt::ApplicationModal);
    box.setText(request.message);
    box.setInformativeText(request.informativeText);
    const QStringList titles = request.buttons.isEmpty() ? QStringList{u"OK"_s} : request.buttons;
    QList<QPushButton*> buttons;
    for (const QString& title : titles)
        buttons.append(box.addButton(title, QMessageBox::ActionRole));
    box.setDefaultButton(buttons.first());
    const qsizetype cancel = titles.indexOf(u"キャンセル"_s);
    // Every button has ActionRole, so Qt cannot tell by role which one Escape means; it is named
    // here.
    if (cancel >= 0)
        box.setEscapeButton(buttons[cancel]);
    else if (buttons.size() == 1)
        box.setEscapeButton(buttons.first());
    box.exec();
    // Buttons were added in request order, so the position is the answer: 0 for the lone OK of an
    // empty list, -1 when none was clicked.
    return int(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
}

} // namespace sorvandel
