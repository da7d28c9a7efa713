/*
 * Follows one dragged tab from the mouse press to the decision where it ends up. begin() encodes
 * the tab and records it in m_pending, drag() runs the platform's drag, and scheduleRelease() sets
 * up a delayed check. A matching acknowledgement, that check or cancel() ends the record.
 * Whichever comes first resets m_pending, and a later one finds nothing, or another drag that does
 * not match, and stops.
 */
#include "window/TabDragSession.h"

#include "platform/Clock.h"
#include "platform/DistributedNotificationCenter.h"
#include "preferences/AppDiagnostics.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace sorvandel {

TabDragSession& TabDragSession::shared() {
    // The pointer clears itself when the application object deletes its child, so a call under a
    // new application object makes a new session instead of using a dead one.
    static QPointer<TabDragSession> session;
    if (!session)
        session = new TabDragSession({}, QCoreApplication::instance());
    return *session;
}

TabDragSession::TabDragSession(TabDragSessionEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_scheduler(environment.scheduler ? environment.scheduler : &Scheduler::mainThread())
    , m_processIdentifier(environment.processIdentifier ? environment.processIdentifier
                                                        : qint32(QCoreApplication::applicationPid())) {
    m_notifications = environment.notifications ? environment.notifications
                                                : &DistributedNotificationCenter::defaultCenter();
    connect(m_notifications, &DistributedNotificationCenter::received, this,
            [this](const QString& name, const QString& object) {
                if (name == acknowledgementNotification)
                    receivedAcknowledgement(object);
            });
    if (!m_notifications->isAvailable())
        qCInfo(AppDiagnostics::browsing()).noquote()
            << u"セッションバスがないため、ほかのインスタンスとのタブの受け渡しはできません"_s;
    // A filter on the application object sees key presses for any widget, so Escape is noticed
    // wherever the focus is.
    if (qApp)
        qApp->installEventFilter(this);
}

bool TabDragSession::transfersBetweenInstances() const {
    return m_notifications && m_notifications->isAvailable();
}

QString TabDragSession::acknowledgementObject(qint32 processIdentifier, const QUuid& dragToken) {
    // receivedAcknowledgement() compares the whole string exactly, so both sides must build the
    // same form. QUuid writes lower case, hence the conversion; a drag from process 4242 starts
    // with "4242:".
    return QString::number(processIdentifier) + u':' + dragToken.toString(QUuid::WithoutBraces).toUpper();
}

bool TabDragSession::acknowledge(const BrowserTabTransferEnvelope& envelope) {
    if (!transfersBetweenInstances())
        return false;
    // Addressed with the sender's identifier from the envelope, not this process's own, so that
    // only the instance the tab came from matches it.
    return m_notifications->post(acknowledgementNotification,
                                 acknowledgementObject(envelope.sourceProcessIdentifier, envelope.dragToken));
}

std::optional<QByteArray> TabDragSession::begin(const BrowserTabTransferState& tab, QWidget* sourceWindow) {
    if (m_pending)
        return std::nullopt;
    const BrowserTabTransferEnvelope envelope{m_processIdentifier, QUuid::createUuid(), tab};
    Result<QByteArray> encoded = envelope.encode();
    if (!encoded) {
        qCWarning(AppDiagnostics::browsing()).noquote()
            << u"ドラッグしたタブを書き出せません error="_s +
                   AppDiagnostics::privateValue(encoded.error().description);
        return std::nullopt;
    }
    // Recorded only once encoding has worked, so a failure leaves the session free for the next
    // drag. The generation stays in this process, while the token travels in the envelope.
    m_pending = PendingDrag{QUuid::createUuid(), tab.id, envelope.dragToken, sourceWindow};
    return *encoded;
}

void TabDragSession::drag(QWidget* source, const BrowserTabTransferState& tab, const QString& title) {
    std::optional<QByteArray> data = begin(tab, source->window());
    if (!data)
        return;
    // Parented to the session: the tab's widget may go away while the drag runs (the drop moves the
    // tab). The platform deletes the drag once it is done, which on X11 is after the receiving program
    // has read the data, so it must not be deleted here.
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(mimeType, *data);
    drag->setMimeData(mime);
    const QImage image = dragImage(title, source->size(), source->palette());
    drag->setPixmap(QPixmap::fromImage(image));
    // The image is measured in device pixels and the hot spot in logical ones: a 120 × 32 tab at
    // ratio 2 gives 240 × 64, and dividing by 4 gives the centre (60, 16).
    drag->setHotSpot(QPoint(image.width(), image.height()) / (2 * image.devicePixelRatio()));
    // The drag's own loop watches the keys first; re-installing the filter inside that loop puts this
    // session in front again, so that Escape also forgets the drag.
    QTimer::singleShot(0, this, [this] {
        qApp->removeEventFilter(this);
        qApp->installEventFilter(this);
    });
    // Blocks in a nested event loop, in which the drop, an acknowledgement or Escape may already
    // be handled. The source may be gone afterwards, so it is not used again.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    scheduleRelease(QCursor::pos());
}

void TabDragSession::markDropHandled(const QUuid& tabID, const QUuid& dragToken) {
    // Only sets the flag. The drag stays pending until the delayed check, which then ends it
    // without a signal.
    if (isPendingDrag(tabID, dragToken))
        m_pending->dropWasHandled = true;
}

bool TabDragSession::isPendingDrag(const QUuid& tabID, const QUuid& dragToken) const {
    return m_pending && m_pending->tabID == tabID && m_pending->dragToken == dragToken;
}

void TabDragSession::receivedAcknowledgement(const QString& object) {
    if (!m_pending || object != acknowledgementObject(m_processIdentifier, m_pending->dragToken))
        return;
    // Copied because the reset destroys the record whose values the signal still needs.
    const PendingDrag drag = *m_pending;
    m_pending.reset();
    Q_EMIT tabTaken(drag.tabID, drag.sourceWindow);
}

void TabDragSession::scheduleRelease(const QPoint& globalPoint) {
    if (!m_pending || m_pending->releaseWasScheduled)
        return;
    m_pending->releaseWasScheduled = true;
    // The copy lets the check recognise its own drag: if this one is acknowledged and another
    // begins within the 500 ms, the generations differ and the new drag stays pending.
    const PendingDrag drag = *m_pending;
    m_scheduler->schedule(releaseDelay, this, [this, drag, globalPoint] { release(drag, globalPoint); });
}

void TabDragSession::release(const PendingDrag& drag, const QPoint& globalPoint) {
    if (!m_pending || m_pending->generation != drag.generation)
        return;
    // The flag may have been set after the check was scheduled.
    const bool handled = m_pending->dropWasHandled;
    m_pending.reset();
    QWidget* window = drag.sourceWindow;
    // A point within the source window's frame, title bar included, leaves the tab where it is, as
    // does a source window that has since been destroyed.
    if (window && !handled && !window->frameGeometry().contains(globalPoint))
        Q_EMIT detachRequested(drag.tabID, window);
}

void TabDragSession::cancel() {
    disarm();
    m_pending.reset();
}

bool TabDragSession::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        (m_armed || m_pending))
        cancel();
    // Not consumed, so Escape still reaches the widget or drag loop it was meant for.
    return false;
}

QImage TabDragSession::dragImage(const QString& title, const QSize& size, const QPalette& palette) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    const QSize logical(std::max(size.width(), 90), std::max(size.height(), 32));
    // Allocated in device pixels but painted in logical ones: a 60 × 32 tab is widened to 90 × 32
    // and takes 180 × 64 pixels at ratio 2.
    QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette.color(QPalette::Base);
    fill.setAlphaF(0.92f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(logical)).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    painter.fillPath(shape, fill);
    painter.setPen(palette.color(QPalette::WindowText));
    // At the smallest size this leaves 70 × 18 for the title, which is cut with the painter's own
    // font metrics so that it matches what is drawn.
    const QRect textRect = QRect(QPoint(0, 0), logical).adjusted(10, 7, -10, -7);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(title, Qt::ElideMiddle, textRect.width()));
    return image;
}

} // namespace sorvandel
