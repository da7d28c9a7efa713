/*
 * Asks what to do about items whose names are already taken and reports one outcome. The three
 * answer buttons go through answer, which emits the choice and then closes the dialog; other ways
 * of closing reach done without an answer and count as cancelling. Both paths share m_reported,
 * which lets only the first of them report. The static conflictMessage composes the question from
 * the operation and its conflicts.
 */
#include "window/FileConflictResolutionSheet.h"

#include "platform/PathCodec.h"
#include "views/SymbolIcons.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace sorvandel {

FileConflictResolutionSheet::FileConflictResolutionSheet(const QString& message, int conflictCount,
                                                         QWidget* parent)
    : QDialog(parent) {
    setObjectName(u"fileConflictResolutionSheet"_s);
    setWindowTitle(u"同じ名前の項目があります"_s);
    setFixedWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(QPixmap::fromImage(SymbolIcons::tintedImage(
        u"exclamationmark.triangle.fill"_s, 28, QColor(0xFF, 0x95, 0x00), devicePixelRatioF())));
    symbol->setAlignment(Qt::AlignTop);
    symbol->setAccessibleName(QString());
    header->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto* headline = new QLabel(u"同じ名前の項目があります"_s, this);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    texts->addWidget(headline);
    auto* body = new QLabel(message, this);
    body->setObjectName(u"conflictMessage"_s);
    body->setWordWrap(true);
    body->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(body);
    header->addLayout(texts, 1);
    column->addLayout(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    // With a single conflict there is no box, and answer reads the missing box as yes. From two on
    // it starts ticked, so one answer covers them all unless the user clears it.
    if (conflictCount >= 2) {
        m_appliesToAll = new QCheckBox(u"すべての競合項目に適用"_s, this);
        m_appliesToAll->setObjectName(u"applyToAllConflictsToggle"_s);
        m_appliesToAll->setChecked(true);
        column->addWidget(m_appliesToAll);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    const auto button = [&](const QString& title, const QString& name) {
        auto* made = new QPushButton(title, this);
        made->setObjectName(name);
        // A push button in a dialog otherwise becomes the default when it gets the focus. With
        // this off, Return presses the button set as default below, even while the replace button
        // has the focus.
        made->setAutoDefault(false);
        return made;
    };
    QPushButton* cancel = button(u"キャンセル"_s, u"cancelConflictButton"_s);
    QPushButton* skip = button(u"スキップ"_s, u"skipConflictButton"_s);
    QPushButton* keepBoth = button(u"両方を残す"_s, u"keepBothConflictButton"_s);
    QPushButton* replace = button(u"置き換える"_s, u"replaceConflictButton"_s);
    keepBoth->setDefault(true);
    // The destructive answer in the colour of a warning.
    QPalette warning = replace->palette();
    warning.setColor(QPalette::ButtonText, QColor(0xD7, 0x00, 0x15));
    replace->setPalette(warning);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(skip);
    buttons->addWidget(keepBoth);
    buttons->addWidget(replace);
    column->addLayout(buttons);

    // Cancel needs no answer of its own: reject ends in done, as Escape and closing the window do,
    // and the cancellation is reported there.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(skip, &QPushButton::clicked, this, [this] { answer(FileConflictResolution::skip); });
    connect(keepBoth, &QPushButton::clicked, this, [this] { answer(FileConflictResolution::keepBoth); });
    connect(replace, &QPushButton::clicked, this, [this] { answer(FileConflictResolution::replace); });
    keepBoth->setFocus();
}

// One conflict is named by its file, as in 「b.txt」はすでに存在します。 Any other number is counted, as in
// 同じ名前の項目が3件あります。 for three, and an empty list would read 0件. Operations other than copy are
// worded as a move.
QString FileConflictResolutionSheet::conflictMessage(FileTransferOperation operation,
                                                     const QList<FileOperationConflict>& conflicts) {
    const QString word = operation == FileTransferOperation::copy ? u"コピー"_s : u"移動"_s;
    if (conflicts.size() == 1) {
        return u"「"_s + PathCodec::fileName(conflicts.first().destinationURL) + u"」はすでに存在します。"_s +
               word + u"方法を選んでください。"_s;
    }
    return u"同じ名前の項目が"_s + QString::number(conflicts.size()) + u"件あります。"_s + word +
           u"方法を選んでください。"_s;
}

void FileConflictResolutionSheet::answer(FileConflictResolution resolution) {
    if (m_reported)
        return;
    // Set before the signal, because accept below also ends in done, which would otherwise report
    // a cancellation after the answer.
    m_reported = true;
    const bool appliesToAll = m_appliesToAll ? m_appliesToAll->isChecked() : true;
    Q_EMIT resolved(resolution, appliesToAll);
    // The dialog is still used after the signal, so a receiver of resolved must not delete it
    // directly.
    accept();
}

void FileConflictResolutionSheet::done(int result) {
    if (!m_reported) {
        // Any close that is not an answer abandons the question.
        m_reported = true;
        // Sent before the base class closes the dialog, so receivers hear of the cancellation
        // before QDialog's finished signal.
        Q_EMIT cancelled();
    }
    QDialog::done(result);
}

} // namespace sorvandel
