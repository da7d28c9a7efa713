#pragma once

#include <QList>
#include <QPainterPath>
#include <QWidget>

namespace sorvandel {

// The chart of the recent transfer rate under the progress figures: a grid of three lines and the rate
// history (oldest first) as a line over a fading area, greyed while paused. Main thread only.
class FileTransferRateChart final : public QWidget {
    Q_OBJECT

public:
    explicit FileTransferRateChart(QWidget* parent = nullptr);

    void setHistory(const QList<double>& history, bool isPaused);
    const QList<double>& history() const { return m_history; }
    bool isPaused() const { return m_isPaused; }

    // The rate line for a drawing area of `size`; empty with fewer than two values. A full history of
    // 120 values spans the width; a shorter one starts at the left edge.
    static QPainterPath ratePath(const QList<double>& history, const QSizeF& size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_history;
    bool m_isPaused = false;
};

} // namespace sorvandel
