#pragma once

#include "platform/RawValueEnum.h"

#include <QComboBox>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <utility>

class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace sorvandel {

// One confirmation of the Settings window: a question with a destructive button and a cancel button,
// each with the objectName tests and accessibility find it by.
struct SettingsConfirmation {
    QString title;
    QString message;
    QString destructiveTitle;
    QString destructiveName;
    QString cancelName;
};

// Shows a confirmation over `parent` and answers whether its destructive button was chosen.
using SettingsConfirmFunction = std::function<bool(QWidget* parent, const SettingsConfirmation&)>;

// The building blocks the Settings window's tabs share: a scrolling page with an inset column of
// grouped forms, sections, captions and pickers. Main thread only.
namespace SettingsForm {

// Makes `area` a tab page named `objectName`: frameless, scrolling vertically, holding a column inset by
// 12 on every edge, whose layout is returned.
QVBoxLayout* initPage(QScrollArea* area, const QString& objectName);

// A group box in `column` (titled when `title` is not empty) holding a form, which is returned.
QFormLayout* section(QVBoxLayout* column, const QString& title = {}, QGroupBox** box = nullptr);

// An explanatory text: wrapped, in a smaller font and the secondary colour.
QLabel* caption(const QString& text, QWidget* parent = nullptr);
// Puts `label` in the primary or the secondary text colour.
void setSecondary(QLabel* label, bool secondary);

QCheckBox* toggle(const QString& text, const QString& objectName);

// A picker with one row per (value, label), in that order.
QComboBox* picker(const QString& objectName, const QList<std::pair<QVariant, QString>>& choices);
// The choices of an enumeration picker: each case's raw value with its label, in the given order.
template <RawValueEnum E>
QList<std::pair<QVariant, QString>> choices(std::initializer_list<std::pair<E, QString>> labels) {
    QList<std::pair<QVariant, QString>> out;
    for (const auto& [value, label] : labels)
        out.append({toRawValue(value), label});
    return out;
}

// Calls `write` with the case of every row the picker changes to (by the user or a test; select() is
// silent).
template <RawValueEnum E>
void onPicked(QComboBox* picker, QObject* context, std::function<void(E)> write) {
    QObject::connect(picker, &QComboBox::currentIndexChanged, context, [picker, write = std::move(write)] {
        if (const std::optional<E> value = fromRawValue<E>(picker->currentData().toString()))
            write(*value);
    });
}

// Shows the row holding `value` (none when no row holds it) without announcing a user choice.
void select(QComboBox* picker, const QVariant& value);

// The confirmation as a message box: the title as its text, the message as its informative text, the
// destructive button and "キャンセル" as the escape button. The box is window-modal over `parent`.
QMessageBox* confirmationBox(QWidget* parent, const SettingsConfirmation& confirmation);
// Runs confirmationBox() modally.
bool runConfirmation(QWidget* parent, const SettingsConfirmation& confirmation);

} // namespace SettingsForm

} // namespace sorvandel
