#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace sorvandel::test {

// The non-empty texts of the labels that `widget` shows, in creation order.
inline QStringList visibleTexts(const QWidget& widget) {
    QStringList result;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (label->isVisibleTo(&widget) && !label->text().isEmpty())
            result.append(label->text());
    return result;
}

} // namespace sorvandel::test
