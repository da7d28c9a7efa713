#pragma once

#include <QList>
#include <QtGlobal>
#include <optional>

namespace sorvandel {

// What the user sees of a running transfer: the current rate, the time left and the recent rates for the
// chart. A plain value.
struct FileTransferProgressStatistics {
    std::optional<double> bytesPerSecond;            // absent until a rate could be measured
    std::optional<double> estimatedRemainingSeconds; // absent when no estimate can be made
    QList<double> rateHistory;                       // bytes per second, oldest first

    static FileTransferProgressStatistics empty() { return {}; }

    friend bool operator==(const FileTransferProgressStatistics&,
                           const FileTransferProgressStatistics&) = default;
};

// Turns the byte counts a running operation reports into a rate over a sliding window of samples, the
// remaining time and a bounded rate history. A plain value with no shared state; times are seconds on any
// one clock the caller chooses (only differences are used).
class FileTransferRateEstimator {
public:
    explicit FileTransferRateEstimator(double sampleWindow = 3.0, double minimumSampleSpan = 0.4,
                                       double historySampleInterval = 0.25, int historyCapacity = 120);

    // Adds one observation and returns the statistics to show. Bytes or a time that go backwards (a
    // restarted count, a report out of order) drop the samples and the last rate; the history stays.
    FileTransferProgressStatistics update(qint64 completedBytes, qint64 totalBytes, double at);

    // Forgets the samples and the last rate, keeping the history, so the rate is measured afresh (after a
    // pause).
    void discardSamples();

    double sampleWindow() const { return m_sampleWindow; }
    double minimumSampleSpan() const { return m_minimumSampleSpan; }
    double historySampleInterval() const { return m_historySampleInterval; }
    int historyCapacity() const { return m_historyCapacity; }
    qsizetype sampleCount() const { return m_samples.size(); }
    // The time between the oldest and the newest kept sample; 0 with fewer than two.
    double sampleSpan() const;
    const QList<double>& history() const { return m_history; }
    std::optional<double> lastHistoryTime() const { return m_lastHistoryTime; }
    std::optional<double> lastRate() const { return m_lastRate; }

    friend bool operator==(const FileTransferRateEstimator&, const FileTransferRateEstimator&) = default;

private:
    struct Sample {
        qint64 bytes = 0;
        double time = 0;
        friend bool operator==(const Sample&, const Sample&) = default;
    };

    void trimSamples();
    std::optional<double> windowedRate() const;
    void appendHistory(double rate, double time);

    double m_sampleWindow;
    double m_minimumSampleSpan;
    double m_historySampleInterval;
    int m_historyCapacity;
    QList<Sample> m_samples;
    QList<double> m_history;
    std::optional<double> m_lastHistoryTime;
    std::optional<double> m_lastRate;
};

} // namespace sorvandel
