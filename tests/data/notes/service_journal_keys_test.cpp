/*
 * Writes records whose keys nearly match the real ones and checks that no reader picks them up.
 * Each case stores its rows directly, then asks kitchenSnapshot, serviceMessages or
 * pendingServicePush whether the record shows. Two tickets with correct keys are written along the
 * way and must still appear at the end, which proves that the snapshot was able to show something.
 */
#include "data/handheld/kitchen_operations.h"
#include "data/notes/service_messages.h"
#include "data/store/pos_store_internal.h"

#include "data/handheld/handheld_fixture.h"

using namespace norvan;
using namespace norvan::test;

namespace {

// Prefix reads are key ranges: an id that a LIKE pattern would take ("_" for a letter, another
// case) is never read as one of the records.
class JournalKeyRangeTest : public HandheldTest {
protected:
    void SetUp() override {
        HandheldTest::SetUp();
        pda().pairPda(QStringLiteral("kitchen-001"), QStringLiteral("Fogones"), QStringLiteral("kitchen"));
        addOpenOrder(db(), kOrder, QStringLiteral("w1"));
    }
    // Inserts the row directly, so a test can use a key that differs from the regular prefix. The
    // result column holds what the record belongs to: the order for a ticket, the ticket for a
    // dish, the recipient for a note.
    void journal(const QString& id, const Json& payload, const QString& result) {
        sql::exec(db(), "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, ?, ?, 'now')", id,
                  compactJson(payload), result);
    }
    Json snapshot() { return KitchenOperations(*terminal).kitchenSnapshot(QStringLiteral("kitchen-001")); }
};

TEST_F(JournalKeyRangeTest, NearMissIdsAreNeverRead) {
    // The dish id ends in an underscore on purpose: read as a LIKE pattern, "d_" would also take
    // "dX". Its quantity of 9 leaves room for the 7 units the near misses claim.
    const auto ticket = [](const char* id) {
        return Json{{"id", id},
                    {"order", kOrder},
                    {"text", "x"},
                    {"notice", false},
                    {"items", Json::array({{{"id", "d_"}, {"name", "Sopa"}, {"quantity", 9}}})}};
    };
    // The open ticket of that id as the snapshot shows it; null when it is not shown.
    const auto shown = [this](const char* id) {
        // The snapshot is kept in a variable because a range loop over an element of a temporary
        // would outlive that temporary.
        const Json taken = snapshot();
        for (const Json& open : taken["tickets"]) {
            if (open["id"] == id)
                return open;
        }
        return Json();
    };
    // Addressed to o1, the employee at the terminal, so the note would count as unread if it were
    // read.
    const Json note = {
        {"id", "n"}, {"sender", "kitchen:kitchen-001"}, {"recipient", "employee:o1"}, {"text", "n"}};
    const Json registration = {{"enabled", true}};
    const struct {
        const char* name;
        std::function<void()> write;
        std::function<bool()> seen;
    } cases[] = {
        {"ticket, underscore", [&] { journal("kitchen_ticket:t1", ticket("t1"), kOrder); },
         [&] { return !shown("t1").is_null(); }},
        {"ticket, case", [&] { journal("Kitchen-ticket:t2", ticket("t2"), kOrder); },
         [&] { return !shown("t2").is_null(); }},
        {"dish, underscore in its id",
         [&] {
             // The ticket key is correct here, so the ticket does show. Only the dish row is a
             // near miss, and readyUnits must stay 0.
             journal("kitchen-ticket:t3", ticket("t3"), kOrder);
             journal("kitchen-item:t3:dX:7", Json{{"item", "dX"}, {"units", 7}}, "t3");
         },
         [&] { return shown("t3")["items"][0]["readyUnits"] != 0; }},
        {"dish, one character more",
         [&] {
             journal("kitchen-ticket:t4", ticket("t4"), kOrder);
             // "d_x" begins with the dish id "d_", so a prefix that left out the closing colon
             // would count its 7 units.
             journal("kitchen-item:t4:d_x:7", Json{{"item", "d_x"}, {"units", 7}}, "t4");
         },
         [&] { return shown("t4")["items"][0]["readyUnits"] != 0; }},
        {"note, underscore", [&] { journal("staff_message:n", note, "employee:o1"); },
         [this] { return ServiceMessages(*terminal).serviceMessages()["unread"] != 0; }},
        {"note, case", [&] { journal("Staff-message:n", note, "employee:o1"); },
         [this] { return !ServiceMessages(*terminal).serviceMessages()["messages"].empty(); }},
        {"outbox, underscore",
         [this] {
             journal("push_outbox:x", Json{{"kind", "register"}}, "d");
         },
         [this] { return !ServiceMessages(*terminal).pendingServicePush().isEmpty(); }},
        {"outbox, case",
         [this] {
             journal("Push-outbox:x", Json{{"kind", "register"}}, "d");
         },
         [this] { return !ServiceMessages(*terminal).pendingServicePush().isEmpty(); }},
        {"registration, underscore",
         [&] { setSetting(QStringLiteral("service_push.phone-0009"), compactJson(registration)); },
         [this] { return !ServiceMessages(*terminal).pendingServicePush().isEmpty(); }},
        {"pairing, underscore",
         [this] {
             // Six recipients are expected: windows, four employees and kitchen-001. Reading this
             // pairing would make a seventh.
             setSetting(QStringLiteral("pda_device.kitchen-009"),
                        compactJson(Json{{"id", "kitchen-009"}, {"kind", "kitchen"}, {"label", "X"}}));
         },
         [this] { return ServiceMessages(*terminal).serviceMessages()["recipients"].size() != 6; }},
    };
    // The journal keeps every row, so each case writes ids of its own.
    for (const auto& c : cases) {
        c.write();
        EXPECT_FALSE(c.seen()) << c.name;
    }
    // These are t3 and t4, the tickets stored under correct keys; t1 and t2 stay out.
    EXPECT_EQ(snapshot()["tickets"].size(), 2U);
}

} // namespace
