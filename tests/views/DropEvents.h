#pragma once

#include "operations/FileDragDrop.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <gtest/gtest.h>

namespace sorvandel::testing {

// Drags `paths` over an item view's viewport to `point` and drops them there when the view accepts them
// there; whether it did. A view that takes a drop always tells the source "copied".
inline bool dropFiles(QWidget* viewport, const QList<QString>& paths, const QPoint& point,
                      Qt::KeyboardModifiers modifiers,
                      Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction) {
    std::unique_ptr<QMimeData> data = FileDragDrop::mimeData(paths);
    QDragEnterEvent enter(point, possible, data.get(), Qt::LeftButton, modifiers);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(point, possible, data.get(), Qt::LeftButton, modifiers);
    QApplication::sendEvent(viewport, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent event(QPointF(point), possible, data.get(), Qt::LeftButton, modifiers);
    QApplication::sendEvent(viewport, &event);
    EXPECT_EQ(event.dropAction(), Qt::CopyAction); // the source never deletes
    return true;
}

} // namespace sorvandel::testing
