/*
 * Downloads a small JSON description of the newest release, compares it with the running version
 * and reports the outcome. start makes at most one background check, while checkForUpdates makes
 * one on request; both go through beginCheck, whose reply ends in finishCheck. m_reply is the
 * shared state: while it is set, no second check can begin. A result is announced by signal and,
 * when the user asked or a newer version exists, also passed to m_presenter.
 */
#include "app/SoftwareUpdater.h"

#include "platform/DefaultsStore.h"
#include "platform/DesktopURLHandler.h"
#include "preferences/AppDiagnostics.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>

using namespace Qt::StringLiterals;

#ifndef SORVANDEL_UPDATE_FEED_URL
#define SORVANDEL_UPDATE_FEED_URL ""
#endif

namespace sorvandel {

namespace {

// 1024 × 1024 is 1,048,576 bytes. The limit is applied twice: during the download in beginCheck
// and to the finished body in finishCheck.
constexpr qint64 maximumFeedSize = 1024 * 1024;
constexpr int transferTimeoutMs = 30000;

// Accepts only a string that parses strictly as an http or https address with a host. A relative
// path or a file: address gives nullopt, so such a value cannot reach DesktopURLHandler::open
// through a feed entry.
std::optional<QUrl> webAddress(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"https"_s && url.scheme() != u"http"_s))
        return std::nullopt;
    return url;
}

// The program's own dialog for a check the user started.
void showOutcome(const UpdateCheckOutcome& outcome) {
    QMessageBox box;
    box.setWindowTitle(u"アップデートを確認"_s);
    switch (outcome.kind) {
    case UpdateCheckOutcome::Kind::upToDate:
        box.setText(u"最新のバージョンを使用しています。"_s);
        box.exec();
        return;
    case UpdateCheckOutcome::Kind::failed:
        box.setIcon(QMessageBox::Warning);
        box.setText(u"アップデートを確認できませんでした。"_s);
        box.setInformativeText(outcome.errorText);
        box.exec();
        return;
    case UpdateCheckOutcome::Kind::updateAvailable:
        break;
    }
    // entry is dereferenced only on this path. finishCheck sets it whenever it reports an
    // available update, and a presenter call from elsewhere must do the same.
    box.setText(u"新しいバージョン %1 を利用できます。"_s.arg(outcome.entry->version));
    QPushButton* download = box.addButton(u"ダウンロードページを開く"_s, QMessageBox::AcceptRole);
    box.addButton(u"後で"_s, QMessageBox::RejectRole);
    box.exec();
    // Choosing the other button or closing the box opens nothing.
    if (box.clickedButton() == download)
        (void)DesktopURLHandler::open(outcome.entry->downloadURL);
}

} // namespace

// Accepts the feed as a whole or not at all. version must be a non-empty string and downloadURL a
// web address; build and releaseNotesURL may be absent. An object holding only "version": "1.2" is
// refused, as it has no download address.
std::optional<UpdateFeedEntry> UpdateFeedEntry::fromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    UpdateFeedEntry entry;
    if (!object.value(u"version"_s).isString() || object.value(u"version"_s).toString().isEmpty())
        return std::nullopt;
    entry.version = object.value(u"version"_s).toString();
    // contains separates a missing field from a malformed one: without "build" the entry is
    // accepted, while "build": 42 rejects it because the value is not a string.
    if (object.contains(u"build"_s)) {
        if (!object.value(u"build"_s).isString())
            return std::nullopt;
        entry.build = object.value(u"build"_s).toString();
    }
    const std::optional<QUrl> download = webAddress(object.value(u"downloadURL"_s));
    if (!download)
        return std::nullopt;
    entry.downloadURL = *download;
    if (object.contains(u"releaseNotesURL"_s)) {
        const std::optional<QUrl> notes = webAddress(object.value(u"releaseNotesURL"_s));
        if (!notes)
            return std::nullopt;
        entry.releaseNotesURL = *notes;
    }
    return entry;
}

// Returns -1, 0 or 1 by comparing dot-separated parts from the left; the first difference decides.
// "1.10" against "1.9" compares 10 with 9 and gives 1, where plain text order would say the
// opposite.
int compareVersions(const QString& a, const QString& b) {
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        // The shorter version is padded with "0", so "1.2" and "1.2.0" are equal.
        const QString l = i < left.size() ? left.at(i) : u"0"_s;
        const QString r = i < right.size() ? right.at(i) : u"0"_s;
        bool leftNumeric = false;
        bool rightNumeric = false;
        const qulonglong ln = l.toULongLong(&leftNumeric);
        const qulonglong rn = r.toULongLong(&rightNumeric);
        // Numbers are compared by value, which makes "01" equal to "1". If either part is not a
        // number, or is too large for qulonglong, the two are compared as text.
        if (leftNumeric && rightNumeric) {
            if (ln != rn)
                return ln < rn ? -1 : 1;
        } else if (const int text = QString::compare(l, r); text != 0) {
            return text < 0 ? -1 : 1;
        }
    }
    return 0;
}

// The address is fixed when the program is compiled, through the macro.
QUrl SoftwareUpdater::configuredFeedURL() {
    return QUrl(QStringLiteral(SORVANDEL_UPDATE_FEED_URL));
}

SoftwareUpdater::SoftwareUpdater(QUrl feedURL, DefaultsStore& standardDefaults, QString currentVersion,
                                 QString currentBuild, QObject* parent)
    : QObject(parent)
    , m_feedURL(std::move(feedURL))
    , m_defaults(standardDefaults)
    , m_currentVersion(std::move(currentVersion))
    , m_currentBuild(std::move(currentBuild))
    , m_network(new QNetworkAccessManager(this))
    , m_presenter(&showOutcome) {}

SoftwareUpdater::~SoftwareUpdater() {
    if (m_reply)
        m_reply->abort();
}

// Automatic checks count as switched on until a value has been stored.
bool SoftwareUpdater::automaticallyChecksForUpdates() const {
    return m_defaults.optionalBool(automaticChecksKey()).value_or(true);
}

void SoftwareUpdater::setAutomaticallyChecksForUpdates(bool checks) {
    m_defaults.set(automaticChecksKey(), checks);
}

// False without a usable feed address and also while a check is running, since m_reply is then
// set.
bool SoftwareUpdater::canCheckForUpdates() const {
    return m_feedURL.isValid() && !m_feedURL.isEmpty() && !m_reply;
}

std::optional<QDateTime> SoftwareUpdater::lastUpdateCheckDate() const {
    return m_defaults.date(lastCheckDateKey());
}

// Later calls do nothing, even if the first one made no check because the setting was off or no
// feed was available.
void SoftwareUpdater::start() {
    if (m_started)
        return;
    m_started = true;
    if (automaticallyChecksForUpdates() && canCheckForUpdates())
        beginCheck(false);
}

// Runs regardless of the automatic setting. Passing true makes the outcome reach the presenter
// even when nothing new is found.
void SoftwareUpdater::checkForUpdates() {
    if (!canCheckForUpdates())
        return;
    beginCheck(true);
}

void SoftwareUpdater::beginCheck(bool userInitiated) {
    QNetworkRequest request(m_feedURL);
    request.setTransferTimeout(transferTimeoutMs);
    // Redirects are followed unless they lead from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network->get(request);
    QNetworkReply* reply = m_reply;
    // Stops an oversized download while it is still arriving. The abort makes the reply finish
    // with an error, so finishCheck handles it like any other network failure.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > maximumFeedSize)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, userInitiated] { finishCheck(reply, userInitiated); });
    // Sent after m_reply is set, so a listener that asks canCheckForUpdates gets the same answer,
    // false.
    Q_EMIT canCheckForUpdatesChanged(false);
}

void SoftwareUpdater::finishCheck(QNetworkReply* reply, bool userInitiated) {
    // This runs inside the reply's own finished signal, so the reply must not be deleted directly;
    // deleteLater waits for the event loop.
    reply->deleteLater();
    m_reply = nullptr;
    UpdateCheckOutcome outcome;
    // Reading one byte beyond the limit is enough to tell the cases apart: 1,048,576 bytes are
    // accepted, 1,048,577 are too many.
    const QByteArray body =
        reply->error() == QNetworkReply::NoError ? reply->read(maximumFeedSize + 1) : QByteArray();
    if (reply->error() != QNetworkReply::NoError) {
        outcome.errorText = reply->errorString();
    } else if (body.size() > maximumFeedSize) {
        outcome.errorText = u"アップデート情報が大きすぎます。"_s;
    } else if (const std::optional<UpdateFeedEntry> entry = UpdateFeedEntry::fromJson(body)) {
        int order = compareVersions(entry->version, m_currentVersion);
        // The build number only breaks a tie, and only when both sides have one. Version 1.4 build
        // 12 against a running 1.4 build 11 gives 1 and is offered as an update; a feed older than
        // the running version counts as up to date.
        if (order == 0 && !entry->build.isEmpty() && !m_currentBuild.isEmpty())
            order = compareVersions(entry->build, m_currentBuild);
        outcome.kind =
            order > 0 ? UpdateCheckOutcome::Kind::updateAvailable : UpdateCheckOutcome::Kind::upToDate;
        outcome.entry = entry;
    } else {
        outcome.errorText = u"アップデート情報を読み取れませんでした。"_s;
    }
    // The date is stored only when a feed was read successfully, so a failed check leaves the
    // previous date standing.
    if (outcome.kind != UpdateCheckOutcome::Kind::failed)
        m_defaults.set(lastCheckDateKey(), QDateTime::currentDateTimeUtc());
    else
        qCWarning(AppDiagnostics::lifecycle()).noquote()
            << u"アップデートの確認に失敗しました error=%1"_s.arg(
                   AppDiagnostics::privateValue(outcome.errorText));
    // m_reply was cleared above, so a new check is possible again. Listeners hear this before the
    // presenter runs, because the standard dialog blocks until the user closes it.
    Q_EMIT canCheckForUpdatesChanged(canCheckForUpdates());
    Q_EMIT checkFinished(outcome);
    // A background check speaks only when it found a newer version.
    if (m_presenter && (userInitiated || outcome.kind == UpdateCheckOutcome::Kind::updateAvailable))
        m_presenter(outcome);
}

} // namespace sorvandel
