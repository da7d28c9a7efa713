/*
 * Provides the settings window, its standard system services and the texts its pages share. The
 * constructor registers each tab as a blank widget plus a builder function, and builds only the
 * first page. After that the tab widget's currentChanged signal leads to buildPage, which swaps
 * the blank widget for the real page and empties the builder. Tab index and builder index must
 * therefore agree. The window also watches the OneDrive sign-in setting and cancels a pending
 * colour write when it goes from on to off.
 */
#include "app/SettingsView.h"

#include "app/SettingsCustomizationTab.h"
#include "app/SettingsDisplayTab.h"
#include "app/SettingsFileOperationTab.h"
#include "app/SettingsGeneralTab.h"
#include "app/SettingsShortcutTab.h"
#include "app/SoftwareUpdateSettingsView.h"
#include "app/WindowCloseKeys.h"
#include "cloud/OneDriveFolderColorWriter.h"
#include "platform/PathCodec.h"
#include "preferences/AppPreferences.h"
#include "preferences/KeyTable.h"
#include "views/SymbolIcons.h"

#include <QFileDialog>
#include <QIcon>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <utility>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Where the custom terminal chooser starts: the system's desktop entries.
const QString applicationsFolder = u"/usr/share/applications"_s;

// The second filter lets the user pick a plain executable as well as a desktop entry. Whether the
// file is usable is not decided here but by the caller,
// SettingsGeneralTab::chooseCustomTerminalApp.
std::optional<QString> chooseApplicationFile(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(applicationsFolder);
    dialog.setNameFilters({u"アプリケーション (*.desktop)"_s, u"すべてのファイル (*)"_s});
    // The empty-list test comes before constFirst, which requires at least one element.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

// exec returns only when the box is closed, so the caller continues after the user has read the
// message.
void showRefusalBox(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Warning, u"アプリケーションを選択できません"_s, message, QMessageBox::Ok,
                    parent);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

// The key a choice stands for, as the menus show it; the Return key is called Enter, as on the keyboard.
QString keyText(ShortcutChoice choice, ShortcutAction action) {
    // An empty sequence means that the choice has no key for this action. Only the bare Return key
    // is renamed; a combination containing it is written by toString like the others.
    const QKeySequence key = KeyTable::configurableKey(action, choice);
    if (key.isEmpty())
        return u"なし"_s;
    if (key == QKeySequence(Qt::Key_Return))
        return u"Enter"_s;
    return key.toString(QKeySequence::NativeText);
}

} // namespace

// Fills each service with the real implementation. The colour writer is looked up inside the
// lambda, so opening the window does not touch it until a cancel is needed.
SettingsViewServices SettingsViewServices::standard() {
    SettingsViewServices services;
    services.confirm = SettingsForm::runConfirmation;
    services.chooseTerminalApplication = chooseApplicationFile;
    services.showRefusal = showRefusalBox;
    services.installedTerminalApps = TerminalAppService::installedApps;
    services.cancelPendingColorWrite = [] { OneDriveFolderColorWriter::shared().cancelPendingRequest(); };
    return services;
}

QString SettingsView::customTerminalAppDisplayName(const QString& path) {
    if (path.isEmpty())
        return u"未選択"_s;
    // If the stored file no longer yields an application name, the label falls back to the last
    // part of its path, so the user still sees what was chosen.
    return TerminalAppService::customApplicationName(path).value_or(PathCodec::fileName(path));
}

// The switch has no default, so a compiler can warn when an enumerator is added without a label. A
// value outside the enum gives an empty string.
QString SettingsView::shortcutActionTitle(ShortcutAction action) {
    switch (action) {
    case ShortcutAction::search:
        return u"ファイル名を検索"_s;
    case ShortcutAction::newFolder:
        return u"新規フォルダ"_s;
    case ShortcutAction::rename:
        return u"名前を変更"_s;
    case ShortcutAction::path:
        return u"パスを入力"_s;
    case ShortcutAction::info:
        return u"情報を見る"_s;
    case ShortcutAction::hiddenFiles:
        return u"隠しファイルの表示"_s;
    }
    return {};
}

// For example, the alternate choice with the Return key gives "代替（Enter）", and a disabled choice
// with an empty key sequence gives "なし（なし）".
QString SettingsView::shortcutTitle(ShortcutChoice choice, ShortcutAction action) {
    QString prefix;
    switch (choice) {
    case ShortcutChoice::standard:
        prefix = u"標準"_s;
        break;
    case ShortcutChoice::alternate:
        prefix = u"代替"_s;
        break;
    case ShortcutChoice::disabled:
        prefix = u"なし"_s;
        break;
    }
    return prefix + u"（"_s + keyText(choice, action) + u"）"_s;
}

// The tab and its builder are appended together, which keeps m_pageBuilders[i] belonging to tab i.
// A tab added to m_tabs by another route would shift that pairing.
void SettingsView::addTab(std::function<QWidget*()> buildPage, const QIcon& icon, const QString& title) {
    m_tabs->addTab(new QWidget, icon, title);
    m_pageBuilders.append(std::move(buildPage));
}

void SettingsView::buildPage(int index) {
    // The index is -1 when the tab widget has no current tab. An empty builder means the page is
    // already in place, so returning to a tab costs nothing.
    if (index < 0 || index >= m_pageBuilders.size() || !m_pageBuilders[index])
        return;
    // The slot is emptied before the builder runs, so even a nested call for the same tab could
    // not build a second page.
    QWidget* page = std::exchange(m_pageBuilders[index], nullptr)();
    QWidget* standIn = m_tabs->widget(index);
    // Icon and title are read first because removeTab discards them along with the tab.
    const QIcon icon = m_tabs->tabIcon(index);
    const QString title = m_tabs->tabText(index);
    {
        // The swap passes through the neighbouring tab, which is not shown and is not built.
        const QSignalBlocker blocker(m_tabs);
        m_tabs->removeTab(index);
        m_tabs->insertTab(index, page, icon, title);
        m_tabs->setCurrentIndex(index);
    }
    // removeTab takes the page out of the tab widget but does not delete it; without this line the
    // blank widget would live on as long as the window.
    delete standIn;
}

SettingsView::SettingsView(SettingsViewInputs inputs, SettingsViewServices services, QWidget* parent)
    : QWidget(parent) {
    // The preferences object is required and is dereferenced on the next line. The assertion
    // checks this in debug builds only.
    Q_ASSERT(inputs.preferences);
    AppPreferences& preferences = *inputs.preferences;
    setObjectName(u"settingsView"_s);
    setWindowTitle(u"設定"_s);
    setFixedSize(560, 440);
    closeWithKeys(this);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(u"settingsTabs"_s);
    m_tabs->setDocumentMode(true);
    // Six labels with their icons fit the fixed width only with slightly smaller icons.
    m_tabs->setIconSize(QSize(14, 14));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);

    // The preferences and the updater outlive the window (see SettingsViewInputs).
    AppPreferences* settings = &preferences;
    // The builders run long after the constructor has returned, so they capture the services and
    // inputs by value and the preferences as a pointer, never by reference to a parameter.
    addTab([settings, onResetAll = inputs.resets.onResetAll,
            services] { return new SettingsGeneralTab(*settings, onResetAll, services); },
           SymbolIcons::icon(u"gearshape"_s), u"一般"_s);
    addTab([settings, inputs, services] { return new SettingsDisplayTab(*settings, inputs, services); },
           SymbolIcons::icon(u"eye"_s), u"表示"_s);
    addTab([settings] { return new SettingsCustomizationTab(*settings); },
           SymbolIcons::icon(u"slider.horizontal.3"_s), u"カスタマイズ"_s);
    addTab([settings] { return new SettingsShortcutTab(*settings); }, SymbolIcons::icon(u"keyboard"_s),
           u"ショートカット"_s);
    addTab([settings] { return new SettingsFileOperationTab(*settings); }, SymbolIcons::icon(u"doc.on.doc"_s),
           u"ファイル操作"_s);
    addTab([updater = inputs.updater] { return new SoftwareUpdateSettingsView(updater); },
           SymbolIcons::icon(u"arrow.clockwise"_s), u"更新"_s);
    // The first page is built by hand because the signal is connected only afterwards. Connected
    // earlier, it would already fire while the tabs are being added.
    m_tabs->setCurrentIndex(0);
    buildPage(0);
    connect(m_tabs, &QTabWidget::currentChanged, this, &SettingsView::buildPage);

    // Switching sign-in off abandons a colour write still waiting for it; the value the window opened
    // with, and switching on, call nothing.
    m_lastUsesOneDriveSignIn = preferences.usesOneDriveSignIn();
    connect(&preferences, &AppPreferences::usesOneDriveSignInChanged, this,
            [this, cancel = services.cancelPendingColorWrite](bool uses) {
                // Compares with the last value seen, so a repeated announcement does nothing.
                // Starting from on, a first "off" cancels the write and a second "off" returns
                // here.
                if (uses == m_lastUsesOneDriveSignIn)
                    return;
                m_lastUsesOneDriveSignIn = uses;
                if (!uses && cancel)
                    cancel();
            });
}

} // namespace sorvandel
