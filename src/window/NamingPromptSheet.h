#pragma once

#include <QDialog>
#include <QLineEdit>

class QLabel;
class QPushButton;

namespace sorvandel {

// The name field of the naming prompt: when it is first shown it takes the focus (so that the keys
// typed as the prompt opens reach it) and selects the name without its extension unless asked to select
// all of it;
// Return submits and Escape cancels, both handled here so that the dialog's own keys never act twice.
class NamingPromptTextField final : public QLineEdit {
    Q_OBJECT
public:
    NamingPromptTextField(const QString& text, bool selectsExtension, QWidget* parent = nullptr);

Q_SIGNALS:
    // Return (either key).
    void submitted();
    // Escape.
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool m_selectsExtension;
    QString m_initialText;
    bool m_focused = false;
};

// Asks for the name of a new folder or file. The name is reported as it is typed (nameChanged) and can
// be replaced from outside (setName); "作成" and Return create only while the name is not blank and fits
// a file system's name (its bytes, not its characters, count), the name passed on untrimmed. A name too
// long keeps the prompt open with the name as typed and a line saying the limit. Reports exactly once:
// created, or cancelled for Escape, "キャンセル" and every other close. Main thread only.
class NamingPromptSheet final : public QDialog {
    Q_OBJECT
public:
    NamingPromptSheet(const QString& title, const QString& name, bool selectsExtension,
                      QWidget* parent = nullptr);

    // The name with white space and line breaks trimmed from both ends is empty.
    static bool isNameEmpty(const QString& name);
    // The name takes more bytes than a file system's name may have.
    static bool isNameTooLong(const QString& name);

    QString name() const;
    // Replaces the field's text when it differs.
    void setName(const QString& name);
    NamingPromptTextField* field() const { return m_field; }

    void done(int result) override;

    // The prompt's width; its height follows its lines.
    static constexpr int promptWidth = 320;

Q_SIGNALS:
    void nameChanged(const QString& name);
    // The name to create, after the prompt has closed.
    void created(const QString& name);
    // The prompt closed without a name.
    void cancelled();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool isCreatable(const QString& name);
    void showWhetherCreatable(const QString& name);
    void create();

    NamingPromptTextField* m_field;
    QLabel* m_limit;
    QPushButton* m_create;
    bool m_reported = false;
};

} // namespace sorvandel
