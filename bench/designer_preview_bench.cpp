// One keystroke in the ticket designer: the 80 mm ticket's sample laid out again and the preview
// painted into a 340 px wide image, with a logo of about 300 KB and a QR, against the same redraw
// of a design without either. The preview keeps the decoded logo and the encoded QR, so the two
// should cost about the same.
#include "domain/ticket_design.h"
#include "presentation/printing/ticket_preview.h"
#include "services/printing/pdf_renderer.h"
#include "services/printing/ticket_layout.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;

// A grey noise picture as a PNG just under the logo limit: noise does not compress.
QByteArray heavyLogo() {
    QRandomGenerator noise(7);
    QByteArray best;
    for (int side = 200; side <= 1200; side += 20) {
        QImage image(side, side / 2, QImage::Format_Grayscale8);
        for (int y = 0; y < image.height(); ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x)
                line[x] = static_cast<uchar>(noise.bounded(256));
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        if (png.size() > PdfRenderer::maxLogoBytes)
            break;
        best = png;
    }
    return best;
}

void keystrokes(benchmark::State& state, bool logoAndQr) {
    Json design = ticketDesignDefaults(QStringLiteral("ticket"));
    std::optional<QByteArray> logo;
    if (logoAndQr) {
        design["showLogo"] = true;
        design["qr"] =
            Json{{"type", "web"}, {"value", "https://example.com/opiniones"}, {"caption", "¡Valóranos!"}};
        logo = heavyLogo();
        state.counters["logoBytes"] = static_cast<double>(logo->size());
    }
    const Json business{{"business", "Bar Luna"},
                        {"businessTaxId", "B12345678"},
                        {"businessAddress", "Calle Mayor 1"},
                        {"businessPhone", "910 000 000"},
                        {"businessFooter", "Gracias por su visita"}};
    const QDateTime now = QDateTime::currentDateTime();
    TicketPreview preview;
    QImage image(340 + 16, 1400, QImage::Format_ARGB32_Premultiplied);
    int keystroke = 0;
    for (auto _ : state) {
        design["title"] = QStringLiteral("TICKET %1").arg(++keystroke % 100);
        const QList<TicketBlock> blocks =
            TicketLayout::sample(QStringLiteral("ticket"), design, business, logo.has_value(), now);
        preview.setContent(blocks, 80, QStringLiteral("normal"), logo);
        image.fill(Qt::transparent);
        preview.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_KeystrokeWithLogoAndQr(benchmark::State& state) {
    keystrokes(state, true);
}

void BM_KeystrokePlain(benchmark::State& state) {
    keystrokes(state, false);
}

} // namespace

BENCHMARK(BM_KeystrokeWithLogoAndQr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokePlain)->Unit(benchmark::kMillisecond);
