#pragma once

#include <QFrame>
#include <QString>
#include <functional>

class QLabel;
class QScrollArea;
class QWidget;

namespace norvan {

// The pieces the full pages share, so that their lists and waits look and move alike.

// A vertical list that scrolls under a dragged finger, frameless, never sideways.
QScrollArea* touchList(const QString& id, QWidget* parent);
// A page's body while its data is read: a turning bar in the middle.
QWidget* loadingPanel(QWidget* parent);
// Plain text that wraps, bold when asked.
QLabel* wrappedLabel(const QString& text, QWidget* parent, bool bold = false);

// A framed card or row that answers a tap on itself; its own controls keep their clicks.
class TapFrame : public QFrame {
public:
    std::function<void()> onTap;

    explicit TapFrame(QWidget* parent);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace norvan
