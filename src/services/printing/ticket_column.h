#pragma once

#include "services/printing/ticket_block.h"

#include <QBuffer>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QPdfWriter;

namespace norvan {

// One thing placed on a ticket: in points from the page's top left corner on paper, in pixels of the
// paper box on screen.
struct TicketItem {
    enum class Kind { text, line, box, qr, image, separator };
    enum class Stroke { solid, dashed, dotted };

    Kind kind = Kind::text;
    QRectF rect;
    // text; qr: its payload; separator: its style
    QString text;
    double size = 10; // the letter, in the units of the rectangle
    bool bold = false;
    Qt::Alignment align = Qt::AlignLeft;
    bool white = false;
    // line: its thickness; box: the frame's thickness, 0 for none
    double lineWidth = 0;
    Stroke stroke = Stroke::solid;
    bool filled = false; // a box filled black
    // qr: one pixel per module, black set, once encoded; image: the picture
    QImage image;

    static TicketItem textIn(const QRectF& rect, const QString& text, double size, bool bold,
                             Qt::Alignment align = Qt::AlignLeft);
};

// Stacks items from top to bottom in one column. Text is measured as the PDF page measures it, so a
// column at `scale` units per point breaks its lines where the printed page does.
class TicketColumn {
public:
    static constexpr int textFlags = Qt::TextWordWrap | Qt::TextExpandTabs;

    TicketColumn(double left, double top, double width, double scale = 1);
    ~TicketColumn();
    TicketColumn(const TicketColumn&) = delete;
    TicketColumn& operator=(const TicketColumn&) = delete;

    double left() const { return m_left; }
    double y() const { return m_y; }
    double width() const { return m_width; }
    double scale() const { return m_scale; }
    QList<TicketItem>& items() { return m_items; }

    void space(double height) { m_y += height; }
    double advance(const QString& text, double size, bool bold) const;
    void text(const QString& text, double size, bool bold, Qt::Alignment align = Qt::AlignLeft,
              bool white = false);
    // Cells side by side with their tops aligned; the tallest sets the row's height.
    void row(const QStringList& cells, const QList<double>& widths, const QList<bool>& right, double size,
             bool bold);
    void line(double thickness, TicketItem::Stroke stroke, double gapAfter = 0);
    // An item of a kind that the column only places: full width unless a left edge and width are given.
    void add(TicketItem item, double height, std::optional<double> x = {}, std::optional<double> width = {});
    // A full-width box around text, filled black and/or framed, with padding inside.
    void boxedText(const QString& text, double size, bool bold, bool white, bool filled, double frame);

private:
    double textHeight(const QString& text, double size, bool bold, double width) const;
    TicketItem textItem(const QString& text, double size, bool bold, Qt::Alignment align, double x,
                        double width) const;

    QBuffer m_sink;
    std::unique_ptr<QPdfWriter> m_device; // what text is measured against
    double m_left;
    double m_y;
    double m_width;
    double m_scale;
    QList<TicketItem> m_items;
};

// What each form of a designed ticket keeps of its own: its units and how a separator and a QR sit.
struct TicketSurface {
    double base = 10;  // the document's letter
    double qrSide = 0; // the QR square's side
    double qrGap = 4;  // blank above a QR
    // Places a separator block of a style, "ninguno" included.
    std::function<void(TicketColumn&, const QString& style)> separator;
    // Shown where a logo was given but is no readable picture; paper shows nothing there.
    QString unreadableLogo;
};

// A box item: filled black and/or framed inside its rectangle.
void paintTicketBox(QPainter& painter, const TicketItem& box);

// The line that ends a page on which some text was marked "[?]".
QString undrawableNotice();
// Whether rendering put in a "[?]": a stand-in such as "->" for an arrow needs no notice.
bool markedUndrawable(const QString& text, const QString& rendered);

// A designed document's blocks with what the PDF fonts cannot draw marked "[?]", and whether
// anything was. The QR payload is never marked, only its caption. Fails when the fonts are missing.
struct PrintableBlocks {
    QList<TicketBlock> blocks;
    bool notice = false;

    static PrintableBlocks of(const QList<TicketBlock>& blocks);
};

// The blocks of a designed document in the column, one after another, ending with the notice line
// when some text was marked. A logo block shows `logo`; a QR block places a square holding its payload.
void placeTicketBlocks(TicketColumn& column, const PrintableBlocks& blocks, const TicketSurface& surface,
                       const std::optional<QImage>& logo);

} // namespace norvan
