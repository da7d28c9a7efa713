/*
 * Builds a settings page whose controls write straight into the preferences object and are redrawn
 * from it. The constructor lays out the sections, connects the controls and calls refresh last,
 * because refresh touches widgets from all the build steps. A user's edit goes to one setter; the
 * preferences then announce a change, and refresh copies the stored values back into the controls.
 * The terminal list is rebuilt on each of those passes. Dialogs and the list of installed
 * terminals come through m_services, and the two reset buttons act only after its confirmation
 * returns true.
 */
#include "app/SettingsGeneralTab.h"

#include "platform/DesktopWords.h"
#include "platform/PathCodec.h"
#include "preferences/AppPreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Stored in place of an installed application's identifier when the user supplies the program. The
// same value is the data of the picker's last row, the test that shows the custom row, and what
// chooseCustomTerminalApp stores, so these three must stay in step.
const QString customIdentifier = QString::fromUtf16(TerminalAppService::customIdentifier);

} // namespace

SettingsGeneralTab::SettingsGeneralTab(AppPreferences& preferences, std::function<void()> onResetAll,
                                       const SettingsViewServices& services, QWidget* parent)
    : QScrollArea(parent)
    , m_preferences(preferences)
    , m_onResetAll(std::move(onResetAll))
    , m_services(services) {
    // Sections are appended to this one column, so the order of the calls below is the order on
    // the page.
    QVBoxLayout* column = SettingsForm::initPage(this, u"settingsTab.general"_s);

    QFormLayout* form = SettingsForm::section(column);
    m_restoreSession = SettingsForm::toggle(u"前回終了時のタブを復元"_s, u"restoreSessionToggle"_s);
    form->addRow(m_restoreSession);
    // refresh finds the row to select by the enum's raw value, so the enum given to choices has to
    // be the one used by the matching onPicked call and preference.
    m_newTabView = SettingsForm::picker(u"newTabViewPicker"_s,
                                        SettingsForm::choices<NewTabViewPreference>({
                                            {NewTabViewPreference::inheritCurrent, u"選択中のタブと同じ"_s},
                                            {NewTabViewPreference::list, u"リスト"_s},
                                            {NewTabViewPreference::icons, u"アイコン"_s},
                                            {NewTabViewPreference::columns, u"カラム"_s},
                                        }));
    form->addRow(u"新規タブの表示形式"_s, m_newTabView);
    m_fileInfo = SettingsForm::picker(u"fileInfoPresentationPicker"_s,
                                      SettingsForm::choices<FileInfoPresentation>({
                                          {FileInfoPresentation::finder, DesktopWords::fileManager},
                                          {FileInfoPresentation::sorvandel, u"Sorvandel"_s},
                                      }));
    form->addRow(u"「情報を見る」の表示先"_s, m_fileInfo);
    m_officeMode =
        SettingsForm::picker(u"officeFileOpeningModePicker"_s,
                             SettingsForm::choices<OfficeFileOpeningMode>({
                                 {OfficeFileOpeningMode::finder, DesktopWords::likeFileManager},
                                 {OfficeFileOpeningMode::online, u"オンラインで開く（AutoSave対応）"_s},
                             }));
    form->addRow(u"共有ライブラリ内のOfficeファイルの開き方"_s, m_officeMode);
    form->addRow(SettingsForm::caption(
        u"この設定は「OneDrive - 共有ライブラリ」配下のExcel・Word・PowerPointだけに適用されます。個人用領域（組織アカウントの個人領域を含む）とその他の場所は、常にファイルマネージャ準拠で開きます。オンラインで開く場合、自動保存にはOffice側の対応も必要です。オンラインで開けない場合は確認画面を表示します。"_s));

    QFormLayout* oneDrive = SettingsForm::section(column, u"OneDriveのフォルダーの色"_s);
    m_folderAppearance = SettingsForm::picker(
        u"oneDriveDefaultFolderAppearancePicker"_s,
        SettingsForm::choices<OneDriveDefaultFolderAppearance>({
            {OneDriveDefaultFolderAppearance::finder, DesktopWords::fileManagerStandardAppearance},
            {OneDriveDefaultFolderAppearance::oneDrive, u"OneDrive標準（黄色）"_s},
        }));
    oneDrive->addRow(u"標準フォルダーの表示色"_s, m_folderAppearance);
    oneDrive->addRow(SettingsForm::caption(
        u"OneDrive配下の標準色（未指定・黄色）のフォルダーに適用します。赤・紫など、ほかの指定色は維持します。Sorvandel内の表示のみを変更し、OneDrive上の色は変更しません。サインインなしでも設定できます。"_s));
    m_signIn =
        SettingsForm::toggle(u"SorvandelでOneDriveへのサインインを使用する"_s, u"usesOneDriveSignInToggle"_s);
    oneDrive->addRow(m_signIn);
    // Each string becomes a caption row of its own, in the order listed, under the sign-in toggle
    // it explains.
    for (
        const QString& text : {
            u"オフ：サインインせず、OneDriveが同期したフォルダーの色を読み取り・表示します。Sorvandelから色を変更することはできません。"_s,
            u"オン：Sorvandelでサインインすると、通常メニューで選んだ色をOneDriveへ保存し、WebやWindows版にも反映できます。初回の色変更時や認証の有効期限切れにはサインイン画面が開きます。"_s,
            u"この設定は全アカウント共通です。ログイン情報は個人用・Business用のアカウントごとに分離し、対象フォルダーに応じて自動で使い分けます。同じBusinessアカウントの共有ライブラリは、そのアカウントのログイン情報を使用します。"_s,
            u"OneDriveのサインイン状態には影響しません。オフにしてもSorvandelの認証情報は保持されますが、色の保存には使用しません。送信済みの変更は取り消されません。"_s,
        })
        oneDrive->addRow(SettingsForm::caption(text));

    // Both helpers add to the column at the point where they are called. The terminal one also has
    // to run before refresh, which dereferences m_terminal, m_customRow and m_customName.
    buildTerminalSection(column);
    buildResetRow(column);
    column->addStretch();

    // From here on edits are stored at once. No control has been given its stored value yet; that
    // is left to the refresh at the end, so the defaults the widgets start with are not written
    // anywhere by the layout code above.
    SettingsForm::onPicked<NewTabViewPreference>(m_newTabView, this, [this](NewTabViewPreference value) {
        m_preferences.setNewTabViewPreference(value);
    });
    SettingsForm::onPicked<FileInfoPresentation>(m_fileInfo, this, [this](FileInfoPresentation value) {
        m_preferences.setFileInfoPresentation(value);
    });
    SettingsForm::onPicked<OfficeFileOpeningMode>(m_officeMode, this, [this](OfficeFileOpeningMode value) {
        m_preferences.setOfficeFileOpeningMode(value);
    });
    SettingsForm::onPicked<OneDriveDefaultFolderAppearance>(
        m_folderAppearance, this, [this](OneDriveDefaultFolderAppearance value) {
            m_preferences.setOneDriveDefaultFolderAppearance(value);
        });
    // QCheckBox emits toggled for setChecked as well as for a click, which is why refresh blocks
    // signals around its own calls.
    connect(m_restoreSession, &QCheckBox::toggled, this,
            [this](bool on) { m_preferences.setRestorePreviousSession(on); });
    connect(m_signIn, &QCheckBox::toggled, this,
            [this](bool on) { m_preferences.setUsesOneDriveSignIn(on); });
    // One signal covers all the settings, so a change made outside this page also redraws it. The
    // direct call that follows supplies the first values.
    connect(&m_preferences, &AppPreferences::changed, this, &SettingsGeneralTab::refresh);
    refresh();
}

// Creates the picker with no rows, since refreshTerminal fills it on each pass, and below it the
// row for a program the user chooses. Whether that second row is visible is decided in
// refreshTerminal too.
void SettingsGeneralTab::buildTerminalSection(QVBoxLayout* column) {
    QFormLayout* form = SettingsForm::section(column, u"ターミナルで開く"_s);
    m_terminal = SettingsForm::picker(u"terminalAppPicker"_s, {});
    form->addRow(u"使用するアプリ"_s, m_terminal);
    // The index is -1 when no row is selected, for instance when the stored identifier matches no
    // installed application. currentData is then an invalid QVariant, and the test keeps that
    // state from overwriting the stored identifier with an empty string.
    connect(m_terminal, &QComboBox::currentIndexChanged, this, [this] {
        const QVariant value = m_terminal->currentData();
        if (value.isValid())
            m_preferences.setTerminalAppBundleIdentifier(value.toString());
    });

    // The name and the button share one container widget so that the whole row can be shown or
    // hidden with a single setVisible call. It has no parent here; adding it to the form gives it
    // one.
    m_customRow = new QWidget;
    m_customRow->setObjectName(u"customTerminalAppRow"_s);
    auto* row = new QHBoxLayout(m_customRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_customName = new QLabel;
    m_customName->setObjectName(u"customTerminalAppName"_s);
    // With stretch 1 against 0 the name takes the spare width and the button keeps its own size at
    // the right edge.
    row->addWidget(m_customName, 1, Qt::AlignVCenter);
    auto* choose = new QPushButton(u"選択…"_s);
    choose->setObjectName(u"chooseCustomTerminalAppButton"_s);
    row->addWidget(choose, 0, Qt::AlignVCenter);
    form->addRow(m_customRow);
    connect(choose, &QPushButton::clicked, this, &SettingsGeneralTab::chooseCustomTerminalApp);
}

// Adds a dividing line and, below it, two buttons pushed to the right by the leading stretch. They
// differ in reach: the first resets the preferences object directly, the second hands over to the
// callback given to the constructor.
void SettingsGeneralTab::buildResetRow(QVBoxLayout* column) {
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* resetSettings = new QPushButton(u"設定を既定値に戻す"_s);
    resetSettings->setObjectName(u"resetSettingsButton"_s);
    auto* resetAll = new QPushButton(u"すべてのデータをリセット…"_s);
    resetAll->setObjectName(u"resetAllDataButton"_s);
    row->addWidget(resetSettings);
    row->addWidget(resetAll);
    column->addLayout(row);

    connect(resetSettings, &QPushButton::clicked, this, [this] {
        const bool confirmed = m_services.confirm(
            this,
            {u"設定を既定値に戻しますか？"_s,
             u"アプリの設定のみを既定値に戻します。セッション復元データとサイドバーのお気に入りは変更されません。"_s,
             u"設定をリセット"_s, u"confirmResetSettingsButton"_s, u"cancelResetSettingsButton"_s});
        // Nothing is redrawn by hand here; the page follows through the preferences' changed
        // signal.
        if (confirmed)
            m_preferences.resetToDefaults();
    });
    connect(resetAll, &QPushButton::clicked, this, [this] {
        const bool confirmed = m_services.confirm(
            this,
            {u"すべてのデータをリセットしますか？"_s,
             u"設定とお気に入りをリセットし、次回起動時に現在のタブを復元しません。現在のタブは閉じません。"_s,
             u"すべてリセット"_s, u"confirmResetAllDataButton"_s, u"cancelResetAllDataButton"_s});
        // The callback may be empty, and calling an empty std::function throws, so a confirmed
        // reset without one does nothing.
        if (confirmed && m_onResetAll)
            m_onResetAll();
    });
}

// Copies the stored settings into the controls. It runs once at the end of the constructor and
// again on each announced change, so it must not itself cause a setting to be stored.
void SettingsGeneralTab::refresh() {
    {
        // Without the blockers setChecked would emit toggled and call the setter again from inside
        // the change being shown. They end with the enclosing brace, after which clicks are
        // reported as usual.
        const QSignalBlocker restoreBlocker(m_restoreSession);
        m_restoreSession->setChecked(m_preferences.restorePreviousSession());
        const QSignalBlocker signInBlocker(m_signIn);
        m_signIn->setChecked(m_preferences.usesOneDriveSignIn());
    }
    SettingsForm::select(m_newTabView, toRawValue(m_preferences.newTabViewPreference()));
    SettingsForm::select(m_fileInfo, toRawValue(m_preferences.fileInfoPresentation()));
    SettingsForm::select(m_officeMode, toRawValue(m_preferences.officeFileOpeningMode()));
    SettingsForm::select(m_folderAppearance, toRawValue(m_preferences.oneDriveDefaultFolderAppearance()));
    refreshTerminal();
}

// Rebuilds the terminal picker, selects the stored identifier, then updates the custom row. The
// rows have to be in place before the selection is made, since it looks the identifier up among
// them.
void SettingsGeneralTab::refreshTerminal() {
    {
        // The installed applications are asked for again at every redraw.
        const QSignalBlocker blocker(m_terminal);
        // clear moves the index to -1, and the first addItem into an empty box can make row 0
        // current. Unblocked, that second step would store the first installed application over
        // the user's choice.
        m_terminal->clear();
        for (const TerminalAppOption& option : m_services.installedTerminalApps())
            m_terminal->addItem(option.name, option.bundleIdentifier);
        // Added after the loop, so this row is present even when no installed terminal is found.
        m_terminal->addItem(u"その他…"_s, customIdentifier);
    }
    // An identifier that names no installed application selects no row and is left as stored.
    SettingsForm::select(m_terminal, m_preferences.terminalAppBundleIdentifier());
    // The label below is filled even while the row is hidden, so a path chosen earlier appears
    // again as soon as the custom row is selected.
    m_customRow->setVisible(m_preferences.terminalAppBundleIdentifier() == customIdentifier);
    const QString path = m_preferences.customTerminalAppPath();
    m_customName->setText(SettingsView::customTerminalAppDisplayName(path));
    // An empty path shows the "未選択" text, and the label takes the secondary look only in that
    // case.
    SettingsForm::setSecondary(m_customName, path.isEmpty());
}

// Runs the dialog, checks the file and stores the result. The page is not touched here: the two
// setters at the end lead back to refresh.
void SettingsGeneralTab::chooseCustomTerminalApp() {
    const std::optional<QString> chosen = m_services.chooseTerminalApplication(this);
    // An empty path is treated like a cancelled dialog, without a message.
    if (!chosen || chosen->isEmpty())
        return;
    // A file counts as usable when customApplicationName yields a name for it.
    // SettingsView::customTerminalAppDisplayName makes the same call for the label.
    if (!TerminalAppService::customApplicationName(*chosen)) {
        m_services.showRefusal(
            this,
            u"“%1”はターミナルとして使用できません。実行可能なファイルか、アプリケーションのデスクトップエントリ（.desktop）を選択してください。"_s
                .arg(PathCodec::fileName(*chosen)));
        return;
    }
    // The path goes in before the identifier, so whoever reacts to the identifier becoming custom
    // already finds the new path. In the reverse order a redraw between the two could show the
    // previous path or none.
    m_preferences.setCustomTerminalAppPath(*chosen);
    m_preferences.setTerminalAppBundleIdentifier(customIdentifier);
}

} // namespace sorvandel
