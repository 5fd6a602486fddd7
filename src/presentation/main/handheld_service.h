#pragma once

#include "domain/receipt.h"
#include "presentation/handheld/handheld_page_host.h"
#include "presentation/shell/timer_source.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

namespace norvan {

class PdaServer;
class PosAppState;
class PosStore;
struct PdaServerOptions;

// The handheld server over the terminal's store, with what the main screen does for it: a
// redraw and one service reload after handheld changes, and the paper of what handhelds send.
class HandheldService : public HandheldPageHost {
public:
    explicit HandheldService(PosAppState& state);
    ~HandheldService() override;

    // It starts itself after the first completed reload when its automatic start is saved, and
    // is drained before the store closes.
    PdaServer& server() const override { return *m_server; }
    // The server's sentence while its automatic start fails.
    const std::optional<QString>& notice() const { return m_notice; }
    // The server's change callback (the handhelds page gets it too): the running state at once,
    // then one service reload 200 ms after the last call.
    void changed() override;
    // Prints a receipt paid on a handheld; the sentence the handheld shows after the payment's.
    QCoro::Task<QString> receipt(PosStore& store, Receipt receipt);
    // No reload after changes already heard (the terminal is closing).
    void cancelReload() { m_debounce.reset(); }
    // The server's page lies over the screen; its entry raises and lowers it.
    bool& pageOpen() override { return m_pageOpen; }

private:
    PdaServerOptions options();

    PosAppState& m_state;
    std::optional<QString> m_notice;
    bool m_pageOpen = false;
    TimerHandle m_debounce;
    std::unique_ptr<PdaServer> m_server;
};

} // namespace norvan
