/*
 * Turns ticket blocks, kitchen orders, reports and a test page into ESC/POS bytes. Each of these
 * four jobs makes its own EscPosWriter from m_paper, calls init before writing, and returns the
 * collected bytes, so jobs share no writer. Text is wrapped here, to the character counts that
 * sizeOf derives from the paper's columns. The notice about lost characters runs after a copy's
 * text and before its cut, because the writer knows of a loss only once the text has passed
 * through it.
 */
#include "services/printing/escpos_renderer.h"

#include "services/printing/escpos_writer.h"
#include "services/printing/ticket_layout.h"

#include <algorithm>

namespace norvan {

namespace {

const QString kTrainingLegend = QStringLiteral("FORMACIÓN · NO ES UNA VENTA REAL");
const QString kInternalLegend = QStringLiteral("FISCAL NO CONECTADO · CONTROL INTERNO");
// A practice round reaches the real kitchen printer: the cook must not take it for an order.
const QString kTrainingComanda = QStringLiteral("NO PREPARAR");

// A fixed sentence broken at word boundaries: a printer left to itself cuts it mid-word.
void wrappedLine(EscPosWriter& writer, const QString& text, int width) {
    for (const QString& line : wrapText(text, width))
        writer.line(line);
}
const QString kTestQrAddress = QStringLiteral("https://www.norvanvantela.es");

// Right-padded with spaces, or cut, to exactly n characters.
QString fitted(const QString& text, int n) {
    return text.leftJustified(n, QLatin1Char(' '), true);
}

QString separatorLine(const QString& style, int n) {
    if (style == QLatin1String("iguales"))
        return QString(n, QLatin1Char('='));
    if (style == QLatin1String("puntos"))
        return QString(n, QChar(0x00B7));
    if (style == QLatin1String("linea"))
        return QString(n, QChar(0x2500));
    return QString(n, QLatin1Char('-'));
}

void wrappedLines(EscPosWriter& writer, const QString& text, int width) {
    for (const QString& piece : wrapText(text, width))
        writer.line(piece);
}

} // namespace

// The small font fits four characters in the space of three, and double width halves the count;
// double height costs no characters. With 48 columns, "pequena" gives 64 and "enorme" 24; with 32,
// "pequena" gives 42, the fraction dropped. An unknown name counts as normal.
EscPosRenderer::Size EscPosRenderer::sizeOf(const QString& size) const {
    const int columns = m_paper.columns;
    if (size == QLatin1String("pequena"))
        return {columns * 4 / 3, true, 1, 1};
    if (size == QLatin1String("grande"))
        return {columns, false, 1, 2};
    if (size == QLatin1String("enorme"))
        return {columns / 2, false, 2, 2};
    return {columns, false, 1, 1};
}

int EscPosRenderer::charactersPerLine(const QString& size) const {
    return sizeOf(size).characters;
}

// Sets font, factors and weight together, so none of the three is left over from earlier text.
// Alignment and reverse stay the caller's to set.
void EscPosRenderer::style(EscPosWriter& writer, const QString& size, bool bold) const {
    const Size s = sizeOf(size);
    writer.smallFont(s.small);
    writer.size(s.widthFactor, s.heightFactor);
    writer.bold(bold);
}

// The padding makes the inverted strip span the paper: the legend has 32 characters, so 48 columns
// add 16 spaces. Centring and bold stay on afterwards.
void EscPosRenderer::band(EscPosWriter& writer) const {
    writer.align(QStringLiteral("centro"));
    style(writer, QStringLiteral("normal"), true);
    writer.reverse(true);
    writer.line(fitted(kTrainingLegend, m_paper.columns));
    writer.reverse(false);
}

void EscPosRenderer::internalHead(EscPosWriter& writer) const {
    writer.reset();
    writer.align(QStringLiteral("centro"));
    style(writer, QStringLiteral("pequena"), true);
    writer.line(trainingPrints() ? kTrainingLegend : kInternalLegend);
    if (trainingPrints())
        band(writer);
}

// Asks the writer whether a character was lost so far, so it has to come after the text it reports
// on.
void EscPosRenderer::notice(EscPosWriter& writer) const {
    if (!writer.lossy())
        return;
    writer.align(QStringLiteral("izq"));
    style(writer, QStringLiteral("pequena"), false);
    wrappedLine(writer, QStringLiteral("Texto no representable en esta impresora marcado con [?]."),
                charactersPerLine(QStringLiteral("pequena")));
}

// Lays the cells out as columns: shares by weight, then wider amounts, then wrapping and joining.
// Width 48 with weights 3 and 1 gives 36 and 11, plus the space between them. Cells must already
// hold their printed form, since widths are counted in characters.
QStringList EscPosRenderer::rowLines(const TicketBlock& block, int width) {
    const qsizetype count = block.cells.size();
    if (count == 0)
        return {QString()};
    int total = 0;
    for (qsizetype k = 0; k < count; ++k)
        total += block.weights.value(k);
    const auto rightAligned = [&block](qsizetype k) { return block.rightAligned.value(k); };

    QList<int> widths;
    for (qsizetype k = 0; k < count; ++k) {
        // Missing weights read as 0; when the total is 0 the cells share the width equally.
        const int share = total > 0 ? block.weights.value(k) * width / total : width / int(count);
        // Cells after the first pay for the space that joins them. The floor of 1 leaves wrapText
        // some width, and max keeps the clamp bounds in order.
        widths.append(std::clamp(share - (k > 0 ? 1 : 0), 1, std::max(1, width)));
    }
    // The widest left-aligned cell that can give up a character without dropping below its floor.
    const auto donorAbove = [&](const auto& floorOf) {
        qsizetype donor = -1;
        for (qsizetype d = 0; d < count; ++d) {
            // The strict comparison lets the leftmost cell win a tie; right-aligned cells never
            // give.
            if (!rightAligned(d) && widths[d] > floorOf(d) && (donor < 0 || widths[d] > widths[donor]))
                donor = d;
        }
        return donor;
    };
    // Moves one character at a time and picks the donor anew, so wide labels shrink evenly: 20 and
    // 18 giving 4 end at 17 and 17. The sum of the widths stays the same. It stops short of
    // `wanted` when no donor is left, so callers must check the width again.
    const auto borrow = [&](qsizetype k, int wanted, const auto& floorOf) {
        while (widths[k] < wanted) {
            const qsizetype donor = donorAbove(floorOf);
            if (donor < 0)
                return;
            --widths[donor];
            ++widths[k];
        }
    };
    const auto atLeast = [](int floor) { return [floor](qsizetype) { return floor; }; };
    // Amounts need room: a narrow right-aligned cell borrows up to 7 characters from the widest
    // left-aligned one, which never drops below 6, so that columns line up from row to row.
    for (qsizetype k = 0; k < count; ++k) {
        // Width 32 with weights 5 and 1 starts at 26 and 4; the amount borrows 3, giving 23 and 7.
        if (rightAligned(k))
            borrow(k, 7, atLeast(6));
    }

    // A wider amount is never broken, which would read as two figures. It takes the characters
    // the shares left over, then what the labels do not use, then labels down to 6, then drops its
    // currency sign, then takes labels down to 1.
    int slack = width - int(count - 1);
    // In that example, 32 less one joining space less 30 leaves a slack of 1, the remainder of the
    // integer divisions.
    for (const int share : widths)
        slack -= share;
    // With this floor a label shrinks no further than its own length, so it gives up blanks only.
    const auto unused = [&block](qsizetype d) { return std::max(1, int(block.cells.at(d).size())); };
    QList<QStringList> wrapped;
    qsizetype height = 1;
    for (qsizetype k = 0; k < count; ++k) {
        QString text = block.cells.at(k);
        if (rightAligned(k) && text.size() > widths[k]) {
            // Slack can be negative where the floor of 1 widened cells, hence the max. In the
            // example, "1.234,50 €" has 10 characters: it takes the 1 left over, then 2 unused
            // ones from a short label, giving 21 and 10.
            const int fromSlack = std::clamp(int(text.size()) - widths[k], 0, std::max(0, slack));
            widths[k] += fromSlack;
            slack -= fromSlack;
            borrow(k, int(text.size()), unused);
            borrow(k, int(text.size()), atLeast(6));
            // The cells hold printed text, so the euro sign may already read "EUR". It goes only
            // if the amount is still too wide: "12,50 €" becomes "12,50".
            for (const QString& sign : {QStringLiteral(" €"), QStringLiteral(" EUR")}) {
                if (text.size() > widths[k] && text.endsWith(sign))
                    text.chop(sign.size());
            }
            borrow(k, int(text.size()), atLeast(1));
        }
        // Kept whole for now: a later amount may still take width from this cell, so wrapping
        // waits until the widths are final.
        wrapped.append(QStringList{text});
    }
    for (qsizetype k = 0; k < count; ++k) {
        wrapped[k] = wrapText(wrapped[k].constFirst(), widths[k]);
        height = std::max(height, wrapped[k].size());
    }

    QStringList lines;
    for (qsizetype j = 0; j < height; ++j) {
        QStringList pieces;
        for (qsizetype k = 0; k < count; ++k) {
            // A cell with fewer lines than the tallest gives an empty text here, which the
            // justification turns into blanks that hold the column.
            const QString piece = wrapped[k].value(j);
            pieces.append(rightAligned(k) ? piece.rightJustified(widths[k]) : piece.leftJustified(widths[k]));
        }
        QString line = pieces.join(QLatin1Char(' '));
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        lines.append(line);
    }
    return lines;
}

void EscPosRenderer::block(EscPosWriter& writer, const TicketBlock& block,
                           const std::optional<MonoBitmap>& logo) const {
    switch (block.kind) {
    case TicketBlockKind::text:
        writer.align(block.align);
        style(writer, block.size, block.bold);
        {
            // Measured as printed: a stand-in such as "EUR" is wider than the sign it replaces.
            const QString printed = writer.printed(block.text);
            // An indented line (an option or note under its item) keeps its indent on every line.
            qsizetype indent = 0;
            while (indent < printed.size() && printed.at(indent) == QLatin1Char(' '))
                ++indent;
            const int width = charactersPerLine(block.size);
            // With 48 characters, an indent of 2 wraps the rest at 46 and puts the 2 spaces before
            // each piece. From 24 on, the margin would take half the line, so the text is wrapped
            // as it stands.
            if (indent == 0 || indent * 2 >= width) {
                wrappedLines(writer, printed, width);
                return;
            }
            const QString margin(indent, QLatin1Char(' '));
            for (const QString& piece : wrapText(printed.mid(indent), width - int(indent)))
                writer.line(QString(margin + piece));
            return;
        }
    case TicketBlockKind::row: {
        // Works on a copy: rowLines has to measure the replaced characters, and the same block is
        // printed again for the next copy of the ticket.
        TicketBlock printedRow = block;
        for (QString& cell : printedRow.cells)
            cell = writer.printed(cell);
        // Bold small letters are hard to read in columns: such rows print at the normal size.
        const QString size =
            block.size == QLatin1String("pequena") && block.bold ? QStringLiteral("normal") : block.size;
        writer.align(QStringLiteral("izq"));
        style(writer, size, block.bold);
        // The width follows the size set above: on 48 columns a bold "pequena" row is laid out for
        // 48 characters, not 64.
        for (const QString& line : rowLines(printedRow, charactersPerLine(size)))
            writer.line(line);
        return;
    }
    case TicketBlockKind::separator:
        if (block.separator == QLatin1String("ninguno")) {
            writer.line();
            return;
        }
        writer.align(QStringLiteral("izq"));
        // The rule is m_paper.columns long, which fits one line at normal width; in the double
        // width of an "enorme" block it would need two.
        style(writer, QStringLiteral("normal"), false);
        writer.line(separatorLine(block.separator, m_paper.columns));
        return;
    case TicketBlockKind::qr: {
        writer.align(QStringLiteral("centro"));
        style(writer, QStringLiteral("normal"), false);
        writer.qr(block.text, qrModule());
        writer.line();
        const QString caption = block.cells.value(0);
        if (!caption.isEmpty()) {
            style(writer, QStringLiteral("pequena"), false);
            writer.line(caption);
        }
        return;
    }
    case TicketBlockKind::logo:
        // Without a logo the block leaves no trace, not even the empty line.
        if (logo) {
            writer.align(QStringLiteral("centro"));
            writer.raster(*logo);
            writer.line();
        }
        return;
    case TicketBlockKind::blank:
        writer.line();
        return;
    }
}

QByteArray EscPosRenderer::designed(const QList<TicketBlock>& blocks, int copies, bool pulseDrawer,
                                    int drawerOffMs, int drawerOnMs, int drawerPin,
                                    const std::optional<MonoBitmap>& logo) const {
    EscPosWriter writer(m_paper);
    writer.init();
    // A count of 0 prints one copy, and 9 prints five.
    const int n = std::clamp(copies, 1, 5);
    for (int i = 1; i <= n; ++i) {
        writer.reset();
        if (trainingPrints())
            band(writer);
        if (n > 1) {
            // ESC a 2 aligns right; the second of three copies is headed "Copia 2/3".
            writer.raw({0x1B, 0x61, 0x02});
            style(writer, QStringLiteral("pequena"), false);
            writer.line(QStringLiteral("Copia %1/%2").arg(i).arg(n));
        }
        for (const TicketBlock& b : blocks)
            block(writer, b, logo);
        notice(writer);
        writer.reset();
        writer.cut();
    }
    // The beep and the drawer pulse come after the loop, so they are sent once per job and not
    // once per copy.
    if (m_paper.beep)
        writer.beep();
    if (pulseDrawer)
        writer.drawerPulse(drawerOffMs, drawerOnMs, drawerPin);
    return writer.bytes();
}

QByteArray EscPosRenderer::comanda(const QString& title, const QString& text, int copies) const {
    EscPosWriter writer(m_paper);
    writer.init();
    const int n = std::clamp(copies, 1, 5);
    // Big lines: double height, and double width where the paper is wide enough.
    const int factor = m_paper.width == 58 ? 1 : 2;
    // 48 columns at double width leave 24 characters; 58 mm paper keeps its full count, as its
    // factor is 1.
    const int bigColumns = m_paper.columns / factor;
    const int columns = m_paper.columns;
    const QString rule(columns, QLatin1Char('-'));
    const QString stars(columns, QLatin1Char('*'));
    QString body = text;
    // None of the three code pages has the warning sign. It is replaced before the split, so
    // comandaLine sees the word and not the sign.
    body.replace(QChar(0x26A0), QStringLiteral("ATENCIÓN"));
    const QStringList lines = body.split(QLatin1Char('\n'));

    for (int copy = 1; copy <= n; ++copy) {
        internalHead(writer);
        if (trainingPrints()) {
            writer.align(QStringLiteral("centro"));
            writer.size(factor, 2);
            writer.bold(true);
            writer.reverse(true);
            // The 11 characters are centred with spaces because the inverted strip must fill the
            // line: with 24 columns, 6 go before and 7 after.
            writer.line(fitted(QString((bigColumns - kTrainingComanda.size()) / 2, QLatin1Char(' ')) +
                                   kTrainingComanda,
                               bigColumns));
            writer.reset();
        }

        writer.align(QStringLiteral("izq"));
        writer.smallFont(false);
        writer.size(factor, 2);
        writer.bold(true);
        const QString heading = n == 1 ? title : title + QStringLiteral(" · copia %1/%2").arg(copy).arg(n);
        wrappedLines(writer, heading, bigColumns);
        writer.reset();
        writer.line(rule);

        for (qsizetype index = 0; index < lines.size(); ++index) {
            const QString& line = lines.at(index);
            const ComandaLineStyle look = TicketLayout::comandaLine(line, int(index));
            // Every line starts from a reset, so that the size and weight of the one before do not
            // carry over.
            writer.reset();
            // The first match decides: a line marked both alert and allergy prints as an alert,
            // without the rows of stars.
            if (look.alert) {
                writer.size(factor, 2);
                writer.bold(true);
                writer.reverse(true);
                // Padded so that the inverted band runs across the paper.
                for (const QString& piece : wrapText(line, bigColumns))
                    writer.line(piece.leftJustified(bigColumns));
                writer.reverse(false);
            } else if (look.allergy) {
                writer.bold(true);
                writer.line(stars);
                wrappedLines(writer, line, columns);
                writer.line(stars);
            } else if (look.header) {
                writer.size(factor, 2);
                writer.bold(true);
                wrappedLines(writer, line, bigColumns);
            } else {
                writer.bold(look.bold);
                wrappedLines(writer, line, columns);
            }
        }
        writer.reset();
        notice(writer);
        writer.cut();
    }
    if (m_paper.beep)
        writer.beep();
    return writer.bytes();
}

QByteArray EscPosRenderer::report(const QString& title, const QString& text, int copies) const {
    EscPosWriter writer(m_paper);
    writer.init();
    const int n = std::clamp(copies, 1, 5);
    const int columns = m_paper.columns;
    // Laid out once for all copies. The lines are written below without further wrapping, so they
    // must be made for the same `columns` that the normal font prints.
    const QStringList lines = TicketLayout::reportLines(text, columns);
    for (int copy = 1; copy <= n; ++copy) {
        internalHead(writer);
        writer.reset();
        writer.align(QStringLiteral("izq"));
        writer.bold(true);
        wrappedLines(writer, n == 1 ? title : title + QStringLiteral(" · copia %1/%2").arg(copy).arg(n),
                     columns);
        writer.reset();
        writer.line(QString(columns, QLatin1Char('-')));
        for (const QString& line : lines)
            writer.line(line);
        writer.reset();
        notice(writer);
        writer.cut();
    }
    return writer.bytes();
}

// Shows on paper what the printer's settings do: widths, code page, sizes, rules, logo, QR,
// inversion and cut. hasDrawer only picks a sentence; no pulse is sent.
QByteArray EscPosRenderer::testPage(const QString& connectionLabel, bool hasDrawer,
                                    const std::optional<MonoBitmap>& logo, const QString& name) const {
    EscPosWriter writer(m_paper);
    const int columns = m_paper.columns;
    const QString rule(columns, QLatin1Char('-'));
    writer.init();
    writer.align(QStringLiteral("centro"));
    style(writer, QStringLiteral("enorme"), true);
    writer.line(u"PRUEBA");
    style(writer, QStringLiteral("normal"), true);
    writer.line(name);
    style(writer, QStringLiteral("pequena"), false);
    const int small = charactersPerLine(QStringLiteral("pequena"));
    wrappedLine(writer, connectionLabel, small);
    // The label names the page used for conversion, while n is the announced number, so an
    // override that does not match the page can be read off the paper.
    wrappedLine(writer,
                QStringLiteral("%1 mm · %2 col · %3 puntos · %4 (n=%5)")
                    .arg(m_paper.width)
                    .arg(columns)
                    .arg(m_paper.dots)
                    .arg(m_paper.page().label)
                    .arg(m_paper.announcedNumber()),
                small);
    wrappedLine(writer, trainingPrints() ? kTrainingLegend : kInternalLegend, small);
    writer.reset();
    writer.line(rule);

    style(writer, QStringLiteral("normal"), true);
    writer.line(u"Letras especiales");
    style(writer, QStringLiteral("normal"), false);
    writer.line(u"áéíóú ÁÉÍÓÚ ñÑ üÜ çÇ");
    writer.line(u"€ 12,50  ¿? ¡!  ºª  ½  ·");
    wrappedLine(writer, QStringLiteral("Si ves [?] o letras raras, cambia la página de códigos."), columns);
    writer.line(rule);

    const std::pair<const char*, QString> sizes[] = {{"pequena", QStringLiteral("Pequeña")},
                                                     {"normal", QStringLiteral("Normal")},
                                                     {"grande", QStringLiteral("Grande")},
                                                     {"enorme", QStringLiteral("Enorme")}};
    for (const auto& [key, label] : sizes) {
        const QString size = QString::fromLatin1(key);
        const int k = charactersPerLine(size);
        writer.raw({0x1B, 0x61, 0x00});
        style(writer, QStringLiteral("normal"), true);
        writer.line(QString(label + QStringLiteral(" · %1 caracteres").arg(k)));
        style(writer, size, false);
        QString ruler;
        // The digits run 1 to 9, then 0 and again, so 64 characters end in 4. A ruler that breaks
        // or stops short of the edge shows that the column count does not suit the printer.
        for (int p = 1; p <= k; ++p)
            ruler += QChar(u'0' + p % 10);
        writer.line(ruler);
    }

    writer.reset();
    for (const char* separator : {"guiones", "iguales", "puntos", "linea"})
        writer.line(separatorLine(QString::fromLatin1(separator), columns));

    if (logo) {
        writer.align(QStringLiteral("centro"));
        writer.raster(*logo);
        writer.line();
    }
    writer.align(QStringLiteral("centro"));
    writer.qr(kTestQrAddress, qrModule());
    writer.line();
    style(writer, QStringLiteral("pequena"), false);
    wrappedLine(writer, QStringLiteral("El QR debe leerse con el móvil."), small);

    writer.reset();
    writer.align(QStringLiteral("centro"));
    writer.reverse(true);
    writer.bold(true);
    writer.line(QStringLiteral(" Banda inversa (anulaciones) ").leftJustified(columns));
    writer.reverse(false);
    writer.reset();
    wrappedLine(writer,
                hasDrawer ? QStringLiteral("Cajón configurado: pruébalo con «Probar cajón».")
                          : QStringLiteral("Sin cajón en esta impresora."),
                columns);
    writer.line(u"A continuación, el corte.");
    // Comes after the sample characters, so a code page that lacks one of them is reported on the
    // test page itself.
    notice(writer);
    writer.cut();
    if (m_paper.beep)
        writer.beep();
    return writer.bytes();
}

} // namespace norvan
