/*
 * Two dialogs: one edits a sidebar favourite, the other renames a favourites group. In the first,
 * an edit of the path goes through `pathChanged`, which turns the text into a standardized path
 * with `editedURL`, has a pool thread test the folder and takes the answer back to set the labels
 * and the save button. In the second, the typed name is judged at once against the existing group
 * names. Both emit `saved`, then accept, and both emit `closed` from `done` before the dialog
 * ends. A QPointer watches the dialog across these signals, and nothing more is done if a receiver
 * has destroyed it.
 */
#include "panels/FavoriteEditorView.h"

#include "panels/PanelStyle.h"
#include "platform/Location.h"
#include "platform/MainThread.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// The home folder of the named user, or nullopt when there is no such user.
std::optional<QString> homeOfUser(const QString& user) {
    const QByteArray name = PathCodec::encode(user);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no limit; 16384 bytes are reserved then.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // For an unknown user getpwnam_r returns 0 and leaves `found` null, so the return code alone
    // does not tell. A failed lookup ends the same way as an unknown user.
    if (getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return std::nullopt;
    // `pw_dir` points into `buffer`, so it is turned into a QString while the buffer still exists.
    return PathCodec::decode(found->pw_dir);
}

// The typed path with a leading tilde expanded; unchanged when the tilde names no user.
QString expandTilde(const QString& path, const QString& home) {
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    // For "~ann/docs" the slash is at 4, so the user is "ann" and the rest "/docs". "~" and
    // "~/docs" both give an empty user, which means `home`.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty())
        return home + rest;
    if (const std::optional<QString> userHome = homeOfUser(user))
        return *userHome + rest;
    // The result still starts with "~", not "/", so `editedURL` goes on to treat it as a relative
    // path inside `home`.
    return path;
}

// The default folder check. stat follows symbolic links, so a link to a folder counts as one; a
// failure of any kind, such as a missing path or no permission, reads as no folder.
bool standsFolderAt(const QString& path) {
    struct stat info {};
    return ::stat(PathCodec::encode(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Builds the row both sheets end with and hands the save button back through `save`; the caller
// connects it. Cancel goes to `reject`, which ends in the sheet's `done`. Cancel is not an
// auto-default button, so Return goes to the default button, "保存".
QHBoxLayout* buttonRow(QDialog* sheet, QPushButton*& save, const QString& cancelName,
                       const QString& saveName) {
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(u"キャンセル"_s, sheet);
    cancel->setObjectName(cancelName);
    cancel->setAutoDefault(false);
    save = new QPushButton(u"保存"_s, sheet);
    save->setObjectName(saveName);
    save->setDefault(true);
    row->addWidget(cancel);
    row->addStretch(1);
    row->addWidget(save);
    QObject::connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    return row;
}

} // namespace

// Decides whether the path row exists at all, and so whether `m_pathField` and its two labels are
// created or stay null.
bool FavoriteEditorView::editsPath(const SidebarLocation& favorite) {
    return !favorite.isSeparator && favorite.url.startsWith(u'/');
}

// Works in a fixed order: trim, expand the tilde, place a relative path inside `home`,
// standardize, compare. With home "/home/ann", the typed "docs" becomes "/home/ann/docs". The same
// function decides what `pathChanged` checks and what `save` announces, so the two agree on what
// counts as a change.
std::optional<QString> FavoriteEditorView::editedURL(const SidebarLocation& favorite,
                                                     const QString& typedPath, const QString& home) {
    const QString trimmed = typedPath.trimmed();
    if (!editsPath(favorite) || trimmed.isEmpty())
        return std::nullopt;
    QString path = expandTilde(trimmed, home);
    if (!path.startsWith(u'/'))
        path = PathCodec::join(home, path);
    const QString standardized = Location::standardized(path);
    // Both sides are standardized, so another spelling of the present folder counts as no change
    // and starts no check.
    if (standardized == Location::standardized(favorite.url))
        return std::nullopt;
    return standardized;
}

// A name of blanks only is refused. A running check is not covered here; callers test `m_checking`
// as well.
bool FavoriteEditorView::canSave(const QString& name, bool pathIsMissing) {
    return !name.trimmed().isEmpty() && !pathIsMissing;
}

// An empty `isFolder` is replaced here, so `m_isFolder` can be called without a test. An empty
// `chooseFolder` is kept as it is, and `choosePath` falls back to Qt's folder dialog.
FavoriteEditorView::FavoriteEditorView(SidebarLocation favorite, QWidget* parent, FolderCheck isFolder,
                                       FolderChooser chooseFolder)
    : QDialog(parent)
    , m_favorite(std::move(favorite))
    , m_isFolder(isFolder ? std::move(isFolder) : FolderCheck(standsFolderAt))
    , m_chooseFolder(std::move(chooseFolder))
    , m_home(PathCodec::standardize(QDir::homePath())) {
    setObjectName(u"favoriteEditorView"_s);
    setWindowTitle(u"お気に入りを編集"_s);
    QVBoxLayout* column = PanelStyle::sheetColumn(this, 460);
    PanelStyle::addTitle(column, u"お気に入りを編集"_s, PanelStyle::headlineFont());

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    const auto label = [this](const QString& text) {
        auto* made = new QLabel(text, this);
        made->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return made;
    };
    m_nameField = new QLineEdit(m_favorite.name, this);
    m_nameField->setObjectName(u"favoriteNameField"_s);
    m_groupField = new QLineEdit(m_favorite.group, this);
    m_groupField->setObjectName(u"favoriteGroupField"_s);
    grid->addWidget(label(u"表示名:"_s), 0, 0);
    grid->addWidget(m_nameField, 0, 1);
    grid->addWidget(label(u"グループ:"_s), 1, 0);
    grid->addWidget(m_groupField, 1, 1);
    if (editsPath(m_favorite)) {
        auto* pathColumn = new QVBoxLayout;
        pathColumn->setSpacing(4);
        auto* pathRow = new QHBoxLayout;
        pathRow->setSpacing(6);
        m_pathField = new QLineEdit(m_favorite.url, this);
        m_pathField->setObjectName(u"favoritePathField"_s);
        auto* choose = new QPushButton(u"選択…"_s, this);
        choose->setObjectName(u"chooseFavoritePathButton"_s);
        // Without this, Return pressed with the focus near this button could open the chooser
        // instead of saving.
        choose->setAutoDefault(false);
        pathRow->addWidget(m_pathField, 1);
        pathRow->addWidget(choose);
        pathColumn->addLayout(pathRow);
        m_missingLabel = new QLabel(u"このパスのフォルダが見つかりません"_s, this);
        m_missingLabel->setObjectName(u"favoritePathMissingLabel"_s);
        m_missingLabel->setFont(PanelStyle::captionFont());
        PanelStyle::makeDestructive(m_missingLabel);
        m_missingLabel->hide();
        pathColumn->addWidget(m_missingLabel);
        // Says why "保存" waits: a folder on a server that stopped answering may never answer.
        m_checkingLabel = new QLabel(u"フォルダを確認しています。応答があるまで保存できません。"_s, this);
        m_checkingLabel->setObjectName(u"favoritePathCheckingLabel"_s);
        m_checkingLabel->setFont(PanelStyle::captionFont());
        m_checkingLabel->hide();
        pathColumn->addWidget(m_checkingLabel);
        grid->addWidget(label(u"パス:"_s), 2, 0, Qt::AlignTop);
        grid->addLayout(pathColumn, 2, 1);
        // Connected after the field was filled, so opening the sheet starts no check: the present
        // folder is not reported missing, and the name or group can be saved at once.
        connect(m_pathField, &QLineEdit::textChanged, this, &FavoriteEditorView::pathChanged);
        connect(choose, &QPushButton::clicked, this, &FavoriteEditorView::choosePath);
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    column->addLayout(buttonRow(this, m_saveButton, u"cancelFavoriteButton"_s, u"saveFavoriteButton"_s));
    setFixedWidth(460);
    m_nameField->setMinimumWidth(330);

    connect(m_nameField, &QLineEdit::textChanged, this, &FavoriteEditorView::updateSaveButton);
    connect(m_saveButton, &QPushButton::clicked, this, &FavoriteEditorView::save);
    // The initial text emitted nothing to these connections, so the button's first state is set by
    // hand.
    updateSaveButton();
}

// Each edit takes a new generation number, and an answer counts only if its number is still the
// latest. If "/a" is checked as 1 and "/ab" as 2, a late answer for 1 is dropped and the sheet
// keeps waiting for 2.
void FavoriteEditorView::pathChanged() {
    const quint64 generation = ++m_checkGeneration;
    const std::optional<QString> url = editedURL(m_favorite, m_pathField->text(), m_home);
    // Nothing to check: the path is blank or names the present folder. Any check still out was
    // made stale by the new generation, so the flags can be cleared here, and `pathChecked` is
    // emitted as for a real answer.
    if (!url) {
        m_checking = false;
        m_pathIsMissing = false;
        updateSaveButton();
        Q_EMIT pathChecked();
        return;
    }
    m_checking = true;
    updateSaveButton();
    const OwnerGuard owner(this);
    QPointer<FavoriteEditorView> self(this);
    // The task holds copies of the checker, path and generation, so it reads no member of the
    // sheet from the pool thread, even if the sheet closes while the check hangs.
    ThreadPools::forPath(ThreadPools::utility(), *url)
        ->start([owner, self, check = m_isFolder, path = *url, generation] {
            const bool exists = check(path);
            owner.post([self, exists, generation] {
                // Only the answer for what is typed now counts.
                if (!self || generation != self->m_checkGeneration)
                    return;
                self->m_checking = false;
                self->m_pathIsMissing = !exists;
                self->updateSaveButton();
                Q_EMIT self->pathChecked();
            });
        });
}

// The one place that turns the flags into what the sheet shows. `m_pathIsMissing` keeps the
// previous answer while a new check runs, so its label is hidden until that check is done. The
// labels are null when the favourite has no path row.
void FavoriteEditorView::updateSaveButton() {
    if (m_missingLabel)
        m_missingLabel->setVisible(m_pathIsMissing && !m_checking);
    if (m_checkingLabel)
        m_checkingLabel->setVisible(m_checking);
    m_saveButton->setEnabled(!m_checking && canSave(m_nameField->text(), m_pathIsMissing));
}

// Repeats the conditions of the button, so a call that arrives while a check runs or after the
// sheet has closed announces nothing.
void FavoriteEditorView::save() {
    if (m_closed || m_checking || !canSave(m_nameField->text(), m_pathIsMissing))
        return;
    // Worked out again from the text, with no path row giving nullopt. The name is tested trimmed
    // but sent as typed.
    const std::optional<QString> url =
        m_pathField ? editedURL(m_favorite, m_pathField->text(), m_home) : std::nullopt;
    const QPointer<FavoriteEditorView> self(this);
    Q_EMIT saved(m_nameField->text(), m_groupField->text(), url);
    // `accept` runs `done`, so `closed` follows `saved`.
    if (self)
        accept();
}

void FavoriteEditorView::choosePath() {
    // The chooser opens at the stored folder, not at what is typed in the field.
    const QString start = m_favorite.url;
    // A copy: the chooser runs a nested event loop.
    const FolderChooser chooser = m_chooseFolder;
    const std::optional<QString> chosen = chooser ? chooser(start) : [&]() -> std::optional<QString> {
        const QString folder = QFileDialog::getExistingDirectory(this, QString(), start);
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    }();
    // Changing the text triggers `pathChanged`, so a chosen folder passes the same check as a
    // typed one. A cancelled chooser leaves the field alone.
    if (chosen)
        m_pathField->setText(*chosen);
}

// `accept` and `reject` both end here. The flag is set before the signal, so a receiver that
// closes the sheet again from inside `closed` does not cause a second one.
void FavoriteEditorView::done(int result) {
    if (!m_closed) {
        m_closed = true;
        const QPointer<QDialog> self(this);
        Q_EMIT closed();
        if (!self)
            return;
    }
    QDialog::done(result);
}

// Names are compared in normalization form C, so "が" as one code point equals "か" followed by a
// combining mark. The present name is let through before the list is searched, so `existingNames`
// may contain it.
bool FavoriteGroupRenameView::isDuplicate(const QString& name, const QString& currentName,
                                          const QStringList& existingNames) {
    const QString trimmed = name.trimmed().normalized(QString::NormalizationForm_C);
    if (trimmed == currentName.normalized(QString::NormalizationForm_C))
        return false;
    return std::any_of(existingNames.begin(), existingNames.end(), [&](const QString& existing) {
        return existing.normalized(QString::NormalizationForm_C) == trimmed;
    });
}

// The unchanged present name can be saved; `saved` then carries that same name.
bool FavoriteGroupRenameView::canSave(const QString& name, const QString& currentName,
                                      const QStringList& existingNames) {
    return !name.trimmed().isEmpty() && !isDuplicate(name, currentName, existingNames);
}

FavoriteGroupRenameView::FavoriteGroupRenameView(QString currentName, QStringList existingNames,
                                                 QWidget* parent)
    : QDialog(parent)
    , m_currentName(std::move(currentName))
    , m_existingNames(std::move(existingNames)) {
    setObjectName(u"favoriteGroupRenameView"_s);
    setWindowTitle(u"グループ名を変更"_s);
    QVBoxLayout* column = PanelStyle::sheetColumn(this, 420);
    PanelStyle::addTitle(column, u"グループ名を変更"_s, PanelStyle::headlineFont());
    m_nameField = new QLineEdit(m_currentName, this);
    m_nameField->setObjectName(u"groupNameField"_s);
    m_nameField->setPlaceholderText(u"グループ名"_s);
    m_nameField->setMinimumWidth(380);
    column->addWidget(m_nameField);
    m_duplicateLabel = new QLabel(u"同じ名前のグループがすでにあります"_s, this);
    m_duplicateLabel->setObjectName(u"duplicateGroupLabel"_s);
    m_duplicateLabel->setFont(PanelStyle::captionFont());
    PanelStyle::makeDestructive(m_duplicateLabel);
    column->addWidget(m_duplicateLabel);
    column->addLayout(
        buttonRow(this, m_saveButton, u"cancelGroupRenameButton"_s, u"saveGroupRenameButton"_s));
    setFixedWidth(420);
    connect(m_nameField, &QLineEdit::textChanged, this, &FavoriteGroupRenameView::update);
    connect(m_saveButton, &QPushButton::clicked, this, &FavoriteGroupRenameView::save);
    // Not a repaint: this class's own `update` hides QWidget's. It sets the label and button for
    // the initial name.
    update();
}

void FavoriteGroupRenameView::update() {
    const QString name = m_nameField->text();
    m_duplicateLabel->setVisible(isDuplicate(name, m_currentName, m_existingNames));
    m_saveButton->setEnabled(canSave(name, m_currentName, m_existingNames));
}

// Unlike the favourite's name, the group name is sent trimmed, the form in which `isDuplicate`
// compared it.
void FavoriteGroupRenameView::save() {
    if (m_closed || !canSave(m_nameField->text(), m_currentName, m_existingNames))
        return;
    const QPointer<FavoriteGroupRenameView> self(this);
    Q_EMIT saved(m_nameField->text().trimmed());
    if (self)
        accept();
}

// Works as the favourite sheet's `done` does: flag first, then the signal, then the base class if
// the sheet still exists.
void FavoriteGroupRenameView::done(int result) {
    if (!m_closed) {
        m_closed = true;
        const QPointer<QDialog> self(this);
        Q_EMIT closed();
        if (!self)
            return;
    }
    QDialog::done(result);
}

} // namespace sorvandel
