/*
 * Builds the pages, sections and controls the settings tabs are made of, and runs their
 * confirmation dialogs. A tab calls initPage() once, adds sections to the returned column and puts
 * controls into each section's form; adding them is what gives the parentless widgets an owner.
 */
#include "app/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace sorvandel::SettingsForm {

QVBoxLayout* initPage(QScrollArea* area, const QString& objectName) {
    area->setObjectName(objectName);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    area->setWidget(content);
    return layout;
}

QFormLayout* section(QVBoxLayout* column, const QString& title, QGroupBox** box) {
    auto* group = new QGroupBox(title);
    auto* form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(group);
    // The group box is handed out only on request, for callers that need the frame as well as its
    // form.
    if (box)
        *box = group;
    return form;
}

// Reads both colours from the parent, not from the label: after a switch to secondary the label's
// own WindowText already holds the placeholder colour, so the primary one could not be recovered
// from it. A label without a parent falls back to the default palette.
void setSecondary(QLabel* label, bool secondary) {
    QPalette palette = label->palette();
    const QPalette standard = label->parentWidget() ? label->parentWidget()->palette() : QPalette();
    palette.setColor(QPalette::WindowText, secondary ? standard.color(QPalette::PlaceholderText)
                                                     : standard.color(QPalette::WindowText));
    label->setPalette(palette);
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

QCheckBox* toggle(const QString& text, const QString& objectName) {
    auto* box = new QCheckBox(text);
    box->setObjectName(objectName);
    return box;
}

QComboBox* picker(const QString& objectName, const QList<std::pair<QVariant, QString>>& choices) {
    auto* box = new QComboBox;
    box->setObjectName(objectName);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The first row added becomes current by itself; handlers connected after this function
    // returns do not see that change.
    for (const auto& [value, label] : choices)
        box->addItem(label, value);
    return box;
}

// findData() gives -1 for an unknown value, which clears the selection. With rows true and false,
// selecting false makes index 1 current.
void select(QComboBox* picker, const QVariant& value) {
    const QSignalBlocker blocker(picker);
    picker->setCurrentIndex(picker->findData(value));
}

QMessageBox* confirmationBox(QWidget* parent, const SettingsConfirmation& confirmation) {
    auto* box = new QMessageBox(parent);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(confirmation.title);
    box->setInformativeText(confirmation.message);
    QPushButton* destructive = box->addButton(confirmation.destructiveTitle, QMessageBox::DestructiveRole);
    destructive->setObjectName(confirmation.destructiveName);
    QPushButton* cancel = box->addButton(u"キャンセル"_s, QMessageBox::RejectRole);
    cancel->setObjectName(confirmation.cancelName);
    // Enter and Escape both lead to cancel, so the destructive action takes a deliberate choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

bool runConfirmation(QWidget* parent, const SettingsConfirmation& confirmation) {
    QMessageBox* box = confirmationBox(parent, confirmation);
    box->exec();
    // clickedButton() is null if the box closed without a button, which counts as a no. The role
    // must be read before the box and its buttons are deleted.
    const bool confirmed =
        box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::DestructiveRole;
    // The box is a child of `parent` and would otherwise stay in memory until that widget is
    // destroyed.
    delete box;
    return confirmed;
}

} // namespace sorvandel::SettingsForm
