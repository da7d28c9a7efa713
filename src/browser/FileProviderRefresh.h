#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <QPointer>
#include <qcoro/qcorotask.h>

#include "browser/TaskControl.h"

namespace sorvandel {

class BrowserTab;

struct FileProviderRefreshEnvironment {
    Scheduler* scheduler = nullptr;         // the waits between passes; default the main thread's
    std::function<QString()> homeDirectory; // default $HOME
    std::function<bool(const QString& path)> isUbiquitous; // default the shared iCloud-item cache
};

// A tab's manual reload, and the repeated reloads of tabs whose folders a file provider keeps: such
// folders often show a change only a moment later, so the tabs are reloaded four more times, 0.2, 0.5,
// 1.0 and 2.0 s apart (each measured from the end of the previous pass), with their subfolder searches
// rerun after each reload. A newer request for a tab supersedes the passes still pending for it.
//
// Owned by the workspace. Main thread. The passes run in coroutines that hold their tabs strongly and
// this object weakly; destroying it ends them at their next wait.
class FileProviderRefresh : public QObject {
    Q_OBJECT
public:
    using TabList = QList<std::shared_ptr<BrowserTab>>;

    using Environment = FileProviderRefreshEnvironment;

    static inline const QString manualReloadReason = QStringLiteral(u"手動再読み込み");
    static inline const QString cloudTransferReason = QStringLiteral(u"クラウド転送後");
    static const std::vector<std::chrono::milliseconds>& passDelays();

    // `tabs` yields the workspace's current tabs; `showsHiddenFiles` the setting's current value.
    FileProviderRefresh(std::function<TabList()> tabs, std::function<bool()> showsHiddenFiles,
                        Environment environment = {}, QObject* parent = nullptr);
    ~FileProviderRefresh() override;

    // Reloads the tab now, reruns its subfolder search if it has one, and schedules its file-provider
    // refresh with the reason "手動再読み込み". An id that names no tab does nothing.
    void reloadTab(const QUuid& id);
    // Schedules the repeated reloads for those of `tabs` in a cloud-provider folder or on an iCloud
    // item, or for all of them with the reason "クラウド転送後". Returns at once.
    void scheduleFileProviderRefresh(const TabList& tabs, const QString& reason);

    // Whether passes of some request are still to come.
    bool hasPendingPasses() const { return !m_running.empty(); }
    // The generation of the newest request that included the tab (0 when none).
    int generation(const QUuid& id) const { return m_generations.value(id); }

    // One tab of a request with the generation it was given.
    struct Pair {
        std::shared_ptr<BrowserTab> tab;
        int generation;
    };

private:
    static QCoro::Task<> run(QPointer<FileProviderRefresh> self, TaskHandle control, std::vector<Pair> pairs);
    bool isCurrent(const Pair& pair) const;
    Scheduler& scheduler() const;

    std::function<TabList()> m_tabs;
    std::function<bool()> m_showsHiddenFiles;
    Environment m_environment;
    QHash<QUuid, int> m_generations;
    std::vector<TaskHandle> m_running;
};

} // namespace sorvandel
