#pragma once

#include "services/printing/ticket_column.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

class QPaintDevice;

namespace norvan {

struct PdfPage {
    QSizeF size; // points; the height follows the content
    QList<TicketItem> items;
};

// The pages of a document before they are written, so that tests can see what a page holds.
struct PdfLayout {
    QList<PdfPage> pages;
};

// The style of one kitchen-ticket line on paper.
struct PdfLineStyle {
    bool alert = false;
    bool bold = false;
    bool allergy = false;
    bool header = false;
    double size = 14; // points
    bool operator==(const PdfLineStyle&) const = default;
};

struct DesignedPdfOptions {
    int copies = 1;
    QString fontSize = QStringLiteral("normal");
    std::optional<QByteArray> logo;
};

struct PlainPdfOptions {
    int copies = 1;
    QString fontSize = QStringLiteral("normal");
    int width = 80;
};

// PDF documents for roll paper: a designed document from its ticket blocks, or a titled plain
// text styled like a kitchen ticket. One page per copy, each as long as its content.
class PdfRenderer {
public:
    static constexpr double pointsPerMm = 72.0 / 25.4;
    static constexpr double marginPoints = 3 * pointsPerMm;
    // Blocks no larger than this fit one QR symbol (version 40, level L, bytes).
    static constexpr qsizetype maxQrBytes = 2953;
    // Logos are small pictures; anything larger is not decoded.
    static constexpr qsizetype maxLogoBytes = 300 * 1024;
    static constexpr int maxLogoSide = 4096;

    static QByteArray designedDocument(const QList<TicketBlock>& blocks, int paperWidth,
                                       const DesignedPdfOptions& options = {});
    static QByteArray document(const QString& title, const QString& text,
                               const PlainPdfOptions& options = {});

    static PdfLayout designedLayout(const QList<TicketBlock>& blocks, int paperWidth,
                                    const DesignedPdfOptions& options = {});
    static PdfLayout documentLayout(const QString& title, const QString& text,
                                    const PlainPdfOptions& options = {});
    static QByteArray write(const PdfLayout& layout);

    static PdfLineStyle lineStyle(const QString& line, int position, int paperWidth, double scale);
    // None when the bytes are not a readable picture within the limits.
    static std::optional<QImage> logoImage(const QByteArray& bytes);
    // 58 mm for 58-mm paper, 80 mm for any other width, in points.
    static double pageWidth(int paperWidth) { return (paperWidth == 58 ? 58 : 80) * pointsPerMm; }
    static double fontScale(const QString& fontSize);
    // The measures a designed document is drawn with, shared with the on-screen preview.
    static double printableWidth(int paperWidth) { return pageWidth(paperWidth) - 2 * marginPoints; }
    // The letter before the document's and the block's factors: 8.5 points on 58-mm paper, else 10.
    static double baseFontSize(int paperWidth) { return paperWidth == 58 ? 8.5 : 10; }
    // A block's factor over the base: "pequena", "grande", "enorme", else 1.
    static double blockSizeFactor(const QString& size);
    // The QR's side: 28 mm on 58-mm paper, else 34 mm, in points.
    static double qrSide(int paperWidth) { return (paperWidth == 58 ? 28 : 34) * pointsPerMm; }
};

} // namespace norvan
