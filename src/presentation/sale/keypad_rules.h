#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace norvan {

// The typed number after a digit or "," key: at most one comma, two decimals and 9 characters.
QString typedKey(const QString& buffer, const QString& key);
// The line beside the typed number.
QString keypadHint(const QString& buffer, bool negativeMode);

// One key of the touch keypad; a function key carries a caption under its label.
struct KeypadKey {
    QString label;
    QString caption; // empty for a digit
    bool function() const { return !caption.isEmpty(); }
};
// Four rows of five: three digits (the phone layout starts at 1), then two function keys.
QList<QList<KeypadKey>> keypadRows(bool phoneLayout);

} // namespace norvan
