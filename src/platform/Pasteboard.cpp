#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUuid>
#include <optional>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// The system clipboard. Each write carries a private marker with a new record id, so the clipboard can
// tell its own contents from anyone else's also where the system does not announce every change (a
// Wayland compositor tells a client only while it has focus). The counter rises on our writes and
// whenever the contents are found not to be our last record.
class ClipboardPasteboard final : public Pasteboard {
public:
    static inline const QString markerType = u"application/x-sorvandel-pasteboard-record"_s;

    ClipboardPasteboard() {
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
            if (!holdsOwnRecord()) {
                m_ownRecord.reset();
                raiseChangeCount();
            }
        });
    }

    const QMimeData* mimeData() const override { return QGuiApplication::clipboard()->mimeData(); }

    void setMimeData(std::unique_ptr<QMimeData> data) override {
        const QByteArray record = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        data->setData(markerType, record);
        m_ownRecord = record; // so that the change this write announces is recognised as ours
        QGuiApplication::clipboard()->setMimeData(data.release());
        raiseChangeCount();
    }

    void clear() override {
        m_ownRecord.reset();
        QGuiApplication::clipboard()->clear();
        raiseChangeCount();
    }

protected:
    void noticeChanges() override {
        if (m_ownRecord && !holdsOwnRecord()) {
            m_ownRecord.reset();
            raiseChangeCount();
        }
    }

private:
    bool holdsOwnRecord() const {
        if (!m_ownRecord)
            return false;
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->ownsClipboard())
            return true;
        // X11 knows the owner exactly; reading another owner's formats there is a round trip that a hung
        // program can hold up for seconds, so the answer stands.
        if (QGuiApplication::platformName() == u"xcb"_s)
            return false;
        const QMimeData* now = clipboard->mimeData();
        return now && now->hasFormat(markerType) && now->data(markerType) == *m_ownRecord;
    }

    std::optional<QByteArray> m_ownRecord;
};

Pasteboard* installedGeneral = nullptr;

} // namespace

int Pasteboard::changeCount() const {
    // Looking is not changing: the counter only catches up with what already happened.
    const_cast<Pasteboard*>(this)->noticeChanges();
    return m_changeCount;
}

void Pasteboard::raiseChangeCount() {
    ++m_changeCount;
    Q_EMIT changed(m_changeCount);
}

Pasteboard& Pasteboard::general() {
    if (installedGeneral)
        return *installedGeneral;
    static ClipboardPasteboard* system = new ClipboardPasteboard; // lives as long as the clipboard
    return *system;
}

void Pasteboard::setGeneral(Pasteboard* pasteboard) {
    installedGeneral = pasteboard;
}

void MemoryPasteboard::setMimeData(std::unique_ptr<QMimeData> data) {
    m_data = std::move(data);
    raiseChangeCount();
}

void MemoryPasteboard::clear() {
    m_data.reset();
    raiseChangeCount();
}

} // namespace sorvandel
