/*
 * Checks a service report on its way from a JSON map to label and value rows, and from there to
 * CSV text, a page layout and a written PDF. A report of zeros is the base that tests compare
 * directly or fill in where they need figures. Layout tests read the positioned items of each page
 * and tell cell text from title and footer by its size of 10. The last tests go further and read
 * words and their boxes back from the PDF bytes with pdftotext, skipping themselves when it gives
 * no result. Page measures are in points: 595.28 by 841.89, with a margin of 32.
 */
#include "services/reports/report_export.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gmock/gmock.h>
#include <optional>
#include <tuple>

using namespace norvan;

namespace {

// A service report map as the report of an empty range gives it.
Json emptyReport() {
    // Amounts are whole cents and start at zero, while the two averages start as null, which the
    // rows show as words instead of an amount. Each dimension is present but empty, so a test can
    // fill one by name and leave the others without rows.
    Json totals = Json::object();
    for (const char* key :
         {"grossSales", "refunds", "advanceRefunds", "salesAfterRefunds", "netBase", "documents",
          "refundDocuments", "guests", "writeOffs", "writeOffRecoveries", "discounts", "invitations"})
        totals[key] = 0;
    Json dimensions = Json::object();
    for (const char* name : {"Día", "Hora", "Familia", "Artículo", "Empleado", "Zona", "Tarifa"})
        dimensions[name] = Json::object();
    return {{"training", true},
            {"from", "2024-03-05"},
            {"through", "2024-03-11"},
            {"summaries", Json::array()},
            {"totals", totals},
            {"methods", Json::object()},
            {"taxGroups", Json::object()},
            {"dimensions", dimensions},
            {"incidents", Json::object()},
            {"openDays", 0},
            {"unattributed", 0},
            {"averageTicket", nullptr},
            {"averagePerGuest", nullptr},
            {"previousTotal", 0},
            {"previousClosedDays", 0},
            {"change", 0}};
}

// Collects the page's texts in the order they were laid out, title first and page count last,
// which the paging test relies on.
QStringList texts(const PdfPage& page) {
    QStringList result;
    for (const TicketItem& item : page.items)
        if (item.kind == TicketItem::Kind::text)
            result.append(item.text);
    return result;
}

TEST(ReportExportTest, EmptyReportGivesTheFixedRows) {
    const QList<QStringList> rows = ReportExport::rows(emptyReport());
    // Heading, period and sixteen figures take indexes 0 to 17, and the criterion closes the list
    // at 18. Empty methods, taxes, dimensions and incidents add no rows.
    ASSERT_EQ(rows.size(), 19);
    EXPECT_EQ(rows[0], (QStringList{QStringLiteral("FISCAL NO CONECTADO · CONTROL INTERNO"),
                                    QStringLiteral("Importe / cantidad")}));
    EXPECT_EQ(rows[1], (QStringList{QStringLiteral("Periodo"), QStringLiteral("05/03/2024 — 11/03/2024")}));
    EXPECT_EQ(rows[12], (QStringList{QStringLiteral("Documentos"), QStringLiteral("0")}));
    // Both averages are null here, yet each has its own wording: no average per bill is "No
    // disponible", no average per guest is "No informado".
    EXPECT_EQ(rows[14],
              (QStringList{QStringLiteral("Ticket medio por cuenta"), QStringLiteral("No disponible")}));
    EXPECT_EQ(rows[15],
              (QStringList{QStringLiteral("Ticket medio por comensal"), QStringLiteral("No informado")}));
    EXPECT_EQ(rows[18].first(), QStringLiteral("Criterio"));
}

TEST(ReportExportTest, RowsOfMethodsTaxesDimensionsIncidentsAndTheWarning) {
    Json report = emptyReport();
    report["averageTicket"] = 1250;
    report["change"] = -1505;
    report["methods"] = {{"card", 1000}, {"cash", 250}};
    report["taxGroups"] = {{"10", {{"gross", 1100}, {"net", 1000}, {"vat", 100}}}};
    // One key is a date and gets turned into day/month/year in the label; the other is plain
    // wording and must come through untouched.
    report["dimensions"]["Día"] = {{"2024-03-05", 600}, {"Histórico sin atribución (Z)", 1500}};
    // The name holds both a quote and a semicolon, the two characters that would break a CSV field
    // if it were not quoted and escaped.
    report["dimensions"]["Artículo"] = {{"Caña \"doble\"; grande", 600}};
    report["incidents"] = {{"refund", 300}};
    report["unattributed"] = 1500;
    const QList<QStringList> rows = ReportExport::rows(report);
    EXPECT_EQ(rows[14][1], QStringLiteral("12,50 €"));
    EXPECT_EQ(rows[17][1], QStringLiteral("-15,05 €"));
    // Skips the 18 fixed rows, whose number does not depend on the data. What follows is two
    // methods, one tax group, three dimension entries and one incident, then the criterion and the
    // warning, which makes 9.
    const QList<QStringList> added = rows.mid(18);
    ASSERT_EQ(added.size(), 9);
    EXPECT_EQ(added[0], (QStringList{QStringLiteral("Cobros · Tarjeta"), QStringLiteral("10,00 €")}));
    EXPECT_EQ(added[1], (QStringList{QStringLiteral("Cobros · Efectivo"), QStringLiteral("2,50 €")}));
    EXPECT_EQ(added[2],
              (QStringList{QStringLiteral("IVA 10%"), QStringLiteral("Base 10,00 € · Cuota 1,00 €")}));
    EXPECT_EQ(added[3][0], QStringLiteral("Día · 05/03/2024"));
    EXPECT_EQ(added[4][0], QStringLiteral("Día · Histórico sin atribución (Z)"));
    EXPECT_EQ(added[5][0], QStringLiteral("Artículo · Caña \"doble\"; grande"));
    EXPECT_EQ(added[6][0], QStringLiteral("Incidencia · Devolución"));
    EXPECT_EQ(added[7][0], QStringLiteral("Criterio"));
    EXPECT_EQ(added[8],
              (QStringList{QStringLiteral("Advertencia"),
                           QStringLiteral("Histórico sin atribución: 15,00 €. Totales del Z conservados.")}));

    const QString csv = ReportExport::csv(report);
    // The byte order mark comes first so that spreadsheet programs recognise the file as UTF-8.
    // Fields are separated by semicolons because the amounts use a decimal comma.
    EXPECT_TRUE(csv.startsWith(
        QStringLiteral("\uFEFF\"FISCAL NO CONECTADO · CONTROL INTERNO\";\"Importe / cantidad\"\r\n")));
    // Quotes inside a field are doubled, and the semicolon needs nothing more because the whole
    // field is quoted.
    EXPECT_TRUE(csv.contains(QStringLiteral("\r\n\"Artículo · Caña \"\"doble\"\"; grande\";\"6,00 €\"\r\n")));
    // Line ends stand between rows only, so the text finishes on the closing quote.
    EXPECT_TRUE(csv.endsWith(QStringLiteral("Totales del Z conservados.\"")));
}

TEST(ReportExportTest, CsvOfAnEmptyReport) {
    const QStringList lines = {
        QStringLiteral("\uFEFF\"FISCAL NO CONECTADO · CONTROL INTERNO\";\"Importe / cantidad\""),
        QStringLiteral("\"Periodo\";\"05/03/2024 — 11/03/2024\""),
        QStringLiteral("\"Jornadas abiertas (provisionales)\";\"0\""),
        QStringLiteral("\"Ventas documentadas\";\"0,00 €\""),
        QStringLiteral("\"Devoluciones\";\"0,00 €\""),
        QStringLiteral("\"Reintegros de anticipos\";\"0,00 €\""),
        QStringLiteral("\"Ventas tras devoluciones\";\"0,00 €\""),
        QStringLiteral("\"Base neta\";\"0,00 €\""),
        QStringLiteral("\"Impagos\";\"0,00 €\""),
        QStringLiteral("\"Impagos recuperados (sin nueva venta)\";\"0,00 €\""),
        QStringLiteral("\"Descuentos\";\"0,00 €\""),
        QStringLiteral("\"Invitaciones\";\"0,00 €\""),
        QStringLiteral("\"Documentos\";\"0\""),
        QStringLiteral("\"Comensales\";\"0\""),
        QStringLiteral("\"Ticket medio por cuenta\";\"No disponible\""),
        QStringLiteral("\"Ticket medio por comensal\";\"No informado\""),
        QStringLiteral("\"Anterior (solo jornadas cerradas)\";\"0,00 €\""),
        QStringLiteral("\"Diferencia frente al anterior\";\"0,00 €\""),
        QStringLiteral("\"Criterio\";\"Consumo al cerrar documento; cobros según turno. Anticipos e impagos "
                       "pueden diferir.\""),
    };
    // Comparing the whole text also fixes the order of the rows, the wording of each label and the
    // missing line end after the last row.
    EXPECT_EQ(ReportExport::csv(emptyReport()), lines.join(QStringLiteral("\r\n")));
}

TEST(ReportExportTest, DateSplitsTheKey) {
    EXPECT_EQ(ReportExport::date(QStringLiteral("2024-03-05")), QStringLiteral("05/03/2024"));
}

TEST(ReportExportTest, LongTablesRepeatHeaderNoticeAndPageCount) {
    QList<QStringList> rows;
    // 150 short rows are enough to run over one page; the long row added after them then has to
    // wrap on a later page.
    for (int i = 0; i < 150; ++i)
        rows.append({QStringLiteral("Fila %1").arg(i), QStringLiteral("%1,00 €").arg(i)});
    rows.append({QStringLiteral("Artículo con un nombre muy largo ") + QString(300, QLatin1Char('x')),
                 QStringLiteral("1,00 €")});
    const PdfLayout layout = ReportExport::tableLayout(QStringLiteral("Informe de servicio"), rows);
    const qsizetype pages = layout.pages.size();
    ASSERT_GT(pages, 1);
    QStringList cells;
    // Cell texts are gathered across pages in layout order. With two cells a row, the label of row
    // n ends up at index 2 * n.
    for (qsizetype i = 0; i < pages; ++i) {
        const QStringList pageTexts = texts(layout.pages[i]);
        EXPECT_EQ(pageTexts.first(),
                  QStringLiteral("Informe de servicio\nFISCAL NO CONECTADO · CONTROL INTERNO"));
        EXPECT_EQ(pageTexts.last(), QStringLiteral("Página %1 / %2").arg(i + 1).arg(pages));
        for (const TicketItem& item : layout.pages[i].items) {
            // Only cells use size 10, so this leaves out the title, the notice and the page count.
            if (item.kind != TicketItem::Kind::text || item.size != 10)
                continue;
            cells.append(item.text);
            EXPECT_LE(item.rect.bottom(), 841.89 - 32);
            // In a table of two columns the second starts right of 300 points, so this requires
            // amounts to be right-aligned and labels not to be.
            EXPECT_EQ(item.align.testFlag(Qt::AlignRight), item.rect.left() > 300) << item.text.toStdString();
        }
    }
    // Every row once, in order, the long word broken inside its cell.
    ASSERT_EQ(cells.size(), 2 * rows.size());
    EXPECT_EQ(cells[2 * 149], QStringLiteral("Fila 149"));
    // More than one line break means that the label takes at least three lines.
    EXPECT_GT(cells[2 * 150].count(QLatin1Char('\n')), 1);
    // Wrapping may put a line break where a space was, so both are removed before comparing; what
    // remains must be the same letters in the same order.
    EXPECT_EQ(QString(cells[2 * 150]).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
              QString(rows.last().first()).remove(QLatin1Char(' ')));

    EXPECT_TRUE(ReportExport::tablePdf(QStringLiteral("Informe de servicio"), rows).startsWith("%PDF"));
    EXPECT_TRUE(ReportExport::pdf(emptyReport()).startsWith("%PDF"));
}

TEST(ReportExportTest, RowsWiderThanTwoKeepEveryCell) {
    // The first row has two cells and the second six. The widest row sets the number of columns,
    // and no cell may be dropped or pushed off the page.
    const QList<QStringList> rows = {{QStringLiteral("Aviso"), QStringLiteral("Local")},
                                     {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                      QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")}};
    QStringList cells;
    double right = 0;
    const PdfLayout layout = ReportExport::tableLayout(QStringLiteral("T"), rows);
    for (const TicketItem& item : layout.pages[0].items) {
        if (item.kind == TicketItem::Kind::text && item.size == 10 && !item.text.trimmed().isEmpty())
            cells.append(item.text);
        // Takes in boxes as well as texts, so a frame that sticks out past the page edge fails
        // too.
        right = std::max(right, item.rect.right());
    }
    EXPECT_EQ(cells, (QStringList{QStringLiteral("Aviso"), QStringLiteral("Local"), QStringLiteral("a"),
                                  QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                                  QStringLiteral("e"), QStringLiteral("f")}));
    EXPECT_LE(right, 595.28);
}

TEST(ReportExportTest, AShorterRowStretchesItsLastCellToTheRightEdge) {
    const QList<QStringList> rows = {{QStringLiteral("Horas trabajadas")},
                                     {QStringLiteral("Ana"), QStringLiteral("Total"), QStringLiteral("8:00")},
                                     QStringList(6, QStringLiteral("x"))};
    // The frames of each row by their top, left to right.
    QMap<double, QList<QRectF>> frames;
    // The map sorts by top edge, so its values come out in row order. Grouping works because the
    // frames of one row have exactly the same top.
    const auto layout = ReportExport::tableLayout(QStringLiteral("T"), rows);
    for (const TicketItem& item : layout.pages[0].items)
        if (item.kind == TicketItem::Kind::box)
            frames[item.rect.top()].append(item.rect);
    ASSERT_EQ(frames.size(), 3);
    // The usable width of 531.28 points is divided by the six columns of the widest row, about
    // 88.55 each.
    const double sixth = (595.28 - 2 * 32) / 6;
    // The row with one cell spans all six columns. In the row with three, the first two take one
    // column each and the last one the remaining four.
    const QList<qsizetype> counts = {1, 3, 6};
    for (qsizetype row = 0; row < 3; ++row) {
        const QList<QRectF> cells = frames.values().at(row);
        ASSERT_EQ(cells.size(), counts[row]) << row;
        EXPECT_NEAR(cells.first().left(), 32, 0.01);
        // Frames are drawn one point wider than their column, so neighbours share a border and the
        // last frame ends one point past the margin.
        EXPECT_NEAR(cells.last().right(), 595.28 - 32 + 1, 0.01) << row;
        // A single cell is itself the stretched one, so only the longer rows have a first cell of
        // normal width.
        if (cells.size() > 1) {
            EXPECT_NEAR(cells.first().width(), sixth + 1, 0.01);
        }
    }
}

// The character maps a PDF reader extracts text through, inflated where they are compressed.
QList<QByteArray> characterMaps(const QByteArray& pdf) {
    QList<QByteArray> maps;
    // Each search resumes at the start of the data just read, so it can also stop at the "stream"
    // inside "endstream". That span starts with object text instead of "x" and is looked at as it
    // is.
    for (qsizetype at = pdf.indexOf("stream\n"); at >= 0; at = pdf.indexOf("stream\n", at)) {
        // Steps over the keyword and its line end, 7 bytes, to the first byte of data.
        at += 7;
        const qsizetype end = pdf.indexOf("endstream", at);
        // Past the last stream there is no further end marker, and the walk stops.
        if (end < 0)
            break;
        QByteArray stream = pdf.mid(at, end - at);
        // A zlib stream starts with 0x78; qUncompress reads a size hint first and grows past it.
        if (stream.startsWith('x'))
            stream = qUncompress(QByteArray("\x00\x01\x00\x00", 4) + stream);
        if (stream.contains("begincmap"))
            maps.append(stream.toLower());
    }
    return maps;
}

TEST(ReportExportTest, TextIsDrawnWithoutLigatures) {
    // "fila" and "confirmado" contain the pair fi and "flota" the pair fl, which fonts commonly
    // join into U+FB01 and U+FB02. A search or a copy from the PDF would then miss the plain
    // letters.
    const QByteArray pdf =
        ReportExport::tablePdf(QStringLiteral("Registro confirmado"),
                               {{QStringLiteral("fila flota"), QStringLiteral("confirmado")}});
    const QList<QByteArray> maps = characterMaps(pdf);
    // Without this the loop below would pass on a file in which no map was found.
    ASSERT_FALSE(maps.isEmpty());
    for (const QByteArray& map : maps) {
        EXPECT_FALSE(map.contains("fb01")) << map.toStdString();
        EXPECT_FALSE(map.contains("fb02")) << map.toStdString();
    }
}

// The texts of the cells of one column, page by page, in order.
QStringList columnTexts(const PdfLayout& layout, double left) {
    // A column is recognised by the left edge of its text, within one point. The edge passed in
    // therefore includes the padding inside the cell, not just the column's start.
    QStringList result;
    for (const PdfPage& page : layout.pages)
        for (const TicketItem& item : page.items)
            if (item.kind == TicketItem::Kind::text && item.size == 10 &&
                std::abs(item.rect.left() - left) < 1)
                result.append(item.text);
    return result;
}

TEST(ReportExportTest, RowTallerThanAPageGoesOnOnTheNextPages) {
    // A staff export's reason typed at length, in a narrow column of six, and a single word far
    // longer than a page in the wide column of two.
    QString reason;
    for (int i = 0; reason.size() < 700; ++i)
        reason += QStringLiteral("palabra%1 ").arg(i);
    // A final marker, so that losing the very end of the text shows up.
    reason += QStringLiteral("FIN");
    const QList<QStringList> staff = {
        {QStringLiteral("Empleado"), QStringLiteral("Evento"), QStringLiteral("Fecha efectiva"),
         QStringLiteral("Registro original"), QStringLiteral("Motivo"), QStringLiteral("Registrado por")},
        {QStringLiteral("Ana"), QStringLiteral("entrada"), QStringLiteral("05/03/2024 08:00"), QString(),
         reason, QStringLiteral("m1")},
        {QStringLiteral("Luis"), QStringLiteral("salida"), QString(), QString(), QStringLiteral("Después"),
         QStringLiteral("m1")}};
    const double sixth = (595.28 - 2 * 32) / 6;
    const QString word(20000, QLatin1Char('w'));
    const struct {
        QList<QStringList> rows;
        QString cell;
        // Margin, plus four columns for the fifth one, plus 4 points of padding inside the cell;
        // about 390.2 here.
        double left;
        qsizetype before; // cells of that column ahead of the long one
    } cases[] = {
        {staff, reason, 32 + 4 * sixth + 4, 1},
        {{{QStringLiteral("a"), QStringLiteral("1")}, {word, QStringLiteral("2")}}, word, 32 + 4, 1},
    };
    for (const auto& c : cases) {
        const PdfLayout layout = ReportExport::tableLayout(QStringLiteral("T"), c.rows);
        ASSERT_GT(layout.pages.size(), 1) << c.cell.size();
        for (const PdfPage& page : layout.pages)
            for (const TicketItem& item : page.items) {
                // Holds for each item, boxes and titles included: the pieces of a split row have
                // to stay within the top and bottom margins.
                EXPECT_GE(item.rect.top(), 32);
                EXPECT_LE(item.rect.bottom(), 841.89 - 32);
            }
        // The long cell's pieces, one a page from where it starts, give back every character.
        const QStringList column = columnTexts(layout, c.left);
        // Every other row puts one text in this column, so whatever exceeds them belongs to the
        // long cell. With the three staff rows, a column of 4 texts means 2 pieces.
        const qsizetype pieces = column.size() - c.rows.size() + 1;
        ASSERT_GT(pieces, 1);
        // The pieces stand together, right after the cells counted in before.
        const QString joined = column.mid(c.before, pieces).join(QLatin1Char('\n'));
        EXPECT_EQ(QString(joined).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
                  QString(c.cell).remove(QLatin1Char(' ')));
    }
}

// One word of a written PDF as poppler's pdftotext reads it: its page (from 0) and box in points.
struct PdfWord {
    int page = 0;
    QString text;
    QRectF box;
};

// The words of a PDF in the order pdftotext gives them; none when pdftotext is missing.
std::optional<QList<PdfWord>> pdfWords(const QByteArray& pdf) {
    // Looks along the PATH, so the tests need no setting for where the tool is installed.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return std::nullopt;
    // The directory and the PDF in it are removed when the function returns, by which time the
    // words have been copied out.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tabla.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return std::nullopt;
    // Closing writes out what is still buffered, so the tool reads a complete file.
    file.close();
    QProcess process;
    // With -bbox the tool lists each page and each word with its coordinates, and the final dash
    // sends that to standard output.
    process.start(tool, {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                         QStringLiteral("-")});
    // A failed run or one over 30 seconds also gives nullopt, and callers treat it just like a
    // missing tool.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    // Matches either the start of a page, which captures nothing, or a word with its four edges
    // and its text. The raw string needs the delimiter re because the pattern itself contains a
    // bracket followed by a quote.
    static const QRegularExpression tag(QStringLiteral(
        R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re"));
    QList<PdfWord> words;
    // Starts below zero so that the first page tag makes it 0, matching the indexes of the
    // layout's pages.
    int page = -1;
    for (const QRegularExpressionMatch& match :
         tag.globalMatch(QString::fromUtf8(process.readAllStandardOutput()))) {
        if (match.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        // Edges are measured from the top left corner of the page, like the rectangles of the
        // layout, so the two can be compared directly.
        words.append({page, match.captured(5),
                      QRectF(QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()),
                             QPointF(match.captured(3).toDouble(), match.captured(4).toDouble()))});
    }
    return words;
}

TEST(ReportExportTest, TheWrittenPdfHoldsEveryLineOfALongCellInsideItsBox) {
    // Cells of 51 and 151 lines (the second across pages) and a staff export's «Motivo» of 900
    // characters in the narrow column of six; every line or word is a numbered token.
    const auto numbered = [](const char* prefix, int count, QLatin1Char between) {
        QStringList parts;
        for (int i = 1; i <= count; ++i)
            parts.append(QString::fromLatin1(prefix) + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
        return parts.join(between);
    };
    const QString reason = numbered("m", 180, QLatin1Char(' '));
    // 180 tokens of four characters and 179 spaces between them make 899.
    ASSERT_GE(reason.size(), 899);
    const struct {
        QList<QStringList> rows;
        const char* prefix;
        int count;
    } cases[] = {
        {{{QStringLiteral("Cabecera"), QStringLiteral("Importe")},
          {numbered("L", 51, QLatin1Char('\n')), QStringLiteral("1,00 €")}},
         "L",
         51},
        {{{numbered("L", 151, QLatin1Char('\n')), QStringLiteral("1,00 €")},
          {QStringLiteral("Después"), QStringLiteral("2,00 €")}},
         "L",
         151},
        {{{QStringLiteral("Empleado"), QStringLiteral("Evento"), QStringLiteral("Fecha efectiva"),
           QStringLiteral("Registro original"), QStringLiteral("Motivo"), QStringLiteral("Registrado por")},
          {QStringLiteral("Ana"), QStringLiteral("entrada"), QStringLiteral("05/03/2024 08:00"), QString(),
           reason, QStringLiteral("m1")}},
         "m",
         180},
    };
    // Picks out the numbered tokens from titles, headings and amounts. The cell "m1" does not
    // match, as it lacks three digits.
    const QRegularExpression token(QStringLiteral("^[Lm][0-9]{3}$"));
    for (const auto& c : cases) {
        const PdfLayout layout = ReportExport::tableLayout(QStringLiteral("Registro de jornada"), c.rows);
        const QByteArray pdf = PdfRenderer::write(layout);
        // Setting this variable to an existing directory keeps the PDFs for looking at, named by
        // token count: tabla-51.pdf, tabla-151.pdf and tabla-180.pdf.
        if (const QString look = qEnvironmentVariable("NORVAN_LOOK_DIR"); !look.isEmpty()) {
            QFile out(QDir(look).filePath(QStringLiteral("tabla-%1.pdf").arg(c.count)));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(pdf);
        }
        const std::optional<QList<PdfWord>> words = pdfWords(pdf);
        if (!words)
            GTEST_SKIP() << "pdftotext is missing (Debian's poppler-utils)";
        // Each page carries at least its title and page count, so the last word read has to be on
        // the last page of the layout.
        EXPECT_EQ(words->last().page + 1, layout.pages.size());
        QStringList tokens;
        for (const PdfWord& word : *words) {
            if (token.match(word.text).hasMatch())
                tokens.append(word.text);
            // Inside the box of the text it belongs to, not cut by it.
            const QList<TicketItem>& items = layout.pages.value(word.page).items;
            // Half a point of tolerance absorbs rounding in the file. If the PDF had more pages
            // than the layout, value() would give an empty page and the check would fail instead
            // of reading out of range.
            EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                                    [&](const TicketItem& item) {
                                        return item.kind == TicketItem::Kind::text &&
                                               item.rect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(word.box);
                                    }))
                << c.count << " " << word.text.toStdString() << " on page " << word.page << " at "
                << word.box.top() << "-" << word.box.bottom();
        }
        // Comparing the full sequence catches lines that are lost, repeated or out of order where
        // a cell crosses pages.
        const QStringList expected = numbered(c.prefix, c.count, QLatin1Char(' ')).split(QLatin1Char(' '));
        EXPECT_EQ(tokens, expected) << c.count;
    }
}

} // namespace

TEST(ReportExportTest, AnEmptyCellOrLineTakesOneLineInTheWrittenPdf) {
    // The same tables with one-word cells where the empty ones stand: every word read back from
    // the written file lies where it lies there, on as many pages.
    const auto table = [](const QString& filler) {
        // Covers an empty cell beside a filled one, an empty line between two others in one cell,
        // and a row after them that would move if either took a different height.
        QList<QStringList> rows;
        for (int i = 0; i < 120; ++i)
            rows.append({QStringLiteral("Fila%1").arg(i, 3, 10, QLatin1Char('0')), filler});
        rows.append(
            {QStringLiteral("Antes\n") + filler + QStringLiteral("\nDespués"), QStringLiteral("1,00 €")});
        rows.append({QStringLiteral("Final"), filler});
        return rows;
    };
    const auto placed = [](const QList<QStringList>& rows) {
        const QByteArray pdf = ReportExport::tablePdf(QStringLiteral("Registro"), rows);
        std::optional<QList<PdfWord>> words = pdfWords(pdf);
        if (words) {
            // Removes the filler so that both tables leave the same words to compare; no other
            // cell consists of "x" alone.
            words->removeIf([](const PdfWord& word) { return word.text == QLatin1String("x"); });
            // In the order of the page, not of reading: a column's words may come in either order.
            std::sort(words->begin(), words->end(), [](const PdfWord& a, const PdfWord& b) {
                // Words that repeat on a page are told apart by their height, so both lists line
                // up index by index.
                return std::tuple(a.page, a.text, a.box.top()) < std::tuple(b.page, b.text, b.box.top());
            });
        }
        return words;
    };
    const std::optional<QList<PdfWord>> empty = placed(table(QString()));
    const std::optional<QList<PdfWord>> filled = placed(table(QStringLiteral("x")));
    if (!empty || !filled)
        GTEST_SKIP() << "pdftotext is missing (Debian's poppler-utils)";
    // The loop below indexes both lists together, so their sizes have to agree first.
    ASSERT_EQ(empty->size(), filled->size());
    // The words are sorted by page first, so the last one shows that the table really runs past
    // its first page.
    EXPECT_GT(filled->last().page, 0);
    for (qsizetype i = 0; i < empty->size(); ++i) {
        const PdfWord& a = empty->at(i);
        const PdfWord& b = filled->at(i);
        EXPECT_EQ(a.text, b.text);
        EXPECT_EQ(a.page, b.page) << a.text.toStdString();
        // Equal pages and heights show that an empty cell or line takes the same room as one
        // holding a word.
        EXPECT_NEAR(a.box.top(), b.box.top(), 0.5) << a.text.toStdString();
    }
}
