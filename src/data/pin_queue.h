#pragma once

namespace norvan {

// Runs the PIN derivations of one database file one after another, whichever store object
// (the terminal's or a handheld session's) asks. Shared by every store on that file.
class PinQueue {
public:
    PinQueue() = default;
    PinQueue(const PinQueue&) = delete;
    PinQueue& operator=(const PinQueue&) = delete;
};

} // namespace norvan
