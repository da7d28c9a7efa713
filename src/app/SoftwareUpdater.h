#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace sorvandel {

class DefaultsStore;

// One entry of the update feed: a JSON object {"version", "build", "releaseNotesURL", "downloadURL"}.
struct UpdateFeedEntry {
    QString version;
    QString build;
    QUrl releaseNotesURL;
    QUrl downloadURL;

    // Strict: version and downloadURL are required strings; addresses must be absolute http or https;
    // build and releaseNotesURL are optional. nullopt for anything else.
    static std::optional<UpdateFeedEntry> fromJson(const QByteArray& json);
};

// What a check found.
struct UpdateCheckOutcome {
    enum class Kind { upToDate, updateAvailable, failed };
    Kind kind = Kind::failed;
    std::optional<UpdateFeedEntry> entry;
    QString errorText;
};

// Compares dotted numeric versions component by component ("1.10" > "1.9"; missing components are 0);
// a non-numeric component compares as text. Negative, zero or positive like a comparison function.
int compareVersions(const QString& a, const QString& b);

// The program's small updater: it reads an update feed from a fixed address, compares the feed's
// version (then build) with the running one and, for a check the user started, offers the download
// page. It never downloads or installs anything. Its automatic-check flag and last check date live in
// the standard defaults. Without a feed address checking is not possible. One check at a time; during
// a check canCheckForUpdates() is false. Main thread only.
class SoftwareUpdater final : public QObject {
    Q_OBJECT
public:
    static QString automaticChecksKey() {
        return QStringLiteral("SoftwareUpdate.automaticallyChecksForUpdates");
    }
    static QString lastCheckDateKey() { return QStringLiteral("SoftwareUpdate.lastUpdateCheckDate"); }
    // The address set at build time (SORVANDEL_UPDATE_FEED_URL); empty when none was configured.
    static QUrl configuredFeedURL();

    // Shows the outcome of a check the user started (the program's own dialog by default).
    using Presenter = std::function<void(const UpdateCheckOutcome&)>;

    SoftwareUpdater(QUrl feedURL, DefaultsStore& standardDefaults, QString currentVersion,
                    QString currentBuild, QObject* parent = nullptr);
    ~SoftwareUpdater() override;

    void setPresenter(Presenter presenter) { m_presenter = std::move(presenter); }

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool checks);
    bool canCheckForUpdates() const;
    // Whether a feed address is set: without one nothing is ever checked, automatically or not.
    bool hasFeed() const { return !m_feedURL.isEmpty(); }
    std::optional<QDateTime> lastUpdateCheckDate() const;
    bool isStarted() const { return m_started; }

    // Starts the updater: with automatic checks on, one background check runs now.
    void start();
    // A check the user asked for; its outcome goes to the presenter.
    void checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void checkFinished(const sorvandel::UpdateCheckOutcome& outcome);

private:
    void beginCheck(bool userInitiated);
    void finishCheck(QNetworkReply* reply, bool userInitiated);

    QUrl m_feedURL;
    DefaultsStore& m_defaults;
    QString m_currentVersion;
    QString m_currentBuild;
    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
    Presenter m_presenter;
    bool m_started = false;
};

} // namespace sorvandel
