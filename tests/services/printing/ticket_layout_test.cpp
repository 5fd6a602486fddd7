/*
 * Pins down how ticket blocks and report text become fixed-width lines, by comparing what
 * TicketLayout returns with exact expected strings. The block factories are checked for the values
 * they fill in, and blocks built with them are then rendered as plain text on 42 columns, through
 * a helper that cuts the result back into lines. Kitchen order lines are checked for the style
 * that their wording and position earn them, and report text is wrapped at 24, 32 and 48 columns.
 * The tests share no state, and those for kitchen and report lines are driven mainly by tables of
 * cases.
 */
#include "services/printing/ticket_layout.h"
#include "support/qt_printers.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Checks that the text ends in a newline, then chops it so that split does not add an empty entry
// at the end. Empty text passes the check and comes back as a list with one empty string, not as
// an empty list. The check has to be an EXPECT, because gtest's ASSERT macros only compile in
// functions returning void.
QStringList plainLines(const QList<TicketBlock>& blocks) {
    QString text = TicketLayout::plainText(blocks);
    EXPECT_TRUE(text.isEmpty() || text.endsWith(QLatin1Char('\n')));
    text.chop(1);
    return text.split(QLatin1Char('\n'));
}

TEST(TicketBlock, FactoriesFillTheFieldsTheyDoNotTake) {
    const TicketBlock pair = TicketBlock::pairBlock(QStringLiteral("TOTAL"), QStringLiteral("17,90 €"),
                                                    QStringLiteral("grande"), true);
    EXPECT_EQ(pair.kind, TicketBlockKind::row);
    EXPECT_EQ(pair.cells, (QStringList{"TOTAL", "17,90 €"}));
    // Label and value share the paper 3 to 2. The rendering test below relies on these weights for
    // the position of the amount.
    EXPECT_EQ(pair.weights, (QList<int>{3, 2}));
    EXPECT_EQ(pair.rightAligned, (QList<bool>{false, true}));
    // A pair takes neither an alignment nor a separator, so these are the defaults; rows align
    // through rightAligned, cell by cell.
    EXPECT_EQ(pair.align, "izq");
    EXPECT_EQ(pair.separator, "guiones");
    EXPECT_TRUE(pair.text.isEmpty());
    EXPECT_EQ(pair.logoWidth, 60);

    const TicketBlock qr = TicketBlock::qrBlock(QStringLiteral("https://x"), QString());
    EXPECT_EQ(qr.text, "https://x");
    // The caption occupies the one cell even when it is empty, so a QR block has a cell to read
    // either way.
    EXPECT_EQ(qr.cells, QStringList{QString()});
    EXPECT_EQ(TicketBlock::logoBlock(80).logoWidth, 80);
    EXPECT_EQ(TicketBlock::separatorBlock(QStringLiteral("puntos")).kind, TicketBlockKind::separator);
    // Fixes the number behind the enumerator, so adding a kind ahead of it or reordering them
    // fails here.
    EXPECT_EQ(static_cast<int>(TicketBlockKind::blank), 5);
}

TEST(TicketLayoutPlainText, RendersEveryKindOnFortyTwoColumns) {
    TicketBlock blank;
    blank.kind = TicketBlockKind::blank;
    // One column short of the paper, which tells rounding apart: centring puts (42 - 41) / 2 = 0
    // spaces in front, right alignment puts 1. For "Hola" centring gives (42 - 4) / 2 = 19.
    const QString text41(41, QLatin1Char('x'));
    // These 16 blocks give 15 lines, because the separator "ninguno" prints nothing, not even a
    // blank line. An unknown separator name such as "otro" falls back to dashes, and text of 50
    // letters is neither cut nor wrapped. A QR block shows its caption, or its content when the
    // caption is empty.
    const QList<TicketBlock> blocks = {
        TicketBlock::pairBlock(QStringLiteral("TOTAL"), QStringLiteral("17,90 €")),
        TicketBlock::textBlock(text41, QStringLiteral("centro")),
        TicketBlock::textBlock(text41, QStringLiteral("der")),
        TicketBlock::textBlock(QStringLiteral("Hola"), QStringLiteral("centro"), QStringLiteral("enorme"),
                               true),
        TicketBlock::textBlock(QString(50, QLatin1Char('y'))),
        TicketBlock::separatorBlock(QStringLiteral("ninguno")),
        TicketBlock::separatorBlock(QStringLiteral("iguales")),
        TicketBlock::separatorBlock(QStringLiteral("puntos")),
        TicketBlock::separatorBlock(QStringLiteral("linea")),
        TicketBlock::separatorBlock(QStringLiteral("otro")),
        blank,
        TicketBlock::qrBlock(QStringLiteral("https://x"), QString()),
        TicketBlock::qrBlock(QStringLiteral("https://x"), QStringLiteral("Déjanos tu opinión")),
        TicketBlock::logoBlock(60),
        TicketBlock::rowBlock({QStringLiteral("2"), QString(30, QLatin1Char('n')), QStringLiteral("1,50"),
                               QStringLiteral("3,00")},
                              {2, 9, 4, 4}, {true, false, true, true}),
        TicketBlock::rowBlock({QStringLiteral("21 %"), QStringLiteral("10,00"), QStringLiteral("2,10")},
                              {4, 6, 6}, {false, true, true}),
    };
    const QStringList lines = plainLines(blocks);
    // Column widths agree with 42 * weight / sum of weights, rounded down. Weights 2, 9, 4, 4 give
    // 4, 19, 8 and 8: the second column holds one space and 18 of the 30 letters, so the long name
    // is cut and the amounts keep their place. Weights 4, 6, 6 give 10, 15 and 15.
    const QStringList expected = {
        QStringLiteral("TOTAL") + QString(29, QLatin1Char(' ')) + QStringLiteral("17,90 €"),
        text41,
        QLatin1Char(' ') + text41,
        QString(19, QLatin1Char(' ')) + QStringLiteral("Hola"),
        QString(50, QLatin1Char('y')),
        QString(42, QLatin1Char('=')),
        QString(42, QChar(0x00B7)),
        QString(42, QChar(0x2500)),
        QString(42, QLatin1Char('-')),
        QString(),
        QStringLiteral("[QR] https://x"),
        QStringLiteral("[QR] Déjanos tu opinión"),
        QStringLiteral("[LOGO]"),
        QStringLiteral("   2 ") + QString(18, QLatin1Char('n')) + QStringLiteral("    1,50    3,00"),
        QStringLiteral("21 %      ") + QStringLiteral("          10,00           2,10"),
    };
    EXPECT_EQ(lines, expected);
    // Weights 3 and 2 give 25 and 16 columns, so rounding down leaves the pair one column short of
    // 42.
    EXPECT_EQ(lines.first().size(), 41);
    EXPECT_EQ(TicketLayout::plainText({}), QString());
}

TEST(TicketLayoutComandaLine, StylesKitchenLinesByTheirWords) {
    struct Case {
        const char* line;
        int position;
        ComandaLineStyle style; // alert, bold, allergy, header
    };
    // Position 0 makes any text a bold header; further down the words decide. Case and indentation
    // count: "anulación" in small letters raises no alert, and an account note stands out only
    // when it is not indented. Counts must fill the whole line, so "6 artículos en total" stays
    // plain. An allergy is found in the middle of a dish line too.
    const Case cases[] = {
        {"cualquier cosa", 0, {false, true, false, true}},
        {"  NOTA: Sin espuma", 3, {false, true, false, false}},
        {"2 x Paella · CLIENTE CON ALERGIA: marisco", 4, {false, true, true, false}},
        {"   ALÉRGENOS: gluten", 4, {false, true, true, false}},
        {"NOTAS DE LA CUENTA: cumpleaños", 4, {false, true, true, false}},
        {"  NOTAS DE LA CUENTA: x", 4, {false, false, false, false}},
        {"ANULACIÓN · 1 x Caña", 2, {true, true, false, false}},
        {"MARCHAR PASE 2", 2, {true, true, false, false}},
        {"anulación", 2, {false, false, false, false}},
        {"Barra: 6 artículos", 5, {false, true, false, false}},
        {"6 artículos", 5, {false, true, false, false}},
        {"1 artículo", 5, {false, true, false, false}},
        {"6 artículos en total", 5, {false, false, false, false}},
        {"Mesa 4", 7, {false, true, false, true}},
        {"M12 · Terraza", 7, {false, true, false, true}},
        {"Terraza 3", 7, {false, true, false, true}},
        {"PASE 2", 7, {false, true, false, true}},
        {"Comensales: 4", 7, {false, true, false, true}},
        {"TOTAL 12 uds", 7, {false, true, false, true}},
        {"Mesas unidas", 7, {false, false, false, false}},
        {"1 x Caña", 1, {false, false, false, false}},
        // Held courses: the heading stands out, the dishes on hold do not.
        {"EN ESPERA · NO PREPARAR HASTA MARCHAR", 9, {false, true, false, false}},
        {"  PASE 2: 1 x Merluza", 10, {false, false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TicketLayout::comandaLine(QString::fromUtf8(c.line), c.position), c.style) << c.line;
}

} // namespace

TEST(TicketLayoutReportLines, AmountsStayWholeAndEmptyHeadingsGo) {
    struct Case {
        const char* name;
        const char* text;
        int width;
        QStringList lines;
    };
    // A pair that fits has its amount pushed to the last column: 9 characters of label, 9 spaces
    // and 6 of amount make 24. A value made of words stays one space after its label if it fits,
    // and otherwise goes to the right edge of its own line. A typed reason is wrapped as prose
    // although it has a colon; its first line fills exactly 32 columns. A heading with nothing
    // under it goes, and the blank lines around it collapse into one.
    const Case cases[] = {
        {"a row fits: the amount to the right", "Entradas: 5,00 €", 24, {"Entradas:         5,00 €"}},
        {"too long: the amount on a line of its own",
         "Efectivo trasladado del último recuento: 1.234,56 €",
         24,
         {"Efectivo trasladado del", "último recuento:", "              1.234,56 €"}},
        {"a sentence wraps with its amounts whole",
         "10% · Base 100,00 € · Cuota 10,00 € · Total 110,00 €",
         24,
         {"10% · Base 100,00 € ·", "Cuota 10,00 € · Total", "                110,00 €"}},
        {"a heading with nothing under it", "IVA documentado:\n\nPRUEBAS", 24, {"", "PRUEBAS"}},
        {"a heading with its lines", "IVA documentado:\n10%", 24, {"IVA documentado:", "10%"}},
        {"two empty headings leave one blank line", "A\n\nIVA:\n\nEmpleados:\n\nFIN", 24, {"A", "", "FIN"}},
        {"a value of words goes whole to the right of its own line",
         "Ticket medio por cuenta: Sin ventas\nTicket medio por comensal: No informado",
         32,
         {"Ticket medio por cuenta:", "                      Sin ventas",
          "Ticket medio por comensal:", "                    No informado"}},
        {"a value of words stays beside its label where the pair fits",
         "Ticket medio por comensal: No informado\n  Empleado con nombre largo: Sin ventas",
         48,
         {"Ticket medio por comensal: No informado", "  Empleado con nombre largo: Sin ventas"}},
        {"an indented pair that does not fit keeps its label's indent",
         "  Empleado con nombre largo: Sin ventas",
         32,
         {"  Empleado con nombre largo:", "                      Sin ventas"}},
        {"a carried account keeps its amount at the right",
         "  Terraza 12 · Familia García: 30,75 €",
         32,
         {"  Terraza 12 · Familia García:", "                         30,75 €"}},
        {"a carried account fits one line on wide paper",
         "  Terraza 12 · Familia García: 30,75 €",
         48,
         {"  Terraza 12 · Familia García:           30,75 €"}},
        {"a typed reason wraps as a sentence",
         "Motivo: Cierre anticipado por la lluvia de la tarde",
         32,
         {"Motivo: Cierre anticipado por la", "lluvia de la tarde"}},
    };
    for (const Case& c : cases) {
        QStringList expected;
        for (const QString& line : c.lines)
            expected.append(line);
        EXPECT_EQ(TicketLayout::reportLines(QString::fromUtf8(c.text), c.width), expected) << c.name;
    }
}

TEST(TicketLayoutReportLines, PairsStayWholeAndIndentsStayOnBothPapers) {
    // Lines of a Z as cashReportText writes them.
    const QString text = QStringLiteral("Impagos recuperados (no son nuevas ventas): 5,00 €\n"
                                        "10% · Base 19,23 € · Cuota 1,92 € · Total 21,15 €\n"
                                        "  07:55 · Luis · autorizado por Marta Gil\n"
                                        "  Corrección de forma de pago: 14,10 €\n"
                                        "    Corrección de forma de pago 14,10 € · autorizado por Marta Gil");
    // The label of 43 characters, a space and the amount of 6 need 50 columns, so the amount moves
    // down. The tax line needs 49, one too many, and its last amount goes to the right edge
    // without being split.
    EXPECT_EQ(TicketLayout::reportLines(text, 48),
              (QStringList{QStringLiteral("Impagos recuperados (no son nuevas ventas):"),
                           QStringLiteral("                                          5,00 €"),
                           QStringLiteral("10% · Base 19,23 € · Cuota 1,92 € · Total"),
                           QStringLiteral("                                         21,15 €"),
                           QStringLiteral("  07:55 · Luis · autorizado por Marta Gil"),
                           QStringLiteral("  Corrección de forma de pago:           14,10 €"),
                           QStringLiteral("    Corrección de forma de pago 14,10 € ·"),
                           QStringLiteral("    autorizado por Marta Gil")}));
    // On narrow paper a line breaks after a middle dot before it breaks inside a part:
    // "autorizado" would still fit behind "Luis ·", but the whole part moves down and repeats the
    // indent of two spaces.
    EXPECT_EQ(TicketLayout::reportLines(text, 32),
              (QStringList{QStringLiteral("Impagos recuperados (no son"), QStringLiteral("nuevas ventas):"),
                           QStringLiteral("                          5,00 €"),
                           QStringLiteral("10% · Base 19,23 € ·"), QStringLiteral("Cuota 1,92 € · Total"),
                           QStringLiteral("                         21,15 €"),
                           QStringLiteral("  07:55 · Luis ·"), QStringLiteral("  autorizado por Marta Gil"),
                           QStringLiteral("  Corrección de forma de pago:"),
                           QStringLiteral("                         14,10 €"),
                           QStringLiteral("    Corrección de forma de pago"),
                           QStringLiteral("                         14,10 €"),
                           QStringLiteral("    autorizado por Marta Gil")}));
    // A part that fits only without its separator ends its line without it.
    EXPECT_EQ(TicketLayout::reportLines(
                  QStringLiteral("    Anulación de unidades 7,05 € · autorizado por Marta"), 32),
              (QStringList{QStringLiteral("    Anulación de unidades 7,05 €"),
                           QStringLiteral("    autorizado por Marta")}));
}
