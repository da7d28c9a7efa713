#pragma once

#include <QWidget>

namespace sorvandel {

// The grip at the trailing edge of a column: a clear strip 12 points wide with the left-right resize
// cursor and two small bars near its bottom. Pressing reports a translation of 0 at once (there is no
// minimum distance), moving reports the horizontal translation since the press, releasing ends the
// drag, and a double click reports itself as well. Each report carries the keys held at that event.
// Accessible name "カラム幅を変更". Main thread.
class FileColumnResizeHandle final : public QWidget {
    Q_OBJECT

public:
    static constexpr int handleWidth = 12;

    explicit FileColumnResizeHandle(QWidget* parent = nullptr);

Q_SIGNALS:
    void dragChanged(double translation, Qt::KeyboardModifiers modifiers);
    void dragEnded();
    void doubleClicked(Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    double m_startX = 0;
    bool m_dragging = false;
};

} // namespace sorvandel
