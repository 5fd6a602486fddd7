/*
 * Follows an order from its unsent lines to the tickets for kitchen and bar, and on to what the
 * account shows when a ticket does not print. The first fixture seeds lines directly, sends or
 * marches them, then reads back the queued jobs, the line stamps, the audit and the journal kept
 * in serviceOperations. The second one adds printers and drives jobs through claim and outcome,
 * because the marks on an account depend on how its jobs ended. Time comes from the fixture's
 * clock, so stamps and ticket headers can be compared as exact text.
 */
#include "data/printing/comanda_text.h"
#include "data/printing/print_job_operations.h"
#include "data/printing/print_job_operations_internal.h"
#include "data/sale/line_attribute_operations.h"
#include "data/sale/line_operations.h"
#include "data/sale/move_operations.h"
#include "data/sale/note_operations.h"
#include "data/sale/open_account.h"
#include "data/sale/send_operations_internal.h"
#include "data/sale/split_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/ordinary_send.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QTimeZone>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// One open account, "Mesa 4" with two guests, attended by the signed-in waiter w1. The helpers
// read the database rather than the results of the operations, so the tests see what was really
// stored.
class SendTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        addOpenOrder(db(), kOrder, QStringLiteral("w1"));
        db().exec("UPDATE orders SET label = 'Mesa 4', guests = 2 WHERE id = 'A'");
        addProduct(db(), QStringLiteral("p"));
        signIn(*store, QStringLiteral("w1"));
        // Course headings are off by default here. With them on, tickets would carry lines such as
        // "PASE 1" and the expected texts below would not match.
        option("ordenarPorPases", "false");
    }

    // Writes the row directly, without passing through the sale operations, so a test can start
    // from any state, such as 3 units of which 1 has been sent. Each unit costs 500 cents.
    void line(const char* id, const char* name, qint64 course, qint64 quantity, qint64 sent = 0,
              const char* destination = "cocina", qint64 discount = 0, const char* details = "{}") {
        seed(db(), LineSeed{.id = QString::fromLatin1(id),
                            .orderId = kOrder,
                            .name = QString::fromUtf8(name),
                            .quantity = quantity,
                            .sent = sent,
                            .unitCents = 500,
                            .destination = QString::fromLatin1(destination),
                            .details = QString::fromUtf8(details),
                            .course = course,
                            .discount = discount});
    }
    // Stores the option under its "tpv." key and then reloads the configuration, so the store
    // under test works with the new value from the next call on.
    void option(const char* key, const char* value) {
        setOption(db(), QStringLiteral("tpv.") + QString::fromLatin1(key), value);
        TpvOperations(*store).loadTpvConfig();
    }
    // Rowid order is the order of queuing, which the tests rely on when they pick a job by its
    // position.
    QList<Row> jobs() { return sql::rows(db(), "SELECT * FROM printJobs ORDER BY rowid"); }
    // One text per job, "destination | content", so a single comparison covers the number of
    // tickets, their order, where they go and what they say.
    QStringList texts() {
        QStringList result;
        for (const Row& job : jobs())
            result.append(rowText(job, "destination") + QStringLiteral(" | ") + rowText(job, "content"));
        return result;
    }
    // The row must exist: the result is dereferenced without a check.
    Row lineRow(const char* id) { return *sql::row(db(), "SELECT * FROM lines WHERE id = ?", id); }
    Json details(const char* id) { return parseJson(rowText(lineRow(id), "details")); }
    QStringList audits() {
        QStringList result;
        for (const Row& row : sql::rows(db(), "SELECT action, detail FROM audit ORDER BY rowid"))
            result.append(rowText(row, "action") + QStringLiteral(" · ") + rowText(row, "detail"));
        return result;
    }
    // Renders a kitchen ticket without queuing a job. The account is read again on each call, so
    // changes a test makes to its row show up in the text.
    QString ticket(const QList<OrderLine>& lines, std::optional<qint64> march = {}) {
        return comandaText(
            *store, *store->order(kOrder), QStringLiteral("cocina"), lines,
            {.march = march, .employee = store->session().actor->shortName(), .at = store->now()});
    }

    // Initialised while the fixture object is being built, before SetUp runs, so the base class
    // must have created the store by then.
    SendOperations send{*store};
};

// Matches the account and the waiter set up in SetUp. The ticket shows local time: 12:30 is the
// instant stored as 10:30 UTC in the stamps below.
const char* const kHeader = "Mesa 4\nComensales: 2\nEmpleado: Empleado w1\n15/05/2026 12:30\n";

// A line that exists only in memory, for tests that render text and need no row in the database.
OrderLine orderLine(const char* id, const char* name, qint64 course, qint64 quantity, const char* note = "",
                    const char* details = "{}") {
    OrderLine line;
    line.id = QString::fromLatin1(id);
    line.name = QString::fromUtf8(name);
    line.course = course;
    line.quantity = quantity;
    line.note = QString::fromUtf8(note);
    line.details = Json::parse(details);
    return line;
}

} // namespace

// Drinks are course 0 and leave together with the first course. Later courses stay behind and are
// only announced on a ticket that goes to their own destination.
TEST_F(SendTest, SendsDrinksAndTheFirstCourseOneTicketPerDestination) {
    line("cana", "Caña", 0, 2, 0, "barra");
    line("bistec", "Bistec", 1, 1, 0, "cocina", 0, R"({"productId": "p", "allergens": ["Gluten"]})");
    line("tarta", "Tarta", 2, 1, 0, "cocina");
    line("flan", "Flan", 2, 1, 0, "postres");

    // The result counts units, not lines or tickets: 2 Caña + 1 Bistec = 3.
    EXPECT_EQ(send.sendOrder(kOrder), 3);

    // Flan is for "postres", where nothing leaves yet, so it gets no ticket and is not listed as
    // waiting on the kitchen's either.
    EXPECT_EQ(texts(), QStringList({QStringLiteral("barra | ") + kHeader + "Barra: 2 artículos\n2 x Caña",
                                    QStringLiteral("cocina | ") + kHeader +
                                        "Cocina: 1 artículo\n1 x Bistec\n  ⚠ ALÉRGENOS: Gluten\n\n"
                                        "EN ESPERA · NO PREPARAR HASTA MARCHAR\n  PASE 2: 1 x Tarta"}));
    // The record for the kitchen screens is filed under the id of its print job. The kitchen's job
    // is the second one, after the bar's.
    const Json kitchen = parseJson(*sql::text(db(), "SELECT payload FROM serviceOperations WHERE id = ?",
                                              "kitchen-ticket:" + rowText(jobs()[1], "id")));
    Json item = kitchen["items"][0];
    // The item gets a generated id, so only its length is checked before it is taken out of the
    // comparison.
    EXPECT_EQ(item["id"].get<std::string>().size(), 36u);
    item.erase("id");
    EXPECT_EQ(item, Json::parse(R"({"product": "p", "name": "Bistec", "quantity": 1, "note": "",
                                    "options": "", "allergens": ["Gluten"], "course": 1})"));

    for (const char* sentLine : {"cana", "bistec"}) {
        EXPECT_EQ(rowInteger(lineRow(sentLine), "sent"), rowInteger(lineRow(sentLine), "quantity"));
        // Every line that leaves in the same send gets the same round number, time and employee,
        // whatever its destination.
        EXPECT_EQ(details(sentLine)["round"], 1);
        EXPECT_EQ(details(sentLine)["roundAt"], "2026-05-15T10:30:00.000Z");
        EXPECT_EQ(details(sentLine)["roundBy"], "Empleado w1");
    }
    EXPECT_EQ(rowInteger(lineRow("tarta"), "sent"), 0);
    EXPECT_EQ(*sql::text(db(), "SELECT lastSentAt FROM orders WHERE id = 'A'"), "2026-05-15T10:30:00.000Z");
    EXPECT_EQ(audits(), QStringList({"orderQueued · 3 unidades · primer pase"}));

    // The drinks as they were before the send, kept for a repeat.
    const Row drinks = *sql::row(db(), "SELECT payload, result FROM serviceOperations WHERE payload LIKE "
                                       "'%beverageRound%'");
    EXPECT_EQ(rowText(drinks, "payload"), R"({"kind":"beverageRound","orderId":"A"})");
    const Json rows = parseJson(rowText(drinks, "result"));
    // Bistec left in the same send but is not a drink, so the kept round holds one line. Its sent
    // 0 and empty details are the state before the stamp.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["id"], "cana");
    EXPECT_EQ(rows[0]["quantity"], 2);
    EXPECT_EQ(rows[0]["sent"], 0);
    EXPECT_EQ(rows[0]["details"], "{}");

    // Nothing new: no ticket, no audit, and the journal still answers.
    clock = clock.addSecs(60);
    // With nothing to send the operation still succeeds with 0, and that 0 is journaled under its
    // id, as the last check shows.
    EXPECT_EQ(send.sendOrder(kOrder, QStringLiteral("op-1")), 0);
    EXPECT_EQ(jobs().size(), 2);
    EXPECT_EQ(audits().size(), 1);
    // The clock was moved on by a minute, so if this send had touched the time it would read
    // 10:31.
    EXPECT_EQ(*sql::text(db(), "SELECT lastSentAt FROM orders WHERE id = 'A'"), "2026-05-15T10:30:00.000Z");
    EXPECT_EQ(*sql::text(db(), "SELECT result FROM serviceOperations WHERE id = 'op-1'"), "0");
}

// The round's stamp joins each line's stored text exactly as the program writes JSON: members kept
// where they stand, a round already there replaced in place, texts escaped alike.
TEST_F(SendTest, StampsEachLineAsItsOwnTextWouldBeWritten) {
    // The name holds quotes and a backslash, which must be escaped when it is written as roundBy.
    // Signing in again gives the session the new name.
    db().exec(R"(UPDATE employees SET name = 'Zoë "la jefa" \ Peña' WHERE id = 'w1')");
    signIn(*store, QStringLiteral("w1"));
    // Three starting points: no members at all, a round already present in first place, and a
    // roundAt present without its companions.
    const std::pair<const char*, const char*> lines[] = {
        {"vacia", "{}"},
        {"ronda", R"({"round":7,"nota":"dos \"grandes\"\n\u0001","ñ":{"a":[1,2.5,null,{}]},"x":true})"},
        {"unicode", R"({"options":"sin hielo · 😀","allergens":["Sésamo"],"roundAt":"antes"})"},
    };
    for (const auto& [id, details] : lines)
        line(id, "Caña", 0, 1, 0, "barra", 0, details);

    ASSERT_EQ(send.sendOrder(kOrder), 3);

    for (const auto& [id, details] : lines) {
        SCOPED_TRACE(id);
        Json expected = Json::parse(details);
        // Replaces the members that exist and adds the missing ones. The number is 8 for all three
        // lines because it is counted per account: the highest round found on it is 7, plus one.
        expected.update(Json{
            {"round", 8}, {"roundAt", "2026-05-15T10:30:00.000Z"}, {"roundBy", "Zoë \"la jefa\" \\ Peña"}});
        // Compares the stored text itself and not the parsed value, so a change in member order or
        // escaping fails too.
        EXPECT_EQ(rowText(lineRow(id), "details").toStdString(), jsonDump(expected));
    }
}

// Only the lines that leave are marked, whatever their ids hold.
TEST_F(SendTest, MarksExactlyTheLinesThatLeave) {
    // Ids picked to confuse careless matching: "a|b" cut at the bar names the two held lines a and
    // b, while "%" and "_" are wildcards in a LIKE pattern.
    line("a|b", "Bistec", 1, 1);
    line("a", "Tarta", 2, 1);
    line("b", "Flan", 2, 1);
    line("%", "Caña", 0, 1, 0, "barra");
    line("_", "Vino", 2, 1);
    // Bistec is the first course and Caña a drink, so 2 units leave. The other three are course 2
    // and must keep sent at 0.
    ASSERT_EQ(send.sendOrder(kOrder), 2);
    for (const char* held : {"a", "b", "_"})
        EXPECT_EQ(rowInteger(lineRow(held), "sent"), 0) << held;
    EXPECT_EQ(rowInteger(lineRow("a|b"), "sent"), 1);
    EXPECT_EQ(rowInteger(lineRow("%"), "sent"), 1);
}

// A course after the first leaves only when it is marched, even if everything before it has gone.
TEST_F(SendTest, LaterCoursesWaitUntilMarched) {
    line("bistec", "Bistec", 1, 1);
    line("tarta", "Tarta", 2, 1);
    line("flan", "Flan", 2, 1, 0, "postres");
    ASSERT_EQ(send.sendOrder(kOrder), 1);

    // The first course is still 1 although it left already.
    EXPECT_EQ(send.sendOrder(kOrder), 0);
    // 21 is outside the accepted courses and is refused by the number itself, before anything is
    // queued.
    EXPECT_EQ(refusalOf([&] { send.marchCourse(kOrder, 21, QStringLiteral("m0")); }), "Pase no válido.");
    // One march covers every destination with lines in the course: a unit for the kitchen and one
    // for "postres" give two tickets and a count of 2.
    EXPECT_EQ(send.marchCourse(kOrder, 2, QStringLiteral("m1")), 2);
    EXPECT_EQ(texts().mid(1), QStringList({QStringLiteral("cocina | MARCHAR PASE 2\n") + kHeader +
                                               "Cocina: 1 artículo\n1 x Tarta",
                                           QStringLiteral("postres | MARCHAR PASE 2\n") + kHeader +
                                               "Postres: 1 artículo\n1 x Flan"}));
    // A march is a round of its own, so it takes the number after that of the first send.
    EXPECT_EQ(details("tarta")["round"], 2);
    EXPECT_EQ(audits().last(), "orderQueued · 2 unidades · marchar 2");
    // A repeated march answers from the journal.
    EXPECT_EQ(send.marchCourse(kOrder, 2, QStringLiteral("m1")), 2);
    // One ticket from the first send and two from the march. The repeated march returned its count
    // without queuing anything.
    EXPECT_EQ(jobs().size(), 3);
}

// A march fires its course on this account for good: a unit added to it later leaves with the next
// «Enviar», never waiting for a second march. Another account's march, come in with a moved line,
// marches nothing here.
TEST_F(SendTest, AUnitAddedToAMarchedCourseLeavesWithAnOrdinarySend) {
    line("bistec", "Bistec", 1, 1, 1);
    line("tarta", "Tarta", 2, 1);
    line("queso", "Queso", 3, 1);
    // Already sent when it was marched on account B. The marker holds an account id so that it can
    // be told apart from a march on this account.
    line("moved", "Queso", 3, 1, 1, "cocina", 0, R"({"marchedOn":"B"})");
    ASSERT_EQ(send.marchCourse(kOrder, 2, QStringLiteral("m1")), 1);
    // The marker names the account on which the march took place.
    EXPECT_EQ(details("tarta")["marchedOn"], "A");

    // Raised directly in the database: sent stays at 1, so one of the two units is waiting.
    db().exec("UPDATE lines SET quantity = 2 WHERE id = 'tarta'");
    line("flan", "Flan", 2, 1);
    const TabOrder account = *store->order(kOrder);
    // One more Tarta plus the new Flan. Both are course 2, which this account has marched.
    EXPECT_EQ(ordinarySendUnits(account), 2);
    EXPECT_EQ(heldUnits(account), 1) << "course 3 was never marched here";
    EXPECT_EQ(send.sendOrder(kOrder), 2);
    // The ticket asks for the one missing Tarta, not for the two on the line, and has no march
    // header because this is an ordinary send.
    EXPECT_EQ(texts().last(), QStringLiteral("cocina | ") + kHeader +
                                  "Cocina: 2 artículos\n1 x Tarta\n1 x Flan\n\nEN ESPERA · NO PREPARAR HASTA "
                                  "MARCHAR\n  PASE 3: 1 x Queso");
    EXPECT_EQ(rowInteger(lineRow("flan"), "sent"), 1);
    EXPECT_EQ(rowInteger(lineRow("queso"), "sent"), 0);
}

// The first course is the lowest among the lines that are not voided. A line that was sent keeps
// its course as the first one, but a voided line does not, so here course 2 takes its place.
TEST_F(SendTest, VoidingTheFirstCourseLetsTheNextOneLeave) {
    line("bistec", "Bistec", 1, 1);
    line("tarta", "Tarta", 2, 1);
    db().exec("UPDATE lines SET voided = 1 WHERE id = 'bistec'");
    EXPECT_EQ(send.sendOrder(kOrder), 1);
    EXPECT_EQ(rowInteger(lineRow("tarta"), "sent"), 1);
}

// Sending the rest of a line that is partly sent divides it in two: the units already sent stay on
// the old row and the leaving ones get a new row, so that each row belongs to a single round.
TEST_F(SendTest, SplitsAPartlySentLineWithItsShareOfTheReductions) {
    line("parent", "Bistec", 1, 3, 1, "cocina", 300, R"({"discount": 200, "invitation": 100, "round": 1})");
    line("extra", "Salsa", 1, 2, 0, "cocina", 0, R"({"modifierOf": "parent"})");

    // 2 Bistec, since one of the 3 had left already, plus 2 Salsa.
    EXPECT_EQ(send.sendOrder(kOrder), 4);

    const Row kept = lineRow("parent");
    EXPECT_EQ(rowInteger(kept, "quantity"), 1);
    EXPECT_EQ(rowInteger(kept, "sent"), 1);
    // One unit out of three keeps a third of the 300 cents. The other 200 go with the new row.
    EXPECT_EQ(rowInteger(kept, "discount"), 100);
    // Each reduction is shared on its own and rounded: a third of 200 is 67 and a third of 100 is
    // 33. Together they still make the 100 of the discount column. The round stays 1 because these
    // units did not leave now.
    EXPECT_EQ(details("parent"), Json::parse(R"({"discount": 67, "invitation": 33, "round": 1})"));

    // The id of the new row is generated, so it is found by leaving out the two known ones.
    const Row portion = *sql::row(db(), "SELECT * FROM lines WHERE id NOT IN ('parent', 'extra')");
    EXPECT_EQ(rowInteger(portion, "quantity"), 2);
    EXPECT_EQ(rowInteger(portion, "sent"), 2);
    EXPECT_EQ(rowInteger(portion, "discount"), 200);
    EXPECT_EQ(rowInteger(portion, "unitCents"), 500);
    const Json portionDetails = parseJson(rowText(portion, "details"));
    // The new row takes what the old one left, not a rounding of its own: 200 - 67 = 133 and 100 -
    // 33 = 67, so no cent is lost or invented.
    EXPECT_EQ(portionDetails["discount"], 133);
    EXPECT_EQ(portionDetails["invitation"], 67);
    EXPECT_EQ(portionDetails["round"], 2);
    // The extra leaves with the new portion, so its link is moved from the old row to the new one.
    EXPECT_EQ(details("extra")["modifierOf"], rowText(portion, "id").toStdString());
    // The division must not change what the customer pays: 1500 - 300 + 1000 = 2200 cents.
    EXPECT_EQ(store->order(kOrder)->total(), 3 * 500 - 300 + 2 * 500);
}

TEST_F(SendTest, ALineForTwoDestinationsPrintsOnBothAndCountsOnce) {
    line("menu", "Menú", 1, 2, 0, "cocina", 0, R"({"destinations": ["cocina", "barra"]})");
    // Two units on two tickets still count as 2, not 4. The tickets follow the order of the list
    // in the details.
    EXPECT_EQ(send.sendOrder(kOrder), 2);
    ASSERT_EQ(jobs().size(), 2);
    EXPECT_EQ(rowText(jobs()[0], "destination"), "cocina");
    EXPECT_EQ(rowText(jobs()[1], "destination"), "barra");
}

// The last argument of queueUnsent asks for every unsent line, whatever its course. Nothing is
// left to wait, so the ticket has no waiting list, and nothing was marched, so it has no such
// header.
TEST_F(SendTest, AllSendsHeldCoursesWithoutWaitingListOrMarchHeader) {
    line("bistec", "Bistec", 1, 1);
    line("tarta", "Tarta", 2, 1);
    // queueUnsent works inside a transaction opened by its caller, and the account is read through
    // that same transaction.
    const qint64 count = internal(*store).stockTransaction([&](SQLite::Database& tx) {
        return SendOperationsInternal(*store).queueUnsent(tx, *internal(*store).order(tx, kOrder), true);
    });
    EXPECT_EQ(count, 2);
    EXPECT_EQ(texts(), QStringList({QStringLiteral("cocina | ") + kHeader +
                                    "Cocina: 2 artículos\n1 x Bistec\n1 x Tarta"}));
    EXPECT_EQ(audits(), QStringList({"orderQueued · 2 unidades · primer pase"}));
}

TEST_F(SendTest, AClosedAccountIsRefusedUnlessTheSendWasJournaled) {
    line("bistec", "Bistec", 1, 1);
    EXPECT_EQ(send.sendOrder(kOrder, QStringLiteral("pda-op")), 1);
    db().exec("UPDATE orders SET status = 'paid' WHERE id = 'A'");
    // The journal is consulted before the state of the account. A device that repeats a send it
    // got no answer to receives the first result, even though the bill has been paid meanwhile.
    EXPECT_EQ(send.sendOrder(kOrder, QStringLiteral("pda-op")), 1);
    EXPECT_EQ(refusalOf([&] { send.sendOrder(kOrder); }), "La cuenta ya está cerrada.");
    EXPECT_EQ(refusalOf([&] { send.marchCourse(kOrder, 2, QStringLiteral("m")); }),
              "La cuenta ya está cerrada.");
    // An account that does not exist is refused with the same words as a closed one.
    EXPECT_EQ(refusalOf([&] { send.sendOrder(QStringLiteral("missing")); }), "La cuenta ya está cerrada.");
}

TEST_F(SendTest, TicketTextFollowsTheTemplateAndOptions) {
    // Two plain Caña lines, with a Bistec between them, and a third Caña with a note. The trailing
    // spaces of that note must not reach the ticket.
    const QList<OrderLine> lines = {
        orderLine("1", "Caña", 0, 1),
        orderLine("2", "Bistec", 1, 1, "sin sal",
                  R"({"options": [{"name": "Poco hecho"}], "allergens": ["Apio", "Soja"]})"),
        orderLine("3", "Caña", 0, 2), orderLine("4", "Caña", 0, 1, "con limón   ")};

    option("agruparCantidadesCocina", "false");
    // Without grouping each line prints where it stands. The count adds up units: 1 + 1 + 2 + 1 =
    // 5.
    EXPECT_EQ(ticket(lines),
              QString(kHeader) +
                  "Cocina: 5 artículos\n1 x Caña\n1 x Bistec\n  OPCIONES: Poco hecho\n"
                  "  ⚠ ALÉRGENOS: Apio, Soja\n  NOTA: sin sal\n2 x Caña\n1 x Caña\n  NOTA: con limón");

    option("agruparCantidadesCocina", "true");
    option("ordenarPorPases", "true");
    // Removes the waiter, the time and the count. The uppercase setting reaches the dish names
    // only: options, allergens and notes print as they were written.
    option("comandaTemplate",
           R"({"showWaiter": false, "showTime": false, "showItemCount": false, "uppercase": true})");
    db().exec("UPDATE orders SET allergy = 'Frutos secos', notes = '[\"Cumpleaños\", \"Sin prisa\"]' WHERE "
              "id = 'A'");
    // Grouping joins the two plain lines into 3 x CAÑA, while the one with a note stays apart. A
    // heading prints whenever the course changes from one line to the next, so "PASE 0" appears
    // twice. The march header depends on the number passed in, not on the courses of the lines.
    EXPECT_EQ(
        ticket(lines, 3),
        "MARCHAR PASE 3\nMesa 4\nComensales: 2\n⚠ CLIENTE CON ALERGIA: Frutos secos\n"
        "NOTAS DE LA CUENTA: Cumpleaños · Sin prisa\n"
        "PASE 0 · BEBIDAS\n3 x CAÑA\nPASE 1\n1 x BISTEC\n  OPCIONES: Poco hecho\n  ⚠ ALÉRGENOS: Apio, Soja\n"
        "  NOTA: sin sal\nPASE 0 · BEBIDAS\n1 x CAÑA\n  NOTA: con limón");
}

// Zero guests means that none were recorded, so the line is left out instead of printing
// "Comensales: 0".
TEST_F(SendTest, AnAccountWithNoGuestsRecordedPrintsNoGuestsLine) {
    option("comandaTemplate", R"({"showWaiter": false, "showTime": false, "showItemCount": false})");
    db().exec("UPDATE orders SET guests = 0 WHERE id = 'A'");
    EXPECT_EQ(ticket({orderLine("1", "Caña", 0, 1)}), QStringLiteral("Mesa 4\n1 x Caña"));
}

// Staff read each printed line as an instruction, so a label, a note or an allergy must never
// start a line of its own. Every break inside such a text becomes a space.
TEST_F(SendTest, UserTextsCannotForgeTicketLines) {
    const QList<OrderLine> lines = {
        orderLine("1", "Bistec", 1, 1, "poco hecho\nANULACIÓN · Mesa 9\r\nMesa 12")};
    // The label holds a Unicode line separator and the allergy a tab. The break in the account
    // note is a JSON escape, so it turns into a real newline only when the column is parsed.
    db().exec("UPDATE orders SET label = 'Mesa 4\u2028PASE 2', allergy = 'Frutos\tsecos', notes = "
              "'[\"Cumple\\nMesa 12\"]' WHERE id = 'A'");
    const QStringList printed = ticket(lines).split(QLatin1Char('\n'));
    EXPECT_EQ(printed.first(), QString::fromUtf8("Mesa 4 PASE 2"));
    EXPECT_THAT(printed, testing::Contains(QStringLiteral("⚠ CLIENTE CON ALERGIA: Frutos secos")));
    EXPECT_THAT(printed, testing::Contains(QStringLiteral("NOTAS DE LA CUENTA: Cumple Mesa 12")));
    // Each character is replaced separately, so the carriage return and newline pair leaves two
    // spaces after "Mesa 9".
    EXPECT_EQ(printed.last(), QStringLiteral("  NOTA: poco hecho ANULACIÓN · Mesa 9  Mesa 12"));
    EXPECT_EQ(noticeHeading(NoticeKind::voidedUnits, QStringLiteral("Mesa 4\nMesa 5")),
              "ANULACIÓN · Mesa 4 Mesa 5");
}

// The account reads carry which lines a ticket that did not print was carrying: the bar's failed
// ticket of the first round and the kitchen's uncertain one of the march, not the kitchen's printed
// one, nor the round by a failed notice of a change. They are cleared once printed or checked.
TEST_F(SendTest, TheAccountKnowsTheLinesOfATicketThatDidNotPrint) {
    line("cana", "Caña", 0, 2, 0, "barra");
    line("bravas", "Bravas", 1, 1);
    line("flan", "Flan", 2, 1);
    PrintJobOperations queue(*store);
    // Gives the newest job of a destination, so its result changes as soon as another one is
    // queued there. That is why the march's id is kept in a variable before the notice is added.
    const auto jobOf = [this](const char* destination) {
        return *sql::text(db(), "SELECT id FROM printJobs WHERE destination = ? ORDER BY rowid DESC LIMIT 1",
                          destination);
    };
    send.sendOrder(kOrder);
    const QString bar = jobOf("barra");
    queue.claimPrintJob(bar, false);
    // Releasing a claimed job with an error is what makes it count as failed.
    queue.releaseClaimedJob(bar, QStringLiteral("No hay conexión con la impresora."));
    queue.claimPrintJob(jobOf("cocina"), false);
    // A submitted job counts as printed, so Bravas must carry no mark below.
    queue.recordClaimedOutcome(jobOf("cocina"), QStringLiteral("submitted"), QString());
    advance(600);
    send.marchCourse(kOrder, 2, QStringLiteral("march-2"));
    const QString march = jobOf("cocina");
    queue.claimPrintJob(march, false);
    queue.recordClaimedOutcome(march, QStringLiteral("uncertain"), QStringLiteral("Sin respuesta."));
    // Queued without saying which lines it concerns, so its failure has nothing to mark. Flan must
    // go on reading uncertain, from the ticket of its march.
    const QString notice = PrintJobOperationsInternal(*store).enqueueNotice(
        db(), QStringLiteral("cocina"), QStringLiteral("ANULADO\n1 Flan"), kOrder,
        QStringLiteral("voidedUnits"));
    queue.claimPrintJob(notice, false);
    queue.releaseClaimedJob(notice, QStringLiteral("No hay conexión con la impresora."));

    // The same account through the three ways of reading it. All of them must agree, or two
    // screens would show different marks.
    const auto reads = [this] {
        const QList<TabOrder> open = store->openOrders();
        return QList<TabOrder>{open.value(0), *openAccount(*store, kOrder), *store->order(kOrder)};
    };
    for (const TabOrder& account : reads())
        EXPECT_EQ(account.unprinted,
                  (QHash<QString, TicketPrint>{{QStringLiteral("cana"), TicketPrint::failed},
                                               {QStringLiteral("flan"), TicketPrint::uncertain}}));

    queue.claimPrintJob(bar, false);
    queue.recordClaimedOutcome(bar, QStringLiteral("submitted"), QString());
    // The uncertain ticket is settled by hand, without claiming or printing it again, and this
    // clears the mark just as printing does.
    queue.setPrintStatus(march, QStringLiteral("confirmed"), QStringLiteral("Comprobada por el empleado."));
    for (const TabOrder& account : reads())
        EXPECT_TRUE(account.unprinted.isEmpty());
}

namespace {

// On account `orderId`: Bravas sent and printed, then 20 s later two Croquetas sent whose kitchen
// ticket failed.
class UnprintedLinkTest : public SendTest {
protected:
    // The kitchen needs a printer from the start. Without one its lines would read as having no
    // printer, rather than showing how their tickets ended.
    void SetUp() override {
        SendTest::SetUp();
        printer("cocina");
    }
    // The setting takes effect without reloading the configuration. The destination is joined into
    // the SQL text as it stands, so pass plain names.
    void printer(const char* destination) {
        db().exec("INSERT OR REPLACE INTO settings(key, value) VALUES ('printer_" + std::string(destination) +
                  "', 'Cola')");
    }
    // The account kOrder exists since SetUp and only gets its label. Any other id is opened first.
    void account(const QString& orderId, const char* label) {
        if (orderId != kOrder)
            addOpenOrder(db(), orderId, QStringLiteral("w1"));
        sql::exec(db(), "UPDATE orders SET label = ? WHERE id = ?", QString::fromUtf8(label), orderId);
    }
    // The line id is the account id followed by the name, such as "APatatas", and tests rebuild it
    // that way. Use a name only once per account.
    QString sendLine(const QString& orderId, const char* name, qint64 quantity) {
        seed(db(), LineSeed{.id = orderId + QString::fromUtf8(name),
                            .orderId = orderId,
                            .name = QString::fromUtf8(name),
                            .quantity = quantity,
                            .destination = QStringLiteral("cocina"),
                            .course = 1});
        send.sendOrder(orderId);
        // The newest job of all is the right one because the only line that leaves is for a single
        // destination.
        return *sql::text(db(), "SELECT id FROM printJobs ORDER BY rowid DESC LIMIT 1");
    }
    // The account «Bravas» printed, «Croquetas» failed; returns the failed job.
    QString failedSecondRound(const QString& orderId, const char* label = "Mesa 4") {
        account(orderId, label);
        const QString printed = sendLine(orderId, "Bravas", 1);
        // Printed before the second round is sent, so that of the two dishes only Croquetas can be
        // marked.
        jobs.claimPrintJob(printed, false);
        jobs.recordClaimedOutcome(printed, QStringLiteral("submitted"), QString());
        advance(20);
        const QString failed = sendLine(orderId, "Croquetas", 2);
        jobs.claimPrintJob(failed, false);
        jobs.releaseClaimedJob(failed, QStringLiteral("No hay conexión con la impresora."));
        return failed;
    }
    // The account's marked lines as "name:units tickets still to print carry:mark".
    QStringList marked(const QString& orderId) {
        const TabOrder read = *store->order(orderId);
        const QList<TabOrder> open = store->openOrders();
        const auto same =
            std::find_if(open.begin(), open.end(), [&](const TabOrder& a) { return a.id == orderId; });
        // The check against end() comes first, so an account missing from the list fails the test
        // instead of being dereferenced.
        EXPECT_TRUE(same != open.end() && same->unprinted == read.unprinted) << orderId.toStdString();
        QStringList shown;
        for (const OrderLine& line : read.lines) {
            if (!read.unprinted.contains(line.id))
                continue;
            // The units come from the job lines and not from the row, so the text shows whether
            // they followed the dish when it moved. SUM over no rows gives NULL, which reads as 0.
            shown.append(
                line.name + QLatin1Char(':') +
                QString::number(sql::integer(db(),
                                             "SELECT SUM(p.units) FROM printJobLines p JOIN printJobs "
                                             "j ON j.id = p.jobId WHERE p.lineId = ? AND j.status "
                                             "IN ('pending', 'uncertain')",
                                             line.id)
                                    .value_or(0)) +
                QLatin1Char(':') + ticketPrintText(read.unprinted.value(line.id)));
        }
        return shown;
    }
    // Claims the job first, since an outcome belongs to a claimed job. A failed one can be claimed
    // again later.
    void fail(const QString& job) {
        jobs.claimPrintJob(job, false);
        jobs.releaseClaimedJob(job, QStringLiteral("No hay conexión con la impresora."));
    }
    void print(const QString& job) {
        jobs.claimPrintJob(job, false);
        jobs.recordClaimedOutcome(job, QStringLiteral("submitted"), QString());
    }
    QString lastJob() { return *sql::text(db(), "SELECT id FROM printJobs ORDER BY rowid DESC LIMIT 1"); }
    // The tickets without the waiter, the time and the count: the lines this file is about.
    void plainTickets() {
        option("comandaTemplate", R"({"showWaiter": false, "showTime": false, "showItemCount": false})");
    }
    // Looked up by name because a row created by a move or a split does not have the id that
    // sendLine gives. It suits accounts with a single Croquetas row.
    QString croquetas(const QString& orderId) {
        return *sql::text(db(), "SELECT id FROM lines WHERE orderId = ? AND name = 'Croquetas'", orderId);
    }

    // This member hides the jobs() method of the base fixture, so in these tests the name means
    // the queue operations and not the list of rows.
    PrintJobOperations jobs{*store};
};

} // namespace

// The dish whose ticket failed reads «Sin imprimir» wherever its units went, with the units they
// took; the dish that printed never does.
TEST_F(UnprintedLinkTest, AFailedTicketMarksItsDishWhereverItsUnitsGo) {
    signIn(*store, kManager);
    failedSecondRound(kOrder);
    // Bravas is on the account too but its ticket printed, so it is not listed.
    EXPECT_EQ(marked(kOrder), QStringList{QStringLiteral("Croquetas:2:Sin imprimir")});

    // Half of it to another account: both halves still lack their ticket.
    account(QStringLiteral("B"), "Mesa 7");
    // One of the two units moves, and the units on the ticket are divided with it: 1 stays here
    // and 1 goes to B.
    MoveOperations(*store).moveUnits(kOrder, QStringLiteral("B"), {{croquetas(kOrder), 1}},
                                     QStringLiteral("move-1"));
    EXPECT_EQ(marked(kOrder), QStringList{QStringLiteral("Croquetas:1:Sin imprimir")});
    EXPECT_EQ(marked(QStringLiteral("B")), QStringList{QStringLiteral("Croquetas:1:Sin imprimir")});

    // The rest split off, then joined back into B: the row changes, the mark stays with the units.
    const QString part =
        SplitOperations(*store).splitUnits(kOrder, {{croquetas(kOrder), 1}}, QStringLiteral("split-1"), 1);
    // Only Bravas is left here, and it was printed.
    EXPECT_EQ(marked(kOrder), QStringList());
    EXPECT_EQ(marked(part), QStringList{QStringLiteral("Croquetas:1:Sin imprimir")});
    // The unit that was split off reaches B by a second route. It stays a separate row there, so
    // the list below shows two entries of one unit, not one of two.
    MoveOperations(*store).moveUnits(part, QStringLiteral("B"), {{croquetas(part), 1}},
                                     QStringLiteral("join"));
    EXPECT_EQ(marked(QStringLiteral("B")), (QStringList{QStringLiteral("Croquetas:1:Sin imprimir"),
                                                        QStringLiteral("Croquetas:1:Sin imprimir")}));

    // Once they print, nothing is marked anywhere.
    for (const PrintJob& job : jobs.pendingJobsToPrint()) {
        jobs.claimPrintJob(job.id, false);
        jobs.recordClaimedOutcome(job.id, QStringLiteral("submitted"), QString());
    }
    EXPECT_EQ(marked(QStringLiteral("B")), QStringList());
}

// A round's ticket is a round's ticket whatever the account is called: only the kind it was queued
// as makes a notice, for the marks and for the kitchen screens.
TEST_F(UnprintedLinkTest, AnAccountNamedLikeANoticeStillReadsUnprinted) {
    // Labels that begin like the words used on notices. Anything that judged a ticket by its text
    // would take these accounts for notices.
    for (const char* label : {"Cancela 2", "Anulfo", "modificado"}) {
        SCOPED_TRACE(label);
        // The first three letters serve as the account id, so the last label opens the account
        // "mod" used further down.
        const QString orderId = QString::fromUtf8(label).left(3);
        const QString failed = failedSecondRound(orderId, label);
        EXPECT_EQ(marked(orderId), QStringList{QStringLiteral("Croquetas:2:Sin imprimir")});
        const Json ticket = parseJson(*sql::text(db(), "SELECT payload FROM serviceOperations WHERE id = ?",
                                                 QStringLiteral("kitchen-ticket:") + failed));
        EXPECT_EQ(ticket["notice"], false);
        // A round's ticket has no kind stored. The column is filled only for notices.
        EXPECT_EQ(sql::integer(db(), "SELECT notice IS NULL FROM printJobs WHERE id = ?", failed), 1);
    }
    // A change of notes is a notice, named so by its kind.
    NoteOperations(*store).setAccountNotes(QStringLiteral("mod"), {QStringLiteral("Sin sal")},
                                           QStringLiteral("notes"));
    const Row notice = *sql::row(db(), "SELECT * FROM printJobs ORDER BY rowid DESC LIMIT 1");
    // The kind is stored with the job, and the record for the kitchen screens says the same with
    // its own flag.
    EXPECT_EQ(rowText(notice, "notice"), "modification");
    EXPECT_EQ(parseJson(*sql::text(db(), "SELECT payload FROM serviceOperations WHERE id = ?",
                                   QStringLiteral("kitchen-ticket:") + rowText(notice, "id")))["notice"],
              true);
}

// A ticket for a destination with no printer is never printed: its lines say so, printing off too,
// until a printer or a kitchen screen takes it.
TEST_F(UnprintedLinkTest, ADestinationWithoutAPrinterSaysSoOnItsLines) {
    account(kOrder, "Mesa 4");
    // Seeded without a destination, which sends it to the bar, as the printer added below
    // confirms.
    seed(db(), LineSeed{.id = QStringLiteral("cana"), .orderId = kOrder, .name = QStringLiteral("Caña")});
    seed(db(), LineSeed{.id = QStringLiteral("bravas"),
                        .orderId = kOrder,
                        .name = QStringLiteral("Bravas"),
                        .destination = QStringLiteral("cocina"),
                        .course = 1});
    send.sendOrder(kOrder);
    const auto marks = [this] { return store->order(kOrder)->unprinted; };
    // Bravas is waiting to print as well, but the kitchen has a printer, and a job that has not
    // been tried yet is no reason for a mark.
    EXPECT_EQ(marks(), (QHash<QString, TicketPrint>{{QStringLiteral("cana"), TicketPrint::noPrinter}}));
    printer("barra");
    // Nothing was sent again or printed. The mark is worked out when the account is read, so
    // adding the printer is enough.
    EXPECT_TRUE(marks().isEmpty());
    option("imprimirComandas", "false");
    // With ticket printing switched off a configured printer does not help, and both dishes are
    // marked.
    EXPECT_EQ(marks(), (QHash<QString, TicketPrint>{{QStringLiteral("cana"), TicketPrint::noPrinter},
                                                    {QStringLiteral("bravas"), TicketPrint::noPrinter}}));
    // Printing is still off here. A registered kitchen screen takes the tickets instead, so the
    // marks go.
    setOption(db(), "pda.device.k1", R"({"id": "k1", "kind": "kitchen", "label": "Pase"})");
    EXPECT_TRUE(marks().isEmpty());
}

// A round printed after the course it held was marched lists only what still waits.
TEST_F(UnprintedLinkTest, ATicketPrintedLateListsOnlyTheCoursesStillHeld) {
    // Three courses, of which only the first leaves. The other two are written on its ticket as
    // waiting.
    line("bravas", "Bravas", 1, 1);
    line("bocadillo", "Bocadillo", 2, 1);
    line("flan", "Flan", 3, 1);
    send.sendOrder(kOrder);
    const QString round = *sql::text(db(), "SELECT id FROM printJobs ORDER BY rowid DESC LIMIT 1");
    EXPECT_THAT(jobs.printJob(round)->content.toStdString(),
                testing::EndsWith("EN ESPERA · NO PREPARAR HASTA MARCHAR\n  PASE 2: 1 x Bocadillo\n"
                                  "  PASE 3: 1 x Flan"));
    // Course 2 leaves on a ticket of its own while the first ticket is still unprinted, which
    // leaves the list on that one out of date.
    send.marchCourse(kOrder, 2, QStringLiteral("march-2"));
    // Claiming writes the ticket again from the current state, so the kitchen is not told to hold
    // a dish that has been marched.
    const PrintJob claimed = jobs.claimPrintJob(round, false);
    EXPECT_THAT(claimed.content.toStdString(),
                testing::EndsWith("1 x Bravas\n\nEN ESPERA · NO PREPARAR HASTA MARCHAR\n  PASE 3: 1 x Flan"));
    // The new text is saved in the job as well, so the queue shows what goes to the printer.
    EXPECT_EQ(jobs.printJob(round)->content, claimed.content);
    // Releasing the job makes it possible to claim it again and see the list change once more.
    jobs.releaseClaimedJob(round, QStringLiteral("Sin papel."));
    send.marchCourse(kOrder, 3, QStringLiteral("march-3"));
    // With nothing held any longer, the heading of the list goes as well as its entries.
    EXPECT_THAT(jobs.claimPrintJob(round, false).content.toStdString(), testing::EndsWith("1 x Bravas"));
}

// A ticket printed late prints what is true then: each dish under the account it is on now with
// that account's allergy and held courses, one ticket per account its units went to.
TEST_F(UnprintedLinkTest, ALateTicketPrintsEachDishUnderTheAccountItIsOnNow) {
    signIn(*store, kManager);
    plainTickets();
    account(kOrder, "M4");
    account(QStringLiteral("B"), "M5");
    account(QStringLiteral("C"), "M6");
    // Only B has an allergy, so the warning shows which account a ticket was written for.
    db().exec("UPDATE orders SET allergy = 'Marisco' WHERE id = 'B'");
    // Ensalada was sent before and must not appear on the late ticket. Entrecot, in course 2, must
    // appear as waiting.
    seed(db(), LineSeed{.id = QStringLiteral("ensalada"),
                        .orderId = QStringLiteral("B"),
                        .name = QStringLiteral("Ensalada"),
                        .sent = 1,
                        .destination = QStringLiteral("cocina"),
                        .course = 1});
    seed(db(), LineSeed{.id = QStringLiteral("entrecot"),
                        .orderId = QStringLiteral("B"),
                        .name = QStringLiteral("Entrecot"),
                        .destination = QStringLiteral("cocina"),
                        .course = 2});
    const QString round = sendLine(kOrder, "Patatas", 2);
    fail(round);
    const QString patatas = kOrder + QStringLiteral("Patatas");
    // One of the two units changes account while its ticket has failed, so the job is divided too.
    MoveOperations(*store).moveUnits(kOrder, QStringLiteral("B"), {{patatas, 1}}, QStringLiteral("move-1"));

    // One job each, queued as the first was, still failed, each written as it would print now.
    const auto queue = [this] {
        QStringList shown;
        for (const PrintJob& job : jobs.pendingJobsToPrint())
            shown.append(job.orderId + QLatin1Char('|') + QString::number(job.attempts) + QLatin1Char('|') +
                         job.createdAt + QLatin1Char('|') + job.content);
        return shown;
    };
    // Both jobs keep the creation time of the first one, so the units that moved do not lose their
    // place in the queue.
    const QString at = jobs.printJob(round)->createdAt;
    const QString m5 = QStringLiteral("B|0|") + at +
                       QStringLiteral("|M5\n⚠ CLIENTE CON ALERGIA: Marisco\n1 x Patatas\n\n"
                                      "EN ESPERA · NO PREPARAR HASTA MARCHAR\n  PASE 2: 1 x Entrecot");
    EXPECT_EQ(
        queue(),
        (QStringList{QStringLiteral("A|0|") + at + QStringLiteral("|M4\nComensales: 2\n1 x Patatas"), m5}));
    EXPECT_EQ(sql::integer(db(), "SELECT COUNT(*) FROM printJobs WHERE notice IS NOT NULL"), 0)
        << "the kitchen never had them";
    // There are two print jobs but a single record for the screens: dividing the job does not send
    // the dish to them a second time.
    EXPECT_EQ(sql::integer(db(), "SELECT COUNT(*) FROM serviceOperations WHERE id LIKE 'kitchen-ticket:%'"),
              1)
        << "the kitchen screens keep the record they were sent";

    // The rest to M6 (its guests with it): the first job goes with it.
    MoveOperations(*store).moveUnits(kOrder, QStringLiteral("C"), {{patatas, 1}}, QStringLiteral("move-2"));
    // With no units left on A the job changes account instead of being divided again, and the one
    // for B stays as it was.
    EXPECT_EQ(
        queue(),
        (QStringList{QStringLiteral("C|0|") + at + QStringLiteral("|M6\nComensales: 2\n1 x Patatas"), m5}));
    for (const PrintJob& job : jobs.pendingJobsToPrint())
        EXPECT_TRUE(job.needsAttention()) << "still failed";

    // What prints is what the queue keeps.
    for (const PrintJob& job : jobs.pendingJobsToPrint()) {
        // The text listed as pending must be the one that claiming returns and the one that is
        // stored afterwards.
        const PrintJob claimed = jobs.claimPrintJob(job.id, false);
        EXPECT_EQ(claimed.content, job.content);
        EXPECT_EQ(jobs.printJob(job.id)->content, claimed.content);
    }
}

// The kitchen is told where units it has on paper went (sent and printed, or held on a printed
// ticket's list), with the allergy of the account they went to; a part split off at the same
// table needs no word.
TEST_F(UnprintedLinkTest, PrintedUnitsThatMoveTellTheKitchenWhereTheyGo) {
    signIn(*store, kManager);
    account(kOrder, "M4");
    account(QStringLiteral("B"), "M5");
    db().exec("UPDATE orders SET allergy = 'Marisco' WHERE id = 'B'");
    // Seeded before the send, so the printed ticket lists it as waiting. The kitchen has therefore
    // read about it although it was never sent.
    seed(db(), LineSeed{.id = QStringLiteral("bocadillo"),
                        .orderId = kOrder,
                        .name = QStringLiteral("Bocadillo"),
                        .destination = QStringLiteral("cocina"),
                        .course = 2});
    print(sendLine(kOrder, "Patatas", 3));
    const QString patatas = kOrder + QStringLiteral("Patatas");
    // Splitting a unit off queues nothing, so the only job is still the printed ticket.
    SplitOperations(*store).splitUnits(kOrder, {{patatas, 1}}, QStringLiteral("split-1"), 0);
    EXPECT_EQ(sql::integer(db(), "SELECT COUNT(*) FROM printJobs"), 1);

    // Moves one printed unit and one that is only held, to see that a single notice tells of both.
    MoveOperations(*store).moveUnits(kOrder, QStringLiteral("B"),
                                     {{patatas, 1}, {QStringLiteral("bocadillo"), 1}},
                                     QStringLiteral("move-1"));
    const PrintJob notice = *jobs.printJob(lastJob());
    // The notice belongs to the account that receives the units, not to the one they leave.
    EXPECT_EQ((QStringList{notice.destination, notice.orderId, notice.notice}),
              (QStringList{"cocina", "B", "modification"}));
    // The heading names the account the kitchen has on paper. The new one and its allergy come
    // after the dishes, and the held dish is shown with its course.
    EXPECT_EQ(notice.content,
              "MODIFICACIÓN · M4\n  EN ESPERA PASE 2: 1 x Bocadillo\n1 x Patatas\nAHORA EN M5\n"
              "⚠ CLIENTE CON ALERGIA: Marisco");
    // Until it prints, the units it is about say so.
    fail(notice.id);
    const TabOrder m5 = *store->order(QStringLiteral("B"));
    QStringList shown;
    for (const OrderLine& line : m5.lines)
        shown.append(
            line.name + QLatin1Char(':') +
            (m5.unprinted.contains(line.id) ? ticketPrintText(m5.unprinted.value(line.id)) : QString()));
    // Bocadillo is named on the notice but has no mark, as it has not been sent. Only the unit
    // that was sent waits for this paper.
    EXPECT_EQ(shown, (QStringList{"Bocadillo:", "Patatas:Sin imprimir"}));
    print(notice.id);
    EXPECT_TRUE(store->order(QStringLiteral("B"))->unprinted.isEmpty());
}

// Every paper that asks for a dish made differently carries the account's allergy; a void may go
// without.
TEST_F(UnprintedLinkTest, EveryChangeNoticeCarriesTheAccountsAllergy) {
    account(kOrder, "M3");
    // Written directly to the row, so the allergy itself queues no notice and the three below come
    // from the notes alone.
    db().exec("UPDATE orders SET allergy = 'Celiaco · Sin lactosa' WHERE id = 'A'");
    print(sendLine(kOrder, "Patatas", 2));
    const QString patatas = kOrder + QStringLiteral("Patatas");
    // Notes one of the two units, so the line has to be divided and the rest stays under the old
    // id.
    NoteOperations(*store).noteUnits({.orderId = kOrder,
                                      .lineId = patatas,
                                      .units = 1,
                                      .note = QStringLiteral("Sin pan, sin salsa"),
                                      .operationId = QStringLiteral("note-1")});
    // Acts on the unit that was left without a note, which is why its notice says 1 x Patatas and
    // "Sin nota" as the previous note.
    LineOperations(*store).changeLineNote(kOrder, patatas, QStringLiteral("Poco hecho"),
                                          QStringLiteral("note-2"));
    NoteOperations(*store).setAccountNotes(kOrder, {QStringLiteral("Sin prisa")}, QStringLiteral("notes"));
    QStringList notices;
    // A round's ticket has no notice kind, so this filter leaves out the ticket of the Patatas
    // themselves.
    for (const Row& row :
         sql::rows(db(), "SELECT content FROM printJobs WHERE notice IS NOT NULL ORDER BY rowid"))
        notices.append(rowText(row, "content"));
    EXPECT_EQ(notices,
              (QStringList{"MODIFICACIÓN\nM3\n⚠ CLIENTE CON ALERGIA: Celiaco · Sin lactosa\n1 x Patatas\n"
                           "NOTA: Sin pan, sin salsa",
                           "MODIFICACIÓN · M3\n⚠ CLIENTE CON ALERGIA: Celiaco · Sin lactosa\n1 x Patatas\n"
                           "Nota anterior: Sin nota\nNOTA NUEVA: Poco hecho",
                           "MODIFICACIÓN · M3\n⚠ CLIENTE CON ALERGIA: Celiaco · Sin lactosa\n"
                           "NOTAS DE LA CUENTA: Sin prisa"}));
    // A void asks for nothing to be cooked, so its text has no allergy although the account has
    // one.
    EXPECT_EQ(noticeText(NoticeKind::voidedUnits, *store->order(kOrder), {QStringLiteral("1 x Patatas")}),
              "ANULACIÓN · M3\n1 x Patatas");
}

// A notice that did not print marks what it is about until it prints: an allergy or the
// account's notes the account, a note its units.
TEST_F(UnprintedLinkTest, AnUnprintedNoticeMarksWhatItIsAbout) {
    account(kOrder, "M2");
    print(sendLine(kOrder, "Patatas", 1));
    // Recording an allergy on an account whose dishes are already printed queues a notice, which
    // is the newest job at this point.
    LineAttributeOperations(*store).setGuests(kOrder, std::nullopt, QStringLiteral("Sin gluten"));
    const QString allergy = lastJob();
    // Checks that both ways of reading the account agree before giving the mark. This is the only
    // open account, so the first of the list is the right one.
    const auto accountMark = [this] {
        const QList<TabOrder> open = store->openOrders();
        EXPECT_EQ(open.value(0).unprintedNotice, store->order(kOrder)->unprintedNotice);
        return store->order(kOrder)->unprintedNotice;
    };
    // A notice that is queued but has not been tried marks nothing. The mark appears when it
    // fails.
    EXPECT_EQ(accountMark(), std::nullopt) << "not tried yet";
    fail(allergy);
    EXPECT_EQ(accountMark(), TicketPrint::failed);
    // An allergy concerns the whole account, so it must not make its dishes look unprinted.
    EXPECT_TRUE(store->order(kOrder)->unprinted.isEmpty());

    NoteOperations(*store).noteUnits({.orderId = kOrder,
                                      .lineId = kOrder + QStringLiteral("Patatas"),
                                      .note = QStringLiteral("Sin sal"),
                                      .operationId = QStringLiteral("note-1")});
    const QString note = lastJob();
    fail(note);
    // A note concerns its dish, so here the mark is on the line. The account keeps its own mark
    // from the allergy.
    EXPECT_EQ(store->order(kOrder)->unprinted,
              (QHash<QString, TicketPrint>{{kOrder + QStringLiteral("Patatas"), TicketPrint::failed}}));

    // Each notice clears only what it is about, so both have to print before the account and its
    // line are free of marks.
    print(allergy);
    print(note);
    EXPECT_EQ(accountMark(), std::nullopt);
    EXPECT_TRUE(store->order(kOrder)->unprinted.isEmpty());
}

TEST(NoticeHeading, NamesTheAccountAfterTheNoticeWord) {
    EXPECT_EQ(noticeHeading(NoticeKind::voidedUnits, QStringLiteral("Mesa 4")), "ANULACIÓN · Mesa 4");
    EXPECT_EQ(noticeHeading(NoticeKind::cancelledAccount, QStringLiteral("Mesa 4")), "CANCELADA · Mesa 4");
    EXPECT_EQ(noticeHeading(NoticeKind::modification, QStringLiteral("Mesa 4")), "MODIFICACIÓN · Mesa 4");
    // The heading for noted units puts the account on a line of its own, unlike the others, which
    // join it to the word with a dot.
    EXPECT_EQ(unitNoteHeading(QStringLiteral("Mesa 4")), "MODIFICACIÓN\nMesa 4");
}
