#pragma once

#include "browser/BrowserTabTransferState.h"

#include <QImage>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <chrono>
#include <optional>

namespace sorvandel {

class DistributedNotificationCenter;
class Scheduler;

// What the session uses of the system; tests replace any part.
struct TabDragSessionEnvironment {
    Scheduler* scheduler = nullptr; // the check after a drag; default Scheduler::mainThread()
    qint32 processIdentifier = 0;   // default this process's identifier
    // Where acknowledgements are sent and arrive; default the process's distributed notification centre.
    DistributedNotificationCenter* notifications = nullptr;
};

// The process-wide sending side of a dragged tab. A tab that is not pinned arms the session on a mouse
// press and starts its drag once the mouse has moved the start distance; the drag carries the tab as a
// JSON envelope (this process's identifier, a fresh random token, the tab) under mimeType. After the drag
// ends the session waits releaseDelay for another instance's acknowledgement, which names this process
// and the token; a matching one reports the tab as taken (tabTaken: it leaves its window). When none
// came, a drop that no strip of this process handled and that ended outside the source window reports
// the tab to open in a new instance (detachRequested). Escape disarms and forgets the pending drag. One
// drag at a time: while one is pending, none starts. The session has forgotten the drag before it
// reports its end, so a receiver may start the next one. Main thread only.
class TabDragSession final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds releaseDelay{500};
    static inline const QString mimeType = QStringLiteral("com.zefin.Sorvandel.browser-tab");
    static inline const QString acknowledgementNotification =
        QStringLiteral("com.zefin.Sorvandel.browser-tab.accepted");

    struct PendingDrag {
        QUuid generation; // new for every drag: a late check of an earlier drag leaves this one alone
        QUuid tabID;
        QUuid dragToken;
        QPointer<QWidget> sourceWindow;
        bool dropWasHandled = false;
        bool releaseWasScheduled = false;
    };

    // The process's session, made on first use as a child of the application object.
    static TabDragSession& shared();

    explicit TabDragSession(TabDragSessionEnvironment environment = {}, QObject* parent = nullptr);

    qint32 processIdentifier() const { return m_processIdentifier; }
    // Whether tabs can go to and come from other instances (a session bus carries acknowledgements).
    bool transfersBetweenInstances() const;
    // The acknowledgement's object for an envelope: the sender's identifier in decimal, ":", the token
    // in upper case with hyphens.
    static QString acknowledgementObject(qint32 processIdentifier, const QUuid& dragToken);
    // Sends the acknowledgement of an envelope accepted from another instance; false when it could not.
    bool acknowledge(const BrowserTabTransferEnvelope& envelope);

    // Mouse-down on a draggable tab, mouse-up, and the start of its drag.
    void arm(QWidget* source) { m_armed = source; }
    void disarm() { m_armed = nullptr; }
    QWidget* armed() const { return m_armed; }

    // Records the drag of `tab` and returns the envelope's bytes for the drag; nothing while a drag is
    // pending or when the tab cannot be encoded.
    std::optional<QByteArray> begin(const BrowserTabTransferState& tab, QWidget* sourceWindow);
    // Runs the drag of `tab` from `source` with its title drawn on the drag image, then schedules the
    // release check at the point where the mouse was released. Returns when the drag has ended.
    void drag(QWidget* source, const BrowserTabTransferState& tab, const QString& title);
    // A strip of this process took the drop of the pending drag (the tab id and token must match).
    void markDropHandled(const QUuid& tabID, const QUuid& dragToken);
    // Whether the envelope is the one of the pending drag.
    bool isPendingDrag(const QUuid& tabID, const QUuid& dragToken) const;
    // An acknowledgement's object: the pending drag's own makes the tab leave its window.
    void receivedAcknowledgement(const QString& object);
    // The drag ended at `globalPoint`: decides releaseDelay later (once per drag).
    void scheduleRelease(const QPoint& globalPoint);
    // Escape: disarms and forgets the pending drag.
    void cancel();
    const std::optional<PendingDrag>& pendingDrag() const { return m_pending; }

    // At least 90 × 32: a rounded rectangle in the base colour, nearly opaque, with the title.
    static QImage dragImage(const QString& title, const QSize& size, const QPalette& palette);

Q_SIGNALS:
    // What becomes of a dragged tab, for the owner of the tabs to carry out (the application connects
    // both); `sourceWindow` is the window the drag started in (null when it is gone). The tab ended
    // outside every window of this process, unhandled: it opens in a new instance.
    void detachRequested(const QUuid& tabID, QWidget* sourceWindow);
    // Another instance acknowledged the tab: it leaves its window here.
    void tabTaken(const QUuid& tabID, QWidget* sourceWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void release(const PendingDrag& drag, const QPoint& globalPoint);

    Scheduler* m_scheduler;
    qint32 m_processIdentifier;
    QPointer<DistributedNotificationCenter> m_notifications;
    std::optional<PendingDrag> m_pending;
    QPointer<QWidget> m_armed;
};

} // namespace sorvandel
