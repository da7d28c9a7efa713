#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sorvandel {

// The sheet that asks for a workspace name. The confirming button (the default button, so Return) is
// disabled while the name is not available; a non-empty unavailable name also shows why. Confirming
// calls onConfirm and closes only when it succeeded; "キャンセル" and Escape close without a change. The
// name field gets the focus one turn of the main loop after the sheet is built. Main thread only.
class WorkspaceNameEditor final : public QDialog {
    Q_OBJECT
public:
    struct Inputs {
        QString title;
        QString confirmTitle;
        QString initialName;
        std::function<bool(const QString&)> isNameAvailable;
        std::function<bool(const QString&)> onConfirm;
    };

    explicit WorkspaceNameEditor(Inputs inputs, QWidget* parent = nullptr);

private:
    void refresh();
    void confirm();

    Inputs m_inputs;
    QLineEdit* m_name = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_confirm = nullptr;
};

} // namespace sorvandel
