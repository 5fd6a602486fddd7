#include "presentation/sale/ticket_rows.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

OrderLine line(const char* id, qint64 quantity, qint64 sent, const char* details = "{}") {
    OrderLine result;
    result.id = QString::fromLatin1(id);
    result.name = result.id;
    result.quantity = quantity;
    result.sent = sent;
    result.details = Json::parse(details);
    return result;
}

// Headers as "# text", lines as their id, modifiers as "> id".
QStringList shape(const QList<TicketRow>& rows) {
    QStringList out;
    for (const TicketRow& row : rows)
        out.append(row.header ? QStringLiteral("# ") + *row.header
                              : (row.modifier ? QStringLiteral("> ") : QString()) + row.line->id);
    return out;
}

TEST(TicketRowsTest, SectionsComeInTheirOrderWithModifiersUnderTheirParents) {
    TabOrder order;
    order.lines = {
        line("bar", 1, 1, R"({"servedLocally":true})"),
        line("sent", 2, 2, R"({"round":1,"roundAt":"2026-01-01T20:00:00.000Z","roundBy":"Pili"})"),
        line("unsent", 1, 0),
        line("extra", 1, 0, R"({"modifierOf":"sent"})"),
        line("extraOfExtra", 1, 0, R"({"modifierOf":"extra"})"),
        line("orphan", 1, 0, R"({"modifierOf":"gone"})"),
        line("partly", 3, 1),
        line("minus", 2, 2, R"({"negative":true,"reason":"Promoción"})"),
        line("sent2", 1, 1, R"({"round":2,"roundAt":"2026-01-01T21:05:33.000Z"})"),
    };
    const QStringList rows = shape(ticketRows(order));
    ASSERT_EQ(rows.size(), 15) << rows.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rows.mid(0, 2), (QStringList{"# Enviado antes", "partly"}));
    EXPECT_THAT(rows.at(2).toStdString(), testing::StartsWith("# 1ª ronda"));
    EXPECT_EQ(rows.mid(3, 3), (QStringList{"sent", "> extra", "> extraOfExtra"}));
    EXPECT_THAT(rows.at(6).toStdString(), testing::StartsWith("# 2ª ronda"));
    EXPECT_EQ(rows.at(7), QStringLiteral("sent2"));
    // Two sent rounds: the bar round in progress is the third, without a readable ordering time.
    EXPECT_EQ(rows.mid(8, 2), (QStringList{"# 3ª ronda · en curso · hora del pedido no registrada", "bar"}));
    EXPECT_EQ(rows.mid(10, 2), (QStringList{"# En negativo", "minus"}));
    EXPECT_EQ(rows.mid(12), (QStringList{"# Sin enviar", "unsent", "orphan"}));
}

// Two accounts joined after each sent its first round: the round that came with the other account
// is a send of its own, numbered by its place among this account's sends, never under this
// account's «1ª ronda».
TEST(TicketRowsTest, ARoundMovedInIsASendOfItsOwnNumberedHere) {
    TabOrder order;
    order.lines = {
        line("own", 1, 1, R"({"round":1,"roundAt":"2026-01-01T20:00:00.000Z"})"),
        line("own2", 1, 1, R"({"round":2,"roundAt":"2026-01-01T20:30:00.000Z"})"),
        line("moved", 1, 1, R"({"round":1,"roundAt":"2026-01-01T20:10:00.000Z"})"),
        line("movedToo", 1, 1, R"({"round":1,"roundAt":"2026-01-01T20:10:00.000Z"})"),
    };
    const QStringList rows = shape(ticketRows(order));
    ASSERT_EQ(rows.size(), 7) << rows.join(QLatin1Char('|')).toStdString();
    EXPECT_THAT(rows.at(0).toStdString(), testing::StartsWith("# 1ª ronda"));
    EXPECT_EQ(rows.at(1), QStringLiteral("own"));
    EXPECT_THAT(rows.at(2).toStdString(), testing::StartsWith("# 2ª ronda"));
    EXPECT_EQ(rows.mid(3, 2), (QStringList{"moved", "movedToo"}));
    EXPECT_THAT(rows.at(5).toStdString(), testing::StartsWith("# 3ª ronda"));
    EXPECT_EQ(rows.at(6), QStringLiteral("own2"));

    // Units moved to a table that never sent: its first round, not the other account's fourth.
    TabOrder moved;
    moved.lines = {line("patatas", 1, 1, R"({"round":4,"roundAt":"2026-01-01T11:16:22.000Z"})"),
                   line("bar", 1, 1, R"({"servedLocally":true})")};
    const QStringList movedRows = shape(ticketRows(moved));
    ASSERT_EQ(movedRows.size(), 4) << movedRows.join(QLatin1Char('|')).toStdString();
    EXPECT_THAT(movedRows.at(0).toStdString(), testing::StartsWith("# 1ª ronda"));
    EXPECT_THAT(movedRows.at(2).toStdString(), testing::StartsWith("# 2ª ronda · en curso"));
}

// A held course marched later was ordered before the first round's lines: the rounds still come
// in the order they were sent.
TEST(TicketRowsTest, RoundsComeInTheOrderTheyWereSent) {
    TabOrder order;
    order.lines = {
        line("steak", 1, 1, R"({"round":2,"roundAt":"2026-01-01T21:00:00.000Z"})"),
        line("beer", 1, 1, R"({"round":1,"roundAt":"2026-01-01T20:00:00.000Z"})"),
        line("old", 1, 1, R"({"roundAt":"2026-01-01T19:00:00.000Z"})"),
        line("flan", 1, 1, R"({"round":3,"roundAt":"2026-01-01T22:00:00.000Z"})"),
        line("moved", 1, 1, R"({"round":1,"roundAt":"2026-01-01T19:30:00.000Z"})"),
    };
    QStringList headers;
    QStringList lines;
    for (const TicketRow& row : ticketRows(order)) {
        if (row.header)
            headers.append(row.header->section(QStringLiteral(" · "), 0, 0));
        else
            lines.append(row.line->id);
    }
    // The stamp without a number is the oldest kind: first, by its time; the round moved in from
    // another account takes its place by the time it was sent.
    EXPECT_EQ(lines, (QStringList{"old", "moved", "beer", "steak", "flan"}));
    EXPECT_EQ(headers, (QStringList{"1ª ronda", "2ª ronda", "3ª ronda", "4ª ronda", "5ª ronda"}))
        << headers.join(QLatin1Char('|')).toStdString();
}

TEST(TicketRowsTest, ModifierLoopsInStoredDetailsStillEnd) {
    TabOrder order;
    order.lines = {line("a", 1, 0, R"({"modifierOf":"b"})"), line("b", 1, 0, R"({"modifierOf":"a"})")};
    // Neither is a top line: nothing to draw, and no endless recursion.
    EXPECT_TRUE(ticketRows(order).isEmpty());
}

TEST(TicketRowsTest, StatusTextsAndColours) {
    TabOrder order;
    order.lines = {line("first", 1, 0)};
    // Tickets that did not print; a voided, negative or bar-served line still says what it is.
    order.unprinted = {{"f", TicketPrint::failed},
                       {"i", TicketPrint::uncertain},
                       {"v", TicketPrint::failed},
                       {"n", TicketPrint::failed},
                       {"b", TicketPrint::failed}};
    struct Case {
        OrderLine line;
        const char* text;
        quint32 color;
    };
    OrderLine voided = line("v", 1, 0);
    voided.voided = true;
    OrderLine later = line("later", 1, 0);
    later.course = 2;
    const Case cases[] = {
        {voided, "Anulado", 0xFF9AA1AD},
        {line("n", 2, 2, R"({"negative":true,"reason":"Promoción"})"), "En negativo · Promoción", 0xFFC62F3A},
        {line("n", 2, 2, R"({"negative":true})"), "En negativo · ", 0xFFC62F3A},
        {line("b", 1, 1, R"({"servedLocally":true})"), "Atendido en barra", 0xFF1F9D55},
        {line("s", 2, 2), "Enviado", 0xFF1F9D55},
        {line("f", 2, 2), "Sin imprimir", 0xFFB3261E},
        {line("i", 1, 1), "Impresión incierta", 0xFFB3261E},
        {line("p", 3, 1), "Enviado 1/3", 0xFFE0A100},
        {later, "En espera · pase 2", 0xFF7B5CD6},
        {line("u", 1, 0), "Sin enviar", 0xFFE0A100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lineStatus(order, c.line), QString::fromUtf8(c.text));
        EXPECT_EQ(lineStatusColor(order, c.line), c.color) << c.text;
        EXPECT_EQ(lineUnprinted(order, c.line).has_value(), c.color == 0xFFB3261E) << c.text;
    }
}

TEST(TicketRowsTest, CodesGuestsAndMarchButtons) {
    Product cafe;
    cafe.id = QStringLiteral("cafe");
    cafe.code = QStringLiteral("12");
    EXPECT_EQ(lineCode(line("a", 1, 0, R"({"productId":"norvan-varios"})"), {cafe}), QStringLiteral("100"));
    EXPECT_EQ(lineCode(line("a", 1, 0, R"({"productId":"cafe"})"), {cafe}), QStringLiteral("12"));
    EXPECT_EQ(lineCode(line("a", 1, 0, R"({"productId":"other"})"), {cafe}), QString());
    EXPECT_EQ(guestsLabel(0), QStringLiteral("Comensales"));
    EXPECT_EQ(guestsLabel(1), QStringLiteral("1 comensal"));
    EXPECT_EQ(guestsLabel(4), QStringLiteral("4 comensales"));

    TabOrder order;
    OrderLine starter = line("a", 1, 0);
    OrderLine main = line("b", 2, 1);
    main.course = 3;
    OrderLine sentDessert = line("c", 1, 1);
    sentDessert.course = 4;
    OrderLine second = line("d", 1, 0);
    second.course = 2;
    order.lines = {starter, main, sentDessert, second};
    EXPECT_EQ(marchableCourses(order, true), (QList<qint64>{3, 2}));
    EXPECT_TRUE(marchableCourses(order, false).isEmpty());
}

QStringList keys(const QList<AccountMenuEntry>& entries, bool enabledOnly = false) {
    QStringList out;
    for (const AccountMenuEntry& entry : entries)
        if (!enabledOnly || entry.enabled)
            out.append(entry.key.isEmpty() ? QStringLiteral("-") : entry.key);
    return out;
}

// Every account lists every entry in one order, so no row moves under the finger from one account
// to the next; what does not apply is disabled.
TEST(TicketRowsTest, MenuEntriesKeepTheirPlaceAndFollowPaymentPlanAndTable) {
    const QStringList all{"move",     "join",    "moveUnits",  "-",      "newTableAccount",
                          "discount", "invite",  "cancelPlan", "tariff", "correctPayment",
                          "cancel",   "writeOff"};
    TabOrder bar;
    bar.lines = {line("a", 1, 0)};
    bar.lines[0].unitCents = 500;
    EXPECT_EQ(keys(accountMenu(bar)), all);
    EXPECT_EQ(keys(accountMenu(bar), true),
              (QStringList{"move", "moveUnits", "-", "newTableAccount", "discount", "invite", "tariff",
                           "cancel", "writeOff"}));
    TabOrder table = bar;
    table.tableId = QStringLiteral("t1");
    table.paid = 200;
    table.partAmount = 150;
    EXPECT_EQ(keys(accountMenu(table)), all);
    EXPECT_EQ(keys(accountMenu(table), true),
              (QStringList{"move", "join", "moveUnits", "-", "newTableAccount", "discount", "invite",
                           "cancelPlan", "tariff", "correctPayment", "writeOff"}));
    table.paid = 500;
    EXPECT_FALSE(keys(accountMenu(table), true).contains(QStringLiteral("writeOff")));
}

} // namespace
