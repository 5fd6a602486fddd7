#pragma once

#include "app/host_channels.h"
#include "services/self_test/native_smoke.h"

#include <QString>
#include <optional>

class QWidget;

namespace norvan {

// The self-test in place of the terminal. The host gets an empty page; once it answers on its
// channels the run starts, and its status ends the event loop (QCoreApplication::exit). The host's
// own calls go unheard: no close handshake, no store, nothing of the terminal.
QWidget* startSelfTest(std::optional<QString> reportPath, HostChannels& channels, QWidget* hostWindow,
                       NativeSmokeOptions options = {});

} // namespace norvan
