#pragma once

namespace norvan {

// The terminal draws its own keyboard. On Linux the guard pins Qt's input context to "compose"
// (dead keys and compose sequences only), so no IBus, Maliit or virtual-keyboard plugin opens a
// system keyboard over it. Qt reads the choice when the application object is made: call this
// before. Without the guard the user's own choice stands. Nothing on Windows, whose guard is the
// window's.
void pinInputContext(bool guardWanted);

// The input context is pinned: Qt was told "compose".
bool inputContextPinned();

} // namespace norvan
