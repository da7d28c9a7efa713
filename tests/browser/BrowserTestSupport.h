#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "browser/BrowserModel.h"
#include "browser/TaskControl.h"
#include "files/DirectoryLoading.h"
#include "files/DirectoryService.h"
#include "platform/Clock.h"
#include "platform/ThreadPools.h"
#include "support/WaitUntil.h"

namespace sorvandel::test {

// The store key of the browser session.
inline const QString sessionKey = QStringLiteral("BrowserSession.v1");

// An item named `name` in `folder`, without details.
inline FileItem itemIn(const QString& folder, const QString& name) {
    FileItem out;
    out.url = folder + u'/' + name;
    out.name = name;
    return out;
}

// The items' names, in order.
inline QStringList namesOf(const QList<FileItem>& items) {
    QStringList out;
    for (const FileItem& entry : items)
        out.append(entry.name);
    return out;
}

// Runs posted calls until none is left (coroutines resumed on the next turn included).
inline void flushTurns() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// For the end of a test: lets work already running on the shared pools finish, then runs the turns that
// resume the coroutines awaiting it, so that none is left suspended (its frame would leak) at exit.
inline void settleBackgroundWork() {
    ThreadPools::utility()->waitForDone();
    ThreadPools::userInitiated()->waitForDone();
    flushTurns();
}

// Awaits a coroutine by running the main loop until it has finished; false when the default deadline passes.
inline bool finishes(QCoro::Task<> task) {
    auto done = std::make_shared<bool>(false);
    auto continuation = task.then([done] { *done = true; });
    return waitUntil([&] { return *done; });
}

// A listing whose calls the test completes by hand, in any order.
class ManualDirectoryService final : public DirectoryLoading {
public:
    struct Call {
        QString path;
        bool includingHiddenFiles = false;
        CancellationTokenPtr token;
        std::optional<Result<QList<FileItem>>> result;
        std::coroutine_handle<> waiter;
        FirstBatch firstBatch; // set when the caller takes early entries
        QStringList names;     // of a read of single entries
    };

    ~ManualDirectoryService() override { completeAll(AppError::cancelled()); }

    QCoro::Task<Result<QList<FileItem>>> contents(QString of, bool includingHiddenFiles,
                                                  CancellationTokenPtr cancellation) override {
        return contentsInBatches(std::move(of), includingHiddenFiles, std::move(cancellation), {});
    }
    QCoro::Task<Result<QList<FileItem>>> contentsInBatches(QString of, bool includingHiddenFiles,
                                                           CancellationTokenPtr cancellation,
                                                           FirstBatch firstBatch) override {
        auto call = std::make_shared<Call>(
            Call{of, includingHiddenFiles, cancellation, {}, {}, std::move(firstBatch)});
        calls.push_back(call);
        Awaiter awaiter{call};
        co_await awaiter;
        co_return *call->result;
    }

    // Reads of single entries, completed by hand like the listings.
    QCoro::Task<Result<QList<FileItem>>> entries(QString of, QStringList names, bool includingHiddenFiles,
                                                 CancellationTokenPtr cancellation) override {
        auto call = std::make_shared<Call>(Call{of, includingHiddenFiles, cancellation, {}, {}});
        call->names = names;
        entryCalls.push_back(call);
        Awaiter awaiter{call};
        co_await awaiter;
        co_return *call->result;
    }
    void completeEntries(std::size_t index, Result<QList<FileItem>> result) {
        const std::shared_ptr<Call> call = entryCalls.at(index);
        call->result = std::move(result);
        if (const std::coroutine_handle<> waiter = std::exchange(call->waiter, {}))
            resumeOnNextTurn(waiter);
    }
    // Hands the caller of call `index` its first entries now, as the service would while listing.
    void deliverFirstBatch(std::size_t index, QList<FileItem> batch) {
        const std::shared_ptr<Call> call = calls.at(index);
        if (call->firstBatch && !call->result && !(call->token && call->token->isCancelled()))
            call->firstBatch(std::move(batch));
    }

    void complete(std::size_t index, Result<QList<FileItem>> result) {
        const std::shared_ptr<Call> call = calls.at(index);
        call->result = std::move(result);
        if (const std::coroutine_handle<> waiter = std::exchange(call->waiter, {}))
            resumeOnNextTurn(waiter);
    }
    void completeAll(const AppError& error) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (!calls[i]->result)
                complete(i, std::unexpected(error));
        }
        for (std::size_t i = 0; i < entryCalls.size(); ++i) {
            if (!entryCalls[i]->result)
                completeEntries(i, std::unexpected(error));
        }
        flushTurns();
    }

    bool listsInNameOrder() const override { return promisesNameOrder; }

    std::vector<std::shared_ptr<Call>> calls;
    std::vector<std::shared_ptr<Call>> entryCalls;
    bool promisesNameOrder = false; // the listings the test completes are in name order

private:
    struct Awaiter {
        std::shared_ptr<Call> call;
        bool await_ready() const noexcept { return call->result.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { call->waiter = handle; }
        void await_resume() const noexcept {}
    };
};

// The real listing, counting its calls.
class CountingDirectoryService final : public DirectoryLoading {
public:
    QCoro::Task<Result<QList<FileItem>>> contents(QString of, bool includingHiddenFiles,
                                                  CancellationTokenPtr cancellation) override {
        ++count;
        return real.contents(of, includingHiddenFiles, cancellation);
    }
    QCoro::Task<Result<QList<FileItem>>> entries(QString of, QStringList names, bool includingHiddenFiles,
                                                 CancellationTokenPtr cancellation) override {
        ++entriesCount;
        return real.entries(of, names, includingHiddenFiles, cancellation);
    }
    bool listsInNameOrder() const override { return promisesNameOrder && real.listsInNameOrder(); }
    DirectoryService real;
    int count = 0;
    int entriesCount = 0;
    bool promisesNameOrder = true; // false: the listings come in the same order, promising none
};

// Folder monitors the test fires by hand: the latest callback per path.
struct FakeMonitors {
    // Watches are started on the shared pool: none may start once the fake is gone.
    ~FakeMonitors() { ThreadPools::userInitiated()->waitForDone(60'000); }

    QHash<QString, DirectoryMonitor::NamedCallback> callbacks;
    int started = 0;
    bool fails = false;
    // Other volumes' trashes are watched from pool threads.
    std::mutex lock;

    // Whether a watch of `path` was started.
    bool watches(const QString& path) {
        const std::lock_guard guard(lock);
        return callbacks.contains(path);
    }

    BrowserModelEnvironment environment(Scheduler& scheduler) {
        BrowserModelEnvironment env;
        env.scheduler = &scheduler;
        env.remoteMode = [](const QString&, const QString&) {
            return RemoteDirectoryRefreshPolicy::Mode::none;
        };
        env.startDirectoryMonitor =
            [this](const QString& path, const MainThreadRelay&,
                   DirectoryMonitor::NamedCallback onEvent) -> Result<std::unique_ptr<DirectoryMonitor>> {
            const std::lock_guard guard(lock);
            ++started;
            if (fails)
                return fail(AppError::posix(ENOSPC, path));
            callbacks.insert(path, std::move(onEvent));
            // A real monitor of the temporary root keeps the model's bookkeeping honest.
            return DirectoryMonitor::start(QStringLiteral("/"), [](DirectoryMonitorEvent) {});
        };
        env.startVolumeTrashMonitor =
            [this](const QString& path,
                   DirectoryMonitor::Callback onEvent) -> Result<std::unique_ptr<DirectoryMonitor>> {
            const std::lock_guard guard(lock);
            ++started;
            if (fails)
                return fail(AppError::posix(ENOSPC, path));
            callbacks.insert(
                path, [onEvent](DirectoryMonitorEvent event, std::optional<QStringList>) { onEvent(event); });
            return DirectoryMonitor::start(QStringLiteral("/"), [](DirectoryMonitorEvent) {});
        };
        env.closePreviewPanel = [] {};
        // The Trash watches no volume of the machine's; a test names its own.
        env.trashVolumes = [] { return QStringList(); };
        return env;
    }
    // Waits (running the main loop) until the watch of `path` has been asked for from its pool thread.
    bool waitForWatch(const QString& path) {
        return waitUntil([&] { return watches(path); });
    }
    // An event without names (the folder is relisted), or a change naming the entries. The watch is
    // added on a pool thread after the listing: the event waits for it.
    void fire(const QString& path, DirectoryMonitorEvent event) {
        if (!watches(path))
            waitForWatch(path);
        DirectoryMonitor::NamedCallback callback;
        {
            const std::lock_guard guard(lock);
            callback = callbacks.value(path);
        }
        callback(event, std::nullopt);
    }
    void fireNames(const QString& path, const QStringList& names) {
        if (!watches(path))
            waitForWatch(path);
        DirectoryMonitor::NamedCallback callback;
        {
            const std::lock_guard guard(lock);
            callback = callbacks.value(path);
        }
        callback(DirectoryMonitorEvent::changed, names);
    }
};

} // namespace sorvandel::test
