#pragma once

#include <QObject>
#include <QString>

namespace sorvandel {

// Notices between the running instances of the program: a notice is a name and one text, its "object".
// They travel on the D-Bus session bus as the signal Posted(name, object) of the interface
// "com.zefin.Sorvandel.DistributedNotifications" at the path "/com/zefin/Sorvandel/DistributedNotifications".
// Every instance on the bus receives every notice, its own included, and any program on the bus may send
// one: receivers treat the object as outside data. Without a session bus nothing is sent or received and
// isAvailable() is false. Main thread only.
class DistributedNotificationCenter final : public QObject {
    Q_OBJECT
public:
    // Objects longer than this are dropped on receipt.
    static constexpr qsizetype maximumObjectLength = 1024;

    // Where notices go: the session bus; only this centre's own receivers (tests: two simulated
    // instances in one process); nowhere (no bus).
    enum class Transport { sessionBus, inProcess, none };

    // The process's centre on the session bus, made on first use as a child of the application object.
    static DistributedNotificationCenter& defaultCenter();

    explicit DistributedNotificationCenter(Transport transport = Transport::sessionBus,
                                           QObject* parent = nullptr);

    // Whether a session bus was reached when the centre was made.
    bool isAvailable() const { return m_available; }
    // Sends the notice to every instance; false when there is no session bus or the bus refused it. In
    // process, it arrives on the next turn of the main loop.
    bool post(const QString& name, const QString& object);

Q_SIGNALS:
    // A notice arrived (from any sender, this process included).
    void received(const QString& name, const QString& object);

private Q_SLOTS:
    void handlePosted(const QString& name, const QString& object);

private:
    Transport m_transport;
    bool m_available = false;
};

} // namespace sorvandel
