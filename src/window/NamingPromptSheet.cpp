#include "window/NamingPromptSheet.h"

#include "platform/PathCodec.h"
#include "views/FilenameEditSelection.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace sorvandel {

NamingPromptTextField::NamingPromptTextField(const QString& text, bool selectsExtension, QWidget* parent)
    : QLineEdit(text, parent)
    , m_selectsExtension(selectsExtension)
    , m_initialText(text) {
    setObjectName(u"namingPromptField"_s);
    setFixedHeight(22);
}

void NamingPromptTextField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        Q_EMIT submitted();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT cancelled();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void NamingPromptTextField::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    if (m_focused)
        return;
    m_focused = true;
    // At once, while the prompt is being shown: the window then gives its keys to the field from the
    // first one, and a name typed straight away replaces the proposed one whole. (Done a turn later,
    // the keys typed meanwhile went elsewhere or were selected and replaced.)
    setFocus(Qt::OtherFocusReason);
    const FilenameEditSelection::Range range =
        FilenameEditSelection::range(m_initialText, m_selectsExtension);
    setSelection(range.location, range.length);
}

NamingPromptSheet::NamingPromptSheet(const QString& title, const QString& name, bool selectsExtension,
                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(u"namingPromptSheet"_s);
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    // Its size is its layout's, as the limit line shows and hides: the window manager is told each
    // size as the one the window must have, rather than a width alone with a height it may keep.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(u"namingPromptTitle"_s);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    m_field = new NamingPromptTextField(name, selectsExtension, this);
    m_field->setFixedWidth(promptWidth - 2 * 20);
    column->addWidget(m_field);
    m_limit = new QLabel(u"名前が長すぎます（%1バイトまで）"_s.arg(PathCodec::maximumNameBytes), this);
    m_limit->setObjectName(u"namingPromptLimit"_s);
    m_limit->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_limit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(u"キャンセル"_s, this);
    cancel->setObjectName(u"namingPromptCancelButton"_s);
    cancel->setAutoDefault(false);
    m_create = new QPushButton(u"作成"_s, this);
    m_create->setObjectName(u"namingPromptCreateButton"_s);
    m_create->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_create);
    column->addLayout(buttons);

    showWhetherCreatable(name);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        showWhetherCreatable(text);
        Q_EMIT nameChanged(text);
    });
    connect(m_field, &NamingPromptTextField::submitted, this, [this] { create(); });
    connect(m_field, &NamingPromptTextField::cancelled, this, &QDialog::reject);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, [this] { create(); });
}

void NamingPromptSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QWindow* handle = windowHandle())
        handle->installEventFilter(this);
}

bool NamingPromptSheet::eventFilter(QObject* watched, QEvent* event) {
    // A window manager grants a new size after the program has painted for it, and what the program
    // flushed before the window was that large is lost below the old bottom edge: each part of the
    // window the server shows anew is painted again, whole.
    if (watched == windowHandle() && event->type() == QEvent::Expose)
        update();
    return QDialog::eventFilter(watched, event);
}

bool NamingPromptSheet::isNameEmpty(const QString& name) {
    return name.trimmed().isEmpty();
}

bool NamingPromptSheet::isNameTooLong(const QString& name) {
    return PathCodec::encode(name).size() > PathCodec::maximumNameBytes;
}

bool NamingPromptSheet::isCreatable(const QString& name) {
    return !isNameEmpty(name) && !isNameTooLong(name);
}

void NamingPromptSheet::showWhetherCreatable(const QString& name) {
    m_create->setEnabled(isCreatable(name));
    m_limit->setVisible(isNameTooLong(name));
}

QString NamingPromptSheet::name() const {
    return m_field->text();
}

void NamingPromptSheet::setName(const QString& name) {
    if (m_field->text() != name)
        m_field->setText(name);
}

void NamingPromptSheet::create() {
    if (m_reported || !isCreatable(m_field->text()))
        return;
    m_reported = true;
    const QString name = m_field->text();
    accept();
    Q_EMIT created(name);
}

void NamingPromptSheet::done(int result) {
    if (!m_reported) {
        m_reported = true;
        Q_EMIT cancelled();
    }
    QDialog::done(result);
}

} // namespace sorvandel
