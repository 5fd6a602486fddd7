/*
 * Pins the exact ESC/POS bytes that EscPosRenderer produces for receipts, kitchen tickets, the
 * test page and reports. Layout is first checked as text through rowLines, then as printer bytes
 * through designed, comanda, testPage and report, with expected strings built from command bytes
 * plus text encoded on the printer's code page. kReset and kPartialCut frame the copies, so a
 * change to either sequence shifts many expectations. Training mode is shared state set by
 * setTrainingPrints; tests that switch it on depend on the fixture to clear it.
 */
#include "services/printing/escpos_bytes.h"
#include "services/printing/escpos_renderer.h"
#include "services/printing/escpos_writer.h"
#include "support/qt_printers.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// ESC a 0, ESC E 0, ESC M 0, GS ! 0, GS B 0: left, not bold, font A, normal size, not inverted.
// The order counts, because tests compare these 15 bytes as one run.
const QByteArray kReset =
    bytesOf({0x1B, 0x61, 0x00, 0x1B, 0x45, 0x00, 0x1B, 0x4D, 0x00, 0x1D, 0x21, 0x00, 0x1D, 0x42, 0x00});
// ESC d 4 feeds four lines, so the last text clears the cutter, then GS V 1 makes a cut that
// leaves the paper partly joined.
const QByteArray kPartialCut = bytesOf({0x1B, 0x64, 0x04, 0x1D, 0x56, 0x01});

// Any width other than 58 gets 576 dots. Columns are passed separately and aren't checked against
// the width, so callers keep to the pairs 58/32 and 80/48.
EscPosPaper paper(int width, int columns, const QString& codePage = QStringLiteral("cp858")) {
    EscPosPaper p;
    p.width = width;
    p.columns = columns;
    p.dots = width == 58 ? 384 : 576;
    p.codePage = codePage;
    return p;
}

// The bytes of one text on cp858.
QByteArray cp858(const QString& text) {
    return encodeEscPos(text, EscPosCodePage::of(QStringLiteral("cp858"))).bytes;
}

class EscPosRendererTest : public testing::Test {
protected:
    // Runs after a failed test too, so the training flag can't leak into the next one.
    void TearDown() override { setTrainingPrints(false); }

    const QList<TicketBlock> receipt = {
        TicketBlock::textBlock(QStringLiteral("BAR PEPE"), QStringLiteral("centro"), QStringLiteral("grande"),
                               true),
        TicketBlock::pairBlock(QStringLiteral("TOTAL"), QStringLiteral("17,90 €")),
    };
};

TEST(EscPosRowLines, FitsWeightedColumnsIntoWholeCharacters) {
    const TicketBlock pair = TicketBlock::pairBlock(QStringLiteral("a"), QStringLiteral("b"));
    // 1 + 29 + 1 makes 31 characters, so one of the 32 columns is left unused at the right; widths
    // 48 and 16 likewise give 47 and 15.
    EXPECT_EQ(EscPosRenderer::rowLines(pair, 32),
              QStringList{QStringLiteral("a") + QString(29, QLatin1Char(' ')) + "b"});
    EXPECT_EQ(EscPosRenderer::rowLines(pair, 48),
              QStringList{QStringLiteral("a") + QString(45, QLatin1Char(' ')) + "b"});
    // At 16 characters the amount's cell grows from 5 to 7 at the expense of the label.
    EXPECT_EQ(EscPosRenderer::rowLines(pair, 16),
              QStringList{QStringLiteral("a") + QString(13, QLatin1Char(' ')) + "b"});

    // The last list flags the right-aligned cells, here the quantity and both amounts. The widths
    // add up to 27 before and after the change, and three single spaces between cells bring the
    // line to 30.
    const TicketBlock item = TicketBlock::rowBlock({QStringLiteral("2"), QStringLiteral("Caña de barril"),
                                                    QStringLiteral("1,50 €"), QStringLiteral("3,00 €")},
                                                   {2, 9, 4, 4}, {true, false, true, true});
    // Widths 3, 14, 5, 5 become 7, 6, 7, 7: every amount gets seven characters, the name keeps six.
    EXPECT_EQ(EscPosRenderer::rowLines(item, 32),
              (QStringList{QStringLiteral("      2 Caña    1,50 €  3,00 €"), QStringLiteral("        de"),
                           QStringLiteral("        barril")}));
}

TEST(EscPosRowLines, AnAmountTooWideTakesRoomThenDropsItsCurrencySignButNeverWraps) {
    const TicketBlock total = TicketBlock::pairBlock(QStringLiteral("Total"), QStringLiteral("12.345,67 €"));
    // The amount has 11 characters with its sign; with a space and "Total" that is 17, one too
    // many for 16. Without " €" it has 9, and two spaces fit after the label. At 20 columns the
    // whole amount fits.
    EXPECT_EQ(EscPosRenderer::rowLines(total, 16), (QStringList{QStringLiteral("Total  12.345,67")}));
    EXPECT_EQ(EscPosRenderer::rowLines(total, 20), (QStringList{QStringLiteral("Total    12.345,67 €")}));
    // The large total at 58 mm (16 characters a line) and an item row of 32.
    const TicketBlock large = TicketBlock::pairBlock(QStringLiteral("TOTAL"), QStringLiteral("1.295,91 €"));
    EXPECT_EQ(EscPosRenderer::rowLines(large, 16), (QStringList{QStringLiteral("TOTAL 1.295,91 €")}));
    const TicketBlock item = TicketBlock::rowBlock({QStringLiteral("12"), QStringLiteral("Ración"),
                                                    QStringLiteral("102,90 €"), QStringLiteral("1.234,56 €")},
                                                   {2, 9, 4, 4}, {false, false, true, true});
    EXPECT_EQ(EscPosRenderer::rowLines(item, 32),
              (QStringList{QStringLiteral("12  Ración   102,90 € 1.234,56 €")}));
    // Only amounts lose the sign.
    const TicketBlock label =
        TicketBlock::rowBlock({QStringLiteral("Pan €"), QStringLiteral("x")}, {1, 1}, {false, false});
    EXPECT_EQ(EscPosRenderer::rowLines(label, 8),
              (QStringList{QStringLiteral("Pan  x"), QStringLiteral("€")}));
}

TEST_F(EscPosRendererTest, RowsAreLaidOutOnTheTextAsTheCodePagePrintsIt) {
    // cp850 has no euro sign: it prints "EUR", three characters where the layout counted one.
    const EscPosRenderer renderer(paper(80, 48, QStringLiteral("cp850")));
    const QList<TicketBlock> blocks = {
        TicketBlock::rowBlock({QStringLiteral("2"), QStringLiteral("Ración de calamares a la romana"),
                               QStringLiteral("10,50 €"), QStringLiteral("21,00 €")},
                              {2, 9, 4, 4}, {false, false, true, true}),
        TicketBlock::pairBlock(QStringLiteral("TOTAL"), QStringLiteral("1.234,56 €"),
                               QStringLiteral("enorme")),
    };
    const QByteArray bytes = renderer.designed(blocks, 1, false, 200, 100, 2, std::nullopt);
    QList<QByteArray> printed;
    // The style commands here are three bytes, ESC or GS, a letter and an argument, so skipping
    // three from the last one leaves just the printed text. A longer command, such as a QR code or
    // logo, would break this, so the blocks are limited to rows.
    for (QByteArray line : bytes.split('\n')) {
        // The text after the last command of the line.
        const qsizetype command = std::max(line.lastIndexOf('\x1b'), line.lastIndexOf('\x1d'));
        if (command >= 0)
            line = line.mid(command + 3);
        if (!line.isEmpty())
            printed.append(line);
    }
    for (const QByteArray& line : printed) {
        EXPECT_LE(line.size(), 48) << line.toStdString();
        EXPECT_FALSE(line.startsWith("EUR")) << line.toStdString();
        EXPECT_FALSE(line.startsWith("R ")) << line.toStdString();
    }
    EXPECT_TRUE(bytes.contains("10,50 EUR 21,00 EUR"));
    // Double width halves 48 to 24: 5 for the label, 7 spaces and 12 for the amount as printed.
    EXPECT_TRUE(bytes.contains("TOTAL       1.234,56 EUR\n")) << "24 characters a line at this size";
    // A text is wrapped between words as printed, not cut by the printer inside "EUR".
    const QByteArray text =
        renderer.designed({TicketBlock::textBlock(QString(46, QLatin1Char('x')) + QStringLiteral(" €"))}, 1,
                          false, 200, 100, 2, std::nullopt);
    // With the euro counted as one character the text has 48 and seems to fit; printed as EUR it
    // needs 50, so it breaks at the space.
    EXPECT_TRUE(text.contains(QByteArray(QByteArray(46, 'x') + "\nEUR\n")));
}

TEST_F(EscPosRendererTest, IndentedTextsKeepTheirIndentAndArrowsPrintAsAscii) {
    const EscPosRenderer renderer(paper(58, 32));
    const QByteArray bytes =
        renderer.designed({TicketBlock::textBlock(QStringLiteral("    NOTA: sin sal y con la salsa aparte")),
                           TicketBlock::textBlock(QStringLiteral("Corrección: Efectivo → Tarjeta"))},
                          1, false, 200, 100, 2, std::nullopt);
    // Indent and words up to "salsa" take 4 + 28 = 32 columns, so "aparte" wraps and repeats the
    // four spaces.
    EXPECT_TRUE(bytes.contains("    NOTA: sin sal y con la salsa\n    aparte\n"));
    EXPECT_TRUE(bytes.contains("Efectivo -> Tarjeta"));
    EXPECT_FALSE(bytes.contains("[?]"));
}

TEST_F(EscPosRendererTest, CopiesAreLimitedAndEachHasItsHeaderAndCut) {
    const EscPosRenderer renderer(paper(80, 48));
    // A count of 0 is raised to one copy, and a single copy has no "Copia" header; 9 is lowered to
    // five below.
    const QByteArray single = renderer.designed(receipt, 0, false, 200, 100, 2, std::nullopt);
    // ESC @ initialises the printer and has to come first, since it would undo the ESC t 19 that
    // selects cp858.
    EXPECT_TRUE(single.startsWith(QByteArray(bytesOf({0x1B, 0x40, 0x1B, 0x74, 0x13}) + kReset)));
    EXPECT_FALSE(single.contains("Copia"));
    EXPECT_EQ(single.count(kPartialCut), 1);
    EXPECT_TRUE(single.endsWith(QByteArray(kReset + kPartialCut)));

    const QByteArray five = renderer.designed(receipt, 9, false, 200, 100, 2, std::nullopt);
    EXPECT_EQ(five.count(kPartialCut), 5);
    EXPECT_EQ(five.count("BAR PEPE"), 5);
    const QByteArray header =
        bytesOf({0x1B, 0x61, 0x02, 0x1B, 0x4D, 0x01, 0x1D, 0x21, 0x00, 0x1B, 0x45, 0x00});
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(five.contains(
            QByteArray(kReset + header + QByteArray("Copia ") + QByteArray::number(i) + "/5\n")))
            << i;
    EXPECT_EQ(renderer.designed(receipt, 2, false, 200, 100, 2, std::nullopt).count("Copia "), 2);
}

TEST_F(EscPosRendererTest, BeepAndDrawerPulseComeOnceAfterTheLastCut) {
    EscPosPaper beeping = paper(80, 48);
    beeping.beep = true;
    const QByteArray bytes = EscPosRenderer(beeping).designed(receipt, 2, true, 200, 100, 5, std::nullopt);
    // ESC B 3 2 sounds the beeper, then ESC p 1 pulses the drawer on pin 5. Its times are in units
    // of 2 ms: 0x32 is 50 units or 100 ms, 0x64 is 100 units or 200 ms.
    EXPECT_TRUE(bytes.endsWith(
        QByteArray(kPartialCut + bytesOf({0x1B, 0x42, 0x03, 0x02, 0x1B, 0x70, 0x01, 0x32, 0x64}))));
    EXPECT_EQ(bytes.count(bytesOf({0x1B, 0x42, 0x03, 0x02})), 1);
    EXPECT_EQ(bytes.count(bytesOf({0x1B, 0x70})), 1);
    EXPECT_TRUE(EscPosRenderer(paper(80, 48))
                    .designed(receipt, 1, false, 200, 100, 2, std::nullopt)
                    .endsWith(kPartialCut));
}

TEST_F(EscPosRendererTest, InTrainingEveryCopyStartsWithTheInvertedBand) {
    setTrainingPrints(true);
    const QByteArray bytes =
        EscPosRenderer(paper(58, 32)).designed(receipt, 2, false, 200, 100, 2, std::nullopt);
    // The closing bytes switch inversion off and then set right alignment, which already belongs
    // to the copy header, so a match also shows that the band comes directly before that header.
    const QByteArray band =
        kReset +
        bytesOf({0x1B, 0x61, 0x01, 0x1B, 0x4D, 0x00, 0x1D, 0x21, 0x00, 0x1B, 0x45, 0x01, 0x1D, 0x42, 0x01}) +
        cp858(QStringLiteral("FORMACIÓN · NO ES UNA VENTA REAL")) + "\n" +
        bytesOf({0x1D, 0x42, 0x00, 0x1B, 0x61, 0x02});
    EXPECT_EQ(bytes.count(band), 2);
    EXPECT_LT(bytes.indexOf(band), bytes.indexOf("Copia 1/2"));
    // The 32-character legend exactly fills 58 mm paper; 48 columns pad it.
    EXPECT_TRUE(EscPosRenderer(paper(80, 48))
                    .designed(receipt, 1, false, 200, 100, 2, std::nullopt)
                    .contains(QByteArray(cp858(QStringLiteral("FORMACIÓN · NO ES UNA VENTA REAL")) +
                                         QByteArray(16, ' ') + "\n")));
}

TEST_F(EscPosRendererTest, DrawsEachKindOfBlock) {
    TicketBlock blank;
    blank.kind = TicketBlockKind::blank;
    const MonoBitmap logo{8, 1, bytesOf({0xAA})};
    const EscPosRenderer renderer(paper(58, 32));
    // Strips the framing so that just the block's own bytes remain: 2 + 3 bytes of ESC @ and ESC t
    // n and a reset in front, and a reset with the cut behind. This holds for one copy without
    // drawer pulse, beep, training band or notice.
    const auto drawn = [&](const TicketBlock& block, const std::optional<MonoBitmap>& bitmap = std::nullopt) {
        const QByteArray bytes = renderer.designed({block}, 1, false, 200, 100, 2, bitmap);
        const qsizetype start = 5 + kReset.size();
        return bytes.mid(start, bytes.size() - start - kReset.size() - kPartialCut.size());
    };
    const QByteArray normal = bytesOf({0x1B, 0x4D, 0x00, 0x1D, 0x21, 0x00, 0x1B, 0x45, 0x00});
    const QByteArray left = bytesOf({0x1B, 0x61, 0x00});
    EXPECT_EQ(drawn(TicketBlock::separatorBlock(QStringLiteral("ninguno"))), "\n");
    EXPECT_EQ(drawn(blank), "\n");
    EXPECT_EQ(drawn(TicketBlock::separatorBlock(QStringLiteral("linea"))),
              left + normal + QByteArray(32, char(0xC4)) + "\n");
    EXPECT_EQ(drawn(TicketBlock::logoBlock(60)), QByteArray());
    // After centring, GS v 0 gives the size as little-endian pairs: 1 byte across, since 8 dots
    // fill one byte, and 1 row. Then come the single data byte and a newline.
    EXPECT_EQ(drawn(TicketBlock::logoBlock(60), logo),
              bytesOf({0x1B, 0x61, 0x01, 0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x01, 0x00, 0xAA, 0x0A}));
    // Small bold text wraps at the small font's 42 characters.
    EXPECT_EQ(drawn(TicketBlock::textBlock(QString(50, QLatin1Char('x')), QStringLiteral("der"),
                                           QStringLiteral("pequena"), true)),
              bytesOf({0x1B, 0x61, 0x02, 0x1B, 0x4D, 0x01, 0x1D, 0x21, 0x00, 0x1B, 0x45, 0x01}) +
                  QByteArray(42, 'x') + "\n" + QByteArray(8, 'x') + "\n");
    // A small bold row is laid out on the normal 32 columns.
    EXPECT_EQ(drawn(TicketBlock::pairBlock(QStringLiteral("a"), QStringLiteral("b"),
                                           QStringLiteral("pequena"), true)),
              left + bytesOf({0x1B, 0x4D, 0x00, 0x1D, 0x21, 0x00, 0x1B, 0x45, 0x01}) + "a" +
                  QByteArray(29, ' ') + "b\n");
    const QByteArray qr = drawn(TicketBlock::qrBlock(QStringLiteral("abc"), QStringLiteral("Opina")));
    EXPECT_TRUE(
        qr.startsWith(QByteArray(bytesOf({0x1B, 0x61, 0x01}) + normal + bytesOf({0x1D, 0x28, 0x6B, 0x04}))));
    // Module size 4 on 58 mm paper; the 80 mm test page expects 6.
    EXPECT_TRUE(qr.contains(bytesOf({0x31, 0x43, 0x04})));
    // 0x31 0x51 0x30 prints the symbol stored by the earlier commands. The caption follows in the
    // small font; with an empty caption nothing comes after the newline.
    EXPECT_TRUE(qr.endsWith(
        QByteArray(bytesOf({0x31, 0x51, 0x30, 0x0A, 0x1B, 0x4D, 0x01, 0x1D, 0x21, 0x00, 0x1B, 0x45, 0x00}) +
                   "Opina\n")));
    EXPECT_TRUE(drawn(TicketBlock::qrBlock(QStringLiteral("abc"), QString()))
                    .endsWith(bytesOf({0x31, 0x51, 0x30, 0x0A})));
}

TEST_F(EscPosRendererTest, TextThePageCannotShowAddsTheNoticeToThatAndLaterCopies) {
    // Œ is missing from cp858 but present in Windows-1252, so the same text needs the "[?]" mark
    // and the notice on one page and neither on the other.
    const QList<TicketBlock> blocks = {TicketBlock::textBlock(QStringLiteral("Œuvre"))};
    const QByteArray notice =
        bytesOf({0x1B, 0x61, 0x00, 0x1B, 0x4D, 0x01, 0x1D, 0x21, 0x00, 0x1B, 0x45, 0x00}) +
        QByteArray("Texto no representable en esta impresora marcado con [?].\n");
    const QByteArray bytes =
        EscPosRenderer(paper(80, 48)).designed(blocks, 2, false, 200, 100, 2, std::nullopt);
    EXPECT_EQ(bytes.count(notice), 2);
    EXPECT_TRUE(bytes.contains("[?]uvre"));
    EXPECT_FALSE(EscPosRenderer(paper(80, 48, QStringLiteral("wpc1252")))
                     .designed(blocks, 1, false, 200, 100, 2, std::nullopt)
                     .contains("Texto no representable"));
}

TEST_F(EscPosRendererTest, KitchenTicketsPrintBigLinesByPaperWidth) {
    const QString body =
        QStringLiteral("Mesa 4 · Salón principal junto a la ventana\n1 x Caña\nALÉRGENOS: ⚠ gluten");
    struct Case {
        int width, columns;
        int sizeByte;
        int bigColumns;
    };
    // In GS ! the low half of the byte scales height and the high half width. 0x01 doubles just
    // the height, so 58 mm keeps its 32 columns; 0x11 doubles both, so 48 become 24.
    const Case cases[] = {{58, 32, 0x01, 32}, {80, 48, 0x11, 24}};
    for (const Case& c : cases) {
        const QByteArray bytes =
            EscPosRenderer(paper(c.width, c.columns)).comanda(QStringLiteral("COMANDA · COCINA"), body, 1);
        const QByteArray big = kReset + bytesOf({0x1D, 0x21, c.sizeByte, 0x1B, 0x45, 0x01});
        // The 43 characters of the table line wrap to two lines at either width: at 32 after
        // "junto a", at 24 after "principal".
        const QStringList header =
            wrapText(QStringLiteral("Mesa 4 · Salón principal junto a la ventana"), c.bigColumns);
        QByteArray expectedHeader = big;
        for (const QString& piece : header)
            expectedHeader += cp858(piece) + "\n";
        EXPECT_TRUE(bytes.contains(expectedHeader)) << c.width;
        EXPECT_EQ(header.size(), 2) << c.width;
        // Ordinary lines reset first, so neither size nor bold carries over from the table line.
        // 0xA4 is ñ on cp858.
        EXPECT_TRUE(
            bytes.contains(QByteArray(kReset + bytesOf({0x1B, 0x45, 0x00}) + "1 x Ca" + char(0xA4) + "a\n")))
            << c.width;
        // Allergens are framed at normal size, so the stars span c.columns, not bigColumns. The
        // warning sign isn't on the page and prints as ATENCIÓN.
        const QByteArray stars(c.columns, '*');
        EXPECT_TRUE(bytes.contains(QByteArray(kReset + bytesOf({0x1B, 0x45, 0x01}) + stars + "\n" +
                                              cp858(QStringLiteral("ALÉRGENOS: ATENCIÓN gluten")) + "\n" +
                                              stars + "\n")))
            << c.width;
        // Title: left, font A, big, bold.
        EXPECT_TRUE(bytes.contains(QByteArray(
            bytesOf({0x1B, 0x61, 0x00, 0x1B, 0x4D, 0x00, 0x1D, 0x21, c.sizeByte, 0x1B, 0x45, 0x01}) +
            cp858(QStringLiteral("COMANDA · COCINA")) + "\n")))
            << c.width;
        EXPECT_TRUE(bytes.contains(cp858(QStringLiteral("FISCAL NO CONECTADO · CONTROL INTERNO"))));
        EXPECT_TRUE(bytes.endsWith(QByteArray(kReset + kPartialCut)));
    }
}

TEST_F(EscPosRendererTest, KitchenAlertsPrintInvertedAcrossThePaper) {
    const QByteArray bytes =
        EscPosRenderer(paper(80, 48))
            .comanda(QStringLiteral("BARRA"), QStringLiteral("Mesa 2\nANULACIÓN 1 x Caña"), 1);
    // Already encoded, so its size is 18 bytes, one per character, and 24 - 18 adds 6 spaces.
    // Inversion colours just the printed cells, spaces included, hence the padding to carry the
    // black to the edge.
    const QByteArray line = cp858(QStringLiteral("ANULACIÓN 1 x Caña"));
    EXPECT_TRUE(bytes.contains(
        QByteArray(kReset + bytesOf({0x1D, 0x21, 0x11, 0x1B, 0x45, 0x01, 0x1D, 0x42, 0x01}) + line +
                   QByteArray(24 - line.size(), ' ') + "\n" + bytesOf({0x1D, 0x42, 0x00}))));
}

TEST_F(EscPosRendererTest, KitchenCopiesNameTheirNumberInTheTitle) {
    EscPosPaper beeping = paper(58, 32);
    beeping.beep = true;
    const QByteArray two =
        EscPosRenderer(beeping).comanda(QStringLiteral("COMANDA · BARRA"), QStringLiteral("x"), 2);
    EXPECT_TRUE(two.contains(QByteArray(cp858(QStringLiteral("COMANDA · BARRA · copia 1/2")) + "\n")));
    EXPECT_TRUE(two.contains(QByteArray(cp858(QStringLiteral("COMANDA · BARRA · copia 2/2")) + "\n")));
    EXPECT_EQ(two.count(kPartialCut), 2);
    // Two copies, one beep, after the last cut. comanda gets no drawer argument here and its
    // output holds no ESC p.
    EXPECT_TRUE(two.endsWith(QByteArray(kPartialCut + bytesOf({0x1B, 0x42, 0x03, 0x02}))));
    EXPECT_FALSE(two.contains(bytesOf({0x1B, 0x70})));
    const QByteArray one =
        EscPosRenderer(paper(58, 32)).comanda(QStringLiteral("COMANDA · BARRA"), QStringLiteral("x"), 0);
    EXPECT_FALSE(one.contains("copia"));

    setTrainingPrints(true);
    const QByteArray training =
        EscPosRenderer(paper(58, 32)).comanda(QStringLiteral("T"), QStringLiteral("x"), 1);
    EXPECT_EQ(training.count(cp858(QStringLiteral("FORMACIÓN · NO ES UNA VENTA REAL"))), 2);
    EXPECT_EQ(training.count("NO PREPARAR"), 1) << "a practice round on the kitchen's printer";
    EXPECT_FALSE(training.contains(cp858(QStringLiteral("FISCAL NO CONECTADO"))));
    // Cleared here and not left to TearDown, because the next check needs the flag off within this
    // test.
    setTrainingPrints(false);
    EXPECT_FALSE(EscPosRenderer(paper(58, 32))
                     .comanda(QStringLiteral("T"), QStringLiteral("x"), 1)
                     .contains("NO PREPARAR"));
}

TEST_F(EscPosRendererTest, TheTestPageShowsTheTableAndSizesOfThePrinter) {
    EscPosPaper windows = paper(80, 48, QStringLiteral("wpc1252"));
    const QByteArray page = EscPosRenderer(windows).testPage(QStringLiteral("Red · 10.0.0.5:9100"), true,
                                                             std::nullopt, QStringLiteral("Barra"));
    const auto encoded = [](const QString& text) {
        return encodeEscPos(text, EscPosCodePage::of(QStringLiteral("wpc1252"))).bytes;
    };
    EXPECT_TRUE(page.startsWith(QByteArray(bytesOf({0x1B, 0x40, 0x1B, 0x74, 0x10, 0x1B, 0x61, 0x01, 0x1B,
                                                    0x4D, 0x00, 0x1D, 0x21, 0x11, 0x1B, 0x45, 0x01}) +
                                           "PRUEBA\n")));
    EXPECT_TRUE(page.contains(
        encoded(QStringLiteral("80 mm · 48 col · 576 puntos · WPC1252 · Windows Latin-1 (n=16)\n"))));
    // The "linea" separator has no box character on Windows-1252.
    EXPECT_TRUE(page.contains(QByteArray(QByteArray(48, '=') + "\n" + QByteArray(48, char(0xB7)) + "\n" +
                                         QByteArray(48, '-') + "\n")));
    EXPECT_TRUE(page.contains(encoded(QStringLiteral("Enorme · 24 caracteres\n"))));
    EXPECT_TRUE(page.contains(QByteArray(bytesOf({0x1B, 0x4D, 0x00, 0x1D, 0x21, 0x11, 0x1B, 0x45, 0x00}) +
                                         "123456789012345678901234\n")));
    // The ruler fills a line of the small font: 576 dots at 9 per character give 64 digits.
    EXPECT_TRUE(
        page.contains(QByteArray(bytesOf({0x1B, 0x4D, 0x01, 0x1D, 0x21, 0x00, 0x1B, 0x45, 0x00}) +
                                 "1234567890123456789012345678901234567890123456789012345678901234\n")));
    EXPECT_TRUE(page.contains(encoded(QStringLiteral("Cajón configurado: pruébalo con «Probar cajón».\n"))));
    EXPECT_TRUE(page.contains(bytesOf({0x31, 0x43, 0x06})));
    EXPECT_TRUE(page.endsWith(kPartialCut));
    EXPECT_FALSE(page.contains("Texto no representable"));

    // The override changes the number reported on the page, while text is still encoded on
    // Windows-1252: ó stays 0xF3.
    windows.codePageNumber = 47;
    const QByteArray numbered = EscPosRenderer(windows).testPage({}, false, std::nullopt, {});
    EXPECT_TRUE(numbered.contains("(n=47)\n"));
    EXPECT_TRUE(numbered.contains("Sin caj\xF3n en esta impresora.\n"));
    // This page is on cp858, which has the box line, so the separator is 0xC4 again. The sentence
    // checked last has 26 characters up to its comma; adding " cambia" would make 33, over the 32
    // columns.
    const QByteArray narrow = EscPosRenderer(paper(58, 32)).testPage({}, false, std::nullopt, {});
    EXPECT_TRUE(narrow.contains(QByteArray(QByteArray(32, char(0xC4)) + "\n")));
    // Fixed sentences break between words on narrow paper.
    EXPECT_TRUE(narrow.contains("Si ves [?] o letras raras,\ncambia la p")) << narrow.toStdString();
}

} // namespace

TEST_F(EscPosRendererTest, ReportsPrintInThePlainStyle) {
    const QString text = QStringLiteral(
        "Jornada del 03/10/2026 (corte 06:00)\nZ · 03/10/2026 23:40\n\n"
        "Efectivo trasladado del último recuento: 1.234,56 €\nComensales: 0\n\nIVA documentado:\n\nPRUEBAS");
    const QByteArray bytes = EscPosRenderer(paper(80, 48)).report(QStringLiteral("Z-000001"), text, 1);
    // Finds each GS ! and reads its argument byte, which must be 0; the step of 2 resumes the
    // search at that byte.
    for (qsizetype at = bytes.indexOf("\x1d\x21"); at >= 0; at = bytes.indexOf("\x1d\x21", at + 2))
        EXPECT_EQ(bytes.at(at + 2), 0) << "no enlarged line at byte " << at;
    EXPECT_TRUE(bytes.contains(QByteArray(cp858(QStringLiteral("Comensales: 0")) + "\n")));
    // 38 spaces and 10 characters reach column 48. The label has 40, and with a space and the
    // amount would need 51, so the amount moves to its own line.
    EXPECT_TRUE(bytes.contains(QByteArray(QByteArray(38, ' ') + cp858(QStringLiteral("1.234,56 €")) + "\n")))
        << "an amount that does not fit beside its label goes whole to the right";
    // A heading with no lines under it is left out of the printout.
    EXPECT_FALSE(bytes.contains(cp858(QStringLiteral("IVA documentado"))));
    EXPECT_TRUE(bytes.endsWith(QByteArray(kReset + kPartialCut)));
}
