/*
 * Keeps a local copy of two updater values, the automatic-check flag and whether a check may
 * start, so that views can follow them by signal. The may-check value flows from the updater into
 * the copy, the automatic flag from the copy to the updater. Checks, the feed test and the last
 * check date go straight to the updater.
 */
#include "app/SoftwareUpdaterModel.h"

#include "app/SoftwareUpdater.h"
#include "platform/PublishedProperty.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace sorvandel {

SoftwareUpdaterModel::SoftwareUpdaterModel(std::unique_ptr<SoftwareUpdater> updater, bool startsUpdater,
                                           QObject* parent)
    : QObject(parent)
    , m_updater(std::move(updater)) {
    // Starting comes first: a check begun by start() may already bar another, and the reads below
    // pick that up although no signal is connected yet.
    if (startsUpdater)
        m_updater->start();
    m_automaticallyChecksForUpdates = m_updater->automaticallyChecksForUpdates();
    setCanCheckForUpdates(m_updater->canCheckForUpdates());
    connect(m_updater.get(), &SoftwareUpdater::canCheckForUpdatesChanged, this,
            &SoftwareUpdaterModel::setCanCheckForUpdates);
}

SoftwareUpdaterModel::~SoftwareUpdaterModel() = default;

bool SoftwareUpdaterModel::hasFeed() const {
    return m_updater->hasFeed();
}

void SoftwareUpdaterModel::setCanCheckForUpdates(bool canCheck) {
    publish(this, m_canCheckForUpdates, canCheck, &SoftwareUpdaterModel::canCheckForUpdatesChanged);
}

void SoftwareUpdaterModel::setAutomaticallyChecksForUpdates(bool checks) {
    publish(this, m_automaticallyChecksForUpdates, checks,
            &SoftwareUpdaterModel::automaticallyChecksForUpdatesChanged);
    if (m_updater->automaticallyChecksForUpdates() != checks)
        m_updater->setAutomaticallyChecksForUpdates(checks);
}

void SoftwareUpdaterModel::checkForUpdates() {
    m_updater->checkForUpdates();
}

QString SoftwareUpdaterModel::lastCheckDescription() const {
    const std::optional<QDateTime> date = m_updater->lastUpdateCheckDate();
    if (!date)
        return u"未確認"_s;
    return QLocale().toString(date->toLocalTime(), QLocale::ShortFormat);
}

// Each part falls back on its own: "1.4" with an empty build gives "1.4 (不明)".
QString SoftwareUpdaterModel::versionDescription(const QString& version, const QString& build) {
    const QString unknown = u"不明"_s;
    return (version.isEmpty() ? unknown : version) + u" ("_s + (build.isEmpty() ? unknown : build) + u")"_s;
}

} // namespace sorvandel
