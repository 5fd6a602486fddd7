/*
 * Times the way from a receipt to what is sent or exported: the logo's conversion to a mono
 * bitmap, the layout into blocks, and the rendering to printer bytes or to a PDF. One benchmark
 * renders ready-made blocks, while two start from a stored receipt and so include the layout; the
 * kitchen ticket goes through a renderer call of its own. The inputs are fixed and built before
 * each timed loop, so runs can be compared. The logo is drawn with text, which needs a
 * QGuiApplication to exist before the benchmarks run.
 */
#include "domain/receipt.h"
#include "domain/ticket_design.h"
#include "services/printing/escpos_renderer.h"
#include "services/printing/mono_bitmap.h"
#include "services/printing/pdf_renderer.h"
#include "services/printing/ticket_block.h"
#include "services/printing/ticket_layout.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

using norvan::TicketBlock;

// A colour logo with gradients and text, the kind of picture owners upload.
QImage sampleLogo() {
    // The format matters to logoAt, which passes the raw bytes on as RGBA. At four bytes a pixel a
    // row is 600 * 4 = 2400 bytes with no padding, so the width and height are enough to find
    // every pixel.
    QImage image(600, 300, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 600, 300);
    gradient.setColorAt(0, QColor(200, 40, 40));
    // The alpha of 128 makes the ellipse fade to half transparent, and the corners outside it stay
    // fully transparent, so the conversion meets every kind of pixel.
    gradient.setColorAt(1, QColor(40, 40, 200, 128));
    painter.setBrush(gradient);
    painter.drawEllipse(20, 20, 560, 260);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Sans"), 48, QFont::Bold));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Bar Pepe"));
    // Ends the painting before the image is returned, so that no painter is still active on it.
    painter.end();
    return image;
}

std::optional<norvan::MonoBitmap> logoAt(const QImage& image, int width) {
    // The view copies nothing and points into the image, which therefore has to live through the
    // call. A temporary such as logoAt(sampleLogo(), ...) does, as it lasts until the end of the
    // full expression.
    const QByteArrayView pixels(image.constBits(), image.sizeInBytes());
    return norvan::MonoBitmap::fromRgba(pixels, image.width(), image.height(), width);
}

// A receipt of 40 lines: header, items with unit price, totals, VAT rows, payments and a QR.
QList<TicketBlock> sampleReceipt() {
    QList<TicketBlock> blocks = {
        TicketBlock::logoBlock(60),
        TicketBlock::textBlock(QStringLiteral("BAR PEPE · Cañas y tapas"), QStringLiteral("centro"),
                               QStringLiteral("grande"), true),
        TicketBlock::textBlock(QStringLiteral("C/ Mayor 12, 28013 Madrid · NIF B12345678"),
                               QStringLiteral("centro"), QStringLiteral("pequena")),
        TicketBlock::separatorBlock(QStringLiteral("linea")),
        TicketBlock::pairBlock(QStringLiteral("Ticket T-000123"), QStringLiteral("14/10/2026 20:31")),
        TicketBlock::pairBlock(QStringLiteral("Mesa 4 · Terraza"), QStringLiteral("Camarero: Ana")),
        TicketBlock::separatorBlock(QStringLiteral("guiones")),
    };
    // Each row has four cells, and the two lists after them hold one entry per cell, so a new
    // column needs all three changed. The 24 rows at 17,00 € make the 408,00 € of the TOTAL below,
    // which is also 370,91 + 37,09 in the VAT row.
    for (int i = 0; i < 24; ++i)
        blocks.append(TicketBlock::rowBlock({QString::number(i % 3 + 1),
                                             QStringLiteral("Ración de croquetas caseras %1").arg(i),
                                             QStringLiteral("8,50 €"), QStringLiteral("17,00 €")},
                                            {2, 9, 4, 4}, {true, false, true, true}));
    blocks += {
        TicketBlock::separatorBlock(QStringLiteral("iguales")),
        TicketBlock::pairBlock(QStringLiteral("TOTAL"), QStringLiteral("408,00 €"), QStringLiteral("enorme"),
                               true),
        TicketBlock::rowBlock({QStringLiteral("10 %"), QStringLiteral("370,91 €"), QStringLiteral("37,09 €")},
                              {4, 6, 6}, {false, true, true}),
        TicketBlock::pairBlock(QStringLiteral("Efectivo"), QStringLiteral("410,00 €")),
        TicketBlock::pairBlock(QStringLiteral("Cambio"), QStringLiteral("2,00 €")),
        TicketBlock::separatorBlock(QStringLiteral("puntos")),
        TicketBlock::textBlock(QStringLiteral("¡Gracias por su visita! «Vuelva pronto»"),
                               QStringLiteral("centro")),
        TicketBlock::qrBlock(QStringLiteral("https://example.com/opinion?t=T-000123"),
                             QStringLiteral("Déjanos tu opinión")),
    };
    return blocks;
}

// Sets the beep and leaves the rest at EscPosPaper's defaults. The printer benchmarks share it, so
// their figures are for the same paper.
norvan::EscPosPaper paper80() {
    norvan::EscPosPaper paper;
    paper.beep = true;
    return paper;
}

// The whole receipt to bytes, logo included, as the print service asks for each printer.
void BM_RenderReceiptWithLogo(benchmark::State& state) {
    // Integer division gives 34560 / 100 = 345, which is 60 % of 576, the same 60 that
    // sampleReceipt gives its logo block.
    const auto logo = logoAt(sampleLogo(), 576 * 60 / 100);
    const QList<TicketBlock> blocks = sampleReceipt();
    const norvan::EscPosRenderer renderer(paper80());
    // Kept outside the loop so that the counter can report it afterwards. Each pass renders the
    // same input, so the last size stands for them all.
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = renderer.designed(blocks, 1, true, 200, 100, 2, logo);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_RenderReceiptWithLogo)->Unit(benchmark::kMicrosecond);

// An issued receipt whose layout gives about 40 lines: 24 items over two rounds, VAT, payments,
// footer and QR.
norvan::Receipt storedReceipt() {
    using norvan::Json;
    Json lines = Json::array();
    for (int i = 0; i < 24; ++i)
        lines.push_back(Json{
            {"name", QStringLiteral("Ración de croquetas caseras %1").arg(i)},
            {"quantity", i % 3 + 1},
            {"unitCents", 850},
            {"total", 850 * (i % 3 + 1)},
            {"vat", 10},
            {"details", Json{{"round", i / 12 + 1},
                             {"roundAt", i < 12 ? "2026-10-14T18:20:05.000Z" : "2026-10-14T18:45:00.000Z"},
                             {"roundBy", "Ana"}}}});
    norvan::Receipt receipt;
    receipt.number = QStringLiteral("PR-000123");
    receipt.label = QStringLiteral("Mesa 4");
    receipt.total = 40800;
    // The amounts agree with the total and have to change with it: 37091 net + 3709 VAT = 40800,
    // paid by one cash payment of 40800. With 41000 tendered, the change is 200.
    receipt.snapshot =
        Json{{"business", "BAR PEPE"},
             {"businessTaxId", "B12345678"},
             {"businessAddress", "C/ Mayor 12, 28013 Madrid"},
             {"businessFooter", "¡Gracias por su visita!"},
             {"legend", "FISCAL NO CONECTADO · CONTROL INTERNO"},
             {"createdAt", "2026-10-14T18:31:00.000Z"},
             {"tariffLabel", "Terraza"},
             {"employee", "Ana"},
             {"groupLines", true},
             {"lines", lines},
             {"taxGroups", Json{{"10", Json{{"gross", 40800}, {"net", 37091}, {"vat", 3709}}}}},
             {"payments", Json::array({Json{{"id", "p"}, {"method", "cash"}, {"amount", 40800}}})},
             {"paymentOperations", Json::array({Json{{"tendered", 41000}, {"cash", 40800}}})}};
    return receipt;
}

// Sets the logo, the round times and the QR itself, so that these parts do not hang on the
// defaults. The round times have their data in the round, roundAt and roundBy entries of
// storedReceipt's lines.
norvan::Json benchDesign() {
    norvan::Json design = norvan::ticketDesignDefaults(QStringLiteral("ticket"));
    design["showLogo"] = true;
    design["showRoundTimes"] = true;
    design["qr"] =
        norvan::Json{{"type", "web"}, {"value", "example.com/opinion"}, {"caption", "Déjanos tu opinión"}};
    return design;
}

// What runs on the event loop before each receipt print: the layout, then the bytes.
void BM_LayoutAndRenderStoredReceipt(benchmark::State& state) {
    const auto logo = logoAt(sampleLogo(), 576 * 60 / 100);
    const norvan::Receipt receipt = storedReceipt();
    const norvan::Json design = benchDesign();
    const norvan::EscPosRenderer renderer(paper80());
    // The layout is called inside the loop and so counts in every pass. The logo is converted
    // before it, and BM_DitherLogo measures that step alone.
    for (auto _ : state) {
        const QByteArray bytes = renderer.designed(norvan::TicketLayout::receipt(receipt, design, true), 1,
                                                   true, 200, 100, 2, logo);
        benchmark::DoNotOptimize(bytes.constData());
    }
}
BENCHMARK(BM_LayoutAndRenderStoredReceipt)->Unit(benchmark::kMicrosecond);

// A PDF export of the same receipt, also on the event loop.
void BM_ExportStoredReceiptPdf(benchmark::State& state) {
    const norvan::Receipt receipt = storedReceipt();
    const norvan::Json design = benchDesign();
    QByteArray png;
    QBuffer buffer(&png);
    // The image can be saved only into a buffer open for writing. The PDF takes the logo as PNG
    // bytes and not as the mono bitmap of the printer, so options.logo is set after the save, when
    // png holds them.
    buffer.open(QIODevice::WriteOnly);
    sampleLogo().save(&buffer, "PNG");
    norvan::DesignedPdfOptions options;
    options.logo = png;
    for (auto _ : state) {
        const QByteArray pdf = norvan::PdfRenderer::designedDocument(
            norvan::TicketLayout::receipt(receipt, design, true), 80, options);
        benchmark::DoNotOptimize(pdf.constData());
    }
}
BENCHMARK(BM_ExportStoredReceiptPdf)->Unit(benchmark::kMillisecond);

// The logo's conversion, done once per print before rendering.
void BM_DitherLogo(benchmark::State& state) {
    const QImage image = sampleLogo();
    for (auto _ : state) {
        auto bitmap = logoAt(image, int(state.range(0)));
        benchmark::DoNotOptimize(bitmap->data.constData());
    }
}
// The argument is the target width: about the 60 % logo of the receipts above, and the full 576.
// Both are narrower than the 600 pixels of the source, so both runs scale the picture down.
BENCHMARK(BM_DitherLogo)->Arg(346)->Arg(576)->Unit(benchmark::kMicrosecond);

// A kitchen ticket of 20 lines.
void BM_RenderComanda(benchmark::State& state) {
    QStringList lines = {QStringLiteral("Mesa 4 · Terraza"), QStringLiteral("Comensales: 4")};
    for (int i = 0; i < 16; ++i)
        lines.append(QStringLiteral("%1 x Hamburguesa completa al punto").arg(i % 3 + 1));
    // These two bring the ticket to 2 + 16 + 2 = 20 lines. They are joined into one text before
    // the loop, so only the rendering is timed.
    lines += {QStringLiteral("ALÉRGENOS: gluten, lactosa"), QStringLiteral("ANULACIÓN 1 x Caña")};
    const QString body = lines.join(QLatin1Char('\n'));
    const norvan::EscPosRenderer renderer(paper80());
    for (auto _ : state) {
        const QByteArray bytes = renderer.comanda(QStringLiteral("COMANDA · COCINA"), body, 1);
        benchmark::DoNotOptimize(bytes.constData());
    }
}
BENCHMARK(BM_RenderComanda)->Unit(benchmark::kMicrosecond);

} // namespace
