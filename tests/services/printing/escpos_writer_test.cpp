/*
 * Pins down the exact bytes the receipt writer sends for fixed input, so most expectations are hex
 * dumps compared whole. Command checks build an EscPosPaper with paperWith, hand it to a fresh
 * EscPosWriter and read back what the commands appended; text checks go straight to encodeEscPos
 * with a page looked up by id. The tests move from the code page tables through commands, QR
 * sizing and text encoding to line wrapping and the paper derived from a PrinterDevice. They share
 * no state, so their order does not matter.
 */
#include "data/printing/printer_device.h"
#include "domain/code_pages.h"
#include "domain/pos_exception.h"
#include "services/printing/escpos_bytes.h"
#include "services/printing/escpos_writer.h"
#include "support/qt_printers.h"
#include "support/refusal.h"

#include <functional>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// Fields not set here keep the defaults of EscPosPaper. Without a number the page announces its
// own table, so cp858 sends 19 (hex 13); a number replaces it, as 47 (hex 2F) does in the init
// cases.
EscPosPaper paperWith(const QString& codePage, const QString& cut = QStringLiteral("parcial"),
                      std::optional<int> number = std::nullopt) {
    EscPosPaper paper;
    paper.codePage = codePage;
    paper.cut = cut;
    paper.codePageNumber = number;
    return paper;
}

// A new writer holds no bytes: the beep case expects its own four and nothing before them. A test
// that wants the printer set up has to call init itself.
QString written(const EscPosPaper& paper, const std::function<void(EscPosWriter&)>& commands) {
    EscPosWriter writer(paper);
    commands(writer);
    return hexOf(writer.bytes());
}

QString encoded(const QString& text, const char* page) {
    return hexOf(encodeEscPos(text, EscPosCodePage::of(QString::fromLatin1(page))).bytes);
}

TEST(EscPosCodePages, AgreeWithPublishedBytes) {
    struct Case {
        CodePage page;
        char16_t character;
        int byte;
    };
    const Case cases[] = {
        {CodePage::cp437, u'ñ', 0xA4},  {CodePage::cp437, u'ü', 0x81},  {CodePage::cp437, u'─', 0xC4},
        {CodePage::cp850, u'ñ', 0xA4},  {CodePage::cp850, u'ü', 0x81},  {CodePage::cp850, u'ı', 0xD5},
        {CodePage::cp850, u'Ñ', 0xA5},  {CodePage::cp858, u'€', 0xD5},  {CodePage::cp858, u'ñ', 0xA4},
        {CodePage::cp1252, u'€', 0x80}, {CodePage::cp1252, u'ñ', 0xF1}, {CodePage::cp1252, u'ü', 0xFC},
        {CodePage::cp1252, u'Œ', 0x8C},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeCodePageChar(c.character, c.page), std::optional<unsigned char>(c.byte)) << c.byte;
        EXPECT_EQ(decodeCodePage(QByteArray(1, char(c.byte)), c.page), QString(QChar(c.character))) << c.byte;
    }
    // Byte D5 is where cp850 and cp858 part: ı on the first, € on the second. Each character must
    // therefore be absent from the other page instead of landing on the wrong sign.
    EXPECT_EQ(encodeCodePageChar(U'€', CodePage::cp850), std::nullopt);
    EXPECT_EQ(encodeCodePageChar(U'ı', CodePage::cp858), std::nullopt);
    // Decoding does not stop at a hole in the table: 81 and 90 are undefined in Windows-1252 and
    // each becomes U+FFFD, so three bytes still give three characters.
    EXPECT_EQ(decodeCodePage(QByteArrayView("\x81\x90\x41"), CodePage::cp1252),
              QStringLiteral("\uFFFD\uFFFDA"));
}

TEST(EscPosCodePages, ThreePrinterTablesInTheirOrderAndCp858ForAnythingElse) {
    QStringList ids;
    for (const EscPosCodePage& page : EscPosCodePage::all())
        ids.append(page.id + QLatin1Char('=') + QString::number(page.number));
    EXPECT_EQ(ids, (QStringList{"cp858=19", "cp850=2", "wpc1252=16"}));
    // cp437 has a character table but is not among the pages a printer can be set to, so it falls
    // back to cp858 just as an empty id does.
    EXPECT_EQ(EscPosCodePage::of(QStringLiteral("cp437")).id, "cp858");
    EXPECT_EQ(EscPosCodePage::of({}).id, "cp858");
    EXPECT_EQ(EscPosCodePage::of(QStringLiteral("wpc1252")).label, "WPC1252 · Windows Latin-1");
    // The five undefined bytes of Windows-1252 map to nothing.
    EXPECT_EQ(EscPosCodePage::of(QStringLiteral("wpc1252")).table.size(), 123);
}

TEST(EscPosWriter, EmitsTheExactBytesOfEveryCommand) {
    const EscPosPaper paper = paperWith(QStringLiteral("cp858"));
    struct Case {
        const char* name;
        EscPosPaper paper;
        std::function<void(EscPosWriter&)> commands;
        const char* expected;
    };
    // cut feeds four lines before cutting, since the blade sits above the print head; with ninguno
    // it feeds two more instead. reset puts each style back with its own command and sends no 1B
    // 40, so the selected character table stays. Drawer times go out in units of 2 ms held between
    // 1 and 255: 200 and 100 become hex 64 and 32, 0 becomes 01 and 1000 becomes FF.
    const Case cases[] = {
        {"init cp858", paper, [](EscPosWriter& w) { w.init(); }, "1B 40 1B 74 13"},
        {"init cp850", paperWith(QStringLiteral("cp850")), [](EscPosWriter& w) { w.init(); },
         "1B 40 1B 74 02"},
        {"init wpc1252", paperWith(QStringLiteral("wpc1252")), [](EscPosWriter& w) { w.init(); },
         "1B 40 1B 74 10"},
        {"init number", paperWith(QStringLiteral("wpc1252"), {}, 47), [](EscPosWriter& w) { w.init(); },
         "1B 40 1B 74 2F"},
        {"init unknown page", paperWith(QStringLiteral("cp437")), [](EscPosWriter& w) { w.init(); },
         "1B 40 1B 74 13"},
        {"align", paper,
         [](EscPosWriter& w) {
             // The last call shows the fallback: an alignment the writer does not know, otro, is
             // sent as left, like izq.
             w.align(QStringLiteral("centro"));
             w.align(QStringLiteral("der"));
             w.align(QStringLiteral("izq"));
             w.align(QStringLiteral("otro"));
         },
         "1B 61 01 1B 61 02 1B 61 00 1B 61 00"},
        {"bold, font, reverse", paper,
         [](EscPosWriter& w) {
             w.bold(true);
             w.smallFont(true);
             w.reverse(true);
             w.reverse(false);
         },
         "1B 45 01 1B 4D 01 1D 42 01 1D 42 00"},
        {"size", paper,
         [](EscPosWriter& w) {
             // Width and height share one byte, each less one, with the width in the high half: 2
             // by 2 gives 11 and 1 by 2 gives 01.
             w.size(2, 2);
             w.size(1, 2);
             w.size(1, 1);
         },
         "1D 21 11 1D 21 01 1D 21 00"},
        {"feed", paper,
         [](EscPosWriter& w) {
             // The line count is a single byte, so 300 stops at 255 and a negative count becomes 0
             // instead of wrapping round to a long feed.
             w.feed(300);
             w.feed(-1);
         },
         "1B 64 FF 1B 64 00"},
        {"line", paper,
         [](EscPosWriter& w) {
             // Line breaks inside the text are dropped. Only the 0A that line adds itself moves
             // the paper, so one call stays one printed line.
             w.line();
             w.line(u"a\nb\r");
         },
         "0A 61 62 0A"},
        {"reset", paper, [](EscPosWriter& w) { w.reset(); }, "1B 61 00 1B 45 00 1B 4D 00 1D 21 00 1D 42 00"},
        {"cut total", paperWith({}, QStringLiteral("total")), [](EscPosWriter& w) { w.cut(); },
         "1B 64 04 1D 56 00"},
        {"cut parcial", paper, [](EscPosWriter& w) { w.cut(); }, "1B 64 04 1D 56 01"},
        {"cut ninguno", paperWith({}, QStringLiteral("ninguno")), [](EscPosWriter& w) { w.cut(); },
         "1B 64 04 1B 64 02"},
        {"beep", paper, [](EscPosWriter& w) { w.beep(); }, "1B 42 03 02"},
        {"drawer defaults", paper, [](EscPosWriter& w) { w.drawerPulse(200, 100, 2); }, "1B 70 00 32 64"},
        {"drawer pin 5", paper, [](EscPosWriter& w) { w.drawerPulse(200, 100, 5); }, "1B 70 01 32 64"},
        {"drawer clamped", paper, [](EscPosWriter& w) { w.drawerPulse(0, 1, 3); }, "1B 70 00 01 01"},
        {"drawer long", paper, [](EscPosWriter& w) { w.drawerPulse(1000, 600, 2); }, "1B 70 00 FF FF"},
        {"raster", paper,
         [](EscPosWriter& w) {
             // Nine dots need two bytes a row, so the header carries 02 00 for the bytes in a row
             // and 02 00 for the rows, low byte first, ahead of the four data bytes.
             w.raster(MonoBitmap{9, 2, bytesOf({0xFF, 0x80, 0x01, 0x00})});
         },
         "1D 76 30 00 02 00 02 00 FF 80 01 00"},
        {"qr", paper, [](EscPosWriter& w) { w.qr(QStringLiteral("abc"), 6); },
         "1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 06 1D 28 6B 03 00 31 45 31 "
         "1D 28 6B 06 00 31 50 30 61 62 63 1D 28 6B 03 00 31 51 30"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.paper, c.commands), c.expected) << c.name;
}

// The stored length is the UTF-8 size plus three: ñ gives 2 + 3 = 05 00, and 300 letters give 303,
// hex 12F, sent low byte first as 2F 01. The module is held between 1 and 16, so 20 goes out as 10
// and 0 as 01.
TEST(EscPosWriter, QrLimitsTheModuleAndStoresUtf8WhateverThePage) {
    EscPosWriter large(paperWith(QStringLiteral("cp850")));
    large.qr(QStringLiteral("ñ"), 20);
    EXPECT_THAT(hexOf(large.bytes()).toStdString(), testing::HasSubstr("31 43 10"));
    EXPECT_THAT(hexOf(large.bytes()).toStdString(), testing::HasSubstr("1D 28 6B 05 00 31 50 30 C3 B1 1D"));
    EscPosWriter small(paperWith(QStringLiteral("cp858")));
    small.qr(QString(300, QLatin1Char('x')), 0);
    EXPECT_THAT(hexOf(small.bytes()).toStdString(), testing::HasSubstr("31 43 01"));
    EXPECT_THAT(hexOf(small.bytes()).toStdString(), testing::HasSubstr("1D 28 6B 2F 01 31 50 30 78"));
    // A payload no symbol can hold is refused whole instead of wrapping its length bytes.
    EscPosWriter tooLong(paperWith(QStringLiteral("cp858")));
    // The buffer is compared before and after, because a command begun and left unfinished would
    // make the printer take the following text as its data.
    const QByteArray before = tooLong.bytes();
    EXPECT_THROW(tooLong.qr(QString(EscPosWriter::kMaxQrBytes + 1, QLatin1Char('x')), 6), PosException);
    EXPECT_EQ(tooLong.bytes(), before);
}

TEST(EscPosWriter, QrModuleShrinksUntilTheSymbolFitsThePaper) {
    // Bytes at level M: up to 624 fill 93 modules, 911 fill 113, 1125 fill 125, 1452 fill 141, 2331
    // fill 177; one more byte takes the next size. 58 mm paper has 384 dots, 80 mm 576.
    const struct {
        int bytes;
        int at58;
        int at80;
    } cases[] = {
        {1, 4, 6},    {624, 4, 6},  {625, 3, 5},  {911, 3, 5},  {912, 3, 4},
        {1125, 3, 4}, {1126, 2, 4}, {1452, 2, 4}, {1453, 2, 3}, {2331, 2, 3},
    };
    // The module asked for is an upper limit. On 384 dots, 624 bytes fit at four dots (93 x 4 =
    // 372), but one byte more needs 97 modules, 388 dots, so it drops to three. On 576 dots the
    // same step goes from six (558) to five (485).
    for (const auto& c : cases) {
        const QByteArray data(c.bytes, 'x');
        EXPECT_EQ(EscPosWriter::qrModule(data, 4, 384), c.at58) << c.bytes;
        EXPECT_EQ(EscPosWriter::qrModule(data, 6, 576), c.at80) << c.bytes;
    }
    // A character beyond ASCII counts its UTF-8 bytes.
    EXPECT_EQ(EscPosWriter::qrModule(QString(313, QChar(0xF1)).toUtf8(), 6, 576), 5);
    // The smallest QR symbol is 21 modules wide, so 20 dots cannot hold one even at a dot per
    // module; 0 is the answer for no fit.
    EXPECT_EQ(EscPosWriter::qrModule(QByteArray(100, 'x'), 6, 20), 0);

    // The writer sends that module for its paper and refuses what level M cannot hold.
    EscPosPaper narrow = paperWith(QStringLiteral("cp858"));
    // The dots are set by hand along with the width because this paper does not come from
    // EscPosPaper::of. The largest payload takes 177 modules, 354 of the 384 dots at two each,
    // hence module 02 although 4 is asked for.
    narrow.width = 58;
    narrow.dots = 384;
    EscPosWriter writer(narrow);
    writer.qr(QString(EscPosWriter::kMaxQrBytes, QLatin1Char('x')), 4);
    EXPECT_THAT(hexOf(writer.bytes()).toStdString(), testing::HasSubstr("31 43 02"));
    const QByteArray before = writer.bytes();
    EXPECT_EQ(refusalOf([&] { writer.qr(QString(EscPosWriter::kMaxQrBytes + 1, QLatin1Char('x')), 4); }),
              QStringLiteral("El código QR es demasiado largo para imprimirlo."));
    EXPECT_EQ(writer.bytes(), before);
}

TEST(EscPosEncoding, UsesThePageFirstThenReplacesOrTransliterates) {
    struct Case {
        QString text;
        const char* cp858;
        const char* cp850;
        const char* wpc1252;
    };
    // A character is replaced only where the page lacks it: € is one byte on cp858 and wpc1252 but
    // the letters EUR on cp850, and ž is 9E on wpc1252 but a plain z elsewhere. A tab becomes a
    // space; the other control characters vanish.
    const Case cases[] = {
        {QStringLiteral("€ 12,50"), "D5 20 31 32 2C 35 30", "45 55 52 20 31 32 2C 35 30",
         "80 20 31 32 2C 35 30"},
        {QStringLiteral("─"), "C4", "C4", "2D"},
        {QStringLiteral("Ł"), "4C", "4C", "4C"},
        {QStringLiteral("ñÑüÜ"), "A4 A5 81 9A", "A4 A5 81 9A", "F1 D1 FC DC"},
        {QStringLiteral("a\tb\nc\r\x01"), "61 20 62 63", "61 20 62 63", "61 20 62 63"},
        {QStringLiteral("“x” – ·…"), "22 78 22 20 2D 20 FA 2E 2E 2E", "22 78 22 20 2D 20 FA 2E 2E 2E",
         "93 78 94 20 96 20 B7 85"},
        {QStringLiteral("ő ž ⚠"), "6F 20 7A 20 21", "6F 20 7A 20 21", "6F 20 9E 20 21"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encoded(c.text, "cp858"), c.cp858) << c.text.toStdString();
        EXPECT_EQ(encoded(c.text, "cp850"), c.cp850) << c.text.toStdString();
        EXPECT_EQ(encoded(c.text, "wpc1252"), c.wpc1252) << c.text.toStdString();
    }
    // Spanish letters are on every page.
    for (const EscPosCodePage& page : EscPosCodePage::all()) {
        const EscPosText text = encodeEscPos(u"áéíóú ÁÉÍÓÚ ñÑ üÜ çÇ ¿¡ºª", page);
        EXPECT_FALSE(text.lossy) << page.id.toStdString();
        EXPECT_FALSE(text.bytes.contains('?')) << page.id.toStdString();
    }
}

TEST(EscPosEncoding, MarksWhatNoPageCanShowAndTheWriterRemembersIt) {
    const EscPosText ligature = encodeEscPos(u"Œ", EscPosCodePage::of(QStringLiteral("cp850")));
    EXPECT_EQ(hexOf(ligature.bytes), "5B 3F 5D");
    EXPECT_TRUE(ligature.lossy);
    EXPECT_FALSE(encodeEscPos(u"Œ", EscPosCodePage::of(QStringLiteral("wpc1252"))).lossy);
    EXPECT_EQ(encoded(QStringLiteral("Œ"), "cp858"), "5B 3F 5D");
    // The emoji is two UTF-16 units but one code point, so it leaves a single mark.
    EXPECT_EQ(encoded(QString::fromUcs4(U"😀"), "cp858"), "5B 3F 5D");

    EscPosWriter writer(paperWith(QStringLiteral("cp858")));
    writer.text(u"Caña");
    EXPECT_FALSE(writer.lossy());
    writer.line(u"日");
    // This line encodes without loss and must not clear the flag set by the one before it.
    writer.line(u"ok");
    EXPECT_TRUE(writer.lossy());
}

TEST(WrapText, BreaksAtSpacesAndOnlyCutsLongWords) {
    struct Case {
        QString text;
        int width;
        QStringList lines;
    };
    // A line may fill the width exactly, as abc def does at 7. A word too long for the width
    // starts on a new line before it is cut, so at 4 the ab is not topped up. Leading spaces go,
    // inner runs stay. Width 0 turns wrapping off, and empty text still gives one empty line.
    const Case cases[] = {
        {QStringLiteral("abc def ghij"), 7, {"abc def", "ghij"}},
        {QStringLiteral("abcdefghij"), 4, {"abcd", "efgh", "ij"}},
        {QStringLiteral("a\n\nb"), 10, {"a", "", "b"}},
        {QString(), 5, {""}},
        {QStringLiteral("  x"), 5, {"x"}},
        {QStringLiteral("a  b"), 5, {"a  b"}},
        {QStringLiteral("ab abcdefgh"), 4, {"ab", "abcd", "efgh"}},
        {QStringLiteral("tal cual"), 0, {"tal cual"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrapText(c.text, c.width), c.lines) << c.text.toStdString() << " @" << c.width;
}

TEST(EscPosPaper, TakesTheDevicesGeometryAndAnnouncedTable) {
    PrinterDevice::Options options;
    options.width = 58;
    options.codePage = QStringLiteral("wpc1252");
    options.cut = QStringLiteral("total");
    options.beep = true;
    const PrinterDevice device(QStringLiteral("p"), QStringLiteral("Barra"), QStringLiteral("h"), 9100, false,
                               options);
    // Columns and dots follow from the 58 mm width, and the table number from the page, 16 for
    // wpc1252. An explicit number wins even when it is 0, which must not be read as unset.
    const EscPosPaper paper = EscPosPaper::of(device);
    EXPECT_EQ(paper.width, 58);
    EXPECT_EQ(paper.columns, 32);
    EXPECT_EQ(paper.dots, 384);
    EXPECT_EQ(paper.cut, "total");
    EXPECT_TRUE(paper.beep);
    EXPECT_EQ(paper.announcedNumber(), 16);
    EXPECT_EQ(EscPosPaper::of(device.copyWith({.codePageNumber = std::optional<int>(0)})).announcedNumber(),
              0);
}

} // namespace
