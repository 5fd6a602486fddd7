#pragma once

#include <QtGlobal>
#include <chrono>

namespace norvan {

// The handheld server's limits; tests shorten the times.
struct PdaServerLimits {
    using ms = std::chrono::milliseconds;

    // Admission of requests whose head has arrived.
    int slots = 24;
    int slotsPerUnknownAddress = 1;
    int slotsPerKnownAddress = 4;
    int pendingBodies = 8;
    int knownAddresses = 64;
    ms knownFor{900'000};

    // Connections still sending a head.
    int headBytes = 8 * 1024;
    ms headTime{5'000};
    int connectionsWaitingForHead = 64;
    int connectionsWaitingForHeadPerAddress = 8;
    ms keptIdle{15'000};

    // Bodies: one deadline from the start of the read covers every wait.
    qint64 bodyBytes = 65'536;
    ms bodyTime{5'000};
    ms refusalFlush{1'000};

    // Device sessions.
    qint64 clockToleranceMs = 120'000;
    int requestsPerWindow = 180;
    ms rateWindow{60'000};
    // A request id is remembered while a copy could still pass the clock check.
    qint64 replayMemoryMs = 125'000;
    ms tokenLife{1'200'000};

    ms automaticRetry{30'000};
};

} // namespace norvan
