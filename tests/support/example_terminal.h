#pragma once

#include "data/store/pos_store.h"

namespace norvan::test {

// The example catalogue with «Vermut de grifo» in two formats, owner Olga 135790 signed in, sends
// from this terminal, the kitchen's, the bar's and the tickets' printer at `port`, the cash open.
void prepareExampleTerminal(PosStore& store, int port);

} // namespace norvan::test
