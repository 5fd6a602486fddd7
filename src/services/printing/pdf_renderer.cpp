#include "services/printing/pdf_renderer.h"

#include "domain/pos_exception.h"
#include "services/printing/pdf_print_text.h"
#include "services/printing/qr_modules.h"
#include "services/printing/ticket_layout.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <memory>

namespace norvan {

namespace {

constexpr int textFlags = Qt::TextWordWrap | Qt::TextExpandTabs;
const QString notice = QStringLiteral("Texto no representable en esta fuente marcado con [?].");

// A PDF writer at 72 dots per inch, so that one unit is one point; also the device that text is
// measured against.
std::unique_ptr<QPdfWriter> pointWriter(QIODevice* output) {
    auto writer = std::make_unique<QPdfWriter>(output);
    writer->setResolution(72);
    writer->setPageMargins(QMarginsF(0, 0, 0, 0));
    writer->setCreator(QStringLiteral("Norvan Vantela"));
    return writer;
}

// Stacks items from top to bottom in one column of the page.
class Column {
public:
    Column(QPaintDevice* device, double left, double top, double width)
        : m_device(device), m_left(left), m_y(top), m_width(width) {}

    double y() const { return m_y; }
    double width() const { return m_width; }
    QList<PdfItem>& items() { return m_items; }

    void space(double height) { m_y += height; }

    double advance(const QString& text, double size, bool bold) const {
        return QFontMetricsF(pdfFont(size, bold), m_device).horizontalAdvance(text);
    }

    double textHeight(const QString& text, double size, bool bold, double width) const {
        const QFontMetricsF metrics(pdfFont(size, bold), m_device);
        if (text.isEmpty())
            return metrics.height();
        return std::max(metrics.height(),
                        metrics.boundingRect(QRectF(0, 0, width, 1e6), textFlags, text).height());
    }

    PdfItem textItem(const QString& text, double size, bool bold, Qt::Alignment align, double x,
                     double width) const {
        PdfItem item;
        item.kind = PdfItem::Kind::text;
        item.text = text;
        item.pointSize = size;
        item.bold = bold;
        item.align = align;
        item.rect = QRectF(x, m_y, width, textHeight(text, size, bold, width));
        return item;
    }

    void text(const QString& text, double size, bool bold, Qt::Alignment align = Qt::AlignLeft,
              bool white = false) {
        PdfItem item = textItem(text, size, bold, align, m_left, m_width);
        item.white = white;
        m_y += item.rect.height();
        m_items.append(std::move(item));
    }

    // Cells side by side with their tops aligned; the tallest sets the row's height.
    void row(const QStringList& cells, const QList<double>& widths, const QList<bool>& right, double size,
             bool bold) {
        double x = m_left;
        double height = 0;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            PdfItem item =
                textItem(cells[i], size, bold, right.value(i) ? Qt::AlignRight : Qt::AlignLeft, x, widths[i]);
            height = std::max(height, item.rect.height());
            x += widths[i];
            m_items.append(std::move(item));
        }
        m_y += height;
    }

    void line(double thickness, PdfItem::Stroke stroke, double gapAfter = 0) {
        PdfItem item;
        item.kind = PdfItem::Kind::line;
        item.rect = QRectF(m_left, m_y + thickness / 2, m_width, 0);
        item.lineWidth = thickness;
        item.stroke = stroke;
        m_items.append(std::move(item));
        m_y += thickness + gapAfter;
    }

    // A centred square or picture of the given size.
    void picture(PdfItem::Kind kind, QImage image, QSizeF size) {
        PdfItem item;
        item.kind = kind;
        item.image = std::move(image);
        item.rect = QRectF(m_left + (m_width - size.width()) / 2, m_y, size.width(), size.height());
        m_items.append(std::move(item));
        m_y += size.height();
    }

    // A full-width box around text, filled black and/or framed, with padding inside.
    void boxedText(const QString& text, double size, bool bold, bool white, bool filled, double frame) {
        constexpr double padding = 3;
        PdfItem box;
        box.kind = PdfItem::Kind::box;
        box.filled = filled;
        box.lineWidth = frame;
        const qsizetype at = m_items.size();
        m_items.append(box);
        const double top = m_y;
        m_y += padding;
        PdfItem item = textItem(text, size, bold, Qt::AlignLeft, m_left + padding, m_width - 2 * padding);
        item.white = white;
        m_y += item.rect.height() + padding;
        m_items.append(std::move(item));
        m_items[at].rect = QRectF(m_left, top, m_width, m_y - top);
    }

private:
    QPaintDevice* m_device;
    double m_left;
    double m_y;
    double m_width;
    QList<PdfItem> m_items;
};

Qt::Alignment alignmentOf(const QString& align) {
    if (align == QLatin1String("centro"))
        return Qt::AlignHCenter;
    if (align == QLatin1String("der"))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

// The symbol's modules, one pixel each; nothing for an empty text.
QImage printableQr(const QString& payload) {
    const QByteArray data = payload.toUtf8();
    if (data.isEmpty())
        return {};
    QImage modules = data.size() > PdfRenderer::maxQrBytes ? QImage() : qrModules(data);
    if (modules.isNull())
        throw PosException(QStringLiteral("El código QR es demasiado largo para imprimirlo."));
    return modules;
}

QList<double> cellWidths(const TicketBlock& block, double width) {
    const qsizetype count = block.cells.size();
    double total = 0;
    for (qsizetype i = 0; i < count; ++i)
        total += std::max(0, block.weights.value(i, 1));
    QList<double> widths;
    for (qsizetype i = 0; i < count; ++i)
        widths.append(total > 0 ? width * std::max(0, block.weights.value(i, 1)) / total : width / count);
    return widths;
}

void separator(Column& column, const QString& style) {
    if (style == QLatin1String("ninguno")) {
        column.space(4);
        return;
    }
    column.space(3);
    if (style == QLatin1String("linea")) {
        column.line(1, PdfItem::Stroke::solid);
    } else if (style == QLatin1String("puntos")) {
        column.line(0.8, PdfItem::Stroke::dotted);
    } else if (style == QLatin1String("iguales")) {
        column.line(0.8, PdfItem::Stroke::dashed, 3);
        column.line(0.8, PdfItem::Stroke::dashed);
    } else {
        column.line(0.8, PdfItem::Stroke::dashed);
    }
    column.space(3);
}

// Whether rendering put in a "[?]": a stand-in such as "->" for an arrow needs no notice.
bool marked(const QString& text, const QString& rendered) {
    return rendered.count(QStringLiteral("[?]")) > text.count(QStringLiteral("[?]"));
}

struct DesignedParts {
    QList<TicketBlock> blocks; // texts, cells and captions already rendered
    bool notice = false;
    std::optional<QImage> logo;
};

DesignedParts renderedBlocks(const QList<TicketBlock>& blocks, const std::optional<QByteArray>& logo) {
    const PdfFonts& fonts = pdfFonts();
    const PdfPrintText printable(fonts.regular, fonts.bold);
    DesignedParts parts;
    const auto render = [&](QString& text) {
        const QString rendered = printable.render(text);
        parts.notice = parts.notice || marked(text, rendered);
        text = rendered;
    };
    for (TicketBlock block : blocks) {
        if (block.kind == TicketBlockKind::text)
            render(block.text);
        if (block.kind == TicketBlockKind::row ||
            (block.kind == TicketBlockKind::qr && !block.cells.isEmpty())) {
            // The QR payload itself is never filtered, only its caption.
            const qsizetype count = block.kind == TicketBlockKind::row ? block.cells.size() : 1;
            for (qsizetype i = 0; i < count; ++i)
                render(block.cells[i]);
        }
        parts.blocks.append(std::move(block));
    }
    if (logo)
        parts.logo = PdfRenderer::logoImage(*logo);
    return parts;
}

void designedBlock(Column& column, const TicketBlock& block, double base, int paperWidth,
                   const std::optional<QImage>& logo) {
    switch (block.kind) {
    case TicketBlockKind::text:
        column.text(block.text, PdfRenderer::blockSizeFactor(block.size) * base, block.bold,
                    alignmentOf(block.align));
        return;
    case TicketBlockKind::row: {
        const double size = PdfRenderer::blockSizeFactor(block.size) * base;
        QStringList cells = block.cells;
        QList<double> widths = cellWidths(block, column.width());
        // An amount keeps its sign and its room: word wrap would break it into two lines that read
        // as two figures. The room comes from the widest label.
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (!block.rightAligned.value(i))
                continue;
            cells[i].replace(QStringLiteral(" €"), QStringLiteral("\u00A0€"));
            // Half a letter's room keeps it apart from the amount on its left.
            const double missing = column.advance(cells[i], size, block.bold) + size / 2 - widths[i];
            qsizetype donor = -1;
            for (qsizetype d = 0; d < cells.size(); ++d) {
                if (!block.rightAligned.value(d) && (donor < 0 || widths[d] > widths[donor]))
                    donor = d;
            }
            if (missing <= 0 || donor < 0)
                continue;
            const double given = std::min(missing, widths[donor] / 2);
            widths[donor] -= given;
            widths[i] += given;
        }
        column.row(cells, widths, block.rightAligned, size, block.bold);
        return;
    }
    case TicketBlockKind::separator:
        separator(column, block.separator);
        return;
    case TicketBlockKind::qr: {
        column.space(4);
        const double side = PdfRenderer::qrSide(paperWidth);
        QImage modules = printableQr(block.text);
        if (!modules.isNull())
            column.picture(PdfItem::Kind::qr, std::move(modules), QSizeF(side, side));
        const QString caption = block.cells.value(0);
        if (!caption.isEmpty())
            column.text(caption, 0.8 * base, false, Qt::AlignHCenter);
        return;
    }
    case TicketBlockKind::logo: {
        if (!logo)
            return;
        const double maxWidth = column.width() * block.logoWidth / 100.0;
        const QSizeF size = QSizeF(logo->size()).scaled(maxWidth, 1e6, Qt::KeepAspectRatio);
        column.picture(PdfItem::Kind::image, *logo, size);
        column.space(4);
        return;
    }
    case TicketBlockKind::blank:
        column.space(base);
        return;
    }
}

PdfPage page(Column& column, double width) {
    return PdfPage{QSizeF(width, column.y() + PdfRenderer::marginPoints), std::move(column.items())};
}

} // namespace

double PdfRenderer::blockSizeFactor(const QString& size) {
    if (size == QLatin1String("pequena"))
        return 0.8;
    if (size == QLatin1String("grande"))
        return 1.35;
    if (size == QLatin1String("enorme"))
        return 1.8;
    return 1;
}

double PdfRenderer::fontScale(const QString& fontSize) {
    if (fontSize == QLatin1String("pequena"))
        return 0.85;
    if (fontSize == QLatin1String("grande"))
        return 1.2;
    return 1;
}

PdfLayout PdfRenderer::designedLayout(const QList<TicketBlock>& blocks, int paperWidth,
                                      const DesignedPdfOptions& options) {
    const double base = baseFontSize(paperWidth) * fontScale(options.fontSize);
    const DesignedParts parts = renderedBlocks(blocks, options.logo);
    const double width = pageWidth(paperWidth);
    const int copies = std::clamp(options.copies, 1, 5);

    QBuffer sink;
    const auto device = pointWriter(&sink);
    PdfLayout layout;
    for (int i = 1; i <= copies; ++i) {
        Column column(device.get(), marginPoints, marginPoints, width - 2 * marginPoints);
        if (copies > 1)
            column.text(QStringLiteral("Copia %1/%2").arg(i).arg(copies), 0.8 * base, false, Qt::AlignRight);
        for (const TicketBlock& block : parts.blocks)
            designedBlock(column, block, base, paperWidth == 58 ? 58 : 80, parts.logo);
        if (parts.notice)
            column.text(notice, 0.8 * base, false);
        layout.pages.append(page(column, width));
    }
    return layout;
}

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
void plainLine(Column& column, const QString& line, int position, int paperWidth, double scale) {
    const PdfLineStyle style = PdfRenderer::lineStyle(line, position, paperWidth, scale);
    const QString text = withWarningsSpelled(line);
    if (!style.alert && !style.allergy) {
        column.text(text, style.size, style.bold);
        return;
    }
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

    const PdfFonts& fonts = pdfFonts();
    const PdfPrintText printable(fonts.regular, fonts.bold);
    const QString spelled = withWarningsSpelled(text);
    const QString renderedTitle = printable.render(title);
    const QString renderedText = printable.render(spelled);
    const bool hasNotice = marked(title, renderedTitle) || marked(spelled, renderedText);
    const QStringList lines = renderedText.split(QLatin1Char('\n'));

    QBuffer sink;
    const auto device = pointWriter(&sink);
    PdfLayout layout;
    for (int i = 1; i <= copies; ++i) {
        Column column(device.get(), marginPoints, marginPoints, width - 2 * marginPoints);
        if (trainingPrints())
            column.boxedText(QStringLiteral("FORMACIÓN · NO ES UNA VENTA REAL"), narrow ? 11 : 13, true, true,
                             true, 0);
        else
            column.text(QStringLiteral("FISCAL NO CONECTADO · CONTROL INTERNO"), narrow ? 8 : 10, true);
        column.space(6);
        const QString copyMark =
            copies >= 2 ? QStringLiteral(" · copia %1/%2").arg(i).arg(copies) : QString();
        column.text(renderedTitle + copyMark, 12 * scale, false);
        column.space(7.5);
        column.line(1, PdfItem::Stroke::solid, 7.5);
        for (qsizetype position = 0; position < lines.size(); ++position)
            plainLine(column, lines[position], static_cast<int>(position), narrow ? 58 : 80, scale);
        if (hasNotice)
            column.text(notice, 8, false);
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
        const auto writer = pointWriter(&output);
        QPainter painter;
        for (qsizetype i = 0; i < layout.pages.size(); ++i) {
            const PdfPage& page = layout.pages[i];
            writer->setPageSize(QPageSize(page.size, QPageSize::Point, QString(), QPageSize::ExactMatch));
            if (i == 0) {
                if (!painter.begin(writer.get()))
                    throw PosException(QStringLiteral("No se pudo crear el PDF."));
            } else if (!writer->newPage()) {
                throw PosException(QStringLiteral("No se pudo crear el PDF."));
            }
            for (const PdfItem& item : page.items) {
                switch (item.kind) {
                case PdfItem::Kind::text:
                    painter.setFont(pdfFont(item.pointSize, item.bold));
                    painter.setPen(item.white ? Qt::white : Qt::black);
                    painter.drawText(item.rect, static_cast<int>(item.align) | textFlags, item.text);
                    break;
                case PdfItem::Kind::line: {
                    QPen pen(Qt::black, item.lineWidth, Qt::SolidLine, Qt::FlatCap);
                    // Dash lengths are in units of the pen's width.
                    if (item.stroke == PdfItem::Stroke::dashed)
                        pen.setDashPattern({3 / item.lineWidth, 3 / item.lineWidth});
                    else if (item.stroke == PdfItem::Stroke::dotted)
                        pen.setDashPattern({1 / item.lineWidth, 1 / item.lineWidth});
                    painter.setPen(pen);
                    painter.drawLine(item.rect.topLeft(), item.rect.topRight());
                    break;
                }
                case PdfItem::Kind::box:
                    if (item.filled)
                        painter.fillRect(item.rect, Qt::black);
                    if (item.lineWidth > 0) {
                        const double inset = item.lineWidth / 2;
                        painter.setPen(QPen(Qt::black, item.lineWidth));
                        painter.setBrush(Qt::NoBrush);
                        painter.drawRect(item.rect.adjusted(inset, inset, -inset, -inset));
                    }
                    break;
                case PdfItem::Kind::qr: {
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
                case PdfItem::Kind::image:
                    painter.drawImage(item.rect, item.image);
                    break;
                }
            }
        }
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
