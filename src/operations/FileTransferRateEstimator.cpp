/*
 * Derives a transfer rate from byte counts reported over time. An update adds a sample, trims the
 * window and measures the rate between its two ends; a measured rate becomes the last rate and may
 * enter the history. While the window is too short to measure, the last rate, if there is one, is
 * still reported. Samples must stay in order of bytes and time, so an update that breaks the order
 * starts the window afresh.
 */
#include "FileTransferRateEstimator.h"

namespace sorvandel {

FileTransferRateEstimator::FileTransferRateEstimator(double sampleWindow, double minimumSampleSpan,
                                                     double historySampleInterval, int historyCapacity)
    : m_sampleWindow(sampleWindow)
    , m_minimumSampleSpan(minimumSampleSpan)
    , m_historySampleInterval(historySampleInterval)
    , m_historyCapacity(historyCapacity) {}

FileTransferProgressStatistics FileTransferRateEstimator::update(qint64 completedBytes, qint64 totalBytes,
                                                                 double at) {
    if (!m_samples.isEmpty() && (completedBytes < m_samples.last().bytes || at < m_samples.last().time))
        discardSamples();
    m_samples.append(Sample{completedBytes, at});
    trimSamples();
    if (const std::optional<double> rate = windowedRate()) {
        m_lastRate = rate;
        appendHistory(*rate, at);
    }

    FileTransferProgressStatistics statistics;
    statistics.bytesPerSecond = m_lastRate;
    // A zero rate gives no estimate, which also avoids dividing by zero. With 400 of 1000 bytes
    // done at 200 per second, 3 seconds remain.
    if (m_lastRate && *m_lastRate > 0 && completedBytes < totalBytes)
        statistics.estimatedRemainingSeconds = double(totalBytes - completedBytes) / *m_lastRate;
    statistics.rateHistory = m_history;
    return statistics;
}

void FileTransferRateEstimator::discardSamples() {
    m_samples.clear();
    m_lastRate.reset();
}

double FileTransferRateEstimator::sampleSpan() const {
    return m_samples.size() < 2 ? 0.0 : m_samples.last().time - m_samples.first().time;
}

void FileTransferRateEstimator::trimSamples() {
    // At least two samples always survive, however far apart, so a slow stream still has a rate.
    while (m_samples.size() > 2 && m_samples.last().time - m_samples.first().time > m_sampleWindow)
        m_samples.removeFirst();
}

std::optional<double> FileTransferRateEstimator::windowedRate() const {
    if (m_samples.isEmpty())
        return std::nullopt;
    const double span = m_samples.last().time - m_samples.first().time;
    // Samples very close in time would give erratic rates, and a positive minimum also keeps a
    // zero span out of the division.
    if (span < m_minimumSampleSpan)
        return std::nullopt;
    const double rate = double(m_samples.last().bytes - m_samples.first().bytes) / span;
    return rate > 0 ? rate : 0.0;
}

void FileTransferRateEstimator::appendHistory(double rate, double time) {
    // Spacing counts from the last stored point: with an interval of 0.25, rates at 0.0, 0.1 and
    // 0.3 store the first and third.
    if (!m_history.isEmpty() && m_lastHistoryTime && time - *m_lastHistoryTime < m_historySampleInterval)
        return;
    m_lastHistoryTime = time;
    m_history.append(rate);
    if (m_history.size() > m_historyCapacity)
        m_history.remove(0, m_history.size() - m_historyCapacity);
}

} // namespace sorvandel
