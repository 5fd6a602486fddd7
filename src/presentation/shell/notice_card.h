#pragma once

#include <QString>
#include <functional>

class QLabel;
class QWidget;

namespace norvan {

// A centred card with a title, a text and a "Cerrar" button; `textLabel`, when given, receives the
// text's label.
QWidget* noticeCard(const QString& id, const QString& title, const QString& text,
                    const std::function<void()>& close, QLabel** textLabel, QWidget* parent);

} // namespace norvan
