#pragma once

#include "files/FileManagerHandOff.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>

namespace sorvandel::test {

// Stands for the desktop's file manager on the session bus, on a connection of its own; a subclass
// answers the calls (handleMessage). The test bus is shared by the test processes that run at once, so
// the stand-in answers under a name of this process's own, never the desktop's, and the hand-off calls
// that name while the stand-in lives: no other test's call reaches it, nor this test's call another's.
// Main thread; one stand-in at a time.
class FileManagerStandIn : public QDBusVirtualObject {
public:
    FileManagerStandIn()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName()))
        , m_serviceName(QStringLiteral("org.sorvandel.test.FileManager.p") +
                        QString::number(QCoreApplication::applicationPid())) {
        registered = m_bus.isConnected() && m_bus.registerVirtualObject(objectPath(), this) &&
                     m_bus.registerService(m_serviceName);
        FileManagerHandOff::setServiceName(m_serviceName);
    }
    ~FileManagerStandIn() override {
        FileManagerHandOff::setServiceName(QString::fromUtf16(FileManagerHandOff::defaultServiceName));
        m_bus.unregisterService(m_serviceName);
        m_bus.unregisterObject(objectPath());
        QDBusConnection::disconnectFromBus(connectionName());
    }
    FileManagerStandIn(const FileManagerStandIn&) = delete;
    FileManagerStandIn& operator=(const FileManagerStandIn&) = delete;

    QString introspect(const QString&) const override { return {}; }

    bool registered = false;

private:
    static QString connectionName() { return QStringLiteral("file-manager-stand-in"); }
    static QString objectPath() { return QStringLiteral("/org/freedesktop/FileManager1"); }

    QDBusConnection m_bus;
    QString m_serviceName;
};

} // namespace sorvandel::test
