#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "operations/DirectorySizeCalculationService.h"
#include "platform/MainThread.h"

namespace sorvandel {

// The folder-size window's model: starts and cancels counts and publishes their running totals. One per
// workspace, kept for its life; main thread only. The count itself runs on the user-initiated pool;
// each report reaches the main thread by a queued call while the count goes on.
class DirectorySizeCalculationManager : public QObject {
    Q_OBJECT

public:
    explicit DirectorySizeCalculationManager(QObject* parent = nullptr);
    ~DirectorySizeCalculationManager() override;

    const QString& title() const { return m_title; }
    const DirectorySizeCalculationResult& result() const { return m_result; }
    bool isRunning() const { return m_isRunning; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // Cancels the previous run, zeroes the totals and counts `paths`. A superseded run publishes
    // nothing more: neither its late reports nor its end reach the new run's state.
    void start(const QList<QString>& paths, const QString& title);
    // Stops the running count at its next check; the totals last published stay, no error is shown.
    void cancel();

Q_SIGNALS:
    void titleChanged(const QString& title);
    void resultChanged(const sorvandel::DirectorySizeCalculationResult& result);
    void isRunningChanged(bool isRunning);
    void errorMessageChanged(const std::optional<QString>& errorMessage);
    void changed();

private:
    void setTitle(const QString& title);
    void setResult(const DirectorySizeCalculationResult& result);
    void setRunning(bool running);
    void setErrorMessage(const std::optional<QString>& message);
    void finish(quint64 generation, const Result<DirectorySizeCalculationResult>& outcome);

    QString m_title;
    DirectorySizeCalculationResult m_result;
    bool m_isRunning = false;
    std::optional<QString> m_errorMessage;
    std::shared_ptr<CancellationToken> m_token;
    quint64 m_generation = 0;
    OwnerGuard m_guard{this};
};

} // namespace sorvandel
