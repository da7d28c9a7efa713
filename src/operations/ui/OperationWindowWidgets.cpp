#include "operations/ui/OperationWindowWidgets.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace sorvandel::OperationWindowWidgets {

QLabel* secondaryLabel(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

QLabel* addDetailRow(QGridLayout* grid, const QString& label, QWidget* parent, QLabel** labelOut) {
    const int row = grid->rowCount();
    QLabel* name = secondaryLabel(parent, label);
    name->setFixedWidth(76);
    auto* value = new QLabel(parent);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(value, row, 1);
    if (labelOut)
        *labelOut = name;
    return value;
}

QToolButton* cancelButton(QWidget* parent, const QString& objectName) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIconSize(QSize(14, 14));
    button->setIcon(
        QIcon::fromTheme(u"process-stop"_s, parent->style()->standardIcon(QStyle::SP_DialogCancelButton)));
    button->setToolTip(u"キャンセル"_s);
    button->setAccessibleName(u"キャンセル"_s);
    return button;
}

} // namespace sorvandel::OperationWindowWidgets
