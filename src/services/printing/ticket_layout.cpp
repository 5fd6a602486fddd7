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
        QRegularExpression::anchoredPattern(QStringLiteral("(.*?)(:?) (-?[0-9.]+,[0-9]{2} €)")));
    static const QRegularExpression wordRow(
        QRegularExpression::anchoredPattern(QStringLiteral("([^:]+:) (.+)")));
    static constexpr QChar glue(0x00A0);
    const QString separator = QStringLiteral(" · ");
    // Wrapping breaks at spaces only. A no-break space holds an amount to its sign, and a part
    // between " · " (a label and its amount, "autorizado por" and the name) together unless the
    // part alone is wider than the room: a line breaks between parts first.
    const auto wrapped = [&separator](const QString& line, int room) {
        const QStringList parts = line.split(separator);
        QStringList pieces;
        QString current;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            QString core = parts.at(i);
            core.replace(QStringLiteral(" €"), QString(glue) + QStringLiteral("€"));
            const QString part = i + 1 < parts.size() ? core + QStringLiteral(" ·") : core;
            if (core.size() > room) {
                // A pair wider than the room: its amount to the right of a line of its own.
                const QRegularExpressionMatch pair = amountRow.match(parts.at(i));
                if (!pair.hasMatch()) {
                    pieces += wrapText(current.isEmpty() ? part : current + QLatin1Char(' ') + part, room);
                    current = pieces.takeLast();
                    continue;
                }
                const QString label = pair.captured(1) + pair.captured(2);
                pieces += wrapText(current.isEmpty() ? label : current + QLatin1Char(' ') + label, room);
                pieces.append(pair.captured(3).rightJustified(room));
                current.clear();
                continue;
            }
            if (part.size() > room) {
                // Whole only without its separator: a line of its own, the break separating it.
                if (!current.isEmpty())
                    pieces.append(current);
                pieces.append(QString(core).replace(QLatin1Char(' '), glue));
                current.clear();
                continue;
            }
            QString held = part;
            held.replace(QLatin1Char(' '), glue);
            if (current.isEmpty()) {
                current = held;
            } else if (current.size() + 1 + held.size() <= room) {
                current += QLatin1Char(' ') + held;
            } else {
                pieces.append(current);
                current = held;
            }
        }
        if (!current.isEmpty() || pieces.isEmpty())
            pieces.append(current);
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
        // An indented line (an employee's operations) keeps its indent on every line it takes.
        qsizetype indent = 0;
        while (indent < line.size() && line.at(indent) == QLatin1Char(' '))
            ++indent;
        if (indent * 2 >= width)
            indent = 0;
        const QString margin(indent, QLatin1Char(' '));
        const QString body = line.mid(indent);
        const int room = width - int(indent);
        const QRegularExpressionMatch row = amountRow.match(body);
        if (!row.hasMatch()) {
            // A short value of words ("No informado") is held whole as an amount is: beside its
            // label when the pair fits, else to the right of a line of its own.
            const QRegularExpressionMatch words = wordRow.match(body);
            if (words.hasMatch() && body.size() > room && words.capturedLength(2) * 2 <= room &&
                !body.contains(separator)) {
                for (const QString& piece : wrapped(words.captured(1), room))
                    lines.append(margin + piece);
                lines.append(words.captured(2).rightJustified(width));
                continue;
            }
            for (const QString& piece : wrapped(body, room))
                lines.append(margin + piece);
            continue;
        }
        // "Label: amount" puts the amount to the right; a line ending in an amount after a
        // label without a colon ("… · Total 30,00 €") stays as it is when it fits. Either takes the
        // amount to the right of a line of its own when the pair does not fit.
        const bool colon = !row.captured(2).isEmpty();
        const QString label = row.captured(1) + row.captured(2);
        const QString amount = row.captured(3);
        if (label.size() + 1 + amount.size() <= room) {
            lines.append(margin + (colon ? label + amount.rightJustified(room - label.size()) : body));
            continue;
        }
        for (const QString& piece : wrapped(label, room))
            lines.append(margin + piece);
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
