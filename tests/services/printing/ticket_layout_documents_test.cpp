/*
 * Pins down what tickets, pre-bills and invoices print, mostly by turning the layout's blocks into
 * plain text and comparing lines in Spanish, spaces included. Most tests start from the default
 * design with some keys changed and a small JSON snapshot of the sale, pass both to TicketLayout
 * and look at the resulting lines. Others call the smaller steps directly: footer messages, QR
 * payloads, merging of equal lines and the choice of legend. Amounts are integer cents, and the
 * plain text is laid out for separators of 42 characters. The training switch is shared state, so
 * the legend test puts it back.
 */
#include "domain/receipt.h"
#include "domain/ticket_design.h"
#include "services/printing/ticket_layout.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// The plain text ends with a line break. Without chopping it, split would add an empty last
// element, and the exact list comparisons and the checks on last() would fail.
QStringList plainLines(const QList<TicketBlock>& blocks) {
    QString text = TicketLayout::plainText(blocks);
    text.chop(1);
    return text.split(QLatin1Char('\n'));
}

// A design of the kind with some keys changed; the date is off so that texts do not depend on today.
Json designOf(const char* kind, const Json& changes = Json::object()) {
    Json design = ticketDesignDefaults(QString::fromLatin1(kind));
    design["showDate"] = false;
    // A change replaces the whole value of a top-level key. Nested objects such as qr are not
    // merged with the default, so a test that changes one has to give all the parts it needs.
    for (const auto& [key, value] : changes.items())
        design[key] = value;
    return design;
}

const Json kBusiness{{"business", "Bar Pepe"},
                     {"businessTaxId", "B12345678"},
                     {"businessAddress", "Calle Mayor 1"},
                     {"businessPhone", ""},
                     {"businessFooter", "Gracias"}};

// Monday 12 October 2026 at a local wall-clock time.
QDateTime monday(int hour, int minute) {
    // In Qt's numbering this Monday is day 1, which the days lists of the footer messages rely on.
    // Changing the date would change which messages are due.
    return QDateTime(QDate(2026, 10, 12), QTime(hour, minute), Qt::LocalTime);
}

// The default total of 1790 cents prints as 17,90 €. The total is kept apart from the snapshot, so
// a test can print a total with no lines behind it.
Receipt receiptOf(const Json& snapshot, qint64 total = 1790) {
    Receipt receipt;
    receipt.id = QStringLiteral("r1");
    receipt.number = QStringLiteral("PR-000007");
    receipt.label = QStringLiteral("Mesa 2");
    receipt.total = total;
    receipt.snapshot = snapshot;
    return receipt;
}

// The three kinds are printed from the same design changes and business data, so the differences
// between the expected lists come from the kind of document and its own defaults. The lists are
// compared whole: a line that is added, lost or moved fails the test.
TEST(TicketLayoutSamples, TheThreeSamplesPrintInFull) {
    const Json design = Json{{"showRoundTimes", true}, {"showPayments", true}};
    const QStringList receipt =
        plainLines(TicketLayout::sample(QStringLiteral("ticket"), designOf("ticket", design), kBusiness));
    // What the three samples share: the header, the account and the items in two rounds.
    const QStringList header = {
        QStringLiteral("  FISCAL NO CONECTADO · CONTROL INTERNO"),
        QStringLiteral("                 Bar Pepe"),
        QStringLiteral("              Calle Mayor 1"),
        QStringLiteral("              NIF: B12345678"),
        QString(42, QLatin1Char('-')),
    };
    const QStringList account = {
        QStringLiteral("Mesa 4 · Tarifa Salón"),
        QStringLiteral("Le atendió: Brisela"),
        QStringLiteral("Comensales: 3"),
        QStringLiteral("Notas: Cliente habitual"),
    };
    // The figures agree with the totals further down: 5,40 + 9,50 + 3,00 = 17,90 €, and 3 + 1 + 2
    // = 6 units. A round's caption stands once above its first line, while options and notes are
    // indented below their item. The name column holds 18 characters, which is why the second item
    // stops at "calamare".
    const QStringList items = {
        QStringLiteral("Ud   Artículo            Precio Importe"),
        QStringLiteral("1ª ronda · 13:20:05 · Brisela"),
        QStringLiteral("3    Caña                1,80 €  5,40 €"),
        QStringLiteral("    + Sin espuma"),
        QStringLiteral("2ª ronda · 13:35:10 · Brisela"),
        QStringLiteral("1    Ración de calamare  9,50 €  9,50 €"),
        QStringLiteral("    NOTA: Limón aparte"),
        QStringLiteral("2    Agua mineral        1,50 €  3,00 €"),
    };
    // The 10 % tax is contained in the total: 17,90 / 1,10 gives a base of 16,27 and leaves 1,63
    // as the tax. The change is 20,00 - 17,90 = 2,10.
    const QStringList expectedReceipt = header +
                                        QStringList{
                                            QStringLiteral("                  TICKET"),
                                            QStringLiteral("               Nº PR-000123"),
                                        } +
                                        account + QStringList{QString(42, QLatin1Char('-'))} + items +
                                        QStringList{
                                            QString(42, QLatin1Char('-')),
                                            QStringLiteral("6 artículos"),
                                            QStringLiteral("TOTAL                             17,90 €"),
                                            QStringLiteral("IVA 10 %     Base 16,27 €   Cuota 1,63 €"),
                                            QStringLiteral("Efectivo                          17,90 €"),
                                            QStringLiteral("Entregado                         20,00 €"),
                                            QStringLiteral("Cambio                             2,10 €"),
                                            QString(42, QLatin1Char('-')),
                                            QStringLiteral("                 Gracias"),
                                        };
    EXPECT_EQ(receipt, expectedReceipt);

    const QStringList preBill = plainLines(
        TicketLayout::sample(QStringLiteral("preticket"), designOf("preticket", design), kBusiness));
    // The pre-bill has neither number, tax line nor payment lines, although the design passed in
    // turns showPayments on. Its title is followed directly by the account.
    const QStringList expectedPreBill = header +
                                        QStringList{QStringLiteral("       PRE-CUENTA · NO ES UN COBRO")} +
                                        account + QStringList{QString(42, QLatin1Char('-'))} + items +
                                        QStringList{
                                            QString(42, QLatin1Char('-')),
                                            QStringLiteral("6 artículos"),
                                            QStringLiteral("TOTAL                             17,90 €"),
                                            QString(42, QLatin1Char('-')),
                                            QStringLiteral("                 Gracias"),
                                        };
    EXPECT_EQ(preBill, expectedPreBill);

    const QStringList invoice =
        plainLines(TicketLayout::sample(QStringLiteral("factura"), designOf("factura", design), kBusiness));
    // The invoice sets the customer between two separators, then runs from the account into the
    // items with no separator between them. It also leaves out the unit count and the payment
    // lines that the receipt prints.
    const QStringList expectedInvoice = header +
                                        QStringList{
                                            QStringLiteral("        FACTURA · CONTROL INTERNO"),
                                            QStringLiteral("               Nº FP-000001"),
                                            QString(42, QLatin1Char('-')),
                                            QStringLiteral("Cliente: Cliente de ejemplo S.L."),
                                            QStringLiteral("NIF: B00000000"),
                                            QStringLiteral("Calle Ficticia 1"),
                                            QStringLiteral("00000 · Ciudad"),
                                            QString(42, QLatin1Char('-')),
                                        } +
                                        account + items +
                                        QStringList{
                                            QString(42, QLatin1Char('-')),
                                            QStringLiteral("TOTAL                             17,90 €"),
                                            QStringLiteral("IVA 10 %     Base 16,27 €   Cuota 1,63 €"),
                                            QString(42, QLatin1Char('-')),
                                            QStringLiteral("                 Gracias"),
                                        };
    EXPECT_EQ(invoice, expectedInvoice);

    // Without round times there are no captions; the receipt sample hides its legend with the design.
    const QStringList plain = plainLines(TicketLayout::sample(
        QStringLiteral("ticket"), designOf("ticket", Json{{"showInternalNotice", false}}), kBusiness));
    EXPECT_FALSE(plain.join(QLatin1Char('\n')).contains(QStringLiteral("ronda")));
    // With the legend hidden, the business name moves up to the first line, so no blank line is
    // left in its place.
    EXPECT_EQ(plain.first(), QStringLiteral("                 Bar Pepe"));
    // The same design key has no effect on the other two kinds: their samples keep the legend as
    // the first line even when it is set to false.
    for (const char* kind : {"preticket", "factura"})
        EXPECT_EQ(
            plainLines(TicketLayout::sample(QString::fromLatin1(kind),
                                            designOf(kind, Json{{"showInternalNotice", false}}), kBusiness))
                .first(),
            QStringLiteral("  FISCAL NO CONECTADO · CONTROL INTERNO"))
            << kind;
}

// A test print handed to a customer must not pass for a document: marked first and last, and its
// number line (kept, so the layout shows) carries no number.
TEST(TicketLayoutSamples, TheTestPrintIsMarkedAndHasNoNumber) {
    for (const char* kind : {"ticket", "preticket", "factura"}) {
        SCOPED_TRACE(kind);
        const QString name = QString::fromLatin1(kind);
        const QStringList sample = plainLines(TicketLayout::sample(name, designOf(kind), kBusiness));
        const QStringList test = plainLines(TicketLayout::testPrint(name, designOf(kind), kBusiness));
        // The two extra lines are the marks at the top and the bottom. This has to be an ASSERT,
        // because the loop below reads test.at(i + 1) and would run past the end of a shorter
        // list.
        ASSERT_EQ(test.size(), sample.size() + 2);
        EXPECT_EQ(test.first().trimmed(), QStringLiteral("PRUEBA · SIN VALOR"));
        EXPECT_EQ(test.last().trimmed(), QStringLiteral("PRUEBA · SIN VALOR"));
        for (qsizetype i = 0; i < sample.size(); ++i) {
            const QString& shown = sample.at(i);
            // The receipt and invoice samples have such a number line, and there the test print
            // shows a fixed text instead. The pre-bill sample has no number, so its lines all go
            // through the plain comparison below.
            if (shown.contains(QStringLiteral("PR-000123")) || shown.contains(QStringLiteral("FP-000001"))) {
                EXPECT_EQ(test.at(i + 1).trimmed(), QStringLiteral("Nº PRUEBA"));
                continue;
            }
            // The index is shifted by one because of the mark that the test print puts first.
            EXPECT_EQ(test.at(i + 1), shown);
        }
    }
}

// Days run from 1 for Monday to 7 for Sunday, and an empty or absent list does not limit the day.
// The start time is included and the end time is not: "tarde" shows at 16:00 but no longer at
// 20:00. A range whose end is earlier than its start runs over midnight, so "noche" from 22:00 to
// 02:00 shows at 23:30 and at 01:59 but not at 02:00. Messages come out in the order of the
// design.
TEST(TicketLayoutFooter, MessagesFollowTheirDaysAndHours) {
    const Json design{
        {"footer",
         Json::array({Json{{"text", "finde"}, {"days", {6, 7}}, {"from", ""}, {"to", ""}},
                      Json{{"text", "noche"}, {"days", Json::array()}, {"from", "22:00"}, {"to", "02:00"}},
                      Json{{"text", "tarde"}, {"days", {1}}, {"from", "16:00"}, {"to", "20:00"}},
                      Json{{"text", "siempre"}}})}};
    const struct {
        QDateTime at;
        QStringList shown;
    } cases[] = {
        {monday(12, 0), {"siempre"}},
        {monday(23, 30), {"noche", "siempre"}},
        {monday(1, 59), {"noche", "siempre"}},
        {monday(2, 0), {"siempre"}},
        {monday(16, 0), {"tarde", "siempre"}},
        {monday(20, 0), {"siempre"}},
        {QDateTime(QDate(2026, 10, 11), QTime(12, 0), Qt::LocalTime), {"finde", "siempre"}},
        // The local clock decides, whatever zone the instant is given in.
        {monday(23, 30).toUTC(), {"noche", "siempre"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(activeFooterMessages(design, c.at), c.shown) << c.at.toString(Qt::ISODate).toStdString();
}

TEST(TicketLayoutFooter, QrPayloadsAndTheFooterSeparator) {
    const struct {
        Json qr;
        const char* payload;
    } cases[] = {
        {Json{{"type", "wifi"}, {"value", "Bar;1"}, {"password", ""}}, R"(WIFI:T:nopass;S:Bar\;1;;)"},
        {Json{{"type", "wifi"}, {"value", " Bar "}, {"password", R"(a:b"c,d\)"}},
         R"(WIFI:T:WPA;S:Bar;P:a\:b\"c\,d\\;;)"},
        {Json{{"type", "wifi"}, {"value", ""}, {"password", "x"}}, ""},
        {Json{{"type", "web"}, {"value", "example.com"}}, "https://example.com"},
        {Json{{"type", "resenas"}, {"value", "http://example.com/r"}}, "http://example.com/r"},
        {Json{{"type", "web"}, {"value", "HTTPS://EXAMPLE.COM"}}, "https://HTTPS://EXAMPLE.COM"},
        {Json{{"type", "texto"}, {"value", " hola "}}, "hola"},
        {Json{{"type", "texto"}, {"value", ""}}, ""},
        {Json{{"type", "ninguno"}, {"value", "x"}}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(designQrData(Json{{"qr", c.qr}}), QString::fromUtf8(c.payload)) << c.qr.dump();

    // An empty text QR and no message: neither QR nor separator after the total.
    const Json empty =
        designOf("ticket", Json{{"footer", Json::array()}, {"qr", Json{{"type", "texto"}, {"value", ""}}}});
    const QStringList bare = plainLines(TicketLayout::receipt(receiptOf(Json::object()), empty));
    // The total being the very last line shows that the separator is tied to there being something
    // below it.
    EXPECT_EQ(bare.last(), QStringLiteral("TOTAL                             17,90 €"));
    const Json web = designOf(
        "ticket", Json{{"footer", Json::array()},
                       {"qr", Json{{"type", "web"}, {"value", "example.com"}, {"caption", "Opina"}}}});
    const QStringList withQr = plainLines(TicketLayout::receipt(receiptOf(Json::object()), web));
    // A QR code alone is enough to bring the separator back, even with no footer message. Plain
    // text cannot draw the code, so it shows [QR] and the caption.
    EXPECT_EQ(withQr.mid(withQr.size() - 2), (QStringList{QString(42, QLatin1Char('-')), "[QR] Opina"}));
}

TEST(TicketLayoutLines, EqualSingleUnitsMergeAndTheRestStayAlone) {
    // Builds a single unit of 1,80 € with some keys replaced. Because details is replaced whole,
    // the cases that change it repeat the tariffId; otherwise the tariff would differ too and the
    // case would no longer test one difference.
    const auto line = [](const Json& extra = Json::object()) {
        Json base{{"productId", "p1"},
                  {"name", "Caña"},
                  {"quantity", 1},
                  {"unitCents", 180},
                  {"total", 180},
                  {"vat", 10},
                  {"details", Json{{"tariffId", "t"}}}};
        for (const auto& [key, value] : extra.items())
            base[key] = value;
        return base;
    };
    // The first line is the same plain unit in all the cases, and printed is the number of lines
    // expected after merging. Two units merge only if they agree in what the customer would see or
    // pay for, such as note, option, discount or tariff. A unit followed by a modifier stays alone
    // even when it equals the one before, as the modifier belongs to that unit: the result is 3
    // lines, the two units and the modifier.
    const struct {
        const char* name;
        Json second;
        Json third; // after the second, or null
        size_t printed;
    } cases[] = {
        {"two single units", line(), nullptr, 1},
        {"a note", line(Json{{"note", "fría"}}), nullptr, 2},
        {"an option",
         line(Json{{"details", Json{{"tariffId", "t"}, {"options", {Json{{"name", "Limón"}}}}}}}), nullptr,
         2},
        {"a discount", line(Json{{"discount", 20}}), nullptr, 2},
        {"a negative mark", line(Json{{"details", Json{{"tariffId", "t"}, {"negative", true}}}}), nullptr, 2},
        {"followed by a modifier", line(),
         Json{{"name", "Extra"}, {"quantity", 1}, {"total", 50}, {"details", Json{{"modifierOf", "x"}}}}, 3},
        {"another tariff", line(Json{{"details", Json{{"tariffId", "u"}}}}), nullptr, 2},
    };
    for (const auto& c : cases) {
        Json lines = Json::array({line(), c.second});
        if (!c.third.is_null())
            lines.push_back(c.third);
        const Json snapshot{{"groupLines", true}, {"lines", lines}};
        const Json printed = TicketLayout::printableLines(snapshot, false);
        EXPECT_EQ(printed.size(), c.printed) << c.name;
        if (c.printed == 1) {
            // A merged line adds up both quantity and total: 1 + 1 = 2 units and 180 + 180 = 360
            // cents.
            EXPECT_EQ(printed[0]["quantity"], 2) << c.name;
            EXPECT_EQ(printed[0]["total"], 360) << c.name;
        }
        // printableLines has to work on a copy. The snapshot is the stored record of the sale, and
        // merging is only a matter of how it is printed.
        EXPECT_EQ(snapshot["lines"][0]["quantity"], 1) << "the snapshot is not changed";
        // Without groupLines in the snapshot nothing is merged, whatever the lines contain, so the
        // count stays that of the input.
        EXPECT_EQ(TicketLayout::printableLines(Json{{"lines", lines}}, false).size(), lines.size()) << c.name;
    }
    // By round, units of different rounds stay apart.
    const Json rounds{
        {"groupLines", true},
        {"lines",
         {line(Json{{"details", Json{{"round", 1}, {"roundAt", "2026-10-11T11:20:05.000Z"}}}}),
          line(Json{{"details", Json{{"round", 2}, {"roundAt", "2026-10-11T11:35:10.000Z"}}}})}}};
    // The second argument asks for printing by round. With true, a different round keeps equal
    // units apart; with false, round and roundAt are left out of the comparison and the two become
    // one line.
    EXPECT_EQ(TicketLayout::printableLines(rounds, true).size(), 2u);
    EXPECT_EQ(TicketLayout::printableLines(rounds, false).size(), 1u);
}

TEST(TicketLayoutLines, CaptionsPerRoundTariffNamesAndTheTwoLineMode) {
    const auto item = [](const char* name, const Json& details) {
        return Json{
            {"name", name}, {"quantity", 1}, {"unitCents", 250}, {"total", 250}, {"details", details}};
    };
    // The order of the items matters. The modifier of round 2 sits between two items of round 1,
    // so the test can tell that it neither prints a caption nor makes "Tapa" repeat the caption of
    // round 1. "Tapa" has a tariffId but no tariffName, which is why no tariff line is expected
    // below it.
    const Json snapshot{
        {"legend", "X"},
        {"lines",
         {item("Caña", Json{{"round", 1},
                            {"roundAt", "2026-10-12T10:00:00.000Z"},
                            {"roundBy", "Ana"},
                            {"tariffId", "a"},
                            {"tariffName", "Barra"}}),
          // A modifier of another round never gets a caption of its own.
          item("Limón", Json{{"round", 2},
                             {"roundAt", "2026-10-12T10:30:00.000Z"},
                             {"modifierOf", "x"},
                             {"tariffId", "b"},
                             {"tariffName", "Terraza"}}),
          item("Tapa", Json{{"round", 1}, {"roundAt", "2026-10-12T10:00:00.000Z"}, {"tariffId", "a"}}),
          item("Vino", Json{{"round", 2}, {"roundAt", "2026-10-12T10:30:00.000Z"}, {"roundBy", "Ana"}})}}};
    const Json design = designOf("ticket", Json{{"showRoundTimes", true},
                                                {"showWaiter", false},
                                                {"itemMode", "lineas"},
                                                {"uppercaseItems", true},
                                                {"header", Json::array()},
                                                {"footer", Json::array()}});
    const QStringList text = plainLines(TicketLayout::receipt(receiptOf(snapshot), design));
    // The two-line row on the plain text's columns of 25 and 15 characters.
    const QString row = QStringLiteral("   1 x 2,50 €").leftJustified(25) + QLatin1Char(' ') +
                        QStringLiteral("2,50 €").rightJustified(15);
    const qsizetype first = text.indexOf(QStringLiteral("1ª ronda · 12:00:00"));
    // If the caption is missing, first is -1 and the comparison below would say little about the
    // cause, so the test stops here and prints the whole text.
    ASSERT_GE(first, 0) << text.join(QLatin1Char('\n')).toStdString();
    // Twelve lines cover the block from the first caption to the last row. The stored 10:00 UTC
    // prints as 12:00:00, and the captions leave out "Ana" because showWaiter is off. Capitals
    // also apply to accented letters, as in CAÑA and LIMÓN.
    EXPECT_EQ(text.mid(first, 12),
              (QStringList{"1ª ronda · 12:00:00", "1 x CAÑA", row, "    Tarifa: Barra", "1 x LIMÓN", row,
                           "    Tarifa: Terraza", "1 x TAPA", row, "2ª ronda · 12:30:00", "1 x VINO", row}));
    Json noUnit = design;
    noUnit["showUnitPrice"] = false;
    noUnit["showRoundTimes"] = false;
    const QStringList bare = plainLines(TicketLayout::receipt(receiptOf(snapshot), noUnit));
    EXPECT_FALSE(bare.join(QLatin1Char('\n')).contains(QStringLiteral("ronda")));
    // Without the unit price the row keeps its columns: 25 blanks and the space between columns
    // make the 26 here, so the amounts stay aligned.
    EXPECT_TRUE(bare.contains(QString(26, QLatin1Char(' ')) + QStringLiteral("2,50 €").rightJustified(15)));
}

TEST(TicketLayoutLegend, TheInternalNoticeHidesOnlyOnTicketsThatAllowIt) {
    // The switch outlives this test, so its value is kept here and put back at the end. The checks
    // in between are EXPECT and not ASSERT, since a failing ASSERT would return at once and leave
    // training on for the tests that follow.
    const bool training = trainingPrints();
    // The legend can be hidden only if the snapshot says internalNoticeOptional. Then a
    // showInternalNotice stored in the snapshot wins over the design in both directions, and the
    // design decides only when nothing was stored. A document in "formacion" mode shows its legend
    // in spite of all this. A snapshot without a legend gets the default one.
    const struct {
        const char* name;
        Json snapshot;
        bool designShows;
        const char* legend;
    } cases[] = {
        {"not optional", Json{{"legend", "L"}}, false, "L"},
        {"optional, frozen off",
         Json{{"legend", "L"}, {"internalNoticeOptional", true}, {"showInternalNotice", false}}, true, ""},
        {"optional, frozen on",
         Json{{"legend", "L"}, {"internalNoticeOptional", true}, {"showInternalNotice", true}}, false, "L"},
        {"optional, design off", Json{{"legend", "L"}, {"internalNoticeOptional", true}}, false, ""},
        {"optional, design on", Json{{"legend", "L"}, {"internalNoticeOptional", true}}, true, "L"},
        {"training",
         Json{{"legend", "L"},
              {"documentMode", "formacion"},
              {"internalNoticeOptional", true},
              {"showInternalNotice", false}},
         false, "L"},
        {"no legend stored", Json::object(), true, "FISCAL NO CONECTADO · CONTROL INTERNO"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TicketLayout::visibleLegend(c.snapshot, Json{{"showInternalNotice", c.designShows}}),
                  QString::fromUtf8(c.legend))
            << c.name;
    // These checks come after the table because the switch changes what an empty snapshot means:
    // it now counts as training and takes the training legend. A snapshot that stores its own
    // documentMode keeps it, so a sale stored as "interno" does not turn into a training document
    // while the switch is on.
    setTrainingPrints(true);
    EXPECT_EQ(TicketLayout::legendOf(Json::object()), QStringLiteral("FORMACIÓN · NO ES UNA VENTA REAL"));
    EXPECT_TRUE(TicketLayout::isTrainingDocument(Json::object()));
    EXPECT_FALSE(TicketLayout::isTrainingDocument(Json{{"documentMode", "interno"}}));
    // A training document prints its legend large.
    const QList<TicketBlock> blocks = TicketLayout::receipt(receiptOf(Json::object()), designOf("ticket"));
    // The legend is the first block of the receipt, so its size can be read there.
    EXPECT_EQ(blocks.first().size, QStringLiteral("grande"));
    setTrainingPrints(training);
}

TEST(TicketLayoutReceipt, RefundsWriteOffsCorrectionsAndCopies) {
    const Json design = designOf("ticket", Json{{"showPayments", true}, {"footer", Json::array()}});
    // The line after the first separator.
    const auto titleOf = [](const QStringList& text) {
        return text.value(text.indexOf(QString(42, QLatin1Char('-'))) + 1);
    };
    const auto title = [&](const Json& snapshot, qint64 total) {
        return titleOf(plainLines(TicketLayout::receipt(receiptOf(snapshot, total), design))).trimmed();
    };
    EXPECT_EQ(title(Json{{"legend", "PRUEBAS · SIN VALIDEZ FISCAL"}, {"originalDocument", "PR-1"}}, -100),
              QStringLiteral("DEVOLUCIÓN DE PRUEBAS"));
    // Either sign of a refund is enough: an original document with a positive total, or a negative
    // total with no original. Only a receipt with neither is titled TICKET. A legend for test use
    // changes the wording of the title as well.
    EXPECT_EQ(title(Json{{"legend", "X"}, {"originalDocument", "PR-1"}}, 100), QStringLiteral("DEVOLUCIÓN"));
    EXPECT_EQ(title(Json{{"legend", "X"}}, -100), QStringLiteral("DEVOLUCIÓN"));
    EXPECT_EQ(title(Json{{"legend", "X"}}, 100), QStringLiteral("TICKET"));
    const QStringList negative =
        plainLines(TicketLayout::receipt(receiptOf(Json{{"legend", "X"}}, -100), design));
    // The total alone makes this a refund, so there is no original document or reason to quote,
    // and the lines for them are left out rather than printed without a value.
    EXPECT_FALSE(negative.join(QLatin1Char('\n')).contains(QStringLiteral("Referencia")));
    EXPECT_FALSE(negative.join(QLatin1Char('\n')).contains(QStringLiteral("Motivo")));
    Json untitled = design;
    untitled["title"] = "";
    // The legend and the separator are blocks 0 and 1, so the title is block 2. value() returns a
    // default block if the list is shorter, which fails the comparison without reading past the
    // end.
    EXPECT_EQ(TicketLayout::receipt(receiptOf(Json{{"legend", "X"}}), untitled).value(2),
              TicketBlock::textBlock(QString(), QStringLiteral("centro"), QStringLiteral("grande"), true));

    // One snapshot brings the special sections together so that their order can be checked too.
    // The payments add up to the amount collected, 1000 + 290 = 1290 cents, with 500 more written
    // off. The payment ids are a string and a number on purpose, as corrections have to find their
    // payment with both. Payment p1 is corrected twice, from cash to card and then from card to
    // Bizum.
    const Json corrected{
        {"legend", "X"},
        {"originalDocument", "PR-000001"},
        {"reason", "Error"},
        {"lines",
         {Json{{"name", "Caña"}, {"quantity", -2}, {"total", -360}, {"unitCents", 180}},
          Json{{"name", "Tapa"}, {"quantity", 1}, {"total", 0}, {"details", Json{{"modifierOf", "a"}}}}}},
        {"writeOff", 500},
        {"paid", 1290},
        {"writeOffReason", "Se fue"},
        {"payments",
         {Json{{"id", "p1"}, {"method", "cash"}, {"amount", 1000}},
          Json{{"id", 7}, {"method", "card"}, {"amount", 290}}}},
        {"paymentCorrections",
         {Json{{"paymentId", "p1"}, {"oldMethod", "cash"}, {"newMethod", "card"}, {"reason", "a"}},
          Json{{"paymentId", 7}, {"oldMethod", "card"}, {"newMethod", "bizum"}, {"reason", "b"}},
          Json{{"paymentId", "p1"}, {"oldMethod", "card"}, {"newMethod", "bizum"}, {"reason", "c"}}}},
        {"paymentOperations", {Json{{"tendered", 0}, {"cash", 1000}}}},
        {"advanceRefunds", {Json{{"method", "cash"}, {"amount", 200}}}},
    };
    ReprintMark mark{QDateTime(QDate(2026, 10, 12), QTime(9, 5), Qt::LocalTime), {"Devolución DV-000002"}};
    const QStringList text =
        plainLines(TicketLayout::receipt(receiptOf(corrected, 1290), design, false, std::nullopt, mark));
    const QStringList tail = text.mid(text.indexOf(QStringLiteral("Referencia: PR-000001")));
    // The count is 2 because a quantity of -2 counts as two units and the modifier is not counted.
    // For p1 only the last correction is printed, the one with reason c, and the payment itself
    // shows the method that correction ended in. Corrections follow the order of the payments, so
    // c comes before b. A tendered amount of 0 gives no lines for cash handed over or change. The
    // label of the advance refund is cut at the 25 characters of its column.
    EXPECT_EQ(tail, (QStringList{
                        "Referencia: PR-000001",
                        "Motivo: Error",
                        QString(42, QLatin1Char('-')),
                        "Ud   Artículo            Precio Importe",
                        "-2   Caña                1,80 € -3,60 €",
                        "1      Tapa              0,00 €  0,00 €",
                        QString(42, QLatin1Char('-')),
                        "2 artículos",
                        "TOTAL                             12,90 €",
                        "COBRADO                           12,90 €",
                        "IMPAGO                             5,00 €",
                        "Motivo: Se fue",
                        "Bizum (corregido)                 10,00 €",
                        "Bizum (corregido)                  2,90 €",
                        "Corrección: Tarjeta → Bizum · c",
                        "Corrección: Tarjeta → Bizum · b",
                        "Reintegro previo · Efecti          2,00 €",
                        QString(42, QLatin1Char('-')),
                        "Anotaciones posteriores (no alteran el original):",
                        "Devolución DV-000002",
                    }));
    // The copy notice carries the time of the reprint, taken from the mark. It is looked for in
    // the whole text because it stands above the part compared before.
    EXPECT_TRUE(text.contains(QStringLiteral("   COPIA · REIMPRESIÓN 12/10/2026 09:05")));
    // Payments off hides the whole section, corrections included.
    Json quiet = design;
    quiet["showPayments"] = false;
    const QString hidden = TicketLayout::plainText(TicketLayout::receipt(receiptOf(corrected, 1290), quiet));
    EXPECT_FALSE(hidden.contains(QStringLiteral("Corrección")));
    EXPECT_FALSE(hidden.contains(QStringLiteral("Bizum")));
}

TEST(TicketLayoutReceipt, HeaderPlaceholdersAndTheInformationLine) {
    // Of the four header lines only two are printed. The blank phone removes "Tel. {telefono}"
    // altogether, fixed words included, and the line of spaces goes as well. The last line stays
    // because the business name has a value, and the space left by the missing phone is trimmed
    // before centring.
    const Json design =
        designOf("ticket", Json{{"showTable", false},
                                {"header",
                                 {Json{{"text", "Tel. {telefono}"}}, Json{{"text", "NIF: {nif}"}},
                                  Json{{"text", "   "}}, Json{{"text", "{negocio} {telefono}"}}}},
                                {"footer", Json::array()}});
    const Json snapshot{{"legend", "X"},
                        {"businessTaxId", "B1"},
                        {"business", "Bar"},
                        {"businessPhone", " "},
                        {"tariffLabel", "Terraza"}};
    const QStringList text = plainLines(TicketLayout::receipt(receiptOf(snapshot), design));
    EXPECT_EQ(text.mid(0, 3),
              (QStringList{"                    X", "                 NIF: B1", "                   Bar"}));
    // With the table hidden, the tariff stands alone on its line, with no separating dot left over
    // from the label.
    EXPECT_TRUE(text.contains(QStringLiteral("Tarifa Terraza")));
}

// A line that ends a sentence after the name keeps one full stop after a name that has its own.
TEST(TicketLayoutReceipt, ANameEndingInAFullStopGetsNoSecond) {
    const Json design =
        designOf("ticket", Json{{"header", {Json{{"text", "Gracias por visitar {negocio}. Vuelve pronto."}}}},
                                {"footer", Json::array()}});
    // Both names are needed: the first shows that the doubled full stop is dropped, the second
    // that the one in the design is still printed after a name without its own.
    for (const auto& [business, line] :
         {std::pair("Bar Sol S.L.", "Gracias por visitar Bar Sol S.L. Vuelve pronto."),
          std::pair("Bar Sol", "Gracias por visitar Bar Sol. Vuelve pronto.")}) {
        const QStringList text = plainLines(
            TicketLayout::receipt(receiptOf(Json{{"legend", "X"}, {"business", business}}), design));
        // Both sentences are longer than 42 characters (47 and 43), so they can be spread over
        // several lines. Trimming the centred lines and joining them with a space makes the check
        // independent of where the text breaks.
        QStringList trimmed;
        for (const QString& printed : text)
            trimmed.append(printed.trimmed());
        EXPECT_TRUE(trimmed.join(QLatin1Char(' ')).contains(QString::fromUtf8(line))) << business;
    }
}

TEST(TicketLayoutInvoice, NumbersDateCustomerAndTitles) {
    Json invoice{{"kind", "factura"},
                 {"number", "F-000004"},
                 {"total", 1790},
                 {"createdAt", "2026-10-12T10:00:00.000Z"},
                 {"sourceNumber", "AL-000002"},
                 {"receiptNumber", "PR-000009"},
                 {"legend", "L"},
                 {"customer", Json{{"name", " Ana "}, {"city", " Madrid "}, {"country", "España"}}},
                 {"snapshot", Json{{"createdAt", "2026-10-12T09:00:00.000Z"},
                                   {"label", "Mesa 1"},
                                   {"internalNoticeOptional", true},
                                   {"showInternalNotice", false},
                                   {"taxGroups", Json{{"10", Json{{"net", 1627}, {"vat", 163}}}}}}}};
    // The defaults are used directly and not through designOf, which would turn the date off. The
    // printed date comes from the invoice data, so the text does not depend on the day of the run.
    Json design = ticketDesignDefaults(QStringLiteral("factura"));
    design["showVat"] = false;
    design["footer"] = Json::array();
    design["header"] = Json::array();
    const QStringList text = plainLines(TicketLayout::invoice(invoice, design));
    // The invoice's own createdAt is printed, 10:00 UTC as 12:00, and not the earlier one in the
    // snapshot. The legend stays although the snapshot allows hiding it, and the tax line stays
    // although showVat is off: 1627 + 163 = 1790 cents. Customer name and city are trimmed, and
    // city and country share a line. With no lines in the snapshot, the item heading is still
    // printed.
    EXPECT_EQ(text,
              (QStringList{"                    L", QString(42, QLatin1Char('-')),
                           "        FACTURA · CONTROL INTERNO", "               Nº F-000004",
                           "Según albarán AL-000002", "Ticket de origen PR-000009", "12/10/2026 12:00",
                           QString(42, QLatin1Char('-')), "Cliente: Ana", "Madrid · España",
                           QString(42, QLatin1Char('-')), "Mesa 1", "Ud   Artículo            Precio Importe",
                           QString(42, QLatin1Char('-')), "TOTAL                             17,90 €",
                           "IVA 10 %     Base 16,27 €   Cuota 1,63 €"}));
    design["showDate"] = false;
    EXPECT_FALSE(
        TicketLayout::plainText(TicketLayout::invoice(invoice, design)).contains(QStringLiteral("/2026")));

    invoice["kind"] = "albaran";
    invoice["legend"] = "PRUEBAS · SIN VALIDEZ FISCAL";
    EXPECT_EQ(plainLines(TicketLayout::invoice(invoice, design)).value(2).trimmed(),
              QStringLiteral("ALBARÁN DE PRUEBAS"));
    invoice["kind"] = "factura";
    design["title"] = "";
    EXPECT_EQ(TicketLayout::invoice(invoice, design).value(2),
              TicketBlock::textBlock(QString(), QStringLiteral("centro"), QStringLiteral("grande"), true));
}

TEST(TicketLayoutPreBill, PaidAndPendingOnlyWhenSomethingWasPaid) {
    // Pending is 1000 from the start, so the first half shows that the two extra lines depend on
    // the paid amount and not on there being something left to pay.
    Json snapshot{{"legend", "L"}, {"label", "Mesa 3"}, {"total", 1000},
                  {"paid", 0},     {"pending", 1000},   {"itemCount", 2}};
    Json design =
        designOf("preticket", Json{{"footer", Json::array()}, {"header", Json::array()}, {"title", ""}});
    const QString unpaid = TicketLayout::plainText(TicketLayout::preBill(snapshot, design));
    EXPECT_TRUE(unpaid.contains(QStringLiteral("PRE-CUENTA · NO ES UN COBRO")));
    EXPECT_FALSE(unpaid.contains(QStringLiteral("Cobrado")));
    EXPECT_FALSE(unpaid.contains(QStringLiteral("Pendiente")));
    snapshot["paid"] = 400;
    snapshot["pending"] = 600;
    const QStringList paid = plainLines(TicketLayout::preBill(snapshot, design));
    // After a part payment of 400 the remaining 600 is printed below the collected amount. The
    // design has no footer messages, so these three lines are the end of the text.
    EXPECT_EQ(paid.mid(paid.size() - 3), (QStringList{"TOTAL                             10,00 €",
                                                      "Cobrado                            4,00 €",
                                                      "Pendiente                          6,00 €"}));
}

} // namespace
