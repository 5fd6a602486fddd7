#pragma once

namespace norvan {

class MainContext;
class PosAppState;

// Fills the action registry once: the features' own registrations and the main screen's (the
// account options, the sections, the sale's flows), whose runs need the screen's state.
void registerScreenActions();
// The main screen's own actions run on its state; any other context has none.
PosAppState* screenState(MainContext& context);

} // namespace norvan
