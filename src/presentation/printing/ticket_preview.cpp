#include "presentation/printing/ticket_preview.h"

#include "services/printing/pdf_print_text.h"
#include "services/printing/pdf_renderer.h"
#include "services/printing/qr_modules.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace norvan {

namespace {

constexpr double paperInset = 10;   // the ticket's inner margin
constexpr double thermalInset = 12; // the preparation ticket's
constexpr double shadowRoom = 8;    // around the paper, for its shadow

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
    font.setPointSizeF(std::max(1.0, pixels * 72.0 / std::max(1, device->logicalDpiY())));
    font.setBold(bold);
    return font;
}

constexpr int previewTextFlags = Qt::TextWordWrap | Qt::TextExpandTabs;

// Stacks the items of a paper from top to bottom between its inner margins.
class PreviewColumn {
public:
    PreviewColumn(const QPaintDevice* device, double inset, double width)
        : m_device(device), m_left(inset), m_y(inset), m_width(width) {}

    double y() const { return m_y; }
    double width() const { return m_width; }
    void space(double height) { m_y += height; }
    QList<PreviewItem>& items() { return m_items; }

    double textHeight(const QString& text, double size, bool bold, double width) const {
        // At least 1.2 times the letter a line; a wrapped text takes the room its lines are drawn in.
        const QFontMetricsF metrics(previewFont(size, bold, m_device), m_device);
        const double line = std::max(size * 1.2, metrics.height());
        if (text.isEmpty())
            return line;
        return std::max(line,
                        metrics.boundingRect(QRectF(0, 0, width, 1e6), previewTextFlags, text).height());
    }

    PreviewItem textItem(const QString& text, double size, bool bold, Qt::Alignment align, double x,
                         double width) const {
        PreviewItem item;
        item.text = text;
        item.size = size;
        item.bold = bold;
        item.align = align;
        item.rect = QRectF(x, m_y, width, textHeight(text, size, bold, width));
        return item;
    }

    void text(const QString& text, double size, bool bold, Qt::Alignment align = Qt::AlignLeft) {
        PreviewItem item = textItem(text, size, bold, align, m_left, m_width);
        m_y += item.rect.height();
        m_items.append(std::move(item));
    }

    void row(const TicketBlock& block, double size) {
        const qsizetype count = block.cells.size();
        double total = 0;
        for (qsizetype i = 0; i < count; ++i)
            total += std::max(0, block.weights.value(i, 1));
        double x = m_left;
        double height = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const double share = total > 0 ? m_width * std::max(0, block.weights.value(i, 1)) / total
                                           : m_width / static_cast<double>(count);
            PreviewItem item =
                textItem(block.cells[i], size, block.bold,
                         block.rightAligned.value(i) ? Qt::AlignRight : Qt::AlignLeft, x, share);
            height = std::max(height, item.rect.height());
            x += share;
            m_items.append(std::move(item));
        }
        m_y += height;
    }

    void add(PreviewItem::Kind kind, double height, const QString& text = QString(), double x = -1,
             double width = -1) {
        PreviewItem item;
        item.kind = kind;
        item.text = text;
        item.rect = QRectF(x < 0 ? m_left : x, m_y, width < 0 ? m_width : width, height);
        m_items.append(std::move(item));
        m_y += height;
    }

    // A full-width band around a line: white on black, or framed.
    void band(const QString& text, double size, bool bold, bool inverted) {
        constexpr double padding = 3;
        PreviewItem box;
        box.kind = inverted ? PreviewItem::Kind::band : PreviewItem::Kind::frame;
        const qsizetype at = m_items.size();
        m_items.append(box);
        const double top = m_y;
        m_y += padding;
        PreviewItem item = textItem(text, size, bold, Qt::AlignLeft, m_left + padding, m_width - 2 * padding);
        item.white = inverted;
        m_y += item.rect.height() + padding;
        m_items.append(std::move(item));
        m_items[at].rect = QRectF(m_left, top, m_width, m_y - top);
    }

private:
    const QPaintDevice* m_device;
    double m_left;
    double m_y;
    double m_width;
    QList<PreviewItem> m_items;
};

Qt::Alignment previewAlignment(const QString& align) {
    if (align == QLatin1String("centro"))
        return Qt::AlignHCenter;
    if (align == QLatin1String("der"))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

// White paper with rounded corners over a soft shadow, 3 below.
void paintPaper(QPainter& painter, const QRectF& paper) {
    painter.setPen(Qt::NoPen);
    for (int step = 4; step >= 1; --step) {
        const double spread = step * 2.0;
        painter.setBrush(QColor(0, 0, 0, static_cast<int>(0.26 * 255 / 4)));
        painter.drawRoundedRect(
            paper.translated(0, 3).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2), 4 + spread / 2,
            4 + spread / 2);
    }
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(paper, 4, 4);
}

void paintPreviewText(QPainter& painter, const PreviewItem& item, const QPaintDevice* device) {
    painter.setFont(previewFont(item.size, item.bold, device));
    painter.setPen(item.white ? Qt::white : Qt::black);
    painter.drawText(item.rect, static_cast<int>(item.align) | previewTextFlags, item.text);
}

} // namespace

PreviewMeasures PreviewMeasures::of(int paperWidth, const QString& fontSize) {
    const int paper = paperWidth == 58 ? 58 : 80;
    PreviewMeasures measures;
    measures.boxWidth = paper == 58 ? 260 : 340;
    measures.printableWidth = PdfRenderer::printableWidth(paper);
    measures.scale = (measures.boxWidth - 2 * paperInset) / measures.printableWidth;
    measures.base = PdfRenderer::baseFontSize(paper) * measures.scale * PdfRenderer::fontScale(fontSize);
    measures.qrSide = PdfRenderer::qrSide(paper) * measures.scale;
    return measures;
}

void QrPainter::setData(const QString& data) {
    if (m_set && data == m_data)
        return;
    m_set = true;
    m_data = data;
    const QByteArray bytes = data.toUtf8();
    m_modules = bytes.isEmpty() || bytes.size() > PdfRenderer::maxQrBytes ? QImage() : qrModules(bytes);
    m_drawn = QImage();
    ++m_encodings;
}

void QrPainter::paint(QPainter& painter, const QRectF& square) const {
    if (m_modules.isNull()) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(square.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    // Drawn once for its size: a module by module fill at every paint costs more than the page.
    const QSize size = square.size().toSize();
    if (m_drawn.size() != size) {
        m_drawn = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_drawn.fill(Qt::white);
        QPainter modules(&m_drawn);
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
    keepLogo(logo);
    m_measures = PreviewMeasures::of(paperWidth, fontSize);
    const double base = m_measures.base;
    PreviewColumn column(this, paperInset, m_measures.boxWidth - 2 * paperInset);
    bool qrShown = false;
    for (const TicketBlock& block : blocks) {
        switch (block.kind) {
        case TicketBlockKind::text:
            column.text(block.text, base * PdfRenderer::blockSizeFactor(block.size), block.bold,
                        previewAlignment(block.align));
            break;
        case TicketBlockKind::row:
            column.row(block, base * PdfRenderer::blockSizeFactor(block.size));
            break;
        case TicketBlockKind::separator:
            if (block.separator == QLatin1String("ninguno")) {
                column.space(4);
                break;
            }
            column.space(4);
            column.add(PreviewItem::Kind::separator, block.separator == QLatin1String("iguales") ? 4 : 1,
                       block.separator);
            column.space(4);
            break;
        case TicketBlockKind::qr: {
            column.space(6);
            if (!qrShown)
                m_qr.setData(block.text);
            qrShown = true;
            const double side = m_measures.qrSide;
            column.add(PreviewItem::Kind::qr, side, block.text, paperInset + (column.width() - side) / 2,
                       side);
            const QString caption = block.cells.value(0);
            if (!caption.isEmpty())
                column.text(caption, base * 0.8, false, Qt::AlignHCenter);
            break;
        }
        case TicketBlockKind::logo: {
            if (m_logoBytes.isEmpty())
                break;
            if (!m_logo) {
                column.text(QStringLiteral("Logo no válido"), base * 0.8, false);
                break;
            }
            const double room = column.width() * block.logoWidth / 100.0;
            const QSizeF fitted = QSizeF(m_logo->size()).scaled(room, 1e6, Qt::KeepAspectRatio);
            column.add(PreviewItem::Kind::logo, fitted.height(), QString(),
                       paperInset + (column.width() - fitted.width()) / 2, fitted.width());
            column.space(4);
            break;
        }
        case TicketBlockKind::blank:
            column.space(base);
            break;
        }
    }
    m_items = std::move(column.items());
    m_height = column.y() + paperInset;
    setFixedSize(qCeil(m_measures.boxWidth + 2 * shadowRoom), qCeil(m_height + 2 * shadowRoom));
    update();
}

QSize TicketPreview::sizeHint() const {
    return QSize(qCeil(m_measures.boxWidth + 2 * shadowRoom), qCeil(m_height + 2 * shadowRoom));
}

void TicketPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF paper(shadowRoom, shadowRoom - 3, m_measures.boxWidth, m_height);
    paintPaper(painter, paper);
    painter.translate(paper.topLeft());
    for (const PreviewItem& item : m_items) {
        switch (item.kind) {
        case PreviewItem::Kind::text:
            paintPreviewText(painter, item, this);
            break;
        case PreviewItem::Kind::separator:
            SeparatorPainter(item.text).paint(painter, item.rect);
            break;
        case PreviewItem::Kind::qr:
            painter.setRenderHint(QPainter::Antialiasing, false);
            m_qr.paint(painter, item.rect);
            painter.setRenderHint(QPainter::Antialiasing);
            break;
        case PreviewItem::Kind::logo: {
            // Scaled once for its place, not at every paint.
            const QSize size = item.rect.size().toSize();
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

void ThermalPreview::setContent(const QString& title, const QString& text, int paperWidth,
                                const QString& fontSize) {
    const double scale = PdfRenderer::fontScale(fontSize);
    const double boxWidth = 340;
    PreviewColumn column(this, thermalInset, boxWidth - 2 * thermalInset);
    column.text(QStringLiteral("Fiscal no conectado"), 9, true);
    column.text(title, 11 * scale, false);
    column.space(4);
    column.add(PreviewItem::Kind::divider, 1);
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
            column.band(shown, size, style.bold, style.alert);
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
    return QSize(qCeil(340 + 2 * shadowRoom), qCeil(m_height + 2 * shadowRoom));
}

void ThermalPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF paper(shadowRoom, shadowRoom - 3, 340, m_height);
    paintPaper(painter, paper);
    painter.translate(paper.topLeft());
    for (const PreviewItem& item : m_items) {
        switch (item.kind) {
        case PreviewItem::Kind::text:
            paintPreviewText(painter, item, this);
            break;
        case PreviewItem::Kind::band:
            painter.fillRect(item.rect, Qt::black);
            break;
        case PreviewItem::Kind::frame:
            painter.setPen(QPen(Qt::black, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(item.rect.adjusted(0.75, 0.75, -0.75, -0.75));
            break;
        case PreviewItem::Kind::divider:
            painter.fillRect(item.rect, Qt::black);
            break;
        default:
            break;
        }
    }
}

} // namespace norvan
