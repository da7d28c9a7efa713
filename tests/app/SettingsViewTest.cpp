/*
 * Drives the Settings window through its real controls: the tests look widgets up by object name,
 * click or change them, and compare the result with AppPreferences, or write a preference and
 * check that the control follows. The fixture keeps the settings in memory and swaps dialogs, the
 * application chooser and the reset actions for lambdas that record into its fields. A test
 * therefore sets the answer it wants, clicks, then reads the record. The window is created by the
 * first look-up, so a preference written before that is part of its opening state, and a later one
 * tests that it keeps up.
 */
#include "app/SettingsView.h"

#include "app/MenuController.h"
#include "app/SoftwareUpdateSettingsView.h"
#include "app/SoftwareUpdater.h"
#include "app/SoftwareUpdaterModel.h"
#include "app/SorvandelApp.h"
#include "app/WindowRegistry.h"
#include "platform/DefaultsStore.h"
#include "preferences/AppPreferences.h"
#include "window/AppWindowIdentifiers.h"

#include "support/QtPrinters.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// Collects the labels in row order so a whole drop-down is compared in one expectation and a
// failure prints both lists. The box must not be null.
QStringList itemTexts(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

// The Settings window over in-memory settings, with every way into the system recorded.
class SettingsViewTest : public TempHomeTest {
protected:
    // Both initialisers use the stores, which is why the stores are declared above them. The empty
    // QUrl leaves the updater without a feed, the state that UpdateTabFollowsTheUpdater checks.
    SettingsViewTest()
        : preferences(defaults)
        , updater(std::make_unique<SoftwareUpdater>(QUrl(), standardDefaults, u"1.0"_s, u"1"_s), false) {}

    // The lambdas capture the fixture and read its answer fields when they are called, not when
    // the window is built, so a test can change an answer between two clicks. The view that holds
    // them must not outlive the fixture.
    SettingsViewServices services() {
        SettingsViewServices s;
        s.confirm = [this](QWidget*, const SettingsConfirmation& confirmation) {
            confirmations.append(confirmation);
            return confirmAnswer;
        };
        s.chooseTerminalApplication = [this](QWidget*) {
            ++chooserCalls;
            return chosenApplication;
        };
        s.showRefusal = [this](QWidget*, const QString& message) { refusals.append(message); };
        // Hands out the list as it stands at the moment of the call, so a test can remove an
        // application while the window is open and see the picker shrink.
        s.installedTerminalApps = [this] { return installedApps; };
        s.cancelPendingColorWrite = [this] { ++colorWriteCancels; };
        return s;
    }

    // The window with every tab shown once, as a person going through them would: a tab's page is built
    // when it is first shown. The first tab is current again.
    SettingsView& view() {
        // Built once per test and then reused, so pointers returned by find() stay comparable over
        // the test.
        if (!m_view) {
            m_view = makeView();
            m_view->show();
            // Runs backwards so that it ends on index 0: with six tabs it visits 5, 4, 3, 2, 1, 0
            // and needs no extra step to return to the first.
            for (int i = m_view->tabs()->count() - 1; i >= 0; --i)
                m_view->tabs()->setCurrentIndex(i);
        }
        return *m_view;
    }

    // Gives the caller a new window, not yet shown and with no tab visited, which view() cannot
    // offer. The inputs carry plain pointers to the fixture's members, so the window has to be
    // destroyed before them.
    std::unique_ptr<SettingsView> makeView() {
        SettingsViewInputs inputs;
        inputs.preferences = &preferences;
        inputs.updater = &updater;
        inputs.restoreFrequentlyUsedLocations = [this] { calls.append(u"restoreFrequentlyUsed"_s); };
        // The reset callbacks only note their name and touch no data. A test can thus tell which
        // one ran, and in what order, while the preferences stay as they were.
        inputs.resets.onResetAll = [this] { calls.append(u"resetAll"_s); };
        inputs.resets.onResetIconZoom = [this] { calls.append(u"resetIconZoom"_s); };
        inputs.resets.onResetDirectoryViewModes = [this] { calls.append(u"resetDirectoryViewModes"_s); };
        inputs.resets.onResetColumnWidths = [this] { calls.append(u"resetColumnWidths"_s); };
        inputs.resets.onResetListColumnConfiguration = [this] {
            calls.append(u"resetListColumnConfiguration"_s);
        };
        return std::make_unique<SettingsView>(std::move(inputs), services());
    }

    // The look-up goes through view(), so the first call also builds the window and all its pages.
    // A miss is reported with the name but cannot end the calling test from here, and null is
    // returned; the row loops put an ASSERT_NE before using the pointer.
    template <class T>
    T* find(const QString& name) {
        T* widget = view().findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    // Shows the tab that holds `widget`, so that visibility checks see it.
    void showTabOf(QWidget* widget) {
        // QWidget::isVisible() is false for anything on a tab that is not current, even if the
        // widget itself is not hidden. When no page contains the widget, the current tab stays as
        // it is.
        QTabWidget* tabs = view().tabs();
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->widget(i)->isAncestorOf(widget))
                tabs->setCurrentIndex(i);
        }
    }

    // The two stores come first because members are built in this order and destroyed in reverse:
    // preferences and updater are made from them and go away before them.
    InMemoryDefaultsStore defaults;
    InMemoryDefaultsStore standardDefaults;
    AppPreferences preferences;
    SoftwareUpdaterModel updater;
    QList<SettingsConfirmation> confirmations;
    // False stands for the cancel button, so a destructive action goes ahead only in a test that
    // asks for it.
    bool confirmAnswer = false;
    // No value means the person cancelled the chooser.
    std::optional<QString> chosenApplication;
    int chooserCalls = 0;
    QStringList refusals;
    // Two entries give the picker three rows: 0 and 1 for the applications here, 2 for the "other"
    // row that the window adds itself.
    QList<TerminalAppOption> installedApps{{u"com.apple.Terminal"_s, u"ターミナル"_s, u"/usr/bin/xterm"_s},
                                           {u"net.kovidgoyal.kitty"_s, u"kitty"_s, u"/usr/bin/kitty"_s}};
    int colorWriteCancels = 0;
    QStringList calls;

private:
    // Declared last so that it is destroyed first, while the preferences it points to and the
    // fields its lambdas write to still exist.
    std::unique_ptr<SettingsView> m_view;
};

} // namespace

TEST_F(SettingsViewTest, SixTabsInOrderOpeningOnTheFirst) {
    // view() has already visited each tab, so widget(i) is the finished page and carries its
    // object name. On an unvisited tab the name would be empty.
    QTabWidget* tabs = view().tabs();
    // Fatal, because a different number of tabs would make the list comparisons below hard to
    // read.
    ASSERT_EQ(tabs->count(), 6);
    QStringList titles, names;
    for (int i = 0; i < tabs->count(); ++i) {
        titles.append(tabs->tabText(i));
        names.append(tabs->widget(i)->objectName());
        EXPECT_FALSE(tabs->tabIcon(i).isNull()) << i;
    }
    EXPECT_EQ(titles, (QStringList{u"一般"_s, u"表示"_s, u"カスタマイズ"_s, u"ショートカット"_s,
                                   u"ファイル操作"_s, u"更新"_s}));
    EXPECT_EQ(names, (QStringList{u"settingsTab.general"_s, u"settingsTab.display"_s,
                                  u"settingsTab.customization"_s, u"settingsTab.shortcuts"_s,
                                  u"settingsTab.fileOperations"_s, u"settingsTab.softwareUpdate"_s}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    // Measured after all pages were built, so it also shows that a page with much content does not
    // stretch the window.
    EXPECT_EQ(view().size(), QSize(560, 440));
}

// Only the first tab's page is built with the window; another is built the first time its tab is shown,
// once, in the tab's place and with the settings as they are by then.
TEST_F(SettingsViewTest, ATabsPageIsBuiltWhenTheTabIsFirstShown) {
    // Uses makeView(), since view() would already have visited all the tabs and left nothing to
    // observe.
    const std::unique_ptr<SettingsView> settings = makeView();
    settings->show();
    QTabWidget* tabs = settings->tabs();
    EXPECT_EQ(tabs->widget(0)->objectName(), u"settingsTab.general"_s);
    // A null result is the wanted one here: the toggle belongs to the second tab, whose page does
    // not exist yet.
    EXPECT_EQ(settings->findChild<QCheckBox*>(u"showsHiddenFilesToggle"_s), nullptr);

    // Changed after the window was made but before the page is. The toggle found further down must
    // be checked, which holds only if the page reads the setting when it is built.
    preferences.setShowsHiddenFiles(true);
    tabs->setCurrentIndex(1);
    QWidget* display = tabs->widget(1);
    EXPECT_EQ(display->objectName(), u"settingsTab.display"_s);
    // QTabWidget has no call to replace a page, so a swap removes one tab and inserts another.
    // That can shift the current index, change the count or drop the title and icon, hence a check
    // for each.
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(tabs->count(), 6);
    EXPECT_EQ(tabs->tabText(1), u"表示"_s);
    EXPECT_FALSE(tabs->tabIcon(1).isNull());
    EXPECT_TRUE(display->isVisible());
    auto* hidden = settings->findChild<QCheckBox*>(u"showsHiddenFilesToggle"_s);
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->isChecked());
    // The tab on either side of the swap stayed a stand-in.
    EXPECT_TRUE(tabs->widget(2)->objectName().isEmpty());
    EXPECT_EQ(tabs->widget(0)->objectName(), u"settingsTab.general"_s);

    // Leaving and coming back must not build the page again. The same pointer shows that the page
    // was kept, and the count of one shows that no second copy of its controls is left elsewhere
    // in the window.
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tabs->widget(1), display);
    EXPECT_EQ(settings->findChildren<QCheckBox*>(u"showsHiddenFilesToggle"_s).size(), 1);
}

TEST_F(SettingsViewTest, EscapeAndCtrlWCloseTheWindowFromAnyFocusedControl) {
    const QKeySequence keys[] = {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence& key : keys) {
        SCOPED_TRACE(key.toString().toStdString());
        // Needed for the second key: the first pass closed this same window, and it has to be
        // visible and active again.
        view().show();
        view().activateWindow();
        // Focus is given only within an active window. Without this wait
        // QApplication::focusWidget() could still be null when the key is sent.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view()));
        auto* picker = find<QComboBox>(u"fileInfoPresentationPicker"_s);
        showTabOf(picker);
        picker->setFocus();
        // Sent to the focused combo box and not to the window, so the key has to get past a
        // control that handles keys of its own.
        QTest::keySequence(QApplication::focusWidget(), key);
        EXPECT_TRUE(waitUntil([&] { return !view().isVisible(); }));
    }
}

// Escape in an open drop-down closes the drop-down only. (That the next Escape closes the window is
// shown by the end-to-end road: the offscreen platform keeps the closed pop-up as its active window.)
TEST_F(SettingsViewTest, EscapeInAnOpenDropDownClosesOnlyTheDropDown) {
    view().show();
    view().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view()));
    auto* picker = find<QComboBox>(u"fileInfoPresentationPicker"_s);
    showTabOf(picker);
    picker->setFocus();
    picker->showPopup();
    // The list of a combo box lives in a separate top-level window, so its visibility is tracked
    // apart from the Settings window's.
    QWidget* popup = picker->view()->window();
    // Waits for both conditions, because a pop-up that is visible but not yet the active one might
    // not be the receiver of the key.
    ASSERT_TRUE(waitUntil([&] { return popup->isVisible() && QApplication::activePopupWidget() == popup; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !popup->isVisible(); }));
    // Lets any close still waiting in the event queue take effect, so the check below cannot pass
    // merely because it ran too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(view().isVisible());
}

TEST_F(SettingsViewTest, EveryToggleWritesItsSettingAndFollowsIt) {
    // The two functions reach the preference directly, without the control, so each direction can
    // be tested against an independent view of the value.
    struct Row {
        QString name;
        QString text;
        std::function<bool()> get;
        std::function<void(bool)> set;
    };
    AppPreferences& p = preferences;
    p.setShowsHiddenFiles(true); // the .DS_Store row exists only then
    const QList<Row> rows{
        {u"restoreSessionToggle"_s, u"前回終了時のタブを復元"_s, [&] { return p.restorePreviousSession(); },
         [&](bool v) { p.setRestorePreviousSession(v); }},
        {u"usesOneDriveSignInToggle"_s, u"SorvandelでOneDriveへのサインインを使用する"_s,
         [&] { return p.usesOneDriveSignIn(); }, [&](bool v) { p.setUsesOneDriveSignIn(v); }},
        {u"showsDSStoreFilesToggle"_s, u".DS_Store を表示"_s, [&] { return p.showsDSStoreFiles(); },
         [&](bool v) { p.setShowsDSStoreFiles(v); }},
        {u"showsFrequentlyUsedToggle"_s, u"よく使う項目を表示"_s, [&] { return p.showsFrequentlyUsed(); },
         [&](bool v) { p.setShowsFrequentlyUsed(v); }},
        {u"showsTransferProgressWindowToggle"_s, u"時間のかかるコピー・移動で進行状況ウィンドウを表示"_s,
         [&] { return p.showsTransferProgressWindow(); },
         [&](bool v) { p.setShowsTransferProgressWindow(v); }},
        {u"showsHiddenFilesToggle"_s, u"隠しファイルを表示"_s, [&] { return p.showsHiddenFiles(); },
         [&](bool v) { p.setShowsHiddenFiles(v); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        auto* box = find<QCheckBox>(row.name);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), row.text);
        EXPECT_EQ(box->isChecked(), row.get());
        // Taking the start value instead of assuming one lets the same steps serve settings that
        // begin on or off. For hidden files, set to true above, the click must give false and the
        // write-back must tick the box again.
        const bool before = row.get();
        box->click();
        EXPECT_EQ(row.get(), !before);
        // Tests the other direction, from preference to check box, and also leaves the setting as
        // it was for the rows that follow.
        row.set(before);
        EXPECT_EQ(box->isChecked(), before);
    }
}

TEST_F(SettingsViewTest, EveryPickerOffersItsChoicesWritesThemAndReturnsToTheDefaultOnReset) {
    // The getter returns a QVariant so that it can be compared directly with the data stored in
    // the picker's items, whatever type the setting has.
    struct Row {
        QString name;
        QStringList labels;
        std::function<QVariant()> get;
    };
    AppPreferences& p = preferences;
    // Items carry the raw value of an enum case, so the preference is converted the same way
    // before comparing. The sort direction is a plain bool and skips this step.
    const auto raw = [](auto value) { return QVariant(toRawValue(value)); };
    QList<Row> rows{
        {u"newTabViewPicker"_s,
         {u"選択中のタブと同じ"_s, u"リスト"_s, u"アイコン"_s, u"カラム"_s},
         [&] { return raw(p.newTabViewPreference()); }},
        {u"fileInfoPresentationPicker"_s,
         {u"ファイルマネージャ"_s, u"Sorvandel"_s},
         [&] { return raw(p.fileInfoPresentation()); }},
        {u"officeFileOpeningModePicker"_s,
         {u"ファイルマネージャ準拠"_s, u"オンラインで開く（AutoSave対応）"_s},
         [&] { return raw(p.officeFileOpeningMode()); }},
        {u"oneDriveDefaultFolderAppearancePicker"_s,
         {u"ファイルマネージャ標準"_s, u"OneDrive標準（黄色）"_s},
         [&] { return raw(p.oneDriveDefaultFolderAppearance()); }},
        {u"displayDensityPicker"_s,
         {u"コンパクト"_s, u"標準"_s, u"ゆったり"_s},
         [&] { return raw(p.displayDensity()); }},
        {u"fileSortOptionPicker"_s,
         {u"名前"_s, u"変更日"_s, u"サイズ"_s, u"種類"_s},
         [&] { return raw(p.fileSortOption()); }},
        {u"sortDirectionPicker"_s, {u"昇順"_s, u"降順"_s}, [&] { return QVariant(p.sortsAscending()); }},
        {u"conflictBehaviorPicker"_s,
         {u"毎回確認"_s, u"両方を残す"_s, u"置き換える"_s, u"スキップ"_s},
         [&] { return raw(p.fileConflictBehavior()); }},
    };
    // Adds one picker per action, so a new action is covered without a change here. The labels are
    // computed for each action because the same choice names different keys, such as Ctrl+F for
    // search and Enter for rename.
    for (const ShortcutAction action : allCases<ShortcutAction>()) {
        QStringList labels;
        for (const ShortcutChoice choice : allCases<ShortcutChoice>())
            labels.append(SettingsView::shortcutTitle(choice, action));
        rows.append({u"shortcut."_s + toRawValue(action), labels,
                     [&p, action, raw] { return raw(p.shortcutChoice(action)); }});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        auto* box = find<QComboBox>(row.name);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(itemTexts(box), row.labels);
        EXPECT_EQ(box->currentData(), row.get());
        // Goes from last to first so that each picker ends on row 0. With four labels it writes 3,
        // 2, 1, 0 and checks the preference after each step.
        for (int i = box->count() - 1; i >= 0; --i) {
            box->setCurrentIndex(i);
            EXPECT_EQ(row.get(), box->itemData(i));
        }
    }
    // Every picker now holds its first choice; the reset brings each back to its setting's default.
    preferences.resetToDefaults();
    // A second settings object over the other store supplies the default to compare with, so the
    // default is not written down again in this test.
    AppPreferences fresh(standardDefaults);
    EXPECT_EQ(preferences.fileConflictBehavior(), fresh.fileConflictBehavior());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        // Asks the picker and the setting after the reset. The reset happened behind the pickers,
        // so they match only if they follow the preference.
        EXPECT_EQ(find<QComboBox>(row.name)->currentData(), row.get());
    }
}

TEST_F(SettingsViewTest, ShortcutLabelsNameTheKeysTheMenusUse) {
    EXPECT_EQ(SettingsView::shortcutTitle(ShortcutChoice::standard, ShortcutAction::search),
              u"標準（Ctrl+F）"_s);
    EXPECT_EQ(SettingsView::shortcutTitle(ShortcutChoice::alternate, ShortcutAction::search),
              u"代替（Ctrl+Alt+F）"_s);
    EXPECT_EQ(SettingsView::shortcutTitle(ShortcutChoice::standard, ShortcutAction::rename),
              u"標準（Enter）"_s);
    EXPECT_EQ(SettingsView::shortcutTitle(ShortcutChoice::alternate, ShortcutAction::rename),
              u"代替（F2）"_s);
    EXPECT_EQ(SettingsView::shortcutTitle(ShortcutChoice::standard, ShortcutAction::hiddenFiles),
              u"標準（Ctrl+Shift+.）"_s);
    // For a disabled shortcut the key in brackets is also replaced by the word for "none",
    // whichever action it is.
    for (const ShortcutAction action : allCases<ShortcutAction>())
        EXPECT_EQ(SettingsView::shortcutTitle(ShortcutChoice::disabled, action), u"なし（なし）"_s);

    // The picker's row labels follow the settings window's action titles.
    auto* hidden = find<QComboBox>(u"shortcut.hiddenFiles"_s);
    // The row position matters: index 2 has to store the disabled choice, so reordering the
    // choices would break this check.
    hidden->setCurrentIndex(2);
    EXPECT_EQ(preferences.shortcutChoice(ShortcutAction::hiddenFiles), ShortcutChoice::disabled);
}

TEST_F(SettingsViewTest, FontSizeStepperStaysWithinItsRangeAndNamesTheValue) {
    auto* stepper = find<QSpinBox>(u"fileFontSizeStepper"_s);
    ASSERT_NE(stepper, nullptr);
    showTabOf(stepper);
    // Finds the label by its buddy link to the stepper, so the test also proves that the two are
    // tied together. It searches afresh at each call.
    const auto label = [&]() -> QLabel* {
        for (QLabel* candidate : view().findChildren<QLabel*>()) {
            if (candidate->buddy() == stepper)
                return candidate;
        }
        return nullptr;
    };
    ASSERT_NE(label(), nullptr);
    EXPECT_EQ(label()->text(), u"ファイルとフォルダの文字サイズ: %1 px"_s.arg(preferences.fileFontSize()));

    // 12 is the lower end of the range: a step down from 12 leaves 12, and a step up gives 13.
    preferences.setFileFontSize(12);
    stepper->stepDown();
    EXPECT_EQ(preferences.fileFontSize(), 12);
    stepper->stepUp();
    EXPECT_EQ(preferences.fileFontSize(), 13);
    EXPECT_EQ(label()->text(), u"ファイルとフォルダの文字サイズ: 13 px"_s);
    // 40 lies above the upper end, so the stepper and label must show 32, and a further step up
    // leaves the preference at 32.
    preferences.setFileFontSize(40);
    EXPECT_EQ(stepper->value(), 32);
    EXPECT_EQ(label()->text(), u"ファイルとフォルダの文字サイズ: 32 px"_s);
    stepper->stepUp();
    EXPECT_EQ(preferences.fileFontSize(), 32);
}

TEST_F(SettingsViewTest, DSStoreToggleShowsOnlyWithHiddenFilesAndKeepsItsValue) {
    preferences.setShowsDSStoreFiles(true);
    auto* hidden = find<QCheckBox>(u"showsHiddenFilesToggle"_s);
    auto* dsStore = find<QCheckBox>(u"showsDSStoreFilesToggle"_s);
    // Has to come before the visibility checks; on a tab that is not current, the toggle would
    // count as invisible in both states.
    showTabOf(hidden);
    EXPECT_FALSE(dsStore->isVisible());
    hidden->click();
    EXPECT_TRUE(dsStore->isVisible());
    // The value was set while the toggle was out of sight, and it must be ticked when it appears.
    // Hiding it again must not clear the preference either.
    EXPECT_TRUE(dsStore->isChecked());
    hidden->click();
    EXPECT_FALSE(dsStore->isVisible());
    EXPECT_TRUE(preferences.showsDSStoreFiles());
}

TEST_F(SettingsViewTest, ResetsAskFirstWhereTheyMustAndActOnlyOnTheDestructiveButton) {
    struct Row {
        QString button;
        QString title;
        QString destructiveTitle;
        QString confirmName;
        QString cancelName;
        QString call; // empty: the settings object's own reset
    };
    const QList<Row> rows{
        {u"resetSettingsButton"_s,
         u"設定を既定値に戻しますか？"_s,
         u"設定をリセット"_s,
         u"confirmResetSettingsButton"_s,
         u"cancelResetSettingsButton"_s,
         {}},
        {u"resetAllDataButton"_s, u"すべてのデータをリセットしますか？"_s, u"すべてリセット"_s,
         u"confirmResetAllDataButton"_s, u"cancelResetAllDataButton"_s, u"resetAll"_s},
        {u"resetDirectoryViewModesButton"_s, u"すべてのディレクトリの表示形式を再設定しますか？"_s,
         u"表示形式を再設定"_s, u"confirmResetDirectoryViewModesButton"_s,
         u"cancelResetDirectoryViewModesButton"_s, u"resetDirectoryViewModes"_s},
        {u"resetColumnWidthsButton"_s, u"カラム形式の列幅をすべてリセットしますか？"_s, u"列幅をリセット"_s,
         u"confirmResetColumnWidthsButton"_s, u"cancelResetColumnWidthsButton"_s, u"resetColumnWidths"_s},
        {u"resetListColumnConfigurationButton"_s, u"リストビューのカラム設定をデフォルトに戻しますか？"_s,
         u"カラム設定をリセット"_s, u"confirmResetListColumnConfigurationButton"_s,
         u"cancelResetListColumnConfigurationButton"_s, u"resetListColumnConfiguration"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button.toStdString());
        // Refuses first and then agrees, so each button is shown to do nothing on cancel before
        // its action is expected.
        for (const bool answer : {false, true}) {
            confirmations.clear();
            calls.clear();
            confirmAnswer = answer;
            // Serves as a marker, because the default is off. A settings reset turns it to false,
            // so with the answer false it stays true and with true it becomes false. The other
            // resets must leave it at true in both cases.
            preferences.setShowsHiddenFiles(true);
            find<QPushButton>(row.button)->click();
            // Fatal, since the next lines read element 0 of the list.
            ASSERT_EQ(confirmations.size(), 1);
            EXPECT_EQ(confirmations[0].title, row.title);
            EXPECT_FALSE(confirmations[0].message.isEmpty());
            EXPECT_EQ(confirmations[0].destructiveTitle, row.destructiveTitle);
            EXPECT_EQ(confirmations[0].destructiveName, row.confirmName);
            EXPECT_EQ(confirmations[0].cancelName, row.cancelName);
            if (row.call.isEmpty()) {
                EXPECT_EQ(preferences.showsHiddenFiles(), !answer);
                EXPECT_TRUE(calls.isEmpty());
            } else {
                EXPECT_EQ(calls, answer ? QStringList{row.call} : QStringList{});
                EXPECT_TRUE(preferences.showsHiddenFiles());
            }
        }
    }

    // The icon-zoom reset and the restore of frequently used places act at once, whatever the toggle.
    confirmations.clear();
    calls.clear();
    find<QPushButton>(u"resetIconZoomButton"_s)->click();
    // Switched off on purpose between the two clicks: the restore button has to act even while the
    // frequently used places are not shown.
    preferences.setShowsFrequentlyUsed(false);
    find<QPushButton>(u"restoreFrequentlyUsedButton"_s)->click();
    EXPECT_TRUE(confirmations.isEmpty());
    EXPECT_EQ(calls, (QStringList{u"resetIconZoom"_s, u"restoreFrequentlyUsed"_s}));

    // The column-width reset names the key that sets the common width here: Ctrl held while resizing.
    find<QPushButton>(u"resetColumnWidthsButton"_s)->click();
    ASSERT_EQ(confirmations.size(), 1);
    EXPECT_EQ(confirmations[0].message,
              u"ディレクトリごとの列幅と、Ctrl操作で設定した共通の既定幅を消去します。"_s);
}

TEST(SettingsConfirmationBox, HasTheDestructiveAndTheCancelButtonAndAnswersWhichWasChosen) {
    QWidget parent;
    const SettingsConfirmation confirmation{u"設定を既定値に戻しますか？"_s, u"説明"_s, u"設定をリセット"_s,
                                            u"confirmResetSettingsButton"_s, u"cancelResetSettingsButton"_s};
    // The box has a parent as well as this pointer. Deleting it here first is fine in Qt, because
    // a child that is destroyed removes itself from its parent.
    std::unique_ptr<QMessageBox> box(SettingsForm::confirmationBox(&parent, confirmation));
    EXPECT_EQ(box->text(), confirmation.title);
    EXPECT_EQ(box->informativeText(), u"説明"_s);
    auto* confirm = box->findChild<QPushButton*>(u"confirmResetSettingsButton"_s);
    auto* cancel = box->findChild<QPushButton*>(u"cancelResetSettingsButton"_s);
    ASSERT_NE(confirm, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(confirm->text(), u"設定をリセット"_s);
    EXPECT_EQ(cancel->text(), u"キャンセル"_s);
    EXPECT_EQ(box->buttonRole(confirm), QMessageBox::DestructiveRole);
    // Makes Escape, or closing the box, count as a refusal and never as consent.
    EXPECT_EQ(box->escapeButton(), cancel);
    // Must go before the loop, which searches the parent for buttons of the same names and should
    // meet only those of the box that runConfirmation opens.
    box.reset();

    parent.show();
    for (const auto& [name, expected] : {std::pair{u"confirmResetSettingsButton"_s, true},
                                         std::pair{u"cancelResetSettingsButton"_s, false}}) {
        // runConfirmation does not return until a button is pressed, so the click is queued
        // beforehand. The zero timer fires once the box runs its event loop, and by then its
        // buttons can be found under the parent.
        QTimer::singleShot(0, &parent, [&parent, name] {
            auto* button = parent.findChild<QPushButton*>(name);
            ASSERT_NE(button, nullptr);
            button->click();
        });
        EXPECT_EQ(SettingsForm::runConfirmation(&parent, confirmation), expected);
    }
}

TEST_F(SettingsViewTest, TerminalPickerOffersTheInstalledApplicationsAndOther) {
    // Written before the first look-up, so the picker has to open with kitty already selected.
    preferences.setTerminalAppBundleIdentifier(u"net.kovidgoyal.kitty"_s);
    auto* picker = find<QComboBox>(u"terminalAppPicker"_s);
    auto* row = find<QWidget>(u"customTerminalAppRow"_s);
    EXPECT_EQ(itemTexts(picker), (QStringList{u"ターミナル"_s, u"kitty"_s, u"その他…"_s}));
    EXPECT_EQ(picker->currentText(), u"kitty"_s);
    EXPECT_FALSE(row->isVisible());

    // "Other" stores the sentinel only; nothing is chosen and no dialog opens.
    picker->setCurrentIndex(2);
    EXPECT_EQ(preferences.terminalAppBundleIdentifier(), u"custom"_s);
    EXPECT_EQ(chooserCalls, 0);
    // Works without showTabOf because this row is on the first tab, the one view() leaves current.
    EXPECT_TRUE(row->isVisible());
    auto* name = find<QLabel>(u"customTerminalAppName"_s);
    EXPECT_EQ(name->text(), u"未選択"_s);
    // The placeholder colour sets "nothing chosen" apart from a real name. Once an application is
    // chosen the label must change to the normal text colour, as the next test checks.
    EXPECT_EQ(name->palette().color(QPalette::WindowText), view().palette().color(QPalette::PlaceholderText));

    // An identifier naming no installed application selects no row and is not rewritten.
    installedApps.removeLast();
    // The identifier changes from "custom" to kitty, which makes the picker ask for the installed
    // applications again. The list now lacks kitty, so two rows remain and the index is -1.
    preferences.setTerminalAppBundleIdentifier(u"net.kovidgoyal.kitty"_s);
    EXPECT_EQ(itemTexts(picker), (QStringList{u"ターミナル"_s, u"その他…"_s}));
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(preferences.terminalAppBundleIdentifier(), u"net.kovidgoyal.kitty"_s);
}

TEST_F(SettingsViewTest, ChoosingTheCustomTerminalStoresUsableApplicationsAndRefusesTheRest) {
    // Has both a plain and a Japanese name; the window is expected to show the Japanese one.
    home.write(u"apps/retro.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Retro Term\nName[ja]=レトロ端末\nExec=/bin/true\n");
    home.write(u"bin/myterm"_s, "#!/bin/sh\n");
    ::chmod(home.path(u"bin/myterm"_s).toUtf8().constData(), 0755);
    // Neither a desktop entry nor given execute permission as bin/myterm is, so this is the file
    // the window has to refuse.
    home.write(u"notes.txt"_s, "text");
    preferences.setTerminalAppBundleIdentifier(u"custom"_s);
    auto* name = find<QLabel>(u"customTerminalAppName"_s);
    auto* choose = find<QPushButton>(u"chooseCustomTerminalAppButton"_s);

    // One list for both signals, so that it keeps their order as well as their values.
    QStringList writes;
    QObject::connect(&preferences, &AppPreferences::customTerminalAppPathChanged,
                     [&](const QString& v) { writes.append(u"path "_s + v); });
    QObject::connect(&preferences, &AppPreferences::terminalAppBundleIdentifierChanged,
                     [&](const QString& v) { writes.append(u"id "_s + v); });

    chosenApplication = home.path(u"apps/retro.desktop"_s);
    choose->click();
    // The path has to be written before the identifier, so that whoever reacts to the identifier
    // already finds the new path. The identifier is expected in the list although it was "custom"
    // before.
    EXPECT_EQ(writes, (QStringList{u"path "_s + *chosenApplication, u"id custom"_s}));
    EXPECT_EQ(name->text(), u"レトロ端末"_s);
    EXPECT_EQ(name->palette().color(QPalette::WindowText), view().palette().color(QPalette::WindowText));
    EXPECT_EQ(find<QComboBox>(u"terminalAppPicker"_s)->currentText(), u"その他…"_s);

    chosenApplication = home.path(u"bin/myterm"_s);
    choose->click();
    EXPECT_EQ(preferences.customTerminalAppPath(), home.path(u"bin/myterm"_s));
    // A bare executable has no desktop entry to take a name from, so its file name is shown.
    EXPECT_EQ(name->text(), u"myterm"_s);

    // A file that is neither is refused with a message; cancelling says nothing; both change nothing.
    writes.clear();
    for (const std::optional<QString>& answer :
         {std::optional(home.path(u"notes.txt"_s)), std::optional<QString>()}) {
        // The first pass picks notes.txt and adds one refusal; the second has no value and adds
        // none. Together with the two earlier clicks the chooser was opened four times.
        chosenApplication = answer;
        choose->click();
    }
    EXPECT_TRUE(writes.isEmpty());
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals[0].contains(u"notes.txt"_s)) << refusals[0].toStdString();
    EXPECT_EQ(preferences.customTerminalAppPath(), home.path(u"bin/myterm"_s));
    EXPECT_EQ(preferences.terminalAppBundleIdentifier(), u"custom"_s);
    EXPECT_EQ(chooserCalls, 4);
}

TEST_F(SettingsViewTest, SwitchingSignInOffCancelsAPendingColourWriteOnlyOnThatChange) {
    preferences.setUsesOneDriveSignIn(true);
    view();
    auto* toggle = find<QCheckBox>(u"usesOneDriveSignInToggle"_s);
    toggle->click();
    EXPECT_FALSE(preferences.usesOneDriveSignIn());
    EXPECT_EQ(colorWriteCancels, 1);
    // Neither writing off over off nor switching on may cancel anything, so the count stays at 1
    // through both steps.
    preferences.setUsesOneDriveSignIn(false); // no change
    toggle->click();                          // on
    EXPECT_EQ(colorWriteCancels, 1);
    // Turns sign-in off through the preference instead of the toggle. The count rises to 2, so the
    // cancel has to hang on the change of the setting and not on the click.
    preferences.setUsesOneDriveSignIn(false);
    EXPECT_EQ(colorWriteCancels, 2);
}

TEST_F(SettingsViewTest, OpeningWithSignInOffCallsNothing) {
    preferences.setUsesOneDriveSignIn(false);
    // Building the page with sign-in off must not be mistaken for switching it off, nor may a
    // repeated write or a reset that leaves it off.
    view();
    preferences.setUsesOneDriveSignIn(false);
    preferences.resetToDefaults();
    EXPECT_EQ(colorWriteCancels, 0);
}

TEST_F(SettingsViewTest, CustomisationRowsToggleAndMoveWithinTheStoredOrder) {
    const auto row = [&](const QString& name) { return find<QWidget>(name); };
    const auto toggle = [&](const QString& name) { return row(name)->findChild<QCheckBox*>(); };
    // The arrow buttons have the same object names in each row, so the search has to start from
    // the row and not from the window.
    const auto up = [&](const QString& name) {
        return row(name)->findChild<QToolButton*>(u"moveUpButton"_s);
    };
    const auto down = [&](const QString& name) {
        return row(name)->findChild<QToolButton*>(u"moveDownButton"_s);
    };

    // All rows, always in the fixed order, whatever the stored order.
    preferences.setToolbarItems({ToolbarAction::trash, ToolbarAction::workspaces, ToolbarAction::newFolder});
    QStringList toolbarTitles;
    for (const ToolbarAction action : allCases<ToolbarAction>())
        toolbarTitles.append(toggle(u"toolbarItem."_s + toRawValue(action))->text());
    EXPECT_EQ(toolbarTitles,
              (QStringList{u"ファイル操作"_s, u"整理と検索"_s, u"ワークスペース"_s, u"ペイン構成"_s,
                           u"新規フォルダ"_s, u"ゴミ箱"_s, u"表示形式"_s, u"表示オプション"_s}));
    EXPECT_EQ(up(u"toolbarItem.trash"_s)->accessibleName(), u"ゴミ箱を上へ"_s);
    EXPECT_EQ(down(u"toolbarItem.trash"_s)->accessibleName(), u"ゴミ箱を下へ"_s);

    // The workspaces row: toggle and arrows disabled whatever its state; hidden rows cannot move.
    for (const QString& name : {u"toolbarItem.workspaces"_s}) {
        EXPECT_FALSE(toggle(name)->isEnabled());
        EXPECT_TRUE(toggle(name)->isChecked());
        EXPECT_FALSE(up(name)->isEnabled());
        EXPECT_FALSE(down(name)->isEnabled());
    }
    // This group is not in the stored list, so it has no position to move from. Its arrows come
    // alive below, once it is switched on.
    EXPECT_FALSE(up(u"toolbarItem.organize"_s)->isEnabled());
    EXPECT_TRUE(up(u"toolbarItem.trash"_s)->isEnabled());

    // Up on the first shown item and down on the last do nothing; a move swaps neighbours.
    up(u"toolbarItem.trash"_s)->click();
    down(u"toolbarItem.newFolder"_s)->click();
    EXPECT_EQ(preferences.toolbarItems(),
              (QList{ToolbarAction::trash, ToolbarAction::workspaces, ToolbarAction::newFolder}));
    // Moves trash from position 0 to 1, and workspaces takes its place. A row whose toggle is
    // disabled can thus still be shifted by its neighbour.
    down(u"toolbarItem.trash"_s)->click();
    EXPECT_EQ(preferences.toolbarItems(),
              (QList{ToolbarAction::workspaces, ToolbarAction::trash, ToolbarAction::newFolder}));
    // Switching a group on appends it: the list becomes workspaces, trash, newFolder, organize.
    toggle(u"toolbarItem.organize"_s)->click();
    EXPECT_EQ(preferences.toolbarItems().last(), ToolbarAction::organize);
    EXPECT_TRUE(up(u"toolbarItem.organize"_s)->isEnabled());
    toggle(u"toolbarItem.trash"_s)->click();
    EXPECT_FALSE(preferences.toolbarItems().contains(ToolbarAction::trash));
    EXPECT_FALSE(down(u"toolbarItem.trash"_s)->isEnabled());

    // Hiding every group when the workspaces group was already missing brings all eight back.
    preferences.setToolbarItems({ToolbarAction::trash});
    toggle(u"toolbarItem.trash"_s)->click();
    // Removing trash empties the stored list, and instead of an empty toolbar the full set in its
    // fixed order is stored.
    EXPECT_EQ(preferences.toolbarItems(), allCases<ToolbarAction>());
    for (const ToolbarAction action : allCases<ToolbarAction>())
        EXPECT_TRUE(toggle(u"toolbarItem."_s + toRawValue(action))->isChecked());

    // Columns: the name toggle is always disabled, the name stays first, shown columns append.
    QStringList columnTitles;
    for (const FileListColumn column : allCases<FileListColumn>())
        columnTitles.append(toggle(u"fileColumn."_s + toRawValue(column))->text());
    EXPECT_EQ(columnTitles, (QStringList{u"名前"_s, u"変更日"_s, u"作成日"_s, u"最後に開いた日"_s,
                                         u"追加日（Linuxでは常に空）"_s, u"サイズ"_s, u"種類"_s, u"タグ"_s,
                                         u"iCloud（Linuxでは常に空）"_s}));
    preferences.setVisibleColumns({FileListColumn::name, FileListColumn::kind, FileListColumn::fileSize});
    EXPECT_FALSE(toggle(u"fileColumn.name"_s)->isEnabled());
    EXPECT_FALSE(up(u"fileColumn.tags"_s)->isEnabled());
    // Kind stands directly below the name, so moving it up would push the name from first place.
    // This click and the next one must leave the list unchanged.
    up(u"fileColumn.kind"_s)->click();
    down(u"fileColumn.name"_s)->click();
    EXPECT_EQ(preferences.visibleColumns(),
              (QList{FileListColumn::name, FileListColumn::kind, FileListColumn::fileSize}));
    // Swaps kind with the size column, giving name, fileSize, kind; switching tags on then appends
    // it at the end.
    down(u"fileColumn.kind"_s)->click();
    toggle(u"fileColumn.tags"_s)->click();
    EXPECT_EQ(preferences.visibleColumns(), (QList{FileListColumn::name, FileListColumn::fileSize,
                                                   FileListColumn::kind, FileListColumn::tags}));
}

TEST_F(SettingsViewTest, UpdateTabFollowsTheUpdater) {
    auto* automatic = find<QCheckBox>(u"automaticallyChecksForUpdatesToggle"_s);
    auto* check = find<QPushButton>(u"checkForUpdatesButton"_s);
    EXPECT_EQ(automatic->text(), u"アップデートを自動的に確認"_s);
    EXPECT_EQ(find<QLabel>(u"lastCheckLabel"_s)->text(), u"未確認"_s);
    // No feed: nothing is ever checked, so the automatic check shows off and unavailable, with the reason,
    // whatever the stored setting holds.
    EXPECT_FALSE(check->isEnabled());
    // Turns the stored setting on while no check is possible. The box must still look off, and the
    // last check of the model shows that displaying it so did not overwrite the stored value.
    updater.setAutomaticallyChecksForUpdates(true);
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_FALSE(automatic->isEnabled());
    // Asks isHidden(), which reads the label's own state. isVisible() would be false here anyway,
    // since the update tab is not the current one.
    EXPECT_FALSE(find<QLabel>(u"updatesUnavailableLabel"_s)->isHidden());
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    EXPECT_TRUE(find<QLabel>(u"versionLabel"_s)->text().contains(u" ("_s));
}

TEST_F(SettingsViewTest, WithAFeedTheAutomaticCheckFollowsTheUpdater) {
    // A separate model is needed because the fixture's has no feed. The host ends in .invalid, a
    // name reserved never to resolve; the test only needs the address to be present.
    SoftwareUpdaterModel withFeed(
        std::make_unique<SoftwareUpdater>(QUrl(u"https://updates.invalid/feed.json"_s), standardDefaults,
                                          u"1.0"_s, u"1"_s),
        false);
    // The page is used on its own, without the Settings window, and is never shown. It is declared
    // after the model it points to and so is destroyed first.
    SoftwareUpdateSettingsView page(&withFeed);
    auto* automatic = page.findChild<QCheckBox*>(u"automaticallyChecksForUpdatesToggle"_s);
    ASSERT_NE(automatic, nullptr);
    EXPECT_TRUE(automatic->isEnabled());
    EXPECT_TRUE(page.findChild<QLabel*>(u"updatesUnavailableLabel"_s)->isHidden());
    const bool before = withFeed.automaticallyChecksForUpdates();
    EXPECT_EQ(automatic->isChecked(), before);
    automatic->click();
    EXPECT_EQ(withFeed.automaticallyChecksForUpdates(), !before);
}

// Not a check of pixels: writes each tab to the test's temporary folder so that a person can look at it.
TEST_F(SettingsViewTest, EveryTabRendersItsWholeContent) {
    // Brings out the rows that appear only under a condition, the .DS_Store toggle and the custom
    // terminal, so that the width checks and pictures include them.
    preferences.setShowsHiddenFiles(true);
    preferences.setTerminalAppBundleIdentifier(u"custom"_s);
    QTabWidget* tabs = view().tabs();
    // The pictures go to the folder named by the environment variable, or to the temporary home
    // when it is not set.
    const QString folder = qEnvironmentVariable("SORVANDEL_SCREENSHOT_DIR", home.root());
    // Every tab's label is shown without scrolling the tab bar.
    EXPECT_LE(tabs->tabBar()->sizeHint().width(), view().width());
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // Lets the layout of the newly shown page settle, as its widths are measured right after
        // this.
        QApplication::processEvents();
        auto* page = qobject_cast<QScrollArea*>(tabs->widget(i));
        ASSERT_NE(page, nullptr);
        // Nothing is cut at the sides: the content fits the page's width.
        EXPECT_LE(page->widget()->minimumSizeHint().width(), page->viewport()->width()) << i;
        view().grab().save(folder + u"/settings-"_s + page->objectName() + u".png"_s);
        // Scrolls to the bottom for a second picture, so content that does not fit the window's
        // height can be looked at too.
        page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
        view().grab().save(folder + u"/settings-"_s + page->objectName() + u"-end.png"_s);
    }
}

TEST_F(SettingsViewTest, TheApplicationMenuOpensOneSettingsWindow) {
    // Replaces the standard store for the whole process, so the application started below reads
    // and writes memory and not the settings of the person running the tests.
    DefaultsStore::setStandardForTesting(&standardDefaults);
    LaunchConfiguration configuration;
    configuration.initialURL = home.root();
    // The same store as the fixture's, which starts empty; that is why a single click on the
    // hidden files toggle is expected to turn it on.
    configuration.preferencesDefaults = &defaults;
    configuration.softwareUpdatesEnabled = false;
    {
        // The extra block ends the application's life before the standard store is put back.
        SorvandelApp app(configuration);
        app.buildWindows();
        QAction* settings = app.menus()->action(u"settings"_s);
        ASSERT_NE(settings, nullptr);
        EXPECT_TRUE(settings->isEnabled());
        settings->trigger();
        auto* window = qobject_cast<SettingsView*>(app.windows().window(AppWindowIdentifiers::settings));
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), u"設定"_s);
        window->close();
        settings->trigger();
        // The same pointer after closing and opening again shows that the window was kept while
        // closed and that no second one was created.
        EXPECT_EQ(app.windows().window(AppWindowIdentifiers::settings), window);
        EXPECT_TRUE(window->isVisible());

        // The window edits the application's own settings object (the toggle is on the second tab).
        window->tabs()->setCurrentIndex(1);
        window->findChild<QCheckBox*>(u"showsHiddenFilesToggle"_s)->click();
        EXPECT_TRUE(app.preferences().showsHiddenFiles());
    }
    // The store belongs to the fixture and ends with this test, so the global pointer must not
    // keep referring to it.
    DefaultsStore::setStandardForTesting(nullptr);
}
