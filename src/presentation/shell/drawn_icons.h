#pragma once

#include <QColor>
#include <QIcon>

namespace norvan {

// Icons drawn in code, since no font on the terminal is sure to carry these symbols.
QIcon backspaceIcon(const QColor& color);
QIcon printIcon(const QColor& color);
// A wallet with its clasp, for the cash.
QIcon walletIcon(const QColor& color);
// A keyboard, with a chevron under it for "hide the keyboard".
QIcon keyboardIcon(bool hide, const QColor& color);
// Zooming a plan: out, in, and "show all of it" (four corners around a frame).
QIcon minusIcon(const QColor& color);
QIcon plusIcon(const QColor& color);
QIcon fitScreenIcon(const QColor& color);
// Editing something: a pencil; adding a whole new thing: a plus in a square.
QIcon pencilIcon(const QColor& color);
QIcon boxedPlusIcon(const QColor& color);
// Something locked that no tap changes; an "i" in a ring for a help text.
QIcon padlockIcon(const QColor& color);
QIcon infoIcon(const QColor& color);

} // namespace norvan
