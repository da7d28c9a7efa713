/*
 * Lays out the listing options, the reset buttons and the sidebar switch, and ties them to
 * AppPreferences and to callbacks supplied by the caller. Options write straight to the settings
 * object; its changed signal runs refresh(), which reloads the widgets with their signals blocked
 * so that the update does not loop back. Resets do not touch the settings here: they run callbacks
 * from m_inputs, three of them only after m_services.confirm answers true. Both build functions
 * must run before the first refresh(), which uses widgets from each.
 */
#include "app/SettingsDisplayTab.h"

#include "platform/DesktopWords.h"
#include "preferences/AppPreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// The button starts without a parent; adding it to a form hands it to the widget that holds the
// form.
QPushButton* button(const QString& text, const QString& objectName) {
    auto* b = new QPushButton(text);
    b->setObjectName(objectName);
    return b;
}

// A section holding one plain button at its leading edge.
QPushButton* buttonSection(QVBoxLayout* column, const QString& title, const QString& text,
                           const QString& objectName) {
    QFormLayout* form = SettingsForm::section(column, title);
    QPushButton* b = button(text, objectName);
    form->addRow(b);
    // Without an alignment the button would stretch across the whole row.
    form->setAlignment(b, Qt::AlignLeft);
    return b;
}

// A callback may be left unset: calling an empty std::function throws, so the button then simply
// does nothing.
void call(const std::function<void()>& action) {
    if (action)
        action();
}

} // namespace

QString SettingsDisplayTab::fontSizeLabel(qint64 size) {
    return DesktopWords::fileFontSizeLabel(size);
}

// The inputs and services are copied into the tab, but the preferences are held by reference and
// must outlive it. The closing refresh() supplies the first values, as the widgets are built with
// none of the stored settings.
SettingsDisplayTab::SettingsDisplayTab(AppPreferences& preferences, const SettingsViewInputs& inputs,
                                       const SettingsViewServices& services, QWidget* parent)
    : QScrollArea(parent)
    , m_preferences(preferences)
    , m_inputs(inputs)
    , m_services(services) {
    QVBoxLayout* column = SettingsForm::initPage(this, u"settingsTab.display"_s);
    buildListingRows(column);
    buildResetSections(column);
    column->addStretch();
    connect(&m_preferences, &AppPreferences::changed, this, &SettingsDisplayTab::refresh);
    refresh();
}

void SettingsDisplayTab::buildListingRows(QVBoxLayout* column) {
    QFormLayout* form = SettingsForm::section(column);
    m_hiddenFiles = SettingsForm::toggle(u"隠しファイルを表示"_s, u"showsHiddenFilesToggle"_s);
    form->addRow(m_hiddenFiles);
    // The indented toggle sits in a widget of its own so that refresh() can hide toggle and margin
    // together.
    m_dsStoreRow = new QWidget;
    auto* indent = new QHBoxLayout(m_dsStoreRow);
    indent->setContentsMargins(20, 0, 0, 0);
    m_dsStore = SettingsForm::toggle(u".DS_Store を表示"_s, u"showsDSStoreFilesToggle"_s);
    indent->addWidget(m_dsStore);
    form->addRow(m_dsStoreRow);

    m_density =
        SettingsForm::picker(u"displayDensityPicker"_s, SettingsForm::choices<DisplayDensity>({
                                                            {DisplayDensity::compact, u"コンパクト"_s},
                                                            {DisplayDensity::standard, u"標準"_s},
                                                            {DisplayDensity::spacious, u"ゆったり"_s},
                                                        }));
    form->addRow(u"表示密度"_s, m_density);

    // The label stays blank until refresh() writes the current size into it.
    m_fontSizeLabel = new QLabel;
    m_fontSize = new QSpinBox;
    m_fontSize->setObjectName(u"fileFontSizeStepper"_s);
    // The range has to be in place before refresh() calls setValue(), which clamps to the range in
    // force at that moment.
    m_fontSize->setRange(int(AppPreferences::minimumFileFontSize), int(AppPreferences::maximumFileFontSize));
    m_fontSize->setSingleStep(1);
    // Typing writes once the edit is finished; the arrows write one point at a time.
    m_fontSize->setKeyboardTracking(false);
    m_fontSizeLabel->setBuddy(m_fontSize);
    form->addRow(m_fontSizeLabel, m_fontSize);

    m_sortOption =
        SettingsForm::picker(u"fileSortOptionPicker"_s, SettingsForm::choices<FileSortOption>({
                                                            {FileSortOption::name, u"名前"_s},
                                                            {FileSortOption::modificationDate, u"変更日"_s},
                                                            {FileSortOption::fileSize, u"サイズ"_s},
                                                            {FileSortOption::kind, u"種類"_s},
                                                        }));
    form->addRow(u"並び替え"_s, m_sortOption);
    // The rows hold plain booleans, not raw strings like the enumeration pickers, so this picker
    // is read with toBool() below and selected with a bool in refresh().
    m_sortDirection = SettingsForm::picker(u"sortDirectionPicker"_s, {{true, u"昇順"_s}, {false, u"降順"_s}});
    form->addRow(u"順序"_s, m_sortDirection);

    connect(m_hiddenFiles, &QCheckBox::toggled, this,
            [this](bool on) { m_preferences.setShowsHiddenFiles(on); });
    connect(m_dsStore, &QCheckBox::toggled, this,
            [this](bool on) { m_preferences.setShowsDSStoreFiles(on); });
    SettingsForm::onPicked<DisplayDensity>(
        m_density, this, [this](DisplayDensity value) { m_preferences.setDisplayDensity(value); });
    connect(m_fontSize, &QSpinBox::valueChanged, this,
            [this](int size) { m_preferences.setFileFontSize(size); });
    SettingsForm::onPicked<FileSortOption>(
        m_sortOption, this, [this](FileSortOption value) { m_preferences.setFileSortOption(value); });
    connect(m_sortDirection, &QComboBox::currentIndexChanged, this,
            [this] { m_preferences.setSortsAscending(m_sortDirection->currentData().toBool()); });
}

void SettingsDisplayTab::buildResetSections(QVBoxLayout* column) {
    QPushButton* iconZoom =
        buttonSection(column, u"アイコン表示"_s, u"すべてのフォルダのアイコンサイズを100%にリセット"_s,
                      u"resetIconZoomButton"_s);
    // The callback is looked up in m_inputs at the click and runs without a question.
    connect(iconZoom, &QPushButton::clicked, this, [this] { call(m_inputs.resets.onResetIconZoom); });

    // Asks first and runs the reset only on a yes. The buttons' object names are composed from
    // `name`: "ResetColumnWidths" gives "confirmResetColumnWidthsButton" and
    // "cancelResetColumnWidthsButton", so `name` must differ between the resets to keep them
    // distinguishable.
    const auto confirmed = [this](const QString& title, const QString& message, const QString& action,
                                  const QString& name, const std::function<void()>& reset) {
        SettingsConfirmation confirmation{title, message, action, u"confirm"_s + name + u"Button"_s,
                                          u"cancel"_s + name + u"Button"_s};
        if (m_services.confirm(this, confirmation))
            call(reset);
    };
    QPushButton* viewModes =
        buttonSection(column, u"表示形式"_s, u"すべてのディレクトリの表示形式を再設定…"_s,
                      u"resetDirectoryViewModesButton"_s);
    // Captures `confirmed` by value, as the local is gone by the time of a click; the copy still
    // holds `this`, which is also the connection's context, so the connection ends with the tab.
    connect(viewModes, &QPushButton::clicked, this, [this, confirmed] {
        confirmed(
            u"すべてのディレクトリの表示形式を再設定しますか？"_s,
            u"ディレクトリごとに記憶された表示形式を消去し、開いているすべてのタブを「新規タブの表示形式」に揃えます。「選択中のタブと同じ」の場合はリスト形式になります。"_s,
            u"表示形式を再設定"_s, u"ResetDirectoryViewModes"_s, m_inputs.resets.onResetDirectoryViewModes);
    });
    QPushButton* widths = buttonSection(column, u"カラム表示"_s, u"カラム形式の列幅をすべてリセット…"_s,
                                        u"resetColumnWidthsButton"_s);
    connect(widths, &QPushButton::clicked, this, [this, confirmed] {
        confirmed(u"カラム形式の列幅をすべてリセットしますか？"_s,
                  u"ディレクトリごとの列幅と、Ctrl操作で設定した共通の既定幅を消去します。"_s,
                  u"列幅をリセット"_s, u"ResetColumnWidths"_s, m_inputs.resets.onResetColumnWidths);
    });
    QPushButton* listColumns =
        buttonSection(column, u"リスト表示"_s, u"リストビューのカラム設定をデフォルトに戻す…"_s,
                      u"resetListColumnConfigurationButton"_s);
    connect(listColumns, &QPushButton::clicked, this, [this, confirmed] {
        confirmed(
            u"リストビューのカラム設定をデフォルトに戻しますか？"_s,
            u"既定の表示項目・表示順・列幅に戻し、ディレクトリごとに保存したリストビューのカラム設定も消去します。"_s,
            u"カラム設定をリセット"_s, u"ResetListColumnConfiguration"_s,
            m_inputs.resets.onResetListColumnConfiguration);
    });

    QFormLayout* sidebar = SettingsForm::section(column, u"サイドバー"_s);
    m_frequentlyUsed = SettingsForm::toggle(u"よく使う項目を表示"_s, u"showsFrequentlyUsedToggle"_s);
    sidebar->addRow(m_frequentlyUsed);
    QPushButton* restore = button(u"よく使う項目を初期化（復元）"_s, u"restoreFrequentlyUsedButton"_s);
    sidebar->addRow(restore);
    sidebar->setAlignment(restore, Qt::AlignLeft);
    connect(m_frequentlyUsed, &QCheckBox::toggled, this,
            [this](bool on) { m_preferences.setShowsFrequentlyUsed(on); });
    // Restoring asks no confirmation, unlike the three resets above.
    connect(restore, &QPushButton::clicked, this, [this] { call(m_inputs.restoreFrequentlyUsedLocations); });
}

void SettingsDisplayTab::refresh() {
    for (auto [box, on] : {std::pair{m_hiddenFiles, m_preferences.showsHiddenFiles()},
                           std::pair{m_dsStore, m_preferences.showsDSStoreFiles()},
                           std::pair{m_frequentlyUsed, m_preferences.showsFrequentlyUsed()}}) {
        // Lives for one pass of the loop, so each box is silent only while it is being set and
        // reports the user's clicks again afterwards.
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    }
    // Switching hidden files off removes the row; its own setting stays as it is.
    m_dsStoreRow->setVisible(m_preferences.showsHiddenFiles());
    // The row is found by the raw value that choices() stored as its data, so the enumeration
    // value must be converted the same way here.
    SettingsForm::select(m_density, toRawValue(m_preferences.displayDensity()));
    {
        // Blocked because valueChanged is connected to setFileFontSize(), which would write the
        // loaded value back.
        const QSignalBlocker blocker(m_fontSize);
        m_fontSize->setValue(int(m_preferences.fileFontSize()));
    }
    // Taken from the setting and not from the spin box, so while a number is being typed the label
    // keeps the stored size until the edit is finished.
    m_fontSizeLabel->setText(fontSizeLabel(m_preferences.fileFontSize()));
    SettingsForm::select(m_sortOption, toRawValue(m_preferences.fileSortOption()));
    SettingsForm::select(m_sortDirection, m_preferences.sortsAscending());
}

} // namespace sorvandel
