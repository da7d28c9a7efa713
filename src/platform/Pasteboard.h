#pragma once

#include <QMimeData>
#include <QObject>
#include <memory>

namespace sorvandel {

// A place where the program puts data for other programs and reads it back: the system clipboard, or
// an in-memory stand-in for tests. It keeps a change counter of its own, raised by every write and by
// every change by someone else, so a writer can later recognise whether the contents are still its own.
// Main thread only.
class Pasteboard : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The current contents; null when empty. Valid until the next change.
    virtual const QMimeData* mimeData() const = 0;
    // Replaces the contents (the pasteboard takes `data`) and raises the change counter.
    virtual void setMimeData(std::unique_ptr<QMimeData> data) = 0;
    // Empties the contents and raises the change counter.
    virtual void clear() = 0;

    // The counter, first raised when the contents turn out to be someone else's since the last look.
    int changeCount() const;

    // The system clipboard; tests install a MemoryPasteboard with setGeneral() so that no test touches
    // the real clipboard. Passing null restores the system clipboard.
    static Pasteboard& general();
    static void setGeneral(Pasteboard* pasteboard);

Q_SIGNALS:
    void changed(int changeCount);

protected:
    void raiseChangeCount();
    // Called by changeCount(): raises the counter when the contents changed unnoticed.
    virtual void noticeChanges() {}

private:
    int m_changeCount = 0;
};

// Keeps its contents in memory; never touches the system clipboard.
class MemoryPasteboard final : public Pasteboard {
public:
    using Pasteboard::Pasteboard;
    const QMimeData* mimeData() const override { return m_data.get(); }
    void setMimeData(std::unique_ptr<QMimeData> data) override;
    void clear() override;

private:
    std::unique_ptr<QMimeData> m_data;
};

} // namespace sorvandel
