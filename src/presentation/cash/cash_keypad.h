#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace norvan {

// The 7-8-9 / 4-5-6 / 1-2-3 / C-0-`last` keys of a cash count, three to a row, each named
// `<prefix><key>`; "←" is drawn as a backspace. Keys never take the focus.
QWidget* cashKeypad(QWidget* parent, const QString& prefix, const QString& last, int pointSize,
                    std::function<void(const QString&)> press);

} // namespace norvan
