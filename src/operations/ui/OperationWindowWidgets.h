#pragma once

#include <QIcon>
#include <QString>
#include <functional>

class QGridLayout;
class QLabel;
class QToolButton;
class QWidget;

namespace sorvandel {

// The pieces the progress and folder-size windows share: secondary texts, "label  value" detail rows and
// the 14 × 14 cancel button of their headers. Main thread only.
namespace OperationWindowWidgets {

// A label in the secondary (placeholder) text colour.
QLabel* secondaryLabel(QWidget* parent, const QString& text = {});

// Appends a row to `grid`: the label in the secondary colour, 76 wide, then a selectable value label,
// which is returned; the label itself goes to `labelOut` when given.
QLabel* addDetailRow(QGridLayout* grid, const QString& label, QWidget* parent, QLabel** labelOut = nullptr);

// Where the windows' symbols come from: the program's own drawn symbols, which live in a folder above
// this one, so the application installs them at start (before the windows are made). Without one, each
// symbol is the style's stand-in.
using SymbolSource = std::function<QIcon(const QString& symbol)>;
void installSymbolSource(SymbolSource source);
// The symbol ("pause.fill", "xmark.circle.fill", …) from the installed source, else the style's
// `fallback` icon of `widget`.
QIcon symbol(const QString& name, int fallback, const QWidget* widget);

// The header's cancel button ("キャンセル" as help text and accessible name) with the given object name.
QToolButton* cancelButton(QWidget* parent, const QString& objectName);

} // namespace OperationWindowWidgets

} // namespace sorvandel
