/*
 * Turns ticket blocks into a list of positioned items. PrintableBlocks::of first marks what the
 * PDF fonts cannot draw, then placeTicketBlocks sends each block to a TicketColumn. The column
 * measures text against an in-memory PDF device, appends items at its current y and moves y on by
 * their height, so calls must come in printing order. Of the painting, only that of boxes is done
 * here.
 */
#include "services/printing/ticket_column.h"

#include "domain/pos_exception.h"
#include "services/printing/pdf_print_text.h"
#include "services/printing/pdf_renderer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace norvan {

namespace {

// The PDF face; without its files, the family of that name, so that a preview still measures.
QFont measuredFont(double size, bool bold) {
    try {
        return pdfFont(size, bold);
    } catch (const PosException&) {
        QFont font(QStringLiteral("Noto Sans"));
        font.setPointSizeF(size);
        font.setBold(bold);
        return font;
    }
}

Qt::Alignment alignmentOf(const QString& align) {
    if (align == QLatin1String("centro"))
        return Qt::AlignHCenter;
    if (align == QLatin1String("der"))
        return Qt::AlignRight;
    // "izq" and any unknown name end up on the left.
    return Qt::AlignLeft;
}

// Shares the width out by weight. A missing weight counts as 1 and a negative one as 0; when the
// weights add up to 0, the cells get equal shares. Weights 1 and 3 over 200 give 50 and 150.
// Without cells neither loop runs, so nothing is divided by a count of 0.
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

void placeRow(TicketColumn& column, const TicketBlock& block, double size) {
    QStringList cells = block.cells;
    QList<double> widths = cellWidths(block, column.width());
    // An amount keeps its sign and its room: word wrap would break it into two lines that read
    // as two figures. The room comes from the widest label.
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (!block.rightAligned.value(i))
            continue;
        // The no-break space must go in before measuring, so that the width found is that of the
        // text placed.
        cells[i].replace(QStringLiteral(" €"), QStringLiteral("\u00A0€"));
        // Half a letter's room keeps it apart from the amount on its left.
        const double missing = column.advance(cells[i], size, block.bold) + size / 2 - widths[i];
        // The donor is the widest cell that is not right-aligned, the first one on a tie. It is
        // looked up again for each amount, because an earlier amount may have narrowed it.
        qsizetype donor = -1;
        for (qsizetype d = 0; d < cells.size(); ++d) {
            if (!block.rightAligned.value(d) && (donor < 0 || widths[d] > widths[donor]))
                donor = d;
        }
        if (missing <= 0 || donor < 0)
            continue;
        // A label gives up at most half of its current width, so it never vanishes. If 15 is
        // missing, a label of 120 drops to 105; if 80 is missing, it gives just 60 and the amount
        // may still wrap. The sum of the widths stays the same.
        const double given = std::min(missing, widths[donor] / 2);
        widths[donor] -= given;
        widths[i] += given;
    }
    column.row(cells, widths, block.rightAligned, size, block.bold);
}

// A centred square or picture of the given size.
void placePicture(TicketColumn& column, TicketItem item, QSizeF size) {
    // The free width is split evenly: a picture 80 wide in a column of 200 starts 60 from its left
    // edge.
    column.add(std::move(item), size.height(), column.left() + (column.width() - size.width()) / 2,
               size.width());
}

} // namespace

void paintTicketBox(QPainter& painter, const TicketItem& box) {
    if (box.filled)
        painter.fillRect(box.rect, Qt::black);
    // A width of 0 must not reach the pen, since Qt draws a zero-width pen as a hairline and not
    // as nothing.
    if (box.lineWidth > 0) {
        // The pen straddles its path, so moving the path in by half the thickness keeps the whole
        // frame inside the rectangle.
        const double inset = box.lineWidth / 2;
        painter.setPen(QPen(Qt::black, box.lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.rect.adjusted(inset, inset, -inset, -inset));
    }
}

QString undrawableNotice() {
    return QStringLiteral("Texto no representable en esta fuente marcado con [?].");
}

bool markedUndrawable(const QString& text, const QString& rendered) {
    // Counts are compared because the text may hold "[?]" of its own: one before and one after
    // means that nothing was marked.
    return rendered.count(QStringLiteral("[?]")) > text.count(QStringLiteral("[?]"));
}

// The device writes to m_sink, so the buffer must be declared before it: it is then built first
// and destroyed last.
TicketColumn::TicketColumn(double left, double top, double width, double scale)
    : m_device(std::make_unique<QPdfWriter>(&m_sink)), m_left(left), m_y(top), m_width(width),
      m_scale(scale) {
    // One unit is one point, as on the written page.
    m_device->setResolution(72);
}

// Defined here, where QPdfWriter is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TicketColumn::~TicketColumn() = default;

// Sizes come in column units, are measured in points and scaled back. At scale 2, size 20 is
// measured at 10 points, and an advance of 30 points returns as 60.
double TicketColumn::advance(const QString& text, double size, bool bold) const {
    return QFontMetricsF(measuredFont(size / m_scale, bold), m_device.get()).horizontalAdvance(text) *
           m_scale;
}

double TicketColumn::textHeight(const QString& text, double size, bool bold, double width) const {
    const QFontMetricsF metrics(measuredFont(size / m_scale, bold), m_device.get());
    // Empty text still takes up one line, so an empty text block leaves a gap and an empty cell
    // does not flatten its row.
    if (text.isEmpty())
        return metrics.height() * m_scale;
    // The height of 1e6 leaves the text free to wrap into as many lines as the width demands.
    return std::max(metrics.height(),
                    metrics.boundingRect(QRectF(0, 0, width / m_scale, 1e6), textFlags, text).height()) *
           m_scale;
}

TicketItem TicketItem::textIn(const QRectF& rect, const QString& text, double size, bool bold,
                              Qt::Alignment align) {
    TicketItem item;
    item.kind = Kind::text;
    item.rect = rect;
    item.text = text;
    item.size = size;
    item.bold = bold;
    item.align = align;
    return item;
}

// Places the text at the current y without moving it; the callers do that, which lets the cells of
// a row share one top.
TicketItem TicketColumn::textItem(const QString& text, double size, bool bold, Qt::Alignment align, double x,
                                  double width) const {
    return TicketItem::textIn(QRectF(x, m_y, width, textHeight(text, size, bold, width)), text, size, bold,
                              align);
}

void TicketColumn::text(const QString& text, double size, bool bold, Qt::Alignment align, bool white) {
    TicketItem item = textItem(text, size, bold, align, m_left, m_width);
    item.white = white;
    m_y += item.rect.height();
    m_items.append(std::move(item));
}

// Needs a width for each cell, because widths is indexed unchecked; a missing entry in right just
// means left-aligned.
void TicketColumn::row(const QStringList& cells, const QList<double>& widths, const QList<bool>& right,
                       double size, bool bold) {
    double x = m_left;
    double height = 0;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        TicketItem item =
            textItem(cells[i], size, bold, right.value(i) ? Qt::AlignRight : Qt::AlignLeft, x, widths[i]);
        height = std::max(height, item.rect.height());
        x += widths[i];
        m_items.append(std::move(item));
    }
    m_y += height;
}

void TicketColumn::line(double thickness, TicketItem::Stroke stroke, double gapAfter) {
    TicketItem item;
    item.kind = TicketItem::Kind::line;
    // The rectangle has no height and lies on the middle of the stroke: at y 100 a thickness of 2
    // puts it at 101, and y moves on to 102 plus the gap.
    item.rect = QRectF(m_left, m_y + thickness / 2, m_width, 0);
    item.lineWidth = thickness;
    item.stroke = stroke;
    m_items.append(std::move(item));
    m_y += thickness + gapAfter;
}

void TicketColumn::add(TicketItem item, double height, std::optional<double> x, std::optional<double> width) {
    // Replaces whatever rectangle the item came with.
    item.rect = QRectF(x.value_or(m_left), m_y, width.value_or(m_width), height);
    m_items.append(std::move(item));
    m_y += height;
}

void TicketColumn::boxedText(const QString& text, double size, bool bold, bool white, bool filled,
                             double frame) {
    constexpr double padding = 3;
    TicketItem box;
    box.kind = TicketItem::Kind::box;
    box.filled = filled;
    box.lineWidth = frame;
    // The box goes in before its text, so painting in list order does not cover the letters. It is
    // remembered by index because the next append may move the list's storage.
    const qsizetype at = m_items.size();
    m_items.append(box);
    const double top = m_y;
    m_y += padding;
    TicketItem item = textItem(text, size, bold, Qt::AlignLeft, m_left + padding, m_width - 2 * padding);
    item.white = white;
    m_y += item.rect.height() + padding;
    m_items.append(std::move(item));
    // The height is known only now: that of the wrapped text plus the padding of 3 above and
    // below.
    m_items[at].rect = QRectF(m_left, top, m_width, m_y - top);
}

PrintableBlocks PrintableBlocks::of(const QList<TicketBlock>& blocks) {
    const PdfFonts& fonts = pdfFonts();
    const PdfPrintText printable(fonts.regular, fonts.bold);
    PrintableBlocks result;
    const auto render = [&](QString& text) {
        const QString rendered = printable.render(text);
        // The notice stays on once a single text has been marked.
        result.notice = result.notice || markedUndrawable(text, rendered);
        text = rendered;
    };
    // Each block is a copy, so marking leaves the caller's list untouched.
    for (TicketBlock block : blocks) {
        if (block.kind == TicketBlockKind::text)
            render(block.text);
        if (block.kind == TicketBlockKind::row ||
            (block.kind == TicketBlockKind::qr && !block.cells.isEmpty())) {
            // A QR block has only its first cell, the caption, rendered. Its payload stays as it
            // is, since a marker in it would change what the code says.
            const qsizetype count = block.kind == TicketBlockKind::row ? block.cells.size() : 1;
            for (qsizetype i = 0; i < count; ++i)
                render(block.cells[i]);
        }
        result.blocks.append(std::move(block));
    }
    return result;
}

void placeTicketBlocks(TicketColumn& column, const PrintableBlocks& blocks, const TicketSurface& surface,
                       const std::optional<QImage>& logo) {
    const double base = surface.base;
    for (const TicketBlock& block : blocks.blocks) {
        switch (block.kind) {
        case TicketBlockKind::text:
            column.text(block.text, PdfRenderer::blockSizeFactor(block.size) * base, block.bold,
                        alignmentOf(block.align));
            break;
        case TicketBlockKind::row:
            placeRow(column, block, PdfRenderer::blockSizeFactor(block.size) * base);
            break;
        case TicketBlockKind::separator:
            // The surface must supply this function: calling an empty std::function throws.
            surface.separator(column, block.separator);
            break;
        case TicketBlockKind::qr: {
            // The gap is added even when the payload is empty and no square follows.
            column.space(surface.qrGap);
            // Nothing prints for an empty payload.
            if (!block.text.isEmpty()) {
                TicketItem square;
                square.kind = TicketItem::Kind::qr;
                square.text = block.text;
                placePicture(column, std::move(square), QSizeF(surface.qrSide, surface.qrSide));
            }
            const QString caption = block.cells.value(0);
            if (!caption.isEmpty())
                column.text(caption, 0.8 * base, false, Qt::AlignHCenter);
            break;
        }
        case TicketBlockKind::logo: {
            if (!logo) {
                if (!surface.unreadableLogo.isEmpty())
                    column.text(surface.unreadableLogo, 0.8 * base, false);
                break;
            }
            const double room = column.width() * block.logoWidth / 100.0;
            TicketItem picture;
            picture.kind = TicketItem::Kind::image;
            picture.image = *logo;
            // The height limit of 1e6 lets the width decide, and smaller pictures are enlarged
            // too. With 60 percent of a column of 200, a 300 by 150 logo becomes 120 by 60.
            placePicture(column, std::move(picture),
                         QSizeF(logo->size()).scaled(room, 1e6, Qt::KeepAspectRatio));
            column.space(4);
            break;
        }
        case TicketBlockKind::blank:
            column.space(base);
            break;
        }
    }
    // One line at the end serves the whole document, however many texts were marked.
    if (blocks.notice)
        column.text(undrawableNotice(), 0.8 * base, false);
}

} // namespace norvan
