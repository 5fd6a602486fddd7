/*
 * Follows kitchen tickets from a station's screen to the waiter's alert. Tickets are inserted
 * straight into serviceOperations, the journal that also receives progress marks, ready marks,
 * acknowledgements and queued pushes under id prefixes, so tests count rows by prefix. A station
 * reads a snapshot, marks a ticket or single units as in progress, and marks it ready, which takes
 * it off the snapshot and may alert the employee who sent it. Operation ids make retries harmless,
 * and a refused request must leave no row behind.
 */
#include "data/handheld/kitchen_operations.h"
#include "data/notes/service_messages.h"
#include "data/store/pos_store_internal.h"

#include "handheld_fixture.h"

using namespace norvan;
using namespace norvan::test;

namespace {

const QString kStation = QStringLiteral("kitchen-001");
// Long enough to be accepted as an operation id; a text such as 'short' is refused before the
// ticket is looked at.
const QString kOp = QStringLiteral("op-0000000001");

// Open tickets as the send to preparation leaves them, on accounts of w1.
class KitchenFlowTest : public HandheldTest {
protected:
    // The base class must run first, since pairing needs its open store. The phone is paired
    // without the kitchen kind, so it is a known device that still may not act as a kitchen
    // screen.
    void SetUp() override {
        HandheldTest::SetUp();
        pda().pairPda(kStation, QStringLiteral("Fogones"), QStringLiteral("kitchen"));
        pda().pairPda(QStringLiteral("phone-0001"), QStringLiteral("Sala"));
    }
    KitchenOperations kitchen() { return KitchenOperations(*terminal); }

    // Writes the journal row directly. The account is created on first use, so several tickets can
    // share one. The employee is a Json value so that a test can pass null for a ticket sent with
    // nobody signed in. All tickets carry the same 'now', so the order expected in snapshots is
    // that of insertion and cannot come from the time.
    void sendTicket(const QString& id, const QString& order, Json extra = Json::object(),
                    const Json& employee = "w1") {
        if (!countOf(db(), "SELECT COUNT(*) FROM orders WHERE id = ?", order))
            addOpenOrder(db(), order, QStringLiteral("w1"));
        Json ticket = {{"kind", "kitchenTicket"},    {"id", id},           {"order", order},
                       {"destination", "cocina"},    {"text", "1 Sopa"},   {"employee", employee},
                       {"employeeName", "Camarero"}, {"createdAt", "now"}, {"notice", false}};
        // Replaces whole top-level keys, so extra can override a default such as text or notice as
        // well as add items.
        ticket.update(extra);
        sql::exec(db(), "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, ?, ?, 'now')",
                  QStringLiteral("kitchen-ticket:") + id, compactJson(ticket), order);
    }
    void sendDishes(const QString& id, int quantity) {
        sendTicket(id, kOrder,
                   {{"items", Json::array({{{"id", "d1"}, {"name", "Sopa"}, {"quantity", quantity}}})}});
    }
    // With expected, item and units all empty the request marks the whole ticket as being
    // prepared; with all three it counts one unit of a dish. The result is the refusal or denial
    // text, or kPassed.
    QString progress(const QString& ticket, std::optional<qint64> expected, std::optional<QString> item,
                     const QString& op, std::optional<qint64> units, const QString& device = kStation) {
        return refusalOrDenial(
            [&] { kitchen().markKitchenProgress(device, ticket, expected, item, op, units); });
    }
    QString ready(const QString& ticket, bool notify, const QString& op = kOp,
                  const QString& device = kStation) {
        return refusalOrDenial([&] { kitchen().markKitchenReady(device, ticket, notify, op); });
    }
    Json snapshot() { return kitchen().kitchenSnapshot(kStation); }
    QStringList snapshotIds() {
        QStringList ids;
        // Kept in a variable on purpose: looping over snapshot()["tickets"] would hold a reference
        // into a temporary that may be gone before the first pass.
        const Json taken = snapshot();
        for (const Json& ticket : taken["tickets"])
            ids.append(toQString(ticket["id"].get<std::string>()));
        return ids;
    }
    // Compares the start of the id with substr instead of LIKE, where an underscore or percent
    // sign in the prefix would act as a wildcard. ?1 is bound once and used twice.
    qint64 journalled(const QString& prefix) {
        return countOf(db(), "SELECT COUNT(*) FROM serviceOperations WHERE substr(id, 1, length(?1)) = ?1",
                       prefix);
    }
    qint64 pushes() { return journalled(QStringLiteral("push-outbox:")); }
    // Takes the store as an argument because the alerts depend on who is signed in there, and
    // handheld sessions have stores of their own.
    static QStringList alertTickets(PosStore& store) {
        QStringList tickets;
        for (const Json& alert : KitchenOperations(store).kitchenAlerts())
            tickets.append(toQString(alert["ticket"].get<std::string>()));
        return tickets;
    }
};

// Exactly 100 tickets fit and 'more' stays false; the 101st is held back and sets it. Marking t000
// ready frees a place, so the window moves to t001 through t100.
TEST_F(KitchenFlowTest, TheSnapshotHoldsAHundredOpenTicketsOldestFirst) {
    for (int i = 0; i < 100; ++i)
        sendTicket(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')), kOrder);
    Json full = snapshot();
    EXPECT_EQ(full["tickets"].size(), 100U);
    EXPECT_EQ(full["more"], false);
    EXPECT_EQ(full["at"], "2026-05-15T10:30:00.000Z");

    sendTicket(QStringLiteral("t100"), kOrder);
    EXPECT_EQ(snapshot()["more"], true);
    ASSERT_EQ(ready(QStringLiteral("t000"), false), kPassed);
    const QStringList ids = snapshotIds();
    EXPECT_EQ(ids.size(), 100);
    EXPECT_EQ(ids.front(), QStringLiteral("t001"));
    EXPECT_EQ(ids.back(), QStringLiteral("t100"));
    EXPECT_EQ(snapshot()["more"], false);
}

// Two tickets of 400000 characters fit and a third does not. It is left out whole, not cut, and
// 'more' tells the screen that something is waiting.
TEST_F(KitchenFlowTest, TheSizeLimitStopsBeforeTheTicketThatPassesIt) {
    const std::string long400k(400000, 'x');
    for (const char* id : {"a", "b", "c"})
        sendTicket(QString::fromLatin1(id), kOrder, {{"text", long400k}});
    const Json taken = snapshot();
    EXPECT_EQ(taken["tickets"].size(), 2U);
    EXPECT_EQ(taken["more"], true);
}

// A ticket that can never fit would block the queue if it were merely held back. It is sent
// without its items and with a notice as text, keeping its id so that the screen can still mark it
// ready.
TEST_F(KitchenFlowTest, AFirstTicketTooLargeForAnySnapshotIsSentCutDownAndCanBeEnded) {
    sendTicket(
        QStringLiteral("huge"), kOrder,
        {{"text", std::string(950000, 'x')}, {"items", Json::array({{{"id", "d1"}, {"quantity", 1}}})}});
    sendTicket(QStringLiteral("next"), kOrder);
    // Cut down, it leaves room for the tickets after it.
    const Json taken = snapshot();
    ASSERT_EQ(taken["tickets"].size(), 2U);
    const Json& cut = taken["tickets"][0];
    EXPECT_EQ(cut["id"], "huge");
    EXPECT_FALSE(cut.contains("items"));
    EXPECT_EQ(cut["text"],
              "Esta comanda es demasiado extensa para la pantalla de cocina. Consúltala en el TPV; "
              "no se ha marcado como lista.");
    EXPECT_EQ(taken["more"], false);

    ASSERT_EQ(ready(QStringLiteral("huge"), false), kPassed);
    EXPECT_EQ(snapshotIds(), QStringList{QStringLiteral("next")});
}

// Four tickets, one per situation: an active destination, an archived one, a deleted account and a
// correction. The notice shares its account with first, so first reports corrections while the
// notice itself does not.
TEST_F(KitchenFlowTest, TicketsCarryDestinationAccountCorrectionsAndPreparation) {
    db().exec("INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES "
              "('plancha', 'destination', 'Plancha', '{}', 1), ('horno', 'destination', 'Horno', '{}', 0)");
    sendTicket(QStringLiteral("first"), kOrder, {{"destination", "plancha"}});
    sendTicket(QStringLiteral("archived"), QStringLiteral("B"), {{"destination", "horno"}});
    sendTicket(QStringLiteral("gone"), QStringLiteral("C"));
    sendTicket(QStringLiteral("notice"), kOrder, {{"notice", true}, {"text", "ANULADO 1 Sopa"}});
    db().exec("DELETE FROM orders WHERE id = 'C'");
    // Passes no item, so the whole ticket is marked; the snapshot then shows the time, the device
    // and the name given at pairing.
    ASSERT_EQ(progress(QStringLiteral("first"), std::nullopt, std::nullopt, kOp, std::nullopt), kPassed);

    const Json tickets = snapshot()["tickets"];
    ASSERT_EQ(tickets.size(), 4U);
    EXPECT_EQ(tickets[0]["destinationName"], "Plancha");
    EXPECT_EQ(tickets[0]["orderStatus"], "open");
    EXPECT_EQ(tickets[0]["hasCorrections"], true);
    EXPECT_EQ(tickets[0]["preparing"],
              (Json{{"at", "2026-05-15T10:30:00.000Z"}, {"device", kStation}, {"name", "Fogones"}}));
    EXPECT_FALSE(tickets[1].contains("destinationName"));
    EXPECT_EQ(tickets[1]["hasCorrections"], false);
    EXPECT_TRUE(tickets[2]["orderStatus"].is_null());
    EXPECT_EQ(tickets[3]["hasCorrections"], false);
    EXPECT_FALSE(tickets[3].contains("preparing"));
}

TEST_F(KitchenFlowTest, DishesAreCountedOneUnitAtATime) {
    sendDishes(QStringLiteral("t1"), 3);
    const QString check = QStringLiteral("Revisa artículo y unidades de la comanda.");
    const QString counted =
        QStringLiteral("Otro equipo ha actualizado este plato. Actualiza antes de marcar otra unidad.");
    const QString d1 = QStringLiteral("d1");
    // A step is accepted when expected equals the current count and units is one more, within the
    // quantity of 3. So 0 to 1, 1 to 2 and 2 to 3 pass, 3 to 4 exceeds the dish and 1 to 3 skips a
    // unit. A well-formed step from an old count gets the other message, asking for an update. The
    // last step uses the smallest integer, from which subtracting 1 would overflow.
    const struct {
        std::optional<qint64> expected;
        QString item;
        qint64 units;
        QString result;
    } steps[] = {
        {0, d1, 1, kPassed},
        {1, d1, 2, kPassed},
        {1, d1, 2, counted}, // another screen counted the second unit meanwhile
        {2, d1, 3, kPassed},
        {3, d1, 4, check},
        {-1, d1, 0, check},
        {1, d1, 3, check},
        {0, QStringLiteral("d9"), 1, check},
        {std::numeric_limits<qint64>::min(), d1, std::numeric_limits<qint64>::min(), check},
    };
    int n = 0;
    for (const auto& step : steps)
        EXPECT_EQ(progress(QStringLiteral("t1"), step.expected, step.item,
                           QStringLiteral("op-step-%1").arg(n++, 4, 10, QLatin1Char('0')), step.units),
                  step.result)
            << step.units;
    EXPECT_EQ(snapshot()["tickets"][0]["items"][0]["readyUnits"], 3);
    EXPECT_EQ(journalled(QStringLiteral("kitchen-item:")), 3);
    // Three units were counted, but the ticket gets its preparing mark once.
    EXPECT_EQ(journalled(QStringLiteral("kitchen-preparing:")), 1);
    EXPECT_EQ(
        countOf(
            db(),
            "SELECT COUNT(*) FROM audit WHERE action = 'kitchenItemReady' AND actor = 'kitchen:kitchen-001' "
            "AND detail = '3/3 Sopa; no confirma recogida'"),
        1);
    // An item without its counts is not a progress request at all.
    EXPECT_EQ(progress(QStringLiteral("t1"), std::nullopt, d1, QStringLiteral("op-step-x1"), 4),
              QStringLiteral("Operación de cocina no válida."));
}

TEST_F(KitchenFlowTest, ReadyUnitsAreTheNumericMaximumAndARepeatCountsOnce) {
    sendDishes(QStringLiteral("t1"), 12);
    for (qint64 units = 1; units <= 10; ++units)
        ASSERT_EQ(progress(QStringLiteral("t1"), units - 1, QStringLiteral("d1"),
                           QStringLiteral("op-unit-%1").arg(units, 4, 10, QLatin1Char('0')), units),
                  kPassed);
    // "…:10" sorts before "…:9"; the count is still 10.
    EXPECT_EQ(snapshot()["tickets"][0]["items"][0]["readyUnits"], 10);
    // Repeats the last accepted request. Its expected count of 9 is out of date by now, yet it
    // passes because the operation id and data match, and no eleventh row is written.
    EXPECT_EQ(progress(QStringLiteral("t1"), 9, QStringLiteral("d1"), QStringLiteral("op-unit-0010"), 10),
              kPassed);
    EXPECT_EQ(journalled(QStringLiteral("kitchen-item:")), 10);
    EXPECT_EQ(progress(QStringLiteral("t1"), 10, QStringLiteral("d1"), QStringLiteral("op-unit-0010"), 11),
              QStringLiteral("La operación ya tiene otros datos."));
}

// The cases reuse kOp after refusals, so a refused request must not claim its operation id either.
TEST_F(KitchenFlowTest, ProgressRefusalsComeInTheirOrderAndLeaveNothing) {
    sendDishes(QStringLiteral("t1"), 2);
    sendTicket(QStringLiteral("notice"), kOrder, {{"notice", true}});
    sendTicket(QStringLiteral("void"), QStringLiteral("X"));
    db().exec("UPDATE orders SET status = 'cancelled' WHERE id = 'X'");
    sendTicket(QStringLiteral("done"), kOrder);
    ASSERT_EQ(ready(QStringLiteral("done"), false), kPassed);
    const QString noticeRefused = QStringLiteral("Es un aviso: revísalo y pulsa Visto, no preparar.");
    const struct {
        QString device;
        QString ticket;
        QString op;
        QString expected;
    } cases[] = {
        {kStation, QStringLiteral("t1"), QStringLiteral("short"),
         QStringLiteral("Operación de cocina no válida.")},
        {kStation, QString(81, QLatin1Char('t')), kOp, QStringLiteral("Operación de cocina no válida.")},
        {QStringLiteral("phone-0001"), QStringLiteral("t1"), kOp,
         QStringLiteral("Pantalla de cocina no autorizada.")},
        {kStation, QStringLiteral("missing"), kOp, QStringLiteral("Comanda no disponible.")},
        {kStation, QStringLiteral("notice"), kOp, noticeRefused},
        {kStation, QStringLiteral("void"), kOp, noticeRefused},
        {kStation, QStringLiteral("done"), kOp,
         QStringLiteral("La comanda ya está lista. Actualiza la pantalla.")},
        // Refused after the preparing mark was written: the mark goes with the rest.
        {kStation, QStringLiteral("t1"), kOp,
         QStringLiteral("Otro equipo ha actualizado este plato. Actualiza antes de marcar otra unidad.")},
    };
    // Taken after the setup, because marking done as ready may already have written audit rows;
    // what counts is that the refusals add none.
    const qint64 audits = countOf(db(), "SELECT COUNT(*) FROM audit");
    for (const auto& c : cases) {
        // True for the last case alone. It sends expected 1 and units 2 while the count is 0, a
        // valid step from a wrong count, so the refusal comes late; the others send 0 and 1 and
        // fail for their own reason.
        const bool counting = c.ticket == QLatin1String("t1") && c.device == kStation && c.op == kOp;
        EXPECT_EQ(
            progress(c.ticket, counting ? 1 : 0, QStringLiteral("d1"), c.op, counting ? 2 : 1, c.device),
            c.expected)
            << c.ticket.toStdString();
    }
    EXPECT_EQ(journalled(QStringLiteral("kitchen-preparing:")), 0);
    EXPECT_EQ(journalled(QStringLiteral("kitchen-progress:")), 0);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit"), audits);
}

TEST_F(KitchenFlowTest, AReadyMarkAlertsTheWaiterOnceAndOnlyWhenItMay) {
    sendTicket(QStringLiteral("t1"), kOrder);
    sendTicket(QStringLiteral("anon"), kOrder, Json::object(), Json());
    sendTicket(QStringLiteral("void"), QStringLiteral("X"));
    db().exec("UPDATE orders SET status = 'cancelled' WHERE id = 'X'");

    EXPECT_EQ(ready(QStringLiteral("t1"), true), kPassed);
    EXPECT_EQ(ready(QStringLiteral("t1"), true), kPassed); // the same request again
    // The same operation id with a different notify flag is other data, so it is refused instead
    // of being taken as a repeat.
    EXPECT_EQ(ready(QStringLiteral("t1"), false),
              QStringLiteral("Identificador ya utilizado con otra operación."));
    pda().pairPda(QStringLiteral("kitchen-002"), QStringLiteral("Postres"), QStringLiteral("kitchen"));
    // A second screen marking a finished ticket passes, but the counts below show that neither a
    // second mark nor a second push comes of it.
    EXPECT_EQ(ready(QStringLiteral("t1"), true, kOp, QStringLiteral("kitchen-002")), kPassed);
    EXPECT_EQ(journalled(QStringLiteral("kitchen-ready:t1")), 1);
    EXPECT_EQ(pushes(), 1);
    const Json push =
        parseJson(*sql::text(db(), "SELECT payload FROM serviceOperations WHERE id LIKE 'push-outbox:%'"));
    EXPECT_EQ(push["kind"], "notify");
    EXPECT_EQ(push["eventId"], "t1");
    EXPECT_EQ(push["employee"], "w1");
    EXPECT_EQ(push["noticeKind"], "kitchen");
    EXPECT_EQ(push["eventAt"],
              QDateTime(QDate(2026, 5, 15), QTime(10, 30), QTimeZone::utc()).toMSecsSinceEpoch());

    // Sent with nobody signed in: the mark says notify, but nobody is woken.
    EXPECT_EQ(ready(QStringLiteral("anon"), true, QStringLiteral("op-0000000002")), kPassed);
    EXPECT_EQ(parseJson(*sql::text(
                  db(), "SELECT payload FROM serviceOperations WHERE id = 'kitchen-ready:anon'"))["notify"],
              true);
    // A cancelled account's ticket alerts nobody.
    EXPECT_EQ(ready(QStringLiteral("void"), true, QStringLiteral("op-0000000003")), kPassed);
    EXPECT_EQ(parseJson(*sql::text(
                  db(), "SELECT payload FROM serviceOperations WHERE id = 'kitchen-ready:void'"))["notify"],
              false);
    EXPECT_EQ(pushes(), 1);
    // This is the cancelled account's ticket, the one mark stored with notify false although the
    // request asked for an alert.
    EXPECT_EQ(
        countOf(db(),
                "SELECT COUNT(*) FROM audit WHERE action = 'kitchenReady' AND detail = 'Listo sin aviso'"),
        1);
    // One row each for t1, anon and void; the repeats and the second screen added none.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'kitchenReady'"), 3);

    // w1 sees t1 alone: anon has no employee to alert and void was stored without a notification.
    signIn(*terminal, QStringLiteral("w1"));
    EXPECT_EQ(alertTickets(*terminal), QStringList{QStringLiteral("t1")});
}

TEST_F(KitchenFlowTest, AlertsListTheFiftyMostRecentUntilAcknowledged) {
    // Ids t00 to t59 are padded to two digits. With 60 alerts and room for 50, the oldest ten drop
    // out and the list runs from t10 to t59, oldest first.
    for (int i = 0; i < 60; ++i) {
        const QString id = QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'));
        sendTicket(id, kOrder);
        ASSERT_EQ(ready(id, true, QStringLiteral("op-ready-%1").arg(i, 3, 10, QLatin1Char('0'))), kPassed);
    }
    const auto session = signedInSession(QStringLiteral("w1"));
    QStringList listed = alertTickets(*session);
    ASSERT_EQ(listed.size(), 50);
    EXPECT_EQ(listed.front(), QStringLiteral("t10"));
    EXPECT_EQ(listed.back(), QStringLiteral("t59"));

    const QString op = QStringLiteral("pda:phone-0001:w1:ack-000001");
    KitchenOperations waiter(*session);
    waiter.acknowledgeKitchenAlert(QStringLiteral("t59"), op);
    // A second acknowledgement under a new id is accepted without effect, so the journal and the
    // audit keep one row each.
    waiter.acknowledgeKitchenAlert(QStringLiteral("t59"), QStringLiteral("pda:phone-0001:w1:ack-000002"));
    EXPECT_EQ(journalled(QStringLiteral("kitchen-ack:")), 1);
    EXPECT_EQ(
        countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'kitchenAcknowledged' AND actor = 'w1'"), 1);
    // With t59 gone, the fifty places are filled from behind and t09 comes back into view.
    listed = alertTickets(*session);
    EXPECT_EQ(listed.front(), QStringLiteral("t09"));
    EXPECT_FALSE(listed.contains(QStringLiteral("t59")));

    // The tickets were sent by w1, so w2 neither sees the alerts nor can acknowledge them.
    const auto other = signedInSession(QStringLiteral("w2"));
    EXPECT_TRUE(alertTickets(*other).isEmpty());
    const QString unavailable = QStringLiteral("Aviso no disponible para este empleado.");
    EXPECT_EQ(refusalOrDenial([&] {
                  KitchenOperations(*other).acknowledgeKitchenAlert(
                      QStringLiteral("t58"), QStringLiteral("pda:phone-0001:w2:ack-000003"));
              }),
              unavailable);
    // op was already used for t59, but the unknown ticket is reported as unavailable and not as a
    // reused id.
    EXPECT_EQ(refusalOrDenial([&] { waiter.acknowledgeKitchenAlert(QStringLiteral("nothing"), op); }),
              unavailable);
    // A handheld id that names a kitchen screen is no waiter's handheld.
    EXPECT_EQ(refusalOrDenial([&] {
                  waiter.acknowledgeKitchenAlert(QStringLiteral("t58"),
                                                 QStringLiteral("pda:kitchen-001:w1:ack-000004"));
              }),
              QStringLiteral("PermissionDenied pdaPay"));
}

// The station was paired in SetUp, before demo mode is switched on, so the refusals come from the
// mode and not from an unknown device. Reading alerts as a signed-in waiter needs no paired screen
// and still works.
TEST_F(KitchenFlowTest, APublicDemoRefusesKitchenScreensButNotWaiters) {
    sendDishes(QStringLiteral("t1"), 1);
    terminal->setPublicDemo(true);
    const QString demo =
        QStringLiteral("La demo solo usa datos ficticios: no conecta dispositivos, no imprime en "
                       "papel ni abre el cajón. Puedes consultar las vistas previas.");
    EXPECT_EQ(refusalOrDenial([&] { snapshot(); }), demo);
    EXPECT_EQ(progress(QStringLiteral("t1"), std::nullopt, std::nullopt, kOp, std::nullopt), demo);
    EXPECT_EQ(ready(QStringLiteral("t1"), true), demo);
    signIn(*terminal, QStringLiteral("w1"));
    EXPECT_EQ(refusalOrDenial([&] { kitchen().kitchenAlerts(); }), kPassed);
}

} // namespace
