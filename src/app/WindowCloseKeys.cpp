#include "app/WindowCloseKeys.h"

#include "preferences/KeyTable.h"

#include <QShortcut>
#include <QWidget>

namespace sorvandel {

void closeWithKeys(QWidget* window) {
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), KeyTable::closeTab}) {
        auto* shortcut = new QShortcut(key, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

} // namespace sorvandel
