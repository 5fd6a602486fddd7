#pragma once

namespace norvan {

// Fills DialogRegistry::instance() with every feature's dialogs, once; later calls do nothing.
// The program calls it before its window opens, the widget tests' main before they run.
void registerScreenDialogs();

} // namespace norvan
