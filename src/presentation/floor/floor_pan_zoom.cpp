/*
 * Turns touch, mouse, wheel and native zoom events into movements of a FloorView and calls to the
 * owner's hooks. Touch and the left mouse button share one path through press, drag and release,
 * while the wheel and the zoom gesture go straight to the view. m_pressAt holds a value only while
 * a press lasts, and drags or pinches without one are ignored. m_dragging and m_pinched decide at
 * the release whether it was a tap.
 */
#include "presentation/floor/floor_pan_zoom.h"

#include "presentation/floor/floor_view.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QStyleHints>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>

namespace norvan {

FloorPanZoom::FloorPanZoom(FloorView& view, Hooks hooks) : m_view(view), m_hooks(std::move(hooks)) {}

bool FloorPanZoom::handle(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        touch(static_cast<QTouchEvent*>(event));
        return true;
    case QEvent::NativeGesture:
        if (const auto* gesture = static_cast<QNativeGestureEvent*>(event);
            gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is a relative change: 0.1 scales by 1.1.
            m_view.zoomAbout(gesture->position(), 1 + gesture->value());
            changed();
        }
        return true;
    case QEvent::MouseButtonPress:
    // Qt sends this in place of the second press of a double click, so without it a quick second
    // tap would be lost.
    case QEvent::MouseButtonDblClick:
        if (const auto* mouse = static_cast<QMouseEvent*>(event); mouse->button() == Qt::LeftButton)
            press(mouse->position());
        return true;
    case QEvent::MouseMove:
        drag(static_cast<QMouseEvent*>(event)->position());
        return true;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            release();
        return true;
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (const int steps = wheel->angleDelta().y(); steps != 0) {
            // One notch is 120: 120 scales by 1.25, 240 by 1.5625 and -120 by 0.8, so fine wheels
            // that send less zoom in proportion.
            m_view.zoomAbout(wheel->position(), std::pow(FloorView::zoomStep, steps / 120.0));
            changed();
        }
        return true;
    }
    default:
        return false;
    }
}

void FloorPanZoom::touch(QTouchEvent* event) {
    if (event->type() == QEvent::TouchCancel) {
        cancel();
        return;
    }
    // The event that reports a lifted finger still lists it, so only the points not released count
    // as down.
    QList<QPointF> down;
    for (const QEventPoint& point : event->points()) {
        if (point.state() != QEventPoint::Released)
            down.append(point.position());
    }
    if (event->type() == QEvent::TouchBegin && !down.isEmpty())
        press(down.first());

    if (down.size() >= 2 && m_pressAt) {
        // Two fingers: the plan follows their centre and scales with their distance.
        if (!m_pinch) {
            if (m_dragging && m_hooks.dragEnded)
                m_hooks.dragEnded();
            if (m_hooks.pinchStarted)
                m_hooks.pinchStarted();
            // Set without dragStarted, so a finger left over from the pinch moves on at once,
            // without the drag distance.
            m_dragging = true;
            m_pinched = true;
        }
        const QLineF fingers(down[0], down[1]);
        // The first update with two fingers has nothing to compare with: it only records them, and
        // the next one moves the view.
        if (m_pinch) {
            m_view.pinch(*m_pinch, fingers);
            changed();
        }
        m_pinch = fingers;
    } else if (down.size() == 1 && m_pinch) {
        // A finger lifted from a pinch: the other one pans on from where it is.
        m_pinch.reset();
        // Without this the next step would be measured from where the single finger was before the
        // pinch, and the plan would jump.
        m_lastAt = down.first();
    } else if (down.size() == 1) {
        drag(down.first());
    }

    if (event->type() == QEvent::TouchEnd)
        release();
}

void FloorPanZoom::press(const QPointF& at) {
    m_pressAt = at;
    m_lastAt = at;
    m_dragging = false;
    m_pinched = false;
    m_pinch.reset();
    if (m_hooks.pressed)
        m_hooks.pressed(at);
}

void FloorPanZoom::drag(const QPointF& to) {
    if (!m_pressAt)
        return;
    if (!m_dragging) {
        // Measured as across plus down: with a drag distance of 10, a move of (6, 3) may still be
        // a tap and (6, 4) starts a drag.
        if ((to - *m_pressAt).manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
            return;
        m_dragging = true;
        if (m_hooks.dragStarted)
            m_hooks.dragStarted();
    }
    // m_lastAt is still the press point at the first step, so the distance spent on reaching the
    // threshold is not lost.
    const QPointF delta = to - m_lastAt;
    m_lastAt = to;
    if (!m_hooks.dragged || !m_hooks.dragged(delta)) {
        m_view.pan(delta);
        changed();
    }
}

void FloorPanZoom::release() {
    m_pinch.reset();
    if (!m_pressAt)
        return;
    // Copied before the reset, so that the hooks run with the press already over; a tap reports
    // where it began, not where it lifted.
    const QPointF at = *m_pressAt;
    const bool tap = !m_dragging && !m_pinched;
    m_pressAt.reset();
    if (tap) {
        if (m_hooks.tapped)
            m_hooks.tapped(at);
    } else if (m_hooks.dragEnded) {
        m_hooks.dragEnded();
    }
}

// Ends the press without a tap, however short it was.
void FloorPanZoom::cancel() {
    const bool dragged = m_pressAt && m_dragging;
    m_pressAt.reset();
    m_pinch.reset();
    if (dragged && m_hooks.dragEnded)
        m_hooks.dragEnded();
}

void FloorPanZoom::changed() {
    if (m_hooks.viewChanged)
        m_hooks.viewChanged();
}

} // namespace norvan
