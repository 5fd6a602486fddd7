/*
 * Builds PDF documents for roll paper in two steps. The layout step stacks text, lines, boxes and
 * pictures in a TicketColumn, once per copy, and takes the column's items as a page whose height
 * is where the column ended. The write step then paints those pages, so it already knows a page's
 * height when it opens it. Both steps measure in points, with the paper's blank edges already
 * inside the item positions. Input that cannot be drawn ends in a PosException or a visible mark,
 * except a logo, which is dropped.
 */
#include "services/printing/pdf_renderer.h"

#include "domain/pos_exception.h"
#include "services/printing/pdf_print_text.h"
#include "services/printing/qr_modules.h"
#include "services/printing/ticket_layout.h"

#include <QBuffer>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <memory>

namespace norvan {

namespace {

// A PDF writer at 72 dots per inch, so that one unit is one point.
std::unique_ptr<QPdfWriter> pointWriter(QIODevice* output) {
    auto writer = std::make_unique<QPdfWriter>(output);
    writer->setResolution(72);
    // The layouts already start at marginPoints; a margin here would shift them a second time.
    writer->setPageMargins(QMarginsF(0, 0, 0, 0));
    writer->setCreator(QStringLiteral("Norvan Vantela"));
    return writer;
}

// The symbol's modules, one pixel each.
QImage printableQr(const QString& payload) {
    const QByteArray data = payload.toUtf8();
    // The limit counts UTF-8 bytes, not characters, so an "ñ" takes two of the 2953. A payload
    // over it and one that qrModules cannot encode both end as a null image and get the same
    // message.
    QImage modules = data.size() > PdfRenderer::maxQrBytes ? QImage() : qrModules(data);
    if (modules.isNull())
        throw PosException(QStringLiteral("El código QR es demasiado largo para imprimirlo."));
    return modules;
}

// Solid, dotted, doubled or dashed lines with 3 points of blank above and below.
void separatorLines(TicketColumn& column, const QString& style) {
    if (style == QLatin1String("ninguno")) {
        column.space(4);
        return;
    }
    column.space(3);
    if (style == QLatin1String("linea")) {
        column.line(1, TicketItem::Stroke::solid);
    } else if (style == QLatin1String("puntos")) {
        column.line(0.8, TicketItem::Stroke::dotted);
    } else if (style == QLatin1String("iguales")) {
        column.line(0.8, TicketItem::Stroke::dashed, 3);
        column.line(0.8, TicketItem::Stroke::dashed);
    } else {
        // An unknown or empty style also gets the dashed line.
        column.line(0.8, TicketItem::Stroke::dashed);
    }
    column.space(3);
}

// Takes the items out of the column, so the column is finished afterwards. Braced initialisers run
// left to right, so y() is read before the items leave. The added margin is the blank at the foot,
// equal to the one the column started with.
PdfPage page(TicketColumn& column, double width) {
    return PdfPage{QSizeF(width, column.y() + PdfRenderer::marginPoints), std::move(column.items())};
}

} // namespace

// Names must match exactly: "Grande" or an empty string gives 1.
double PdfRenderer::blockSizeFactor(const QString& size) {
    if (size == QLatin1String("pequena"))
        return 0.8;
    if (size == QLatin1String("grande"))
        return 1.35;
    if (size == QLatin1String("enorme"))
        return 1.8;
    return 1;
}

// The factor for a whole document. It has no "enorme", which gives 1 here although blockSizeFactor
// knows it.
double PdfRenderer::fontScale(const QString& fontSize) {
    if (fontSize == QLatin1String("pequena"))
        return 0.85;
    if (fontSize == QLatin1String("grande"))
        return 1.2;
    return 1;
}

PdfLayout PdfRenderer::designedLayout(const QList<TicketBlock>& blocks, int paperWidth,
                                      const DesignedPdfOptions& options) {
    const int paper = paperWidth == 58 ? 58 : 80;
    // On 58-mm paper with "grande" this is 8.5 * 1.2 = 10.2 points, and the copy mark below
    // becomes 0.8 * 10.2 = 8.16.
    const double base = baseFontSize(paper) * fontScale(options.fontSize);
    const PrintableBlocks printable = PrintableBlocks::of(blocks);
    const std::optional<QImage> logo = options.logo ? logoImage(*options.logo) : std::nullopt;
    const TicketSurface paperSurface{
        .base = base, .qrSide = qrSide(paper), .qrGap = 4, .separator = separatorLines, .unreadableLogo = {}};
    const double width = pageWidth(paper);
    // Zero or negative copies still give one page, and 9 gives five.
    const int copies = std::clamp(options.copies, 1, 5);

    PdfLayout layout;
    for (int i = 1; i <= copies; ++i) {
        // A new column for each copy, because page() empties the one it is given.
        TicketColumn column(marginPoints, marginPoints, width - 2 * marginPoints);
        if (copies > 1)
            column.text(QStringLiteral("Copia %1/%2").arg(i).arg(copies), 0.8 * base, false, Qt::AlignRight);
        placeTicketBlocks(column, printable, paperSurface, logo);
        // QR items are placed with only their text; the symbol is filled in here, before page()
        // takes the items. One payload that is too long throws, and no page of the document is
        // returned.
        for (TicketItem& item : column.items()) {
            if (item.kind == TicketItem::Kind::qr)
                item.image = printableQr(item.text);
        }
        layout.pages.append(page(column, width));
    }
    return layout;
}

// An alert wins over a header where their sizes differ: on 58-mm paper a line that is both gets
// 14, not 17. The scale comes last, so an "Empleado:" line at "pequena" is 10 * 0.85 = 8.5 points.
PdfLineStyle PdfRenderer::lineStyle(const QString& line, int position, int paperWidth, double scale) {
    const ComandaLineStyle kind = TicketLayout::comandaLine(line, position);
    const bool narrow = paperWidth == 58;
    double size = 0;
    if (kind.alert || kind.header)
        size = narrow ? (kind.alert ? 14 : 17) : 20;
    else if (line.startsWith(QStringLiteral("Empleado:")))
        size = 10;
    else
        size = narrow ? 12 : 14;
    return PdfLineStyle{kind.alert, kind.bold, kind.allergy, kind.header, size * scale};
}

namespace {

QString withWarningsSpelled(QString text) {
    return text.replace(QStringLiteral("⚠"), QStringLiteral("ATENCIÓN"));
}

// One line of a plain document: alert lines white on black, allergy lines framed.
void plainLine(TicketColumn& column, const QString& line, int position, int paperWidth, double scale) {
    const PdfLineStyle style = PdfRenderer::lineStyle(line, position, paperWidth, scale);
    const QString text = withWarningsSpelled(line);
    if (!style.alert && !style.allergy) {
        column.text(text, style.size, style.bold);
        return;
    }
    // A line that is both alert and allergy gets the black fill and the 1.5-point frame.
    column.space(3);
    column.boxedText(text, style.size, style.bold, style.alert, style.alert, style.allergy ? 1.5 : 0);
    column.space(3);
}

} // namespace

PdfLayout PdfRenderer::documentLayout(const QString& title, const QString& text,
                                      const PlainPdfOptions& options) {
    const double scale = fontScale(options.fontSize);
    const bool narrow = options.width == 58;
    const double width = pageWidth(options.width);
    const int copies = std::clamp(options.copies, 1, 5);

    // Throws before a page is begun when the fonts cannot be read.
    const PdfFonts& fonts = pdfFonts();
    const PdfPrintText printable(fonts.regular, fonts.bold);
    // Spelled out before rendering; otherwise a face without the warning sign would turn it into
    // "[?]".
    const QString spelled = withWarningsSpelled(text);
    const QString renderedTitle = printable.render(title);
    const QString renderedText = printable.render(spelled);
    // Compared with the spelled text, so the replaced warning signs do not count as characters
    // that could not be drawn.
    const bool hasNotice = markedUndrawable(title, renderedTitle) || markedUndrawable(spelled, renderedText);
    // render() keeps line feeds, so the lines are the same as in the original text. An empty text
    // still gives one empty line.
    const QStringList lines = renderedText.split(QLatin1Char('\n'));

    PdfLayout layout;
    for (int i = 1; i <= copies; ++i) {
        TicketColumn column(marginPoints, marginPoints, width - 2 * marginPoints);
        if (trainingPrints()) {
            column.boxedText(QStringLiteral("FORMACIÓN · NO ES UNA VENTA REAL"), narrow ? 11 : 13, true, true,
                             true, 0);
            // A practice round on the kitchen's printer: the cook must not take it for an order.
            column.space(4);
            column.boxedText(QStringLiteral("NO PREPARAR"), narrow ? 14 : 18, true, true, true, 0);
        } else
            column.text(QStringLiteral("FISCAL NO CONECTADO · CONTROL INTERNO"), narrow ? 8 : 10, true);
        column.space(6);
        const QString copyMark =
            copies >= 2 ? QStringLiteral(" · copia %1/%2").arg(i).arg(copies) : QString();
        column.text(renderedTitle + copyMark, 12 * scale, false);
        column.space(7.5);
        column.line(1, TicketItem::Stroke::solid, 7.5);
        // Positions start at 0 below the title for each copy, since the style of a line may depend
        // on its place in the text.
        for (qsizetype position = 0; position < lines.size(); ++position)
            plainLine(column, lines[position], static_cast<int>(position), narrow ? 58 : 80, scale);
        if (hasNotice)
            column.text(undrawableNotice(), 8, false);
        layout.pages.append(page(column, width));
    }
    return layout;
}

std::optional<QImage> PdfRenderer::logoImage(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > maxLogoBytes)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the header: nothing is decoded for a picture out of bounds.
    const QSize size = reader.size();
    // A side of 4096 passes and 4097 does not. The byte limit alone is not enough, as a small
    // compressed file can unpack into a huge picture.
    if (!size.isValid() || size.isEmpty() || size.width() > maxLogoSide || size.height() > maxLogoSide)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

QByteArray PdfRenderer::write(const PdfLayout& layout) {
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and then the writer, in reverse order of declaration,
        // before the buffer is read: the painter needs its device alive, and the PDF is complete
        // only once it is closed.
        const auto writer = pointWriter(&output);
        QPainter painter;
        for (qsizetype i = 0; i < layout.pages.size(); ++i) {
            const PdfPage& page = layout.pages[i];
            // Set before the page is opened, because a new size applies to the next page.
            // ExactMatch keeps Qt from swapping the roll's size for a similar standard one.
            writer->setPageSize(QPageSize(page.size, QPageSize::Point, QString(), QPageSize::ExactMatch));
            // begin() opens the first page by itself; newPage() there would leave a blank page in
            // front.
            if (i == 0) {
                if (!painter.begin(writer.get()))
                    throw PosException(QStringLiteral("No se pudo crear el PDF."));
            } else if (!writer->newPage()) {
                throw PosException(QStringLiteral("No se pudo crear el PDF."));
            }
            // Painted in list order, so a later item covers an earlier one.
            for (const TicketItem& item : page.items) {
                switch (item.kind) {
                case TicketItem::Kind::text:
                    painter.setFont(pdfFont(item.size, item.bold));
                    painter.setPen(item.white ? Qt::white : Qt::black);
                    painter.drawText(item.rect, static_cast<int>(item.align) | TicketColumn::textFlags,
                                     item.text);
                    break;
                case TicketItem::Kind::line: {
                    // A 0.8-point dashed line gets 3 / 0.8 = 3.75 pen widths, which is 3 points
                    // again. Flat caps keep the dots from growing into their gaps.
                    QPen pen(Qt::black, item.lineWidth, Qt::SolidLine, Qt::FlatCap);
                    // Dash lengths are in units of the pen's width.
                    if (item.stroke == TicketItem::Stroke::dashed)
                        pen.setDashPattern({3 / item.lineWidth, 3 / item.lineWidth});
                    else if (item.stroke == TicketItem::Stroke::dotted)
                        pen.setDashPattern({1 / item.lineWidth, 1 / item.lineWidth});
                    painter.setPen(pen);
                    painter.drawLine(item.rect.topLeft(), item.rect.topRight());
                    break;
                }
                case TicketItem::Kind::box:
                    paintTicketBox(painter, item);
                    break;
                case TicketItem::Kind::qr: {
                    // Modules as filled squares keep the symbol sharp at any zoom.
                    const double module = item.rect.width() / item.image.width();
                    for (int y = 0; y < item.image.height(); ++y)
                        for (int x = 0; x < item.image.width(); ++x)
                            if (item.image.pixelIndex(x, y) == 1)
                                painter.fillRect(QRectF(item.rect.left() + x * module,
                                                        item.rect.top() + y * module, module, module),
                                                 Qt::black);
                    break;
                }
                case TicketItem::Kind::image:
                    painter.drawImage(item.rect, item.image);
                    break;
                case TicketItem::Kind::separator: // paper draws its separators as lines
                    break;
                }
            }
        }
        // A layout without pages never began the painter, so there is nothing to end.
        if (painter.isActive() && !painter.end())
            throw PosException(QStringLiteral("No se pudo crear el PDF."));
    }
    return output.data();
}

QByteArray PdfRenderer::designedDocument(const QList<TicketBlock>& blocks, int paperWidth,
                                         const DesignedPdfOptions& options) {
    return write(designedLayout(blocks, paperWidth, options));
}

QByteArray PdfRenderer::document(const QString& title, const QString& text, const PlainPdfOptions& options) {
    return write(documentLayout(title, text, options));
}

} // namespace norvan
