/*
 * Checks the designer's two previews, one built from ticket blocks and one from plain comanda
 * text, by reading the items they lay out instead of comparing pictures. Content, paper width and
 * font size go in through setContent; texts, boxes, images and QR codes come out with their
 * rectangles. The measures are held to fixed numbers and to the PDF renderer's layout of the same
 * blocks, so that screen and paper stay alike. The last tests cover the model's sample text and
 * simulated moment, which depend only on the arguments passed in.
 */
#include "presentation/printing/ticket_designer_model.h"
#include "presentation/printing/ticket_preview.h"
#include "services/printing/pdf_renderer.h"
#include "services/printing/ticket_block.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace norvan;

namespace {

// Keeps the items in their drawn order, so a test can pick the nth text by index.
QList<TicketItem> itemsOfKind(const QList<TicketItem>& items, TicketItem::Kind kind) {
    QList<TicketItem> found;
    for (const TicketItem& item : items) {
        if (item.kind == kind)
            found.append(item);
    }
    return found;
}

// A line's band: white on black, or framed.
QList<TicketItem> boxes(const QList<TicketItem>& items, bool filled) {
    QList<TicketItem> found;
    for (const TicketItem& item : itemsOfKind(items, TicketItem::Kind::box)) {
        if (item.filled == filled)
            found.append(item);
    }
    return found;
}

// A black picture of the given size, encoded in memory so that no file is needed. The buffer must
// be open for writing before the image is saved into it.
QByteArray previewPng(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

TEST(TicketPreviewTest, MeasuresFollowThePrintedPage) {
    struct Case {
        int paper;
        const char* fontSize;
        double box;
        double base;
        double qr;
    };
    // The box and the QR side follow the paper alone: both 80 mm cases expect 340 and 147.03,
    // while their base text size goes from 12.97 to 18.31 with the font size.
    for (const Case& each : {Case{58, "normal", 260, 13.84, 129.2}, Case{80, "grande", 340, 18.31, 147.03},
                             Case{80, "pequena", 340, 12.97, 147.03}}) {
        const PreviewMeasures measures = PreviewMeasures::of(each.paper, QString::fromLatin1(each.fontSize));
        EXPECT_EQ(measures.boxWidth, each.box) << each.paper;
        EXPECT_NEAR(measures.base, each.base, 0.01) << each.paper << each.fontSize;
        EXPECT_NEAR(measures.qrSide, each.qr, 0.1) << each.paper;
    }
    TicketPreview preview;
    preview.setContent(
        {TicketBlock::textBlock(QStringLiteral("TOTAL"), QStringLiteral("der"), QStringLiteral("enorme"))},
        80, QStringLiteral("grande"), std::nullopt);
    ASSERT_EQ(preview.items().size(), 1);
    // An enorme text is 1.8 times the base, here about 32.96. The tolerance leaves room for 18.31
    // being rounded itself.
    EXPECT_NEAR(preview.items().first().size, 18.31 * 1.8, 0.02);
    EXPECT_EQ(preview.items().first().align, Qt::AlignRight);
}

// A designed ticket as a PDF-mode printer prints it and as the designer shows it: the same items in the
// same boxes at screen scale, lines broken alike. The two differ only in the room their separators
// and QR codes take, so the drift between them may change only there.
TEST(TicketPreviewTest, ThePreviewIsThePrintedPageAtScreenScale) {
    // The blocks mix what could come out differently on the two sides: a long title, a row of four
    // columns, two kinds of separator, an emoji the page cannot draw and a QR code with a caption.
    const QList<TicketBlock> blocks{
        TicketBlock::textBlock(QStringLiteral("BAR LUNA DE LA PLAZA MAYOR, TERRAZA Y SALÓN"),
                               QStringLiteral("centro"), QStringLiteral("grande"), true),
        TicketBlock::separatorBlock(QStringLiteral("iguales")),
        TicketBlock::rowBlock({QStringLiteral("12"), QStringLiteral("Ración de calamares a la romana"),
                               QStringLiteral("102,90 €"), QStringLiteral("1.234,56 €")},
                              {2, 9, 4, 4}, {false, false, true, true}),
        TicketBlock::pairBlock(QStringLiteral("TOTAL"), QStringLiteral("1.337,46 €"),
                               QStringLiteral("enorme"), true),
        TicketBlock::separatorBlock(QStringLiteral("guiones")),
        TicketBlock::textBlock(QStringLiteral("Gracias 🍺"), QStringLiteral("centro")),
        TicketBlock::qrBlock(QStringLiteral("https://example.com/opiniones"), QStringLiteral("¡Valóranos!")),
    };
    DesignedPdfOptions large;
    // Has to match the font size given to the preview below, or each size and line break would
    // differ.
    large.fontSize = QStringLiteral("grande");
    for (const int paper : {58, 80}) {
        // Only the first page is compared, so the blocks have to fit on it.
        const QList<TicketItem> printed = PdfRenderer::designedLayout(blocks, paper, large).pages[0].items;
        TicketPreview preview;
        preview.setContent(blocks, paper, QStringLiteral("grande"), std::nullopt);
        const double scale = preview.measures().scale;
        // The preview's blank edge at the left and top in pixels, the counterpart of the page's
        // marginPoints.
        const double inset = 10;

        // Separators are items of their own on screen but lines on the printed page, so they have
        // no partner to compare. They are left out here and skipped in the loop below.
        QList<TicketItem> screen;
        for (const TicketItem& item : preview.items()) {
            if (item.kind != TicketItem::Kind::separator)
                screen.append(item);
        }
        // How much lower an item sits on screen than on paper, in points. If a separator takes 3
        // points more on screen, the item after it sets the drift to 3, and the following ones
        // must keep 3 until the next separator or QR code.
        double drift = 0;
        bool mayDrift = true;
        qsizetype at = 0;
        for (const TicketItem& paperItem : printed) {
            // A separator has no partner on screen, so the index stays where it is, and the next
            // item may set a new drift.
            if (paperItem.kind == TicketItem::Kind::line) {
                mayDrift = true;
                continue;
            }
            ASSERT_LT(at, screen.size()) << paper;
            const TicketItem& shown = screen[at++];
            ASSERT_EQ(shown.kind, paperItem.kind) << paper << qPrintable(paperItem.text);
            EXPECT_EQ(shown.text, paperItem.text) << paper;
            // The preview's box, back on the page in points.
            const QRectF back((shown.rect.left() - inset) / scale + PdfRenderer::marginPoints,
                              (shown.rect.top() - inset) / scale + PdfRenderer::marginPoints,
                              shown.rect.width() / scale, shown.rect.height() / scale);
            // A box that starts at the inset, 10 px from the left, comes back at exactly
            // marginPoints. Left edge, width and height must agree up to rounding; only the top is
            // judged by the drift.
            EXPECT_NEAR(back.left(), paperItem.rect.left(), 1e-6) << paper << qPrintable(paperItem.text);
            EXPECT_NEAR(back.width(), paperItem.rect.width(), 1e-6) << paper << qPrintable(paperItem.text);
            EXPECT_NEAR(back.height(), paperItem.rect.height(), 1e-6) << paper << qPrintable(paperItem.text);
            if (paperItem.kind == TicketItem::Kind::text) {
                EXPECT_NEAR(shown.size / scale, paperItem.size, 1e-9) << paper << qPrintable(paperItem.text);
            }
            // The first item, the first one after a separator and a QR code set the drift. The
            // rest must repeat it, so a height or line gap that differs anywhere else shows up
            // here.
            if (mayDrift || paperItem.kind == TicketItem::Kind::qr)
                drift = back.top() - paperItem.rect.top();
            else
                EXPECT_NEAR(back.top() - paperItem.rect.top(), drift, 1e-6)
                    << paper << qPrintable(paperItem.text);
            mayDrift = false;
        }
        // Catches items that the screen shows beyond those on the page.
        EXPECT_EQ(at, screen.size()) << paper;
        EXPECT_EQ(screen.last().text, undrawableNotice()) << "the page's notice shows too";
    }
}

TEST(TicketPreviewTest, SeparatorsTakeTheirRoomAndStrokes) {
    TicketPreview preview;
    preview.setContent({TicketBlock::separatorBlock(QStringLiteral("ninguno"))}, 80, QString(), std::nullopt);
    EXPECT_TRUE(preview.items().isEmpty());
    // Kept before the next setContent replaces the content. A ninguno separator draws nothing but
    // still takes 4 px, the difference from an empty ticket.
    const int none = preview.height();
    preview.setContent({}, 80, QString(), std::nullopt);
    EXPECT_EQ(none - preview.height(), 4);

    preview.setContent({TicketBlock::separatorBlock(QStringLiteral("iguales"))}, 80, QString(), std::nullopt);
    ASSERT_EQ(preview.items().size(), 1);
    EXPECT_EQ(preview.items().first().rect.height(), 4);
    // Dashes of 4 with gaps of 3, on two lines at heights 0 and 4. In a width of 10 the second
    // dash starts at 7 and is cut at 10 instead of running to 11.
    const QList<QLineF> equal = SeparatorPainter(QStringLiteral("iguales")).strokes(10, 4);
    EXPECT_EQ(equal, (QList<QLineF>{QLineF(0, 0, 4, 0), QLineF(7, 0, 10, 0), QLineF(0, 4, 4, 4),
                                    QLineF(7, 4, 10, 4)}));
    // Dots are strokes of 1.5 with gaps of 3, so the second one runs from 4.5 to 6.
    EXPECT_EQ(SeparatorPainter(QStringLiteral("puntos")).strokes(6, 1),
              (QList<QLineF>{QLineF(0, 0, 1.5, 0), QLineF(4.5, 0, 6, 0)}));
    EXPECT_EQ(SeparatorPainter(QStringLiteral("linea")).strokes(6, 1), QList<QLineF>{QLineF(0, 0, 6, 0)});
    EXPECT_EQ(SeparatorPainter(QStringLiteral("linea")).penWidth(), 1.2);
}

TEST(TicketPreviewTest, QrAndLogoBlocks) {
    TicketPreview preview;
    const QList<TicketBlock> withQr{TicketBlock::qrBlock(QStringLiteral("https://example.com"), QString()),
                                    TicketBlock::logoBlock(50)};
    // The logo block is there but no logo bytes are passed, so it is left out without a notice.
    // The QR side is the 58 mm one from the measures.
    preview.setContent(withQr, 58, QString(), std::nullopt);
    ASSERT_EQ(preview.items().size(), 1) << "no caption, and no logo without its bytes";
    EXPECT_EQ(preview.items().first().kind, TicketItem::Kind::qr);
    EXPECT_NEAR(preview.items().first().rect.width(), 129.2, 0.1);
    EXPECT_TRUE(preview.qr().encoded());

    // A QR code holds at most 2953 bytes, so 4000 characters cannot be encoded. The caption must
    // still be shown.
    preview.setContent({TicketBlock::qrBlock(QString(4000, QLatin1Char('x')), QStringLiteral("¡Valóranos!"))},
                       80, QString(), std::nullopt);
    EXPECT_FALSE(preview.qr().encoded()) << "drawn as an outlined square";
    EXPECT_EQ(itemsOfKind(preview.items(), TicketItem::Kind::text).first().text,
              QStringLiteral("¡Valóranos!"));

    preview.setContent({TicketBlock::logoBlock(50)}, 80, QString(), previewPng(200, 100));
    const QList<TicketItem> logos = itemsOfKind(preview.items(), TicketItem::Kind::image);
    ASSERT_EQ(logos.size(), 1);
    // The printable width is the 340 px box less 10 px on each side, 320, and half of that is 160.
    // The 200 by 100 picture keeps its proportions, which gives a height of 80.
    EXPECT_NEAR(logos.first().rect.width(), 160, 0.01) << "half of the printable width";
    EXPECT_NEAR(logos.first().rect.height(), 80, 0.01);
    // The bytes begin like a PNG but do not decode. Unlike a missing logo, a broken one leaves a
    // text in its place.
    preview.setContent({TicketBlock::logoBlock(50)}, 80, QString(), QByteArray("\x89PNG not really"));
    ASSERT_EQ(preview.items().size(), 1);
    EXPECT_EQ(preview.items().first().text, QStringLiteral("Logo no válido"));
}

TEST(TicketPreviewTest, KeystrokesElsewhereNeitherEncodeNorDecodeAgain) {
    TicketPreview preview;
    const QByteArray logo = previewPng(300, 120);
    for (int keystroke = 1; keystroke <= 10; ++keystroke) {
        // The text is cut to 1, 2, 3, 4, 5 and then 0 letters and so on, so it differs from one
        // round to the next, while the logo and the QR value stay equal.
        const QList<TicketBlock> blocks{TicketBlock::logoBlock(60),
                                        TicketBlock::textBlock(QStringLiteral("TICKET").left(keystroke % 6)),
                                        TicketBlock::qrBlock(QStringLiteral("wifi"), QString())};
        // A copy of equal bytes, as the model hands out after each edit.
        preview.setContent(blocks, 80, QString(), QByteArray(logo.constData(), logo.size()));
    }
    // Each round passed a fresh copy of the bytes, so a count of one means that the content is
    // compared and not the buffer's address.
    EXPECT_EQ(preview.qr().encodings(), 1);
    EXPECT_EQ(preview.logoDecodings(), 1);
}

TEST(TicketPreviewTest, ThermalLinesAreStyledAsOnPaper) {
    ThermalPreview preview;
    preview.setContent(QStringLiteral("COMANDA · BARRA"),
                       QStringLiteral("Mesa 4\nANULACIÓN 1 x Caña\nALÉRGENOS: gluten\n⚠ Sin sal"), 80,
                       QStringLiteral("normal"));
    // The cancellation line gets the only filled band and the allergen line the only frame.
    const QList<TicketItem> bands = boxes(preview.items(), true);
    const QList<TicketItem> frames = boxes(preview.items(), false);
    ASSERT_EQ(bands.size(), 1);
    ASSERT_EQ(frames.size(), 1);
    QStringList white;
    QStringList texts;
    for (const TicketItem& item : itemsOfKind(preview.items(), TicketItem::Kind::text)) {
        texts.append(item.text);
        if (item.white)
            white.append(item.text);
    }
    // Text on the black band has to be white to be readable, and no other line may be.
    EXPECT_EQ(white, QStringList{QStringLiteral("ANULACIÓN 1 x Caña")});
    EXPECT_EQ(texts.first(), QStringLiteral("Fiscal no conectado"));
    // The warning sign is replaced by a word.
    EXPECT_TRUE(texts.contains(QStringLiteral("ATENCIÓN Sin sal")));
    const TicketItem allergy = frames.first();
    // Index 4 is the allergen line: the fiscal notice, the title, the table and the cancellation
    // come before it.
    EXPECT_TRUE(allergy.rect.contains(itemsOfKind(preview.items(), TicketItem::Kind::text)[4].rect.center()));
}

TEST(TicketPreviewTest, ComandaSampleFollowsItsFlags) {
    // A fixed moment, so that the date and time line can be compared as text.
    const QDateTime now(QDate(2026, 11, 30), QTime(12, 5), Qt::LocalTime);
    // An empty design counts as all flags off and leaves the table, the notes and the items.
    EXPECT_EQ(TicketDesignerModel::comandaSample(Json::object(), now).split(QLatin1Char('\n')),
              (QStringList{QStringLiteral("Mesa 4"), QStringLiteral("NOTAS DE LA CUENTA: Cliente habitual"),
                           QStringLiteral("PASE 0 · BEBIDAS"), QStringLiteral("3 x Caña"),
                           QStringLiteral("  NOTA: Sin espuma"), QStringLiteral("2 x Agua mineral"),
                           QStringLiteral("1 x Ración de calamares")}));
    const Json every{{"showWaiter", true},    {"showGuests", true}, {"showTime", true},
                     {"showItemCount", true}, {"uppercase", true},  {"fontSize", "grande"}};
    const QStringList lines = TicketDesignerModel::comandaSample(every, now).split(QLatin1Char('\n'));
    // The optional lines go around the account's notes, guests before and the others after. The
    // item count adds up quantities, 3 + 2 + 1 = 6, not lines.
    EXPECT_EQ(
        lines.mid(1, 5),
        (QStringList{QStringLiteral("Comensales: 3"), QStringLiteral("NOTAS DE LA CUENTA: Cliente habitual"),
                     QStringLiteral("Empleado: Brisela"), QStringLiteral("30/11/2026 12:05"),
                     QStringLiteral("Barra: 6 artículos")}));
    // Uppercase touches the item names only: the x and the note under an item stay as they are.
    EXPECT_EQ(lines.mid(7),
              (QStringList{QStringLiteral("3 x CAÑA"), QStringLiteral("  NOTA: Sin espuma"),
                           QStringLiteral("2 x AGUA MINERAL"), QStringLiteral("1 x RACIÓN DE CALAMARES")}));
    EXPECT_EQ(TicketDesignerModel::comandaSample(Json{{"showGuests", "true"}}, now)
                  .count(QStringLiteral("Comensales")),
              0)
        << "only an exact true counts";
}

TEST(TicketPreviewTest, SimulatedMomentStaysInTheWeek) {
    const QDateTime monday(QDate(2026, 11, 30), QTime(9, 0), Qt::LocalTime);
    // Days run from 1 for Monday to 7 for Sunday, and the time is set to half past the hour. Day 7
    // of the week of Monday 30 November is Sunday 6 December, in the next month.
    EXPECT_EQ(TicketDesignerModel::previewMoment(monday, 7, 22),
              QDateTime(QDate(2026, 12, 6), QTime(22, 30), Qt::LocalTime));
    const QDateTime sunday(QDate(2026, 11, 1), QTime(9, 0), Qt::LocalTime);
    // A Sunday closes its week, so day 1 seen from 1 November is the Monday six days back, not the
    // next day.
    EXPECT_EQ(TicketDesignerModel::previewMoment(sunday, 1, 0).date(), QDate(2026, 10, 26));
}
