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
    // A full table makes way by dropping the oldest head of an address that has not proved a
    // device key, once it has had this long: a burst of new connections never pushes out heads
    // that have not even been read yet.
    ms headGrace{1'000};
    // Only addresses that have proved a device key keep a connection open between requests.
    ms keptIdle{15'000};
    // The server's own sockets: new connections of unknown addresses are refused once it holds
    // `connections`, any new one at half as many again; 0 takes half the process's descriptor limit.
    int connections = 0;

    // Bodies: one deadline from the start of the read covers every wait.
    qint64 bodyBytes = 65'536;
    ms bodyTime{5'000};
    // After a refusal the status is given this long to leave, and at most this much of what
    // follows is read (and thrown away) meanwhile.
    ms refusalFlush{1'000};
    qint64 refusalRead = 64 * 1024;

    // A listener whose accept fails pauses, from `acceptPause` doubling, and is stopped after
    // `acceptFailures` failures with no connection taken in between.
    ms acceptPause{250};
    int acceptFailures = 6;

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
