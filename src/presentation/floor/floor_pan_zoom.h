#pragma once

#include <QLineF>
#include <QPointF>
#include <functional>
#include <optional>

class QEvent;
class QTouchEvent;

namespace norvan {

class FloorView;

// Finger, mouse and wheel input over a floor plan's view, shared by the plan and its editor. A press
// that moves less than the drag distance is a tap; a longer one drags, and the view pans unless the
// owner moves something of its own; two fingers pinch the view; the wheel and a native zoom gesture
// zoom it about the pointer.
class FloorPanZoom {
public:
    struct Hooks {
        std::function<void(const QPointF& at)> pressed = {};
        // The press became a drag.
        std::function<void()> dragStarted = {};
        // A drag step in view pixels; false leaves it to the view, which pans.
        std::function<bool(const QPointF& delta)> dragged = {};
        // A drag ended: lifted, cancelled, or taken over by a second finger.
        std::function<void()> dragEnded = {};
        // A second finger: from now on the fingers move the view.
        std::function<void()> pinchStarted = {};
        // Called once the press is over.
        std::function<void(const QPointF& at)> tapped = {};
        // Panned or zoomed.
        std::function<void()> viewChanged = {};
    };

    FloorPanZoom(FloorView& view, Hooks hooks);

    // Takes touches, native gestures, the left mouse button and the wheel; false for anything else.
    bool handle(QEvent* event);
    bool pressed() const { return m_pressAt.has_value(); }

private:
    void touch(QTouchEvent* event);
    void press(const QPointF& at);
    void drag(const QPointF& to);
    void release();
    void cancel();
    void changed();

    FloorView& m_view;
    Hooks m_hooks;
    std::optional<QPointF> m_pressAt;
    QPointF m_lastAt;
    bool m_dragging = false;
    bool m_pinched = false;
    std::optional<QLineF> m_pinch; // the two fingers at the last update
};

} // namespace norvan
