#pragma once

#include <QObject>
#include <memory>

namespace sorvandel {

class SoftwareUpdater;

// The views' mirror of the updater: whether a check may start now and the automatic-check setting.
// One per process, created started only for an ordinary launch. Owns its updater. Main thread only.
class SoftwareUpdaterModel final : public QObject {
    Q_OBJECT
public:
    // Takes the updater; starts it when `startsUpdater` is true.
    SoftwareUpdaterModel(std::unique_ptr<SoftwareUpdater> updater, bool startsUpdater,
                         QObject* parent = nullptr);
    ~SoftwareUpdaterModel() override;

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    // Whether the updater has a feed to check at all (see SoftwareUpdater::hasFeed()).
    bool hasFeed() const;
    bool automaticallyChecksForUpdates() const { return m_automaticallyChecksForUpdates; }
    // Stores the value, then writes it to the updater only when the updater holds another.
    void setAutomaticallyChecksForUpdates(bool checks);

    // The updater's check with its own dialog.
    void checkForUpdates();
    SoftwareUpdater& updater() const { return *m_updater; }

    // "未確認" before the first check, else the date and time in the user's locale.
    QString lastCheckDescription() const;
    // The version, a space and the build in parentheses; "不明" for either when unknown.
    static QString versionDescription(const QString& version, const QString& build);

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void automaticallyChecksForUpdatesChanged(bool checks);
    void changed();

private:
    void setCanCheckForUpdates(bool canCheck);

    std::unique_ptr<SoftwareUpdater> m_updater;
    bool m_canCheckForUpdates = false;
    bool m_automaticallyChecksForUpdates = false;
};

} // namespace sorvandel
