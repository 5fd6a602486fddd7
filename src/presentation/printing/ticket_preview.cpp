/*
 * Lays out and paints two on-screen papers: a ticket built from blocks, and a preparation ticket
 * built from lines of plain text. In both widgets setContent does the layout: it stacks items in a
 * TicketColumn, keeps them with their rectangles, fixes the widget's size and asks for a repaint.
 * paintEvent then only walks the kept items, so a change of content has to go through setContent
 * to be seen. The ticket takes its measures from PdfRenderer, scaled to the box on screen. Its
 * logo and QR code are cached across paints and renewed when their data or drawn size changes.
 */
#include "presentation/printing/ticket_preview.h"

#include "domain/pos_exception.h"
#include "presentation/shell/theme.h"
#include "services/printing/pdf_print_text.h"
#include "services/printing/pdf_renderer.h"
#include "services/printing/qr_modules.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace norvan {

namespace {

constexpr double paperInset = 10;   // the ticket's inner margin
constexpr double thermalInset = 12; // the preparation ticket's
constexpr double shadowRoom = 8;    // around the paper, for its shadow

// Catches everything, since the result initialises a static in previewFont: a failure to load the
// fonts gives the fallback family, which is then kept for the rest of the run.
QString previewFamily() {
    try {
        return pdfFonts().family;
    } catch (...) {
        return QStringLiteral("Noto Sans");
    }
}

// A font `pixels` high in logical pixels of `device`.
QFont previewFont(double pixels, bool bold, const QPaintDevice* device) {
    static const QString family = previewFamily();
    QFont font(family);
    // Points are 1/72 inch, so 12 pixels at 96 dpi become 12 * 72 / 96 = 9 points. The two floors
    // keep a zero dpi from dividing and a tiny size from reaching setPointSizeF, which needs a
    // value above zero.
    font.setPointSizeF(std::max(1.0, pixels * 72.0 / std::max(1, device->logicalDpiY())));
    font.setBold(bold);
    // Unhinted, letters keep the widths the column measured them at on the page.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The screen's separator: a painted stroke with 4 of blank above and below; "ninguno" only the blank.
void previewSeparator(TicketColumn& column, const QString& style) {
    column.space(4);
    if (style == QLatin1String("ninguno"))
        return;
    TicketItem stroke;
    stroke.kind = TicketItem::Kind::separator;
    stroke.text = style;
    // "iguales" asks for 4 where the others ask for 1, because SeparatorPainter puts its second
    // row at the bottom of the item's rectangle.
    column.add(std::move(stroke), style == QLatin1String("iguales") ? 4 : 1);
    column.space(4);
}

// White paper with rounded corners over a soft shadow, 3 below.
void paintPaper(QPainter& painter, const QRectF& paper) {
    painter.setPen(Qt::NoPen);
    // The widest layer goes first and reaches 4 beyond the paper on each side; the last reaches 1.
    // Each has an alpha argument of 16 (0.26 * 255 / 4, truncated), and their overlap darkens the
    // shadow towards the paper. With the shift of 3 the lowest edge is 7 below the paper, which
    // the widget's margins must hold.
    for (int step = 4; step >= 1; --step) {
        const double spread = step * 2.0;
        painter.setBrush(shade(static_cast<int>(0.26 * 255 / 4)));
        painter.drawRoundedRect(
            paper.translated(0, 3).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2), 4 + spread / 2,
            4 + spread / 2);
    }
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(paper, 4, 4);
}

void paintPreviewText(QPainter& painter, const TicketItem& item, const QPaintDevice* device) {
    painter.setFont(previewFont(item.size, item.bold, device));
    painter.setPen(item.white ? Qt::white : Qt::black);
    painter.drawText(item.rect, static_cast<int>(item.align) | TicketColumn::textFlags, item.text);
}

} // namespace

PreviewMeasures PreviewMeasures::of(int paperWidth, const QString& fontSize) {
    // Any width other than 58 is treated as 80, so the measures below always belong to one of the
    // two papers.
    const int paper = paperWidth == 58 ? 58 : 80;
    PreviewMeasures measures;
    measures.boxWidth = paper == 58 ? 260 : 340;
    measures.printableWidth = PdfRenderer::printableWidth(paper);
    // Maps the printable width onto the box less its two insets: 340 - 20 = 320 for paper 80, 260
    // - 20 = 240 for paper 58. Font and QR sizes use the same factor, which keeps the page's
    // proportions.
    measures.scale = (measures.boxWidth - 2 * paperInset) / measures.printableWidth;
    measures.base = PdfRenderer::baseFontSize(paper) * measures.scale * PdfRenderer::fontScale(fontSize);
    measures.qrSide = PdfRenderer::qrSide(paper) * measures.scale;
    return measures;
}

void QrPainter::setData(const QString& data) {
    // m_set lets a first call with empty data through, which would otherwise equal the initial
    // m_data.
    if (m_set && data == m_data)
        return;
    m_set = true;
    m_data = data;
    const QByteArray bytes = data.toUtf8();
    // The limit counts UTF-8 bytes, not characters, so an accented letter uses two. Empty or
    // oversized data leaves a null image, which paint shows as an empty outlined square.
    m_modules = bytes.isEmpty() || bytes.size() > PdfRenderer::maxQrBytes ? QImage() : qrModules(bytes);
    // paint compares only sizes, so without this reset a new code of the same size would still
    // show the old picture.
    m_drawn = QImage();
    // Counts changes of data, including those that yield no code; repeated calls with equal data
    // return before it.
    ++m_encodings;
}

void QrPainter::paint(QPainter& painter, const QRectF& square) const {
    if (m_modules.isNull()) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inwards keeps the one-pixel pen inside the square.
        painter.drawRect(square.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    // Drawn once for its size: a module by module fill at every paint costs more than the page.
    const QSize size = square.size().toSize();
    if (m_drawn.size() != size) {
        m_drawn = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_drawn.fill(Qt::white);
        QPainter modules(&m_drawn);
        // A module may be a fraction of a pixel wide: 100 pixels over 25 modules give 4, over 29
        // about 3.45. Positions are multiplied from the index, not accumulated, so rounding
        // doesn't drift across the code.
        const double module = double(size.width()) / m_modules.width();
        for (int y = 0; y < m_modules.height(); ++y) {
            for (int x = 0; x < m_modules.width(); ++x) {
                if (m_modules.pixelIndex(x, y) == 1)
                    modules.fillRect(QRectF(x * module, y * module, module, module), Qt::black);
            }
        }
    }
    painter.drawImage(square.topLeft(), m_drawn);
}

double SeparatorPainter::penWidth() const {
    return m_style == QLatin1String("linea") ? 1.2 : 1.0;
}

// Lines are relative to the area's top left corner. Both "iguales" and any unknown style fall
// through to dashes of 4 with gaps of 3, "iguales" on two rows. The last dash is cut at the width:
// "puntos" over 10 gives 0 to 1.5, 4.5 to 6 and 9 to 10.
QList<QLineF> SeparatorPainter::strokes(double width, double height) const {
    QList<double> rows{0};
    if (m_style == QLatin1String("iguales"))
        rows.append(height);
    QList<QLineF> lines;
    for (double y : rows) {
        if (m_style == QLatin1String("linea")) {
            lines.append(QLineF(0, y, width, y));
            continue;
        }
        const double dash = m_style == QLatin1String("puntos") ? 1.5 : 4;
        for (double start = 0; start < width; start += dash + 3)
            lines.append(QLineF(start, y, std::min(start + dash, width), y));
    }
    return lines;
}

void SeparatorPainter::paint(QPainter& painter, const QRectF& area) const {
    painter.setPen(QPen(Qt::black, penWidth(), Qt::SolidLine, Qt::FlatCap));
    for (const QLineF& line : strokes(area.width(), area.height()))
        painter.drawLine(line.translated(area.topLeft()));
}

TicketPreview::TicketPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ticket-preview"));
}

// A missing logo and an empty one are treated alike. The shared-data test spares comparing the
// bytes when the caller passes the same array again. The bytes are kept even if they don't decode,
// so the same bad logo isn't decoded again and setContent can tell it from no logo.
void TicketPreview::keepLogo(const std::optional<QByteArray>& logo) {
    const QByteArray bytes = logo.value_or(QByteArray());
    if (bytes.isSharedWith(m_logoBytes) || bytes == m_logoBytes)
        return;
    m_logoBytes = bytes;
    m_logoScaled = QImage();
    m_logo.reset();
    if (!bytes.isEmpty()) {
        m_logo = PdfRenderer::logoImage(bytes);
        ++m_logoDecodings;
    }
}

void TicketPreview::setContent(const QList<TicketBlock>& blocks, int paperWidth, const QString& fontSize,
                               const std::optional<QByteArray>& logo) {
    // Must come before the layout, which reads m_logo and m_logoBytes to place the picture or the
    // notice about an unreadable one.
    keepLogo(logo);
    m_measures = PreviewMeasures::of(paperWidth, fontSize);
    PrintableBlocks printable;
    try {
        printable = PrintableBlocks::of(blocks);
    } catch (const PosException&) {
        // Without the PDF fonts nothing prints; the design is still worth seeing.
        printable.blocks = blocks;
    }
    const TicketSurface screen{
        .base = m_measures.base,
        .qrSide = m_measures.qrSide,
        .qrGap = 6,
        .separator = previewSeparator,
        .unreadableLogo = !m_logoBytes.isEmpty() && !m_logo ? QStringLiteral("Logo no válido") : QString()};
    TicketColumn column(paperInset, paperInset, m_measures.boxWidth - 2 * paperInset, m_measures.scale);
    placeTicketBlocks(column, printable, screen, m_logo);
    m_items = std::move(column.items());
    for (const TicketItem& item : m_items) {
        // Only the first QR item's text is encoded. With no QR item m_qr keeps its former data,
        // which is harmless because paintEvent reaches it only through such an item.
        if (item.kind == TicketItem::Kind::qr) {
            m_qr.setData(item.text);
            break;
        }
    }
    m_height = column.y() + paperInset;
    setFixedSize(qCeil(m_measures.boxWidth + 2 * shadowRoom), qCeil(m_height + 2 * shadowRoom));
    // Needed besides setFixedSize, as new content can have the same size as the old.
    update();
}

QSize TicketPreview::sizeHint() const {
    return QSize(qCeil(m_measures.boxWidth + 2 * shadowRoom), qCeil(m_height + 2 * shadowRoom));
}

void TicketPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Raised by 3 to balance the shadow's shift downwards. Item rectangles already include the
    // inset and count from the paper's corner, hence the translate below.
    const QRectF paper(shadowRoom, shadowRoom - 3, m_measures.boxWidth, m_height);
    paintPaper(painter, paper);
    painter.translate(paper.topLeft());
    for (const TicketItem& item : m_items) {
        switch (item.kind) {
        case TicketItem::Kind::text:
            paintPreviewText(painter, item, this);
            break;
        case TicketItem::Kind::separator:
            SeparatorPainter(item.text).paint(painter, item.rect);
            break;
        case TicketItem::Kind::qr:
            // Smoothing off keeps the module edges sharp; it is restored for the items that
            // follow.
            painter.setRenderHint(QPainter::Antialiasing, false);
            m_qr.paint(painter, item.rect);
            painter.setRenderHint(QPainter::Antialiasing);
            break;
        case TicketItem::Kind::image: {
            // Scaled once for its place, not at every paint.
            const QSize size = item.rect.size().toSize();
            // keepLogo empties m_logoScaled when the logo changes, so comparing sizes is enough
            // here.
            if (m_logo && m_logoScaled.size() != size)
                m_logoScaled = m_logo->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            painter.drawImage(item.rect.topLeft(), m_logoScaled);
            break;
        }
        default:
            break;
        }
    }
}

ThermalPreview::ThermalPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("thermal-preview"));
}

// The box is 340 wide for every paper; paperWidth only influences each line's style. Empty text
// still gives one empty line, since split returns a single empty entry.
void ThermalPreview::setContent(const QString& title, const QString& text, int paperWidth,
                                const QString& fontSize) {
    const double scale = PdfRenderer::fontScale(fontSize);
    const double boxWidth = 340;
    TicketColumn column(thermalInset, thermalInset, boxWidth - 2 * thermalInset);
    column.text(QStringLiteral("Fiscal no conectado"), 9, true);
    column.text(title, 11 * scale, false);
    column.space(4);
    column.line(1, TicketItem::Stroke::solid);
    column.space(4);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype position = 0; position < lines.size(); ++position) {
        const PdfLineStyle style =
            PdfRenderer::lineStyle(lines[position], static_cast<int>(position), paperWidth, scale);
        QString shown = lines[position];
        shown.replace(QStringLiteral("⚠"), QStringLiteral("ATENCIÓN"));
        const double size = 0.75 * style.size;
        if (style.alert || style.allergy) {
            column.space(2);
            // Only an allergy line gets the 1.5 width; a line that is just an alert passes 0.
            column.boxedText(shown, size, style.bold, style.alert, style.alert, style.allergy ? 1.5 : 0);
            column.space(2);
        } else {
            column.text(shown, size, style.bold);
        }
    }
    m_items = std::move(column.items());
    m_height = column.y() + thermalInset;
    setFixedSize(qCeil(boxWidth + 2 * shadowRoom), qCeil(m_height + 2 * shadowRoom));
    update();
}

QSize ThermalPreview::sizeHint() const {
    // Has to match the size fixed in setContent, including its box width of 340.
    return QSize(qCeil(340 + 2 * shadowRoom), qCeil(m_height + 2 * shadowRoom));
}

void ThermalPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF paper(shadowRoom, shadowRoom - 3, 340, m_height);
    paintPaper(painter, paper);
    painter.translate(paper.topLeft());
    for (const TicketItem& item : m_items) {
        switch (item.kind) {
        case TicketItem::Kind::text:
            paintPreviewText(painter, item, this);
            break;
        case TicketItem::Kind::line:
            painter.setPen(QPen(Qt::black, item.lineWidth, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(item.rect.topLeft(), item.rect.topRight());
            break;
        case TicketItem::Kind::box:
            paintTicketBox(painter, item);
            break;
        default:
            break;
        }
    }
}

} // namespace norvan
