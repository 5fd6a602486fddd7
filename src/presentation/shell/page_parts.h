#pragma once

#include <QString>

class QScrollArea;
class QWidget;

namespace norvan {

// The pieces the full pages share, so that their lists and waits look and move alike.

// A vertical list that scrolls under a dragged finger, frameless, never sideways.
QScrollArea* touchList(const QString& id, QWidget* parent);
// A page's body while its data is read: a turning bar in the middle.
QWidget* loadingPanel(QWidget* parent);

} // namespace norvan
