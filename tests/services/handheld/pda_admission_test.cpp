/*
 * Runs PdaAdmission with no sockets and no real time. Each request is handed over with two
 * callbacks, one reading whether its body is still arriving and one recording that it was killed,
 * and the clock is a number the test moves. A table of cases brings the admission up to a limit,
 * sends one newcomer and checks both the answer and which earlier body was killed. The other tests
 * follow the counts through release, and the memory of known addresses through filling up and
 * expiry.
 */
#include "services/handheld/pda_admission.h"

#include <gtest/gtest.h>

namespace norvan {
namespace {

struct Body {
    bool receiving = true;
    bool killed = false;
};

// Requests from 10.0.0.x addresses; each keeps whether it is still sending and whether it was killed.
class AdmissionTable {
public:
    // The lambda reads `clock` through `this` at every call, so a test can move time after
    // construction, but the table must stay where it was built. `limits` is declared before
    // `admission` because members are initialised in declaration order.
    AdmissionTable() : admission(limits, [this] { return clock; }) {}

    std::optional<quint64> admit(const QString& address) {
        // A body is recorded even when the request is refused, so indexes in `bodies` count
        // attempts, not admissions.
        bodies.push_back(std::make_shared<Body>());
        const auto body = bodies.back();
        return admission.admit(address,
                               {[body] { return body->receiving; }, [body] { body->killed = true; }});
    }
    void known(const QString& address) { admission.remember(address); }

    PdaServerLimits limits;
    qint64 clock = 0;
    PdaAdmission admission;
    std::vector<std::shared_ptr<Body>> bodies;
};

QString address(int n) {
    return QStringLiteral("10.0.0.%1").arg(n);
}

TEST(PdaAdmission, LimitsPerAddressPendingBodiesAndOverall) {
    struct Case {
        const char* name;
        std::function<void(AdmissionTable&)> before;
        QString newcomer;
        bool admitted;
        int killedIndex; // -1: nobody killed
    };
    const std::vector<Case> cases = {
        {"a second request from an unknown address", [](AdmissionTable& t) { t.admit(address(1)); },
         address(1), false, -1},
        {"a fourth from a known address",
         [](AdmissionTable& t) {
             t.known(address(1));
             for (int i = 0; i < 3; ++i)
                 t.admit(address(1));
         },
         address(1), true, -1},
        {"a fifth from a known address",
         [](AdmissionTable& t) {
             t.known(address(1));
             for (int i = 0; i < 4; ++i)
                 t.admit(address(1));
         },
         address(1), false, -1},
        {"a ninth unknown address while eight bodies arrive kills the oldest",
         [](AdmissionTable& t) {
             for (int i = 1; i <= 8; ++i)
                 t.admit(address(i));
         },
         address(9), true, 0},
        {"the oldest still arriving is killed, not the oldest",
         [](AdmissionTable& t) {
             for (int i = 1; i <= 8; ++i)
                 t.admit(address(i));
             // Body 0 is no longer arriving, so the choice falls on the next oldest, index 1.
             t.bodies[0]->receiving = false;
         },
         address(9), true, 1},
        {"eight bodies all read and waiting",
         [](AdmissionTable& t) {
             for (int i = 1; i <= 8; ++i)
                 t.admit(address(i));
             for (auto& body : t.bodies)
                 body->receiving = false;
         },
         address(9), false, -1},
        {"a known address is never killed and passes the pending limit",
         [](AdmissionTable& t) {
             for (int i = 1; i <= 8; ++i)
                 t.admit(address(i));
             t.known(address(20));
         },
         address(20), true, -1},
        {"the twenty-fifth whatever its address",
         [](AdmissionTable& t) {
             // Six addresses with four requests each make 24. Address 30 is known and has nothing
             // in flight, so only the overall limit can refuse it.
             for (int i = 1; i <= 6; ++i) {
                 t.known(address(i));
                 for (int j = 0; j < 4; ++j)
                     t.admit(address(i));
             }
             t.known(address(30));
         },
         address(30), false, -1},
        {"an address known 900 s ago is unknown again",
         [](AdmissionTable& t) {
             t.known(address(1));
             t.admit(address(1));
             // In milliseconds. The memory has lapsed at exactly 900,000, so the request still in
             // flight uses up the single one an unknown address may have.
             t.clock += 900'000;
         },
         address(1), false, -1},
    };
    for (const Case& c : cases) {
        AdmissionTable table;
        c.before(table);
        // Taken before the newcomer adds its own body, which the loop below leaves out.
        const std::size_t before = table.bodies.size();
        EXPECT_EQ(table.admit(c.newcomer).has_value(), c.admitted) << c.name;
        for (std::size_t i = 0; i < before; ++i)
            EXPECT_EQ(table.bodies[i]->killed, int(i) == c.killedIndex) << c.name << " body " << i;
    }
}

TEST(PdaAdmission, ReleasingReturnsEveryCountToZero) {
    AdmissionTable table;
    table.known(address(20));
    std::vector<quint64> tickets;
    for (int i = 1; i <= 8; ++i)
        tickets.push_back(*table.admit(address(i)));
    tickets.push_back(*table.admit(address(20)));
    EXPECT_TRUE(table.admit(address(9)).has_value()); // killed the oldest, which released its own slot
    EXPECT_FALSE(table.admission.holds(tickets[0]));
    table.admission.accepted(tickets[1]);
    // Addresses 2 to 9 are eight unknown bodies, and accepting one leaves 7. The body from the
    // known address 20 is not counted.
    EXPECT_EQ(table.admission.pendingBodies(), 7);
    for (quint64 ticket : tickets)
        table.admission.release(ticket);
    table.admission.release(tickets.back()); // a second release changes nothing
    // Only the request from address 9 is left, since its ticket was not kept in `tickets`.
    EXPECT_EQ(table.admission.admitted(), 1);
    EXPECT_EQ(table.admission.inFlight(address(20)), 0);
    EXPECT_EQ(table.admission.pendingBodies(), 1);
}

// With 64 addresses remembered, one more is not taken in. Once those have lapsed at 900,000 ms
// there is room, and the same address becomes known.
TEST(PdaAdmission, AFullTableOfKnownAddressesKeepsANewOneUnknown) {
    AdmissionTable table;
    for (int i = 0; i < 64; ++i)
        table.known(QStringLiteral("10.0.1.%1").arg(i));
    table.known(address(1));
    EXPECT_FALSE(table.admission.known(address(1)));
    table.clock += 900'000;
    table.known(address(1));
    EXPECT_TRUE(table.admission.known(address(1)));
}

} // namespace
} // namespace norvan
