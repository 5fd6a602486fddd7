#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QWindow>

namespace norvan::test {

// A tap at that point of the window, as the screen's input comes (on whatever lies there), at an
// input time of its own: two close in time are a double tap, however late the program reads the
// second.
inline void tapAtTime(QWindow* window, QPoint point, int stamp) {
    const QPointF global = window->mapToGlobal(QPointF(point));
    qt_handleMouseEvent(window, point, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {},
                        stamp);
    qt_handleMouseEvent(window, point, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {},
                        stamp + 1);
    QCoreApplication::processEvents();
}

} // namespace norvan::test
