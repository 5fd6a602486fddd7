#include "services/printing/ticket_layout.h"

#include "services/printing/escpos_writer.h"

#include <QRegularExpression>
#include <algorithm>

namespace norvan {

namespace {

constexpr int kPlainColumns = 42;

QString plainRow(const TicketBlock& block) {
    int total = 0;
    for (int weight : block.weights)
        total += weight;
    QStringList pieces;
    for (qsizetype k = 0; k < block.cells.size(); ++k) {
        const int column = total > 0 ? std::max(1, block.weights.value(k) * kPlainColumns / total) : 1;
        // Cells after the first give one character to the space that joins them.
        const int room = k == 0 ? column : column - 1;
        const QString cell = block.cells.at(k).left(std::max(0, room));
        pieces.append(block.rightAligned.value(k) ? cell.rightJustified(room) : cell.leftJustified(room));
    }
    QString line = pieces.join(QLatin1Char(' '));
    while (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    return line;
}

std::optional<QString> plainLine(const TicketBlock& block) {
    switch (block.kind) {
    case TicketBlockKind::text: {
        const qsizetype pad = std::max<qsizetype>(0, kPlainColumns - block.text.size());
        if (block.align == QLatin1String("centro"))
            return QString(pad / 2, QLatin1Char(' ')) + block.text;
        if (block.align == QLatin1String("der"))
            return QString(pad, QLatin1Char(' ')) + block.text;
        return block.text;
    }
    case TicketBlockKind::row:
        return plainRow(block);
    case TicketBlockKind::separator:
        if (block.separator == QLatin1String("ninguno"))
            return std::nullopt;
        if (block.separator == QLatin1String("iguales"))
            return QString(kPlainColumns, QLatin1Char('='));
        if (block.separator == QLatin1String("puntos"))
            return QString(kPlainColumns, QChar(0x00B7));
        if (block.separator == QLatin1String("linea"))
            return QString(kPlainColumns, QChar(0x2500));
        return QString(kPlainColumns, QLatin1Char('-'));
    case TicketBlockKind::qr: {
        const QString caption = block.cells.value(0);
        return QStringLiteral("[QR] ") + (caption.isEmpty() ? block.text : caption);
    }
    case TicketBlockKind::logo:
        return QStringLiteral("[LOGO]");
    case TicketBlockKind::blank:
        break;
    }
    return QString();
}

} // namespace

ComandaLineStyle TicketLayout::comandaLine(const QString& line, int position) {
    static const QRegularExpression alertStart(
        QStringLiteral("^(ANULACIÓN|CANCELADA|MODIFICACIÓN|MARCHAR PASE|REIMPRESIÓN)"));
    static const QRegularExpression placeStart(QStringLiteral("^(Mesa |M[0-9]|Barra |Terraza )"));
    static const QRegularExpression itemCount(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d+ artículos?")));
    static const QRegularExpression itemCountEnd(QStringLiteral(": \\d+ artículos?$"));

    ComandaLineStyle style;
    style.alert = alertStart.match(line).hasMatch();
    style.allergy = line.contains(QStringLiteral("ALÉRGENOS:")) ||
                    line.contains(QStringLiteral("CLIENTE CON ALERGIA:")) ||
                    line.startsWith(QStringLiteral("NOTAS DE LA CUENTA:"));
    style.header =
        position == 0 || placeStart.match(line).hasMatch() || line.startsWith(QStringLiteral("PASE ")) ||
        line.startsWith(QStringLiteral("Comensales:")) || line.startsWith(QStringLiteral("TOTAL "));
    style.bold = style.alert || style.allergy || style.header ||
                 line.startsWith(QStringLiteral("EN ESPERA")) ||
                 line.trimmed().startsWith(QStringLiteral("NOTA:")) || itemCount.match(line).hasMatch() ||
                 itemCountEnd.match(line).hasMatch();
    return style;
}

QStringList TicketLayout::reportLines(const QString& text, int width) {
    static const QRegularExpression amountRow(
        QRegularExpression::anchoredPattern(QStringLiteral("(.*): (-?[0-9.]+,[0-9]{2} €)")));
    static constexpr QChar glue(0x00A0);
    // Wrapping breaks at spaces only: a no-break space holds an amount to its sign.
    const auto wrapped = [width](QString line) {
        line.replace(QStringLiteral(" €"), QString(glue) + QStringLiteral("€"));
        QStringList pieces = wrapText(line, width);
        for (QString& piece : pieces)
            piece.replace(glue, QLatin1Char(' '));
        return pieces;
    };
    const QStringList source = text.split(QLatin1Char('\n'));
    QStringList lines;
    for (qsizetype index = 0; index < source.size(); ++index) {
        const QString& line = source.at(index);
        const bool heading = line.endsWith(QLatin1Char(':'));
        if (heading && (index + 1 >= source.size() || source.at(index + 1).trimmed().isEmpty()))
            continue;
        // The blank lines around a heading left out come together as one.
        if (line.trimmed().isEmpty() && !lines.isEmpty() && lines.constLast().isEmpty())
            continue;
        const QRegularExpressionMatch row = amountRow.match(line);
        if (!row.hasMatch()) {
            lines.append(wrapped(line));
            continue;
        }
        const QString label = row.captured(1) + QLatin1Char(':');
        const QString amount = row.captured(2);
        if (label.size() + 1 + amount.size() <= width) {
            lines.append(label + amount.rightJustified(width - label.size()));
            continue;
        }
        lines.append(wrapped(label));
        lines.append(amount.rightJustified(width));
    }
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

QString TicketLayout::plainText(const QList<TicketBlock>& blocks) {
    QString text;
    for (const TicketBlock& block : blocks) {
        if (const auto line = plainLine(block)) {
            text += *line;
            text += QLatin1Char('\n');
        }
    }
    return text;
}

} // namespace norvan
