#pragma once

#include <QList>
#include <QString>

class QLabel;
class QWidget;

namespace norvan {

// The heading of a main-screen section: the title and the subtitle in a column 320 wide, then the
// buttons, all wrapping onto further rows when the width runs out. The subtitle is "<id>-subtitle".
QWidget* heading(const QString& title, const QString& subtitle, const QList<QWidget*>& buttons,
                 const QString& id, QWidget* parent);

} // namespace norvan
