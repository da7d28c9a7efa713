/*
 * Shows the state of an updater model and passes two user actions on to it: switching automatic
 * checks and starting a check now. The widgets are built first, then connected if a model was
 * given, and refresh finally sets their state from the model. The model's changed signal repeats
 * that last step. Without a model the page still appears, with both controls disabled.
 */
#include "app/SoftwareUpdateSettingsView.h"

#include "app/SettingsForm.h"
#include "app/SoftwareUpdaterModel.h"
#include "preferences/AppDiagnostics.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Makes a muted label by using the palette's placeholder colour for its text. The text can be
// selected with the mouse, so a version, for example, can be copied.
QLabel* secondaryValue(const QString& text = {}) {
    auto* label = new QLabel(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

SoftwareUpdateSettingsView::SoftwareUpdateSettingsView(SoftwareUpdaterModel* updater, QWidget* parent)
    : QScrollArea(parent)
    , m_updater(updater) {
    QVBoxLayout* column = SettingsForm::initPage(this, u"settingsTab.softwareUpdate"_s);
    QFormLayout* automatic = SettingsForm::section(column, u"自動更新"_s);
    m_automatic =
        SettingsForm::toggle(u"アップデートを自動的に確認"_s, u"automaticallyChecksForUpdatesToggle"_s);
    automatic->addRow(m_automatic);
    m_unavailable = secondaryValue(
        u"更新情報の配信先がこのビルドに設定されていないため、アップデートは確認できません。"_s);
    m_unavailable->setObjectName(u"updatesUnavailableLabel"_s);
    m_unavailable->setWordWrap(true);
    automatic->addRow(m_unavailable);
    m_lastCheck = secondaryValue();
    m_lastCheck->setObjectName(u"lastCheckLabel"_s);
    automatic->addRow(u"最終確認"_s, m_lastCheck);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    m_check = new QPushButton(u"今すぐ確認"_s);
    m_check->setObjectName(u"checkForUpdatesButton"_s);
    buttonRow->addWidget(m_check);
    automatic->addRow(buttonRow);

    QFormLayout* version = SettingsForm::section(column, u"バージョン"_s);
    QLabel* versionLabel = secondaryValue(SoftwareUpdaterModel::versionDescription(
        AppDiagnostics::bundleVersion(), AppDiagnostics::bundleBuild()));
    versionLabel->setObjectName(u"versionLabel"_s);
    version->addRow(u"このバージョン"_s, versionLabel);
    column->addStretch();

    // The constructor accepts a null updater; it then makes no connections and leaves the rest to
    // refresh.
    if (m_updater) {
        connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) {
            // m_updater is a QPointer and turns null when the model is destroyed, so it is tested
            // again at the time of the click.
            if (m_updater)
                m_updater->setAutomaticallyChecksForUpdates(on);
        });
        connect(m_check, &QPushButton::clicked, this, [this] {
            if (m_updater)
                m_updater->checkForUpdates();
        });
        connect(m_updater, &SoftwareUpdaterModel::changed, this, &SoftwareUpdateSettingsView::refresh);
    }
    refresh();
}

void SoftwareUpdateSettingsView::refresh() {
    // Without a feed the stored setting stays as it is, but the toggle shows what happens: no check.
    const bool available = m_updater && m_updater->hasFeed();
    {
        // Keeps the displayed value from being stored. If the setting is on but there is no feed,
        // the box is shown unchecked; without the blocker toggled would write that "off" into the
        // updater.
        const QSignalBlocker blocker(m_automatic);
        m_automatic->setChecked(available && m_updater->automaticallyChecksForUpdates());
    }
    m_automatic->setEnabled(available);
    m_unavailable->setVisible(!available);
    m_lastCheck->setText(m_updater ? m_updater->lastCheckDescription() : u"未確認"_s);
    // Depends on canCheckForUpdates and not on the feed alone, so the button can also be disabled
    // while the model is unable to start another check.
    m_check->setEnabled(m_updater && m_updater->canCheckForUpdates());
}

} // namespace sorvandel
