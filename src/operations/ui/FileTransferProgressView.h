#pragma once

#include <QPointer>
#include <QWidget>

#include "operations/ManagedFileOperationKind.h"
#include "operations/ManagedFileOperationRecord.h"

class QLabel;
class QProgressBar;
class QToolButton;

namespace sorvandel {

class DefaultsStore;
class FileOperationManager;
class FileTransferRateChart;

// The content of the window "file-transfer-progress": the running queued operation with its title,
// route, percentage, rate, rate chart and details, pause or resume and cancel buttons; without one, the
// last finished operation's outcome. Follows every change the manager publishes, setting again only the
// parts that changed. The details'
// expanded state is kept in `defaults` (which must outlive the view). Main thread only.
class FileTransferProgressView final : public QWidget {
    Q_OBJECT

public:
    FileTransferProgressView(FileOperationManager* manager, DefaultsStore& defaults,
                             QWidget* parent = nullptr);

    // "3個の項目をコピー中" ("…のコピーを一時停止中" while paused), counting the items chosen
    // (sourceCount), as the operation list's card does.
    static QString title(const ManagedFileOperationRecord& record);
    static std::optional<QString> route(const ManagedFileOperationRecord& record);

    // The details flag lives in the standard defaults whatever suite the process uses.
    static inline const QString showsDetailsKey = QStringLiteral("FileTransferProgress.showsDetails");

    bool showsDetails() const;
    void setShowsDetails(bool shows);

private:
    void build();
    QWidget* buildActive();
    QWidget* buildIdle();
    void refresh();
    void refreshActive(const ManagedFileOperationRecord& record);
    void refreshIdle();
    void togglePause();
    void cancelCurrent();

    QPointer<FileOperationManager> m_manager;
    // The running operation as last shown, so that a report changes only what it changed.
    std::optional<ManagedFileOperationRecord> m_shownRecord;
    DefaultsStore& m_defaults;
    QWidget* m_active = nullptr;
    QWidget* m_idle = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_route = nullptr;
    QToolButton* m_pause = nullptr;
    QToolButton* m_cancel = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_completed = nullptr;
    QLabel* m_rate = nullptr;
    QProgressBar* m_bar = nullptr;
    FileTransferRateChart* m_chart = nullptr;
    QToolButton* m_detailsToggle = nullptr;
    QWidget* m_details = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_remainingTime = nullptr;
    QLabel* m_remainingItems = nullptr;
    QLabel* m_destinationLabel = nullptr;
    QLabel* m_destination = nullptr;
    QLabel* m_recent = nullptr;
    QLabel* m_queued = nullptr;
};

} // namespace sorvandel
