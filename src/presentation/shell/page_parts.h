#pragma once

#include <QFrame>
#include <QString>
#include <functional>

class QColor;
class QLabel;
class QLineEdit;
class QScrollArea;
class QScrollBar;
class QToolButton;
class QWidget;

namespace norvan {

// The pieces the full pages share, so that their lists and waits look and move alike.

// A vertical list that scrolls under a dragged finger, frameless, never sideways.
QScrollArea* touchList(const QString& id, QWidget* parent);
// Puts a list rebuilt at a redraw back where the old one was scrolled to.
void keepScrolled(QScrollBar* bar, int value);
// A page's body while its data is read: a turning bar in the middle.
QWidget* loadingPanel(QWidget* parent);
// Plain text that wraps, bold when asked.
QLabel* wrappedLabel(const QString& text, QWidget* parent, bool bold = false);
// A search field's glass and clear button, in the field's own layout: the line edit's side
// actions are drawn off centre at touch height. The caller connects the returned clear button.
QToolButton* decorateSearchField(QLineEdit* field, const QColor& ink, const QString& clearId);

// A framed card or row that answers a tap on itself; its own controls keep their clicks.
class TapFrame : public QFrame {
public:
    std::function<void()> onTap;

    explicit TapFrame(QWidget* parent);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace norvan
