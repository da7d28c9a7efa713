/*
 * Sends and receives small notices over the D-Bus session bus, or within one object. The
 * constructor settles the transport and whether it is usable, and post() refuses at once when it
 * is not. Both transports deliver through handlePosted(), so the length limit and the received()
 * signal are the same for each.
 */
#include "platform/DistributedNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Subscribing and sending both use these three names; a change reaches only instances that have
// the same values.
const QString path = u"/com/zefin/Sorvandel/DistributedNotifications"_s;
const QString interface = u"com.zefin.Sorvandel.DistributedNotifications"_s;
const QString member = u"Posted"_s;

} // namespace

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter() {
    // The application object owns the centre and deletes it; the QPointer then turns null instead
    // of dangling. The application object should exist before the first call, or the centre has no
    // parent.
    static QPointer<DistributedNotificationCenter> center;
    if (!center)
        center = new DistributedNotificationCenter(Transport::sessionBus, QCoreApplication::instance());
    return *center;
}

DistributedNotificationCenter::DistributedNotificationCenter(Transport transport, QObject* parent)
    : QObject(parent)
    , m_transport(transport) {
    if (transport != Transport::sessionBus) {
        m_available = transport == Transport::inProcess;
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The empty service name accepts the signal from any sender. The slot's two strings must match
    // the arguments that post() appends.
    m_available = bus.connect(QString(), path, interface, member, this, SLOT(handlePosted(QString, QString)));
}

bool DistributedNotificationCenter::post(const QString& name, const QString& object) {
    if (!m_available)
        return false;
    if (m_transport == Transport::inProcess) {
        // Queued so that post() returns before the notice arrives, as on the bus. With `this` as
        // context, a pending notice is dropped if the centre is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, name, object] { handlePosted(name, object); }, Qt::QueuedConnection);
        return true;
    }
    QDBusMessage message = QDBusMessage::createSignal(path, interface, member);
    message << name << object;
    return QDBusConnection::sessionBus().send(message);
}

void DistributedNotificationCenter::handlePosted(const QString& name, const QString& object) {
    // The limit covers the name as well: 1024 UTF-16 units pass, 1025 are dropped silently, even
    // though post() may have returned true.
    if (object.size() > maximumObjectLength || name.size() > maximumObjectLength)
        return;
    Q_EMIT received(name, object);
}

} // namespace sorvandel
