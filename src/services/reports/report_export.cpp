/*
 * Turns a service report held as JSON into two-column rows of label and value, and writes them as
 * CSV or as a paged PDF table. Both outputs start from the same row list, so a row added there
 * shows up in each. The PDF path also takes rows from elsewhere: it first computes a layout of
 * positioned boxes and texts, which the renderer then turns into bytes. Layout runs in two passes,
 * because the footer states the total number of pages and that is known only once the rows are
 * distributed. Nothing is kept between calls.
 */
#include "services/reports/report_export.h"

#include "domain/labels.h"
#include "domain/money.h"
#include "services/import/catalogue_csv.h"
#include "services/printing/pdf_print_text.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>

namespace norvan {

namespace {

// Used twice: as the first row of the report, so it reaches the CSV, and under the title in the
// header of each PDF page.
const QString notice = QStringLiteral("FISCAL NO CONECTADO · CONTROL INTERNO");

// All lengths here are in points, matching the 72 dots per inch of the measuring device in
// tableLayout.
constexpr double pageWidth = 595.28;
constexpr double pageHeight = 841.89;
constexpr double margin = 32;
constexpr double headerSize = 12;
constexpr double footerSize = 9;
constexpr double cellSize = 10;
constexpr double headerGap = 10;
constexpr double footerGap = 8;
constexpr double padding = 4;
constexpr double rule = 1;

// A total absent from the report counts as 0, but the "totals" object itself must exist, since
// at() throws without it.
qint64 totalOf(const Json& report, const char* key) {
    const Json& totals = report.at("totals");
    return totals.contains(key) ? totals.at(key).get<qint64>() : 0;
}

QString count(const Json& value) {
    return QString::number(value.get<qint64>());
}

// The lines a text breaks into inside a width, breaking a word that is wider than the width too.
QStringList wrapped(const QString& text, const QFont& font, QPaintDevice* device, double width) {
    // Splitting keeps empty parts, so "a\n\nb" gives three lines with a blank one in the middle,
    // and an empty text still gives one line.
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font, device);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        const qsizetype before = lines.size();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the next createLine(), because it decides how much
            // text this line takes and where the following one starts.
            line.setLineWidth(width);
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        // The layout gives an empty paragraph its one line already; one more doubled it.
        if (lines.size() == before)
            lines.append(QString());
    }
    return lines;
}

} // namespace

QString ReportExport::date(const QString& key) {
    const QStringList parts = key.split(QLatin1Char('-'));
    // Only the number of parts is checked, not that they are digits. A key such as "2024-03" comes
    // back unchanged, while "a-b-c" would be turned round to "c/b/a"; callers with free text must
    // test its shape first.
    if (parts.size() != 3)
        return key;
    return parts[2] + QLatin1Char('/') + parts[1] + QLatin1Char('/') + parts[0];
}

QList<QStringList> ReportExport::rows(const Json& report) {
    const auto text = [&](const char* key) {
        return QString::fromStdString(report.at(key).get<std::string>());
    };
    // The key must be present; a null value means the average could not be given and shows the
    // label in its place, so it is not mistaken for an amount of zero.
    const auto average = [&](const char* key, const QString& missing) {
        const Json& value = report.at(key);
        return value.is_null() ? missing : money(value.get<qint64>());
    };
    const Json& totals = report.at("totals");
    // The order here is the order in both exports. Values read through totalOf or value() fall
    // back to 0, while those read with at() make the export throw when the key is absent.
    QList<QStringList> rows = {
        {notice, QStringLiteral("Importe / cantidad")},
        {QStringLiteral("Periodo"), date(text("from")) + QStringLiteral(" — ") + date(text("through"))},
        {QStringLiteral("Jornadas abiertas (provisionales)"), count(report.at("openDays"))},
        {QStringLiteral("Ventas documentadas"), money(totalOf(report, "grossSales"))},
        {QStringLiteral("Devoluciones"), money(totalOf(report, "refunds"))},
        {QStringLiteral("Reintegros de anticipos"), money(totalOf(report, "advanceRefunds"))},
        {QStringLiteral("Ventas tras devoluciones"), money(totalOf(report, "salesAfterRefunds"))},
        {QStringLiteral("Base neta"), money(totalOf(report, "netBase"))},
        {QStringLiteral("Impagos"), money(totalOf(report, "writeOffs"))},
        {QStringLiteral("Impagos recuperados (sin nueva venta)"),
         money(totalOf(report, "writeOffRecoveries"))},
        {QStringLiteral("Descuentos"), money(totalOf(report, "discounts"))},
        {QStringLiteral("Invitaciones"), money(totalOf(report, "invitations"))},
        {QStringLiteral("Documentos"), count(totals.value("documents", Json(0)))},
        {QStringLiteral("Comensales"), count(totals.value("guests", Json(0)))},
        {QStringLiteral("Ticket medio por cuenta"),
         average("averageTicket", QStringLiteral("No disponible"))},
        {QStringLiteral("Ticket medio por comensal"),
         average("averagePerGuest", QStringLiteral("No informado"))},
        {QStringLiteral("Anterior (solo jornadas cerradas)"),
         money(report.at("previousTotal").get<qint64>())},
        {QStringLiteral("Diferencia frente al anterior"), money(report.at("change").get<qint64>())},
    };
    for (const auto& [method, cents] : report.at("methods").items())
        rows.append({QStringLiteral("Cobros · ") + paymentMethodLabel(QString::fromStdString(method)),
                     money(cents.get<qint64>())});
    for (const auto& [rate, group] : report.at("taxGroups").items())
        rows.append({QStringLiteral("IVA ") + QString::fromStdString(rate) + QLatin1Char('%'),
                     QStringLiteral("Base ") + money(group.at("net").get<qint64>()) +
                         QStringLiteral(" · Cuota ") + money(group.at("vat").get<qint64>())});
    // Anchored, so the whole text has to have the shape of a date; static, so the pattern is built
    // once and not per report.
    static const QRegularExpression dateKey(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d{4}-\\d{2}-\\d{2}")));
    for (const auto& [dimension, values] : report.at("dimensions").items()) {
        const QString name = QString::fromStdString(dimension);
        for (const auto& [value, cents] : values.items()) {
            QString shown = QString::fromStdString(value);
            // Only the day dimension is reformatted. "2024-03-05" becomes "05/03/2024" there,
            // while a value of the same shape under another dimension is printed as it stands.
            if (name == QStringLiteral("Día") && dateKey.match(shown).hasMatch())
                shown = date(shown);
            rows.append({name + QStringLiteral(" · ") + shown, money(cents.get<qint64>())});
        }
    }
    for (const auto& [kind, cents] : report.at("incidents").items())
        rows.append({QStringLiteral("Incidencia · ") + cashKindLabel(QString::fromStdString(kind)),
                     money(cents.get<qint64>())});
    rows.append(
        {QStringLiteral("Criterio"),
         QStringLiteral(
             "Consumo al cerrar documento; cobros según turno. Anticipos e impagos pueden diferir.")});
    const qint64 unattributed = report.at("unattributed").get<qint64>();
    // The warning row appears for a negative amount as well as a positive one, and is left out at
    // exactly zero.
    if (unattributed != 0)
        rows.append({QStringLiteral("Advertencia"), QStringLiteral("Histórico sin atribución: ") +
                                                        money(unattributed) +
                                                        QStringLiteral(". Totales del Z conservados.")});
    return rows;
}

QString ReportExport::csv(const Json& report) {
    return CatalogueCsv::encode(rows(report));
}

QByteArray ReportExport::pdf(const Json& report) {
    return tablePdf(QStringLiteral("Informe de servicio"), rows(report));
}

QByteArray ReportExport::tablePdf(const QString& title, const QList<QStringList>& rows) {
    return PdfRenderer::write(tableLayout(title, rows));
}

PdfLayout ReportExport::tableLayout(const QString& title, const QList<QStringList>& rows) {
    // Text is measured against a PDF device of 72 dots per inch, where one unit is one point.
    QBuffer sink;
    // The buffer is declared before the writer so that it outlives it. What the writer puts into
    // it is never read: the device exists only for measuring.
    sink.open(QIODevice::WriteOnly);
    QPdfWriter device(&sink);
    device.setResolution(72);

    const PdfFonts& fonts = pdfFonts();
    const PdfPrintText printable(fonts.regular, fonts.bold);
    // The same string is measured for headerHeight and drawn in the second pass, so the reserved
    // space fits the text.
    const QString header = printable.render(title) + QLatin1Char('\n') + notice;
    const QFont headerFont = pdfFont(headerSize, true);
    const QFont cellFont = pdfFont(cellSize, false);
    const QFont footerFont = pdfFont(footerSize, false);
    const double contentWidth = pageWidth - 2 * margin;
    const double headerHeight = QFontMetricsF(headerFont, &device)
                                    .boundingRect(QRectF(0, 0, contentWidth, 1e6), Qt::TextWordWrap, header)
                                    .height();
    const double footerHeight = QFontMetricsF(footerFont, &device).height();
    // A cell's lines are measured as the painter sets them: it puts each line's top on a whole
    // point, so they stand further apart than the font's fractional line spacing.
    const QFontMetricsF cellMetrics(cellFont, &device);
    const auto setHeight = [&](const QString& lines) {
        return cellMetrics.boundingRect(QRectF(0, 0, contentWidth, 1e6), TicketColumn::textFlags, lines)
            .height();
    };
    // A block of n lines is (n - 1) * lineHeight + lastLine high. If one line measures 12 and two
    // measure 25, lineHeight is 13 and three lines need 38.
    const double lastLine = setHeight(QStringLiteral("X"));
    const double lineHeight = setHeight(QStringLiteral("X\nX")) - lastLine;
    // Rows may only stand between bodyTop and bodyBottom; the rest of the page is kept for the
    // header, the footer and their gaps.
    const double bodyTop = margin + headerHeight + headerGap;
    const double bodyBottom = pageHeight - margin - footerHeight - footerGap;
    // As many columns as the widest row: two share the width 3 to 2, more share it evenly.
    qsizetype columns = 2;
    for (const QStringList& row : rows)
        columns = std::max(columns, row.size());
    // The content is 531.28 points wide, so the two-column split gives about 318.77 and 212.51.
    QList<double> widths(columns, contentWidth / double(columns));
    if (columns == 2)
        widths = {contentWidth * 3 / 5, contentWidth * 2 / 5};
    // The second column is right-aligned only when every row has exactly two cells. A single
    // heading row or three-cell row sets the whole table to the left.
    const bool twoCells =
        std::all_of(rows.begin(), rows.end(), [](const QStringList& row) { return row.size() == 2; });

    // First pass: the rows into pages. A row that fits on a page is never split; a taller one
    // fills what is left of each page and goes on at the top of the next.
    QList<QList<TicketItem>> bodies(1);
    double y = bodyTop;
    // Solves the block height for n at the current y. With 50 points left, lastLine 12 and
    // lineHeight 13, (50 - 8 - 12) / 13 rounds down to 2, so 3 lines fit and take 46. The result
    // can be zero or negative near the bottom, so callers must handle that.
    const auto linesLeft = [&] {
        return static_cast<qsizetype>(std::floor((bodyBottom - y - 2 * padding - lastLine) / lineHeight)) + 1;
    };
    const auto newPage = [&] {
        bodies.append(QList<TicketItem>());
        y = bodyTop;
    };
    // Has to be computed here, while y is still bodyTop.
    const qsizetype pageLines = std::max<qsizetype>(1, linesLeft()); // of an empty page
    for (const QStringList& row : rows) {
        // A shorter row's last cell takes the rest of the width: a one-cell row reads as a heading.
        const qsizetype shown = std::clamp<qsizetype>(row.size(), 1, columns);
        QList<double> rowWidths = widths.mid(0, shown);
        for (qsizetype column = shown; column < columns; ++column)
            rowWidths.last() += widths[column];
        QList<QStringList> cells(shown);
        qsizetype lines = 1;
        for (qsizetype column = 0; column < shown; ++column) {
            // Wrapped to the cell's width less the padding on both sides, the same width the text
            // is drawn in below; if the two differed, the line count would no longer match the
            // drawing.
            cells[column] = wrapped(printable.render(row.value(column)), cellFont, &device,
                                    rowWidths[column] - 2 * padding);
            lines = std::max(lines, cells[column].size());
        }
        // A row that fits on an empty page needs room for all its lines here, a taller one for
        // just one. With 50 lines per page and 5 left, a row of 8 moves to the next page, while a
        // row of 60 is drawn as 5, 50 and 5. Testing y first avoids leaving a blank page when
        // nothing has been placed yet.
        if (y > bodyTop && linesLeft() < (lines <= pageLines ? lines : 1))
            newPage();
        for (qsizetype first = 0; first < lines;) {
            // A remainder means the previous slice used up the lines its page had left, so the
            // next one needs a fresh page.
            if (first > 0)
                newPage();
            // The lower bound of 1 makes first grow on each turn, so the loop ends even if no line
            // fits. The upper bound is at least 1 because first is below lines.
            const qsizetype count = std::clamp<qsizetype>(linesLeft(), 1, lines - first);
            const double height = (count - 1) * lineHeight + lastLine + 2 * padding;
            double x = margin;
            for (qsizetype column = 0; column < shown; ++column) {
                // Neighbouring frames overlap by one rule, so every line between cells is one rule
                // thick.
                TicketItem frame;
                frame.kind = TicketItem::Kind::box;
                frame.rect = QRectF(x, y, rowWidths[column] + rule, height + rule);
                frame.lineWidth = rule;
                bodies.last().append(frame);
                const Qt::Alignment align =
                    (column == 1 && twoCells ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
                const QRectF inner(x + padding, y + padding, rowWidths[column] - 2 * padding,
                                   height - 2 * padding);
                // Each cell contributes its own lines from the slice. A cell of 2 lines beside one
                // of 60 has nothing left for later slices, so its frame there is drawn empty.
                bodies.last().append(TicketItem::textIn(
                    inner, cells[column].mid(first, count).join(QLatin1Char('\n')), cellSize, false, align));
                x += rowWidths[column];
            }
            // Advances by the height without the extra rule, so the frame below overlaps this
            // one's bottom line just as neighbours do sideways.
            y += height;
            first += count;
        }
    }

    // Second pass: header and footer, now that the page count is known.
    PdfLayout layout;
    // The header goes before the body items and the footer after them. Both sit outside the body
    // area, so adding them moves no row.
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        PdfPage page;
        page.size = QSizeF(pageWidth, pageHeight);
        page.items.append(TicketItem::textIn(QRectF(margin, margin, contentWidth, headerHeight), header,
                                             headerSize, true, Qt::AlignLeft | Qt::AlignTop));
        page.items += bodies[i];
        page.items.append(
            TicketItem::textIn(QRectF(margin, pageHeight - margin - footerHeight, contentWidth, footerHeight),
                               QStringLiteral("Página %1 / %2").arg(i + 1).arg(bodies.size()), footerSize,
                               false, Qt::AlignRight | Qt::AlignTop));
        layout.pages.append(page);
    }
    return layout;
}

} // namespace norvan
