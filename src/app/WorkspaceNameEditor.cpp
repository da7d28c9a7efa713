/*
 * Builds a window-modal sheet that asks for a name and keeps its confirming button and message in
 * step with what is typed. A change of the text runs refresh(), which puts the name to the
 * caller's isNameAvailable; the button runs confirm(), which asks again and then leaves the real
 * work to onConfirm. Both callbacks are called without a check for an empty function, so the
 * caller must set them.
 */
#include "app/WorkspaceNameEditor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace sorvandel {

WorkspaceNameEditor::WorkspaceNameEditor(Inputs inputs, QWidget* parent)
    : QDialog(parent)
    , m_inputs(std::move(inputs)) {
    setObjectName(u"workspaceNameSheet"_s);
    setWindowTitle(m_inputs.title);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(380);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto* title = new QLabel(m_inputs.title);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    layout->addWidget(title);

    m_name = new QLineEdit;
    m_name->setObjectName(u"workspaceNameField"_s);
    m_name->setPlaceholderText(u"名前"_s);
    m_name->setText(m_inputs.initialName);
    layout->addWidget(m_name);

    m_message = new QLabel(u"同じ名前のワークスペースが既にあります。"_s);
    m_message->setObjectName(u"workspaceNameMessage"_s);
    QFont caption = m_message->font();
    caption.setPixelSize(11);
    m_message->setFont(caption);
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    m_message->setPalette(palette);
    layout->addWidget(m_message);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(u"キャンセル"_s);
    cancel->setObjectName(u"cancelWorkspaceNameButton"_s);
    cancel->setAutoDefault(false);
    m_confirm = new QPushButton(m_inputs.confirmTitle);
    m_confirm->setObjectName(u"confirmWorkspaceNameButton"_s);
    m_confirm->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    connect(m_name, &QLineEdit::textChanged, this, &WorkspaceNameEditor::refresh);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &WorkspaceNameEditor::confirm);
    // The initial name was set before textChanged was connected, so the button and the message get
    // their first state from this call.
    refresh();
    // The field is the timer's context object: if the sheet is destroyed before the event loop
    // turns, the call is dropped.
    QTimer::singleShot(0, m_name, [name = m_name] { name->setFocus(Qt::OtherFocusReason); });
}

void WorkspaceNameEditor::refresh() {
    const QString name = m_name->text();
    const bool available = m_inputs.isNameAvailable(name);
    m_confirm->setEnabled(available);
    // An empty name only disables the button; a taken one also says so.
    m_message->setVisible(!available && !name.trimmed().isEmpty());
}

void WorkspaceNameEditor::confirm() {
    // refresh() runs on text changes alone, so the name may have been taken since the last
    // keystroke.
    if (!m_inputs.isNameAvailable(m_name->text()))
        return;
    // On false the sheet stays open with the typed text, ready for another try.
    if (m_inputs.onConfirm(m_name->text()))
        accept();
}

} // namespace sorvandel
