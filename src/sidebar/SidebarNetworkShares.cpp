/*
 * Keeps the history of network shares in the defaults store and runs connecting and disconnecting
 * through the mounter. Each change of the history reads the stored list, edits it, writes it back
 * whole and publishes it merged with the shares connected now. Connecting records the address
 * first and mounts second, so an address that fails to mount stays in the history. Mount and
 * unmount outcomes come back as queued calls on the model's thread, where they either start a
 * volume scan or set or clear the error message.
 */
#include "SidebarModel.h"

#include <QUrl>

#include "cloud/NetworkShareAddress.h"
#include "cloud/NetworkShareCatalog.h"
#include "platform/DefaultsStore.h"
#include "platform/ShareMounter.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {} // namespace

QString SidebarModel::invalidAddressMessage() {
    return u"共有アドレスを確認してください。例: smb://server/share"_s;
}

QStringList SidebarModel::rememberedNetworkShareURLs() const {
    QStringList urls;
    for (const QString& text : m_defaults.stringArray(networkSharesKey()).value_or(QStringList())) {
        // An entry that names no share to connect to again (a folder of this machine, another kind of
        // address) is dropped: the sidebar once remembered every FUSE mount it saw.
        if (text.isEmpty() || !QUrl(text).isValid() || !text.contains(u"://"_s) ||
            !NetworkShareAddress::normalizedURL(text))
            continue;
        // Returned in normalized form, so callers can find a share by plain string comparison.
        urls.append(NetworkShareCatalog::normalizedRemoteURL(text));
    }
    return urls;
}

// Replaces the whole list, so entries skipped by the reader vanish with the next write. A stored
// value that is no list of strings is first copied aside, which is checked once per key.
void SidebarModel::writeNetworkShareHistory(const QStringList& urls) {
    writeKeptAside({{networkSharesKey(), QVariantList(urls.cbegin(), urls.cend())}});
}

// Leaves out shares that are only remembered, so an entry just forgotten is not handed back to the
// merge from the old list.
QList<NetworkShare> SidebarModel::connectedShares() const {
    QList<NetworkShare> connected;
    for (const NetworkShare& share : m_networkShares) {
        if (share.isConnected())
            connected.append(share);
    }
    return connected;
}

void SidebarModel::rememberNetworkShare(const QString& url) {
    const QString normalized = NetworkShareCatalog::normalizedRemoteURL(url);
    QStringList history = rememberedNetworkShareURLs();
    // Removing before appending moves a known share to the end and drops its duplicates: [a, b, a]
    // becomes [b, a] when a is connected again.
    history.removeAll(normalized);
    history.append(normalized);
    writeNetworkShareHistory(history);
    setNetworkShares(NetworkShareCatalog::merged(history, connectedShares()));
}

void SidebarModel::forgetNetworkShare(const NetworkShare& share) {
    const QString normalized = NetworkShareCatalog::normalizedRemoteURL(share.remoteURL);
    QStringList kept;
    for (const QString& url : rememberedNetworkShareURLs()) {
        if (NetworkShareCatalog::normalizedRemoteURL(url) != normalized)
            kept.append(url);
    }
    writeNetworkShareHistory(kept);
    setNetworkShares(NetworkShareCatalog::merged(kept, connectedShares()));
}

void SidebarModel::connectNetworkShare(const QString& address) {
    const auto url = NetworkShareAddress::normalizedURL(address);
    if (!url) {
        setConnectionErrorMessage(invalidAddressMessage());
        return;
    }
    rememberNetworkShare(*url);
    QPointer<SidebarModel> self(this);
    const QString shown = *url;
    // The outcome is handled on a later turn, after the start has been reported, even from a mounter
    // that finishes at once.
    const Result<void> started = m_mounter.mount(*url, [self, shown](Result<void> outcome) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, shown, outcome] {
                if (!self)
                    return;
                if (outcome)
                    self->refreshVolumes();
                else if (!outcome.error().isCancelled()) // a cancel by the user is no failure
                    self->finishConnection(shown, outcome.error().description);
            },
            Qt::QueuedConnection);
    });
    // Runs before the queued outcome. Were the outcome handled inside mount(), clearing the
    // message here would erase a failure reported at once.
    finishConnection(*url, started ? std::nullopt : std::optional<QString>(started.error().description));
}

void SidebarModel::finishConnection(const QString& url, const std::optional<QString>& failure) {
    if (!failure) {
        setConnectionErrorMessage(std::nullopt);
        return;
    }
    // The address as the user wrote it (without its password), and why, in parentheses.
    QString message = u"ネットワーク共有を開けませんでした: "_s + NetworkShareAddress::displayedAddress(url);
    QString reason = failure->trimmed();
    // The reason goes inside parentheses, so its closing full stops are cut: "失敗。" is shown as
    // "（失敗）". A reason left empty adds no parentheses.
    while (reason.endsWith(u'。'))
        reason.chop(1);
    if (!reason.isEmpty())
        message += u"（"_s + reason + u"）"_s;
    setConnectionErrorMessage(message);
}

void SidebarModel::disconnectNetworkShare(const NetworkShare& share) {
    // Without a mount path there is nothing to unmount, and the error message stays as it is.
    if (!share.mountPath)
        return;
    QPointer<SidebarModel> self(this);
    m_mounter.unmount(*share.mountPath, [self](Result<void> outcome) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, outcome] {
                if (!self)
                    return;
                if (outcome)
                    self->setConnectionErrorMessage(std::nullopt);
                else
                    self->setConnectionErrorMessage(u"共有を切断できませんでした: "_s +
                                                    outcome.error().description);
            },
            Qt::QueuedConnection);
    });
}

} // namespace sorvandel
