/*
 * Checks PDF tickets mostly at the layout stage, where a page is still a list of positioned items,
 * and writes real PDF bytes only to count pages and read their sizes. Designed tickets enter as
 * TicketBlock lists through designedLayout, and kitchen or plain texts through documentLayout;
 * both yield a PdfLayout whose pages texts and itemCount pick apart. Text is filtered by
 * PdfPrintText against the regular and bold fonts before it lands on a page. Positions are in
 * points, 72 to the inch.
 */
#include "services/printing/pdf_print_text.h"
#include "services/printing/pdf_renderer.h"
#include "support/qt_printers.h"

#include "domain/pos_exception.h"
#include <QBuffer>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QRegularExpression>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

const QString noticeLine = QStringLiteral("Texto no representable en esta fuente marcado con [?].");

DesignedPdfOptions copies(int n) {
    DesignedPdfOptions options;
    options.copies = n;
    return options;
}

DesignedPdfOptions withLogo(const QByteArray& logo) {
    DesignedPdfOptions options;
    options.logo = logo;
    return options;
}

// Texts come in layout order, so tests can rely on positions such as the first text being the copy
// caption.
QStringList texts(const PdfPage& page) {
    QStringList result;
    for (const TicketItem& item : page.items)
        if (item.kind == TicketItem::Kind::text)
            result.append(item.text);
    return result;
}

qsizetype itemCount(const PdfPage& page, TicketItem::Kind kind) {
    return std::count_if(page.items.begin(), page.items.end(),
                         [kind](const TicketItem& item) { return item.kind == kind; });
}

// The page objects of a written PDF and their media boxes.
QStringList mediaBoxes(const QByteArray& pdf) {
    QStringList boxes;
    // The word boundary and the excluded s keep the /Pages tree node out, so page objects can be
    // counted against the media boxes found.
    static const QRegularExpression page(QStringLiteral(R"(/Type /Page\b[^s])"));
    static const QRegularExpression box(QStringLiteral(R"(/MediaBox \[([^\]]*)\])"));
    // Latin-1 maps each byte to one character, so binary streams inside the file pass through
    // without decoding errors.
    const QString text = QString::fromLatin1(pdf);
    for (auto it = box.globalMatch(text); it.hasNext();)
        boxes.append(it.next().captured(1).simplified());
    EXPECT_EQ(text.count(page), boxes.size());
    return boxes;
}

TEST(PdfPrintText, KeepsWhatBothFacesDrawAndMarksTheRest) {
    const PdfFonts& fonts = pdfFonts();
    const PdfPrintText printable(fonts.regular, fonts.bold);
    EXPECT_EQ(printable.render(QStringLiteral("Caña 12,50 €\tx\r\n")), QStringLiteral("Caña 12,50 €\tx\r\n"));
    EXPECT_EQ(printable.render(QStringLiteral("a⚠b")), QStringLiteral("a[?]b"));
    // A character outside the basic plane is one code point, so one mark.
    EXPECT_EQ(printable.render(QStringLiteral("🍺!")), QStringLiteral("[?]!"));
    EXPECT_EQ(printable.render(QStringLiteral("Efectivo → Tarjeta")), QStringLiteral("Efectivo -> Tarjeta"));
    // A stand-in is no loss: the page gets no notice.
    EXPECT_EQ(PdfRenderer::designedLayout({TicketBlock::textBlock(QStringLiteral("Efectivo → Tarjeta"))}, 80)
                  .pages[0]
                  .items.size(),
              1);
}

TEST(PdfRenderer, DesignedPagesFollowPaperCopiesAndContent) {
    // The second separator, ninguno, is there to take part without drawing a rule. The emoji in
    // the QR address must not bring on the notice line, as the exact list of texts below shows.
    const QList<TicketBlock> blocks = {
        TicketBlock::textBlock(QStringLiteral("BAR CENTRAL"), QStringLiteral("centro"),
                               QStringLiteral("grande"), true),
        TicketBlock::pairBlock(QStringLiteral("2 x Caña"), QStringLiteral("5,00 €")),
        TicketBlock::separatorBlock(QStringLiteral("iguales")),
        TicketBlock::separatorBlock(QStringLiteral("ninguno")),
        TicketBlock::qrBlock(QStringLiteral("https://example.invalid/🍺"), QString()),
    };
    // Zero copies still give one page. The width is 58 mm in points: 58 x 72 / 25.4 = 164.41.
    const PdfLayout one = PdfRenderer::designedLayout(blocks, 58, copies(0));
    ASSERT_EQ(one.pages.size(), 1);
    EXPECT_NEAR(one.pages[0].size.width(), 164.40944881889766, 1e-9);
    // An amount and its sign are joined by a space that never breaks.
    EXPECT_EQ(texts(one.pages[0]), QStringList({"BAR CENTRAL", "2 x Caña", "5,00\u00A0€"}));
    EXPECT_EQ(itemCount(one.pages[0], TicketItem::Kind::line), 2);
    EXPECT_EQ(itemCount(one.pages[0], TicketItem::Kind::qr), 1);

    // Nine copies are held to five, and 76 mm is laid out as 80 mm paper, 226.77 points wide.
    const PdfLayout five = PdfRenderer::designedLayout(blocks, 76, copies(9));
    ASSERT_EQ(five.pages.size(), 5);
    EXPECT_NEAR(five.pages[0].size.width(), 226.7716535433071, 1e-9);
    EXPECT_EQ(texts(five.pages[2]).first(), "Copia 3/5");
    // The QR symbol is 34 mm square on 80-mm paper, and the page ends below it with the margin.
    const TicketItem& qr = five.pages[0].items.last();
    EXPECT_NEAR(qr.rect.width(), 34 * PdfRenderer::pointsPerMm, 1e-9);
    EXPECT_NEAR(five.pages[0].size.height(), qr.rect.bottom() + PdfRenderer::marginPoints, 1e-9);

    const QStringList boxes = mediaBoxes(PdfRenderer::write(five));
    ASSERT_EQ(boxes.size(), 5);
    // Qt writes the media box in whole points: 80 mm is 226.77.
    EXPECT_THAT(boxes[0].toStdString(), testing::StartsWith("0 0 227"));
}

TEST(PdfRenderer, UndrawableTextIsMarkedButTheQrPayloadIsNot) {
    const PdfLayout layout =
        PdfRenderer::designedLayout({TicketBlock::textBlock(QStringLiteral("Hola 🍺")),
                                     TicketBlock::qrBlock(QStringLiteral("🍺"), QStringLiteral("Mira"))},
                                    80, copies(2));
    for (const PdfPage& page : layout.pages) {
        // With two copies the first text of each page is its copy caption, which mid(1) skips. The
        // notice follows on both pages.
        EXPECT_EQ(texts(page).mid(1), QStringList({"Hola [?]", "Mira", noticeLine}));
    }
    // The same emoji is only QR payload here, so no text is drawn at all, neither a mark nor a
    // notice.
    const PdfLayout clean =
        PdfRenderer::designedLayout({TicketBlock::qrBlock(QStringLiteral("🍺"), QString())}, 80);
    EXPECT_TRUE(texts(clean.pages[0]).isEmpty());

    EXPECT_THROW(PdfRenderer::designedLayout(
                     {TicketBlock::qrBlock(QString(PdfRenderer::maxQrBytes + 1, 'a'), {})}, 80),
                 PosException);
}

TEST(PdfRenderer, LogosAreBoundedAndScaledToTheirShare) {
    QImage picture(300, 100, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    // Saving needs the buffer open for writing; the encoded picture then ends up in png.
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const PdfLayout layout = PdfRenderer::designedLayout({TicketBlock::logoBlock(60)}, 80, withLogo(png));
    ASSERT_EQ(itemCount(layout.pages[0], TicketItem::Kind::image), 1);
    // The share is taken of 74 mm, the width 80 mm paper has left inside its margins: 60 percent
    // is 44.4 mm.
    EXPECT_NEAR(layout.pages[0].items[0].rect.width(), 0.6 * 74 * PdfRenderer::pointsPerMm, 1e-9);

    EXPECT_EQ(PdfRenderer::logoImage("not an image"), std::nullopt);
    // These bytes begin with a valid PNG, so it is the size limit that rejects them and not a
    // failed decode.
    EXPECT_EQ(PdfRenderer::logoImage(png + QByteArray(PdfRenderer::maxLogoBytes, '\0')), std::nullopt);
    // A logo that cannot be read is left out without an error, and the page stays empty.
    const PdfLayout none = PdfRenderer::designedLayout({TicketBlock::logoBlock(60)}, 80, withLogo("x"));
    EXPECT_TRUE(none.pages[0].items.isEmpty());
}

TEST(PdfRenderer, KitchenLineSizes) {
    const struct {
        const char* line;
        int position;
        double narrow, wide;
    } cases[] = {
        {"Mesa 4", 0, 17, 20},
        {"2 x Croquetas", 3, 12, 14},
        {"Empleado: Ana", 2, 10, 10},
        {"ANULACIÓN 1 x Caña", 4, 14, 20},
    };
    // The style depends on the text, the line's position and the paper width, and the last
    // argument scales the result: Mesa 4 at position 0 is 17 on narrow and 20 on wide paper, and
    // 24 on wide at 1.2.
    for (const auto& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        EXPECT_DOUBLE_EQ(PdfRenderer::lineStyle(line, c.position, 58, 1).size, c.narrow) << c.line;
        EXPECT_DOUBLE_EQ(PdfRenderer::lineStyle(line, c.position, 80, 1).size, c.wide) << c.line;
        EXPECT_DOUBLE_EQ(PdfRenderer::lineStyle(line, c.position, 80, 1.2).size, c.wide * 1.2) << c.line;
    }
}

TEST(PdfRenderer, PlainDocumentsStyleKitchenLines) {
    const QString text = QStringLiteral("Mesa 4\nANULACIÓN 1 x Caña\nALÉRGENOS: gluten\n⚠ sin sal");
    const PdfLayout one = PdfRenderer::documentLayout(QStringLiteral("COCINA"), text, {.width = 58});
    ASSERT_EQ(one.pages.size(), 1);
    // A reference into the layout, and boxes below holds pointers into the same page, so the
    // layout has to outlive both.
    const PdfPage& page = one.pages[0];
    EXPECT_EQ(texts(page), QStringList({"FISCAL NO CONECTADO · CONTROL INTERNO", "COCINA", "Mesa 4",
                                        "ANULACIÓN 1 x Caña", "ALÉRGENOS: gluten", "ATENCIÓN sin sal"}));
    // The alert line is white on a black box, the allergy line framed.
    QList<const TicketItem*> boxes;
    for (const TicketItem& item : page.items)
        if (item.kind == TicketItem::Kind::box)
            boxes.append(&item);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0]->filled);
    EXPECT_DOUBLE_EQ(boxes[1]->lineWidth, 1.5);
    EXPECT_FALSE(boxes[1]->filled);

    const PdfLayout copies =
        PdfRenderer::documentLayout(QStringLiteral("BARRA"), QStringLiteral("1 x Caña"), {.copies = 2});
    ASSERT_EQ(copies.pages.size(), 2);
    // The title is the second text because the fiscal legend comes first on each page.
    EXPECT_EQ(texts(copies.pages[1])[1], "BARRA · copia 2/2");
    EXPECT_EQ(
        mediaBoxes(PdfRenderer::document(QStringLiteral("BARRA"), QStringLiteral("1 x Caña"), {.copies = 2}))
            .size(),
        2);
}

TEST(PdfDesignedDocument, AnAmountKeepsItsSignAndItsLine) {
    // Four cells share 58 mm in the ratio 2, 9, 4 and 4, tight enough that a long amount would
    // break if its column were not given the room.
    const TicketBlock row =
        TicketBlock::rowBlock({QStringLiteral("12"), QStringLiteral("Ración de calamares"),
                               QStringLiteral("102,90 €"), QStringLiteral("1.234,56 €")},
                              {2, 9, 4, 4}, {false, false, true, true});
    const PdfLayout layout = PdfRenderer::designedLayout({row}, 58);
    ASSERT_EQ(layout.pages.size(), 1);
    const QList<TicketItem>& items = layout.pages.first().items;
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[3].text, QStringLiteral("1.234,56\u00A0€"));
    // Equal heights stand for equal line counts: the short 12 takes one line, so an amount that
    // wrapped would be taller.
    EXPECT_DOUBLE_EQ(items[3].rect.height(), items[0].rect.height()) << "one line";
    EXPECT_DOUBLE_EQ(items[2].rect.height(), items[0].rect.height()) << "one line";
    EXPECT_LE(items[3].rect.right(), PdfRenderer::pageWidth(58) - PdfRenderer::marginPoints + 0.01);
    // The two amounts do not touch.
    QBuffer sink;
    QPdfWriter device(&sink);
    // At 72 dots per inch one device unit is one point, which makes the measured text width
    // comparable with the item's rectangle.
    device.setResolution(72);
    const QFontMetricsF metrics(pdfFont(items[3].size, false), &device);
    EXPECT_GT(items[3].rect.width() - metrics.horizontalAdvance(items[3].text), 2);
}

} // namespace
