/*
 * Asks for a share's credentials in a dialog shaped by the request, and hands the answer to a
 * callback. prompt() returns a function that creates one dialog for each request and returns
 * without waiting. When the dialog finishes, its handler calls takeAnswer(), which reads the
 * fields, and passes the result on. The dialog then deletes itself, so the answer has to be taken
 * in that handler.
 */
#include "ShareCredentialsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvandel {

using namespace Qt::StringLiterals;

ShareCredentialsDialog::ShareCredentialsDialog(const ShareCredentialsRequest& request, QWidget* parent)
    : QDialog(parent)
    , m_request(request) {
    setObjectName(u"shareCredentialsDialog"_s);
    setWindowTitle(u"サーバへ接続"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* message = new QLabel(request.message.isEmpty() ? u"サーバに接続するための情報を入力してください。"_s
                                                         : request.message,
                               this);
    message->setWordWrap(true);
    layout->addWidget(message);

    auto* form = new QFormLayout;
    // All three fields are created whatever the request asks for, so takeAnswer() and the guest
    // box can use them without null checks. One that is not asked for stays out of the form and
    // must be hidden, as it would otherwise show up as a loose child of the dialog. A hidden user
    // or domain field still returns its default.
    m_user = new QLineEdit(request.defaultUser, this);
    m_user->setObjectName(u"shareCredentialsUserField"_s);
    m_domain = new QLineEdit(request.defaultDomain, this);
    m_domain->setObjectName(u"shareCredentialsDomainField"_s);
    m_password = new QLineEdit(this);
    m_password->setObjectName(u"shareCredentialsPasswordField"_s);
    m_password->setEchoMode(QLineEdit::Password);
    if (request.needsUser)
        form->addRow(u"ユーザ名"_s, m_user);
    else
        m_user->hide();
    if (request.needsDomain)
        form->addRow(u"ドメイン"_s, m_domain);
    else
        m_domain->hide();
    if (request.needsPassword)
        form->addRow(u"パスワード"_s, m_password);
    else
        m_password->hide();
    layout->addLayout(form);

    m_anonymous = new QCheckBox(u"ゲストとして接続"_s, this);
    m_anonymous->setObjectName(u"shareCredentialsAnonymousBox"_s);
    m_anonymous->setVisible(request.anonymousAllowed);
    layout->addWidget(m_anonymous);
    // The fields are disabled, not emptied: unticking the box brings back what was typed.
    connect(m_anonymous, &QCheckBox::toggled, this, [this](bool anonymous) {
        m_user->setEnabled(!anonymous);
        m_domain->setEnabled(!anonymous);
        m_password->setEnabled(!anonymous);
    });

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(u"キャンセル"_s, QDialogButtonBox::RejectRole);
    QPushButton* connectButton = buttons->addButton(u"接続"_s, QDialogButtonBox::AcceptRole);
    connectButton->setObjectName(u"shareCredentialsConnectButton"_s);
    connectButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

ShareCredentialsDialog::~ShareCredentialsDialog() {
    // Covers a cancelled dialog, where takeAnswer() returns before it empties the field. The field
    // is a child widget, deleted only after this body has run.
    m_password->clear();
}

std::optional<ShareCredentials> ShareCredentialsDialog::takeAnswer() {
    // QDialog sets the result before it emits finished, so the handler in prompt() already sees
    // the final value here.
    if (result() != QDialog::Accepted)
        return std::nullopt;
    ShareCredentials credentials;
    // The box counts only where the request allows guests. For a guest, typed text is left out of
    // the answer.
    credentials.anonymous = m_request.anonymousAllowed && m_anonymous->isChecked();
    if (!credentials.anonymous) {
        credentials.user = m_user->text();
        credentials.domain = m_domain->text();
        credentials.password = m_password->text();
    }
    // A second call would still return user and domain, but an empty password.
    m_password->clear();
    return credentials;
}

GioShareMounter::CredentialsPrompt ShareCredentialsDialog::prompt(QWidget* window) {
    // The returned function may be called after the window is gone; the pointer is then null and
    // the dialog opens without a parent.
    QPointer<QWidget> owner(window);
    return [owner](const ShareCredentialsRequest& request,
                   std::function<void(std::optional<ShareCredentials>)> answer) {
        auto* dialog = new ShareCredentialsDialog(request, owner);
        // Nobody else owns the dialog. Closing it only schedules the deletion, so the finished
        // handler can still read its fields.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
        // Connected before open(), and to finished rather than accepted, so that cancelling also
        // reaches the callback, with no credentials.
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [dialog, answer = std::move(answer)](int) { answer(dialog->takeAnswer()); });
        dialog->open();
    };
}

} // namespace sorvandel
