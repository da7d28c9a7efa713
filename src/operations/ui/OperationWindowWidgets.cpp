/*
 * Builds the labels, detail rows and cancel button that operation windows are put together from.
 * Icons go through symbol, which asks one replaceable source shared by the whole process and falls
 * back to the widget's style.
 */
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
    // An empty QGridLayout already reports one row, so in a fresh grid the first detail row lands
    // in row 1.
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

namespace {

SymbolSource& installedSource() {
    // Constructed on first use, so it exists however early installSymbolSource is called.
    static SymbolSource source;
    return source;
}

} // namespace

void installSymbolSource(SymbolSource source) {
    installedSource() = std::move(source);
}

QIcon symbol(const QString& name, int fallback, const QWidget* widget) {
    // An empty std::function tests false, so nothing is called before a source is installed. A
    // null icon from the source also leads to the fallback.
    if (const SymbolSource& source = installedSource()) {
        if (QIcon icon = source(name); !icon.isNull())
            return icon;
    }
    return widget->style()->standardIcon(QStyle::StandardPixmap(fallback));
}

QToolButton* cancelButton(QWidget* parent, const QString& objectName) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIconSize(QSize(14, 14));
    button->setIcon(symbol(u"xmark.circle.fill"_s, QStyle::SP_DialogCancelButton, parent));
    button->setToolTip(u"キャンセル"_s);
    button->setAccessibleName(u"キャンセル"_s);
    return button;
}

} // namespace sorvandel::OperationWindowWidgets
