/*
 * Runs one folder-size count at a time on a pool thread and turns its reports into property
 * changes. start() gives each run a new generation number and its own cancellation token. Reports
 * and the final outcome are posted back through the guard, and are applied only while their
 * generation is still the current one.
 */
#include "operations/DirectorySizeCalculationManager.h"

#include "platform/PublishedProperty.h"
#include "platform/ThreadPools.h"

#include <QtConcurrentRun>

namespace sorvandel {

DirectorySizeCalculationManager::DirectorySizeCalculationManager(QObject* parent)
    : QObject(parent) {}

DirectorySizeCalculationManager::~DirectorySizeCalculationManager() {
    // Only asks the worker to stop and does not wait for it; calls that arrive later find `self`
    // null.
    if (m_token)
        m_token->cancel();
}

void DirectorySizeCalculationManager::start(const QList<QString>& paths, const QString& title) {
    if (m_token)
        m_token->cancel();
    const quint64 generation = ++m_generation;
    m_token = std::make_shared<CancellationToken>();
    setTitle(title);
    setResult({});
    setErrorMessage(std::nullopt);
    setRunning(true);

    const OwnerGuard guard = m_guard;
    QPointer<DirectorySizeCalculationManager> self(this);
    const auto report = [guard, self, generation](const DirectorySizeCalculationResult& totals) {
        guard.post([self, generation, totals] {
            // The running check drops a report that arrives after finish(), which would otherwise
            // overwrite the final totals.
            if (self && self->m_generation == generation && self->m_isRunning)
                self->setResult(totals);
        });
    };
    // The items of one selection share a folder, and so a mount.
    QThreadPool* const pool = paths.isEmpty()
                                  ? ThreadPools::userInitiated()
                                  : ThreadPools::forPath(ThreadPools::userInitiated(), paths.first());
    (void)QtConcurrent::run(pool, [paths, token = m_token, report, guard, self, generation] {
        // The task owns copies of the paths and a share of the token, so the raw pointer stays
        // valid even after start() replaces m_token or the manager is destroyed.
        const auto outcome =
            DirectorySizeCalculationService::calculateOnCurrentTask(paths, report, token.get());
        guard.post([self, generation, outcome] {
            if (self)
                self->finish(generation, outcome);
        });
    });
}

void DirectorySizeCalculationManager::cancel() {
    if (m_token)
        m_token->cancel();
}

void DirectorySizeCalculationManager::finish(quint64 generation,
                                             const Result<DirectorySizeCalculationResult>& outcome) {
    // If run 1 ends after run 2 has started, 1 != 2 returns here; otherwise the old run would drop
    // the new run's token and mark it as stopped.
    if (generation != m_generation)
        return;
    m_token.reset();
    if (outcome)
        setResult(*outcome);
    else if (!outcome.error().isCancelled())
        setErrorMessage(outcome.error().description);
    // Comes last, so that whoever reacts to the end of the run already finds the final totals or
    // the error in place.
    setRunning(false);
}

void DirectorySizeCalculationManager::setTitle(const QString& title) {
    publish(this, m_title, title, &DirectorySizeCalculationManager::titleChanged);
}

void DirectorySizeCalculationManager::setResult(const DirectorySizeCalculationResult& result) {
    publish(this, m_result, result, &DirectorySizeCalculationManager::resultChanged);
}

void DirectorySizeCalculationManager::setRunning(bool running) {
    publish(this, m_isRunning, running, &DirectorySizeCalculationManager::isRunningChanged);
}

void DirectorySizeCalculationManager::setErrorMessage(const std::optional<QString>& message) {
    publish(this, m_errorMessage, message, &DirectorySizeCalculationManager::errorMessageChanged);
}

} // namespace sorvandel
