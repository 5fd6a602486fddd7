/*
 * Draws a warning sign with wrapped text beside it, as a widget or straight onto another painter.
 * Both ways go through the static paint, which has elidedLines break the text to the width that
 * remains after the sign and the gap. The size methods measure with the same font and wrapping
 * through lines, so the height a layout reserves matches what is drawn. A change to the width
 * taken off or to the line limit must therefore be made in both lines and paint.
 */
#include "presentation/catalogue/allergen_label.h"
#include "presentation/shell/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace norvan {
namespace {

constexpr int iconSize = 18;
constexpr int gap = 4;

// Leaves its own pen and antialiasing set on the painter; the caller has to save and restore. In
// an 18 px box the stroke runs from 6 to 12 and the dot sits at 14.5.
void paintWarning(QPainter& p, const QRectF& box) {
    QPainterPath triangle;
    triangle.moveTo(box.center().x(), box.top() + 1);
    triangle.lineTo(box.right() - 1, box.bottom() - 1);
    triangle.lineTo(box.left() + 1, box.bottom() - 1);
    triangle.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(triangle, themeColor(Role::allergen));
    p.setPen(QPen(themeColor(Role::onFilled), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(box.center().x(), box.top() + 6), QPointF(box.center().x(), box.bottom() - 6));
    p.drawPoint(QPointF(box.center().x(), box.bottom() - 3.5));
}

} // namespace

QStringList elidedLines(const QString& text, const QFontMetrics& metrics, int width, int maxLines) {
    QStringList lines;
    int start = 0;
    while (start < text.size()) {
        // Longest prefix that fits, broken at the last space when there is one.
        int end = start;
        int lastSpace = -1;
        while (end < text.size() && metrics.horizontalAdvance(text.mid(start, end - start + 1)) <= width) {
            if (text.at(end).isSpace() || text.at(end) == QLatin1Char('\n'))
                lastSpace = end;
            if (text.at(end) == QLatin1Char('\n'))
                break;
            ++end;
        }
        if (end < text.size() && text.at(end) == QLatin1Char('\n')) {
            lines.append(text.mid(start, end - start));
            start = end + 1;
        } else if (end >= text.size()) {
            lines.append(text.mid(start));
            start = int(text.size());
        } else {
            // Without a space in reach the word is split where it stops fitting, and start + 1
            // takes at least one character, so a very narrow width cannot loop forever. With room
            // for four equally wide characters, "ab cd" has its space at 2 and stops at 4, which
            // gives "ab" and then "cd".
            const int cut = lastSpace > start ? lastSpace : std::max(end, start + 1);
            lines.append(text.mid(start, cut - start).trimmed());
            start = cut;
            while (start < text.size() && text.at(start) == QLatin1Char(' '))
                ++start;
        }
        if (maxLines > 0 && lines.size() == maxLines && start < text.size()) {
            // The rest of the text, its line breaks turned into spaces, is joined to the last line
            // before eliding, so the line is filled up to the ellipsis. With maxLines 0 this is
            // never reached.
            lines.last() = metrics.elidedText(
                lines.last() + QStringLiteral(" ") + text.mid(start).simplified(), Qt::ElideRight, width);
            break;
        }
    }
    return lines;
}

AllergenLabel::AllergenLabel(QString text, bool compact, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_compact(compact) {
    setObjectName(QStringLiteral("allergenLabel"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setToolTip(m_text);
}

QFont AllergenLabel::textFont() const {
    return textFont(font(), m_compact);
}

QFont AllergenLabel::textFont(QFont base, bool compact) {
    if (compact)
        base.setPointSize(12);
    return base;
}

QStringList AllergenLabel::lines(int width) const {
    return elidedLines(m_text, QFontMetrics(textFont()), std::max(1, width - iconSize - gap),
                       m_compact ? 2 : 0);
}

QSize AllergenLabel::sizeHint() const {
    const QFontMetrics metrics(textFont());
    const int textWidth = metrics.horizontalAdvance(m_text);
    // Long text asks for at most 18 + 4 + 420 = 442 px and wraps within that.
    const int width = iconSize + gap + std::min(textWidth, 420);
    return {width, heightForWidth(width)};
}

int AllergenLabel::heightForWidth(int width) const {
    const QFontMetrics metrics(textFont());
    // Empty text gives no lines, yet the sign still needs its 18 px.
    return std::max(iconSize, int(lines(width).size()) * metrics.lineSpacing());
}

void AllergenLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), m_text, m_compact, font(), palette().color(QPalette::WindowText));
}

int AllergenLabel::paint(QPainter& painter, const QRect& area, const QString& text, bool compact,
                         const QFont& base, const QColor& ink) {
    painter.save();
    paintWarning(painter, QRectF(area.left(), area.top(), iconSize, iconSize));
    const QFont font = textFont(base, compact);
    painter.setFont(font);
    painter.setPen(ink);
    const QFontMetrics metrics(font);
    const QStringList lines =
        elidedLines(text, metrics, std::max(1, area.width() - iconSize - gap), compact ? 2 : 0);
    // drawText places text by its baseline, so the first line starts one ascent below the top.
    int y = area.top() + metrics.ascent();
    for (const QString& line : lines) {
        painter.drawText(area.left() + iconSize + gap, y, line);
        y += metrics.lineSpacing();
    }
    painter.restore();
    return std::max(iconSize, int(lines.size()) * metrics.lineSpacing());
}

} // namespace norvan
