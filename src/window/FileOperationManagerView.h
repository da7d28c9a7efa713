#pragma once

#include "operations/ManagedFileOperationRecord.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace sorvandel {

class FileOperationManager;

// The queue of file operations as a sheet: one card per record (state, title, progress while it runs,
// destination, summary) with pause or resume and cancel where they apply, and a button that clears the
// finished records. Shows what it is given and reports its buttons through its signals; bind() keeps it
// in step with a manager and makes the buttons act on it. The cards' list is as high as its cards, laid
// out, at every change (up to 360 points, past which it scrolls), and the sheet with it. Main thread only.
class FileOperationManagerView final : public QDialog {
    Q_OBJECT
public:
    explicit FileOperationManagerView(QWidget* parent = nullptr);

    // Observes the manager (records and buttons) for as long as both live.
    void bind(FileOperationManager* manager);
    void setRecords(const QList<ManagedFileOperationRecord>& records);

    // "コピー・3項目"
    static QString title(const ManagedFileOperationRecord& record);
    // The progress line of a running record: item, percentage, paused or rate and time, what remains.
    static QString progressText(const ManagedFileOperationRecord& record);
    // progressText() as the card shows it: a line breaks only between its parts (after a "・") or inside
    // the item's name, never inside "残り3項目" or a percentage.
    static QString wrappedProgressText(const ManagedFileOperationRecord& record);
    static bool isFinished(ManagedFileOperationState state);

Q_SIGNALS:
    void clearFinishedHistoryRequested();
    // Pause the running operation, or resume it when it is paused.
    void pauseOrResumeRequested();
    void cancelRequested(const QUuid& id);

private:
    // The parts progressText() joins, the item's name first when there is one.
    static QStringList progressParts(const ManagedFileOperationRecord& record);
    QWidget* card(const ManagedFileOperationRecord& record);
    void rebuild();

    QList<ManagedFileOperationRecord> m_records;
    QPushButton* m_clear;
    QLabel* m_empty;
    QScrollArea* m_scroll;
    QWidget* m_cards;
    QVBoxLayout* m_cardLayout;
};

} // namespace sorvandel
