#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace sorvandel {

namespace {

// The system clipboard. Its change counter also rises when another program takes the clipboard.
class ClipboardPasteboard final : public Pasteboard {
public:
    ClipboardPasteboard() {
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                         [this] { raiseChangeCount(); });
    }

    const QMimeData* mimeData() const override { return QGuiApplication::clipboard()->mimeData(); }

    void setMimeData(std::unique_ptr<QMimeData> data) override {
        const int before = changeCount();
        QGuiApplication::clipboard()->setMimeData(data.release());
        if (changeCount() == before)
            raiseChangeCount();
    }
};

Pasteboard* installedGeneral = nullptr;

} // namespace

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

} // namespace sorvandel
