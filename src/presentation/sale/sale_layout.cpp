/*
 * Works out what the touch sale screen shows from plain numbers and data, without touching a
 * widget. One group of functions sizes the columns, top bar and paged grids; another words the
 * status bar, with shorter variants for narrow bars; the rest picks the highlighted line and fits
 * product names into tiles. Text is measured through functions handed in by the caller, so the
 * results depend on the arguments and no state is shared between calls.
 */
#include "presentation/sale/sale_layout.h"

#include "domain/money.h"
#include "domain/plural.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>

namespace norvan {

// For 1280 × 720, not compact: actions 128, main 1280 - 128 - 18 = 1134, upper 396, ticket about
// 726 and families 440. Compact raises upper to 432.
SaleColumns saleColumns(double width, double height, bool compact) {
    SaleColumns columns;
    columns.actions = std::clamp(width * 0.10, 104.0, 150.0);
    columns.main = width - columns.actions - 18;
    columns.upper = std::clamp(height * (compact ? 0.60 : 0.55), 250.0, 560.0);
    columns.ticket = columns.main * 0.64;
    // Families get main less 466, up to 440, or 36 % of main if that is more. The share takes over
    // once main passes about 1222; the outer clamp then keeps the result between 300 and 560.
    columns.families =
        std::clamp(std::max(std::clamp(columns.main - 466, 0.0, 440.0), columns.main * 0.36), 300.0, 560.0);
    return columns;
}

// Each item has its own threshold. At 1024 the menu label shows, the administration text does not,
// and the clock uses 14 points without being fitted.
SaleTopBar saleTopBar(int width) {
    SaleTopBar bar;
    bar.menuLabel = width >= 1000;
    bar.fiscalPill = width >= 1700;
    bar.serviceChip = width >= 1500;
    bar.administrationText = width >= 1100;
    bar.clockPoints = width < 1100 ? 14 : 18;
    bar.clockFitted = width < 850;
    return bar;
}

// Two counts are built, each from print jobs plus documents: two waiting jobs and one failed
// document give 3 pending. With both at zero the text says printing is up to date.
QString printStatusText(const QList<PrintJob>& jobs, const UnprintedDocuments& unprinted) {
    const auto count = [&jobs](auto test) { return std::count_if(jobs.begin(), jobs.end(), test); };
    // A ticket no printer takes waits for nothing: its line says «Sin impresora».
    const qint64 pending = count(std::mem_fn(&PrintJob::waitsToPrint)) + unprinted.failed;
    const qint64 review =
        count([](const PrintJob& job) {
            return job.status == QStringLiteral("uncertain") || job.status == QStringLiteral("sending");
        }) +
        unprinted.uncertain;
    if (pending == 0 && review == 0)
        return QStringLiteral("Impresión: al día");
    // The pending count is written even when it is zero and only the review count brought us here.
    QString text = QStringLiteral("Impresión: ") + countLabel(pending, u"pendiente", u"pendientes");
    if (review >= 1)
        text += QStringLiteral(" · ") + QString::number(review) + QStringLiteral(" por revisar");
    return text;
}

namespace {

constexpr QStringView saleStatusSeparator = u"   ·   ";

} // namespace

namespace {

// The head's parts: who, the cash, the printing and the copy, in that order.
QStringList saleStatusParts(const SaleStatusInputs& inputs, bool named) {
    QStringList parts;
    QString waiter =
        (named ? QStringLiteral("Camarero: ") : QString()) + inputs.employee.value_or(QStringLiteral("—"));
    if (inputs.service)
        waiter += QStringLiteral(" (servicio)");
    parts.append(waiter);
    if (!inputs.shiftOpenedAt) {
        parts.append(QStringLiteral("Caja cerrada"));
    } else {
        const QDateTime opened = QDateTime::fromString(*inputs.shiftOpenedAt, Qt::ISODateWithMs);
        // The stamp is turned into local time for display. One that cannot be parsed leaves the
        // time out but still says the cash is open.
        parts.append(QStringLiteral("Caja abierta ") +
                     (opened.isValid() ? opened.toLocalTime().toString(QStringLiteral("HH:mm")) : QString()));
    }
    parts.append(printStatusText(inputs.printJobs, inputs.unprinted));
    parts.append(inputs.backupUnchecked ? QStringLiteral("Copia sin comprobar")
                                        : QStringLiteral("Copia al día"));
    return parts;
}

} // namespace

QString saleStatusHead(const SaleStatusInputs& inputs) {
    return saleStatusParts(inputs, true).join(saleStatusSeparator);
}

// Gives two to four wordings, each cutting a little more from the one before. For "Ana López" with
// the copy up to date there are four: tight separators, no "Camarero: ", no copy part, and then
// "Ana" alone.
QStringList saleStatusShorterHeads(const SaleStatusInputs& inputs) {
    const QString tight = QStringLiteral(" · ");
    QStringList unnamed = saleStatusParts(inputs, false);
    QStringList shorter{saleStatusParts(inputs, true).join(tight), unnamed.join(tight)};
    // A copy that is up to date is the first thing to leave, then a long name's other words.
    if (!inputs.backupUnchecked) {
        // Relies on the copy being the last part saleStatusParts adds.
        unnamed.removeLast();
        shorter.append(unnamed.join(tight));
    }
    // Empty sections are skipped, so leading spaces do not yield an empty first word. Comparing
    // with the trimmed name avoids adding the same wording twice for a one-word name.
    const QString first = inputs.employee.value_or(QString()).section(u' ', 0, 0, QString::SectionSkipEmpty);
    if (!first.isEmpty() && first != inputs.employee->trimmed()) {
        unnamed.first() = first + (inputs.service ? QStringLiteral(" (servicio)") : QString());
        shorter.append(unnamed.join(tight));
    }
    return shorter;
}

QString saleStatusLastSale(const SaleStatusInputs& inputs) {
    if (!inputs.showLastSale || !inputs.lastSaleTotal)
        return {};
    return (inputs.lastSalePartial ? QStringLiteral("Cobro parcial ") : QStringLiteral("Última venta ")) +
           money(*inputs.lastSaleTotal) +
           (inputs.lastSaleChange ? QString(QStringLiteral(" · cambio ") + money(*inputs.lastSaleChange))
                                  : QString());
}

QString saleStatusText(const SaleStatusInputs& inputs) {
    const QString lastSale = saleStatusLastSale(inputs);
    return lastSale.isEmpty() ? saleStatusHead(inputs)
                              : QString(saleStatusHead(inputs) + saleStatusSeparator + lastSale);
}

// One pass serves both cases: the chosen line returns as soon as it is met, and otherwise the last
// line not voided remains. A voided choice counts as no choice. Nothing comes back without an
// order or when no line is live.
std::optional<OrderLine> selectedLine(const TabOrder* order, const std::optional<QString>& selectedId) {
    if (!order)
        return std::nullopt;
    std::optional<OrderLine> last;
    for (const OrderLine& line : order->lines) {
        if (line.voided)
            continue;
        if (selectedId && line.id == *selectedId)
            return line;
        last = line;
    }
    return last;
}

namespace {

// Needs rows and columns already set above zero, since it divides by the cells. The division
// rounds up: 17 items in 16 cells give (17 + 15) / 16 = 2 pages. No items still give one page, and
// a stored page 5 of 2 becomes 1, the last.
GridPaging paged(GridPaging grid, int items, int storedPage, int maxPages) {
    const int cells = grid.rows * grid.columns;
    grid.pages = std::clamp((items + cells - 1) / cells, 1, maxPages);
    grid.page = std::clamp(storedPage, 0, grid.pages - 1);
    return grid;
}

} // namespace

// Whether to page is decided on the full width; paging then takes 51 off it and may cost a column.
// At 830 × 400 there are 4 rows of 6; 30 products exceed 24, so the columns drop to 5 and the 20
// cells need 2 pages.
GridPaging productGridPaging(double width, double height, int products, int storedPage) {
    GridPaging grid;
    grid.rows = std::clamp(int(std::floor(height / 82)), 2, 5);
    grid.columns = std::clamp(int(std::floor(width / 135)), 3, 7);
    if (grid.rows * grid.columns < products) {
        grid.paged = true;
        grid.columns = std::clamp(int(std::floor((width - 51) / 135)), 3, 7);
    }
    return paged(grid, products, storedPage, 999);
}

GridPaging familyPaging(int entries, int storedPage) {
    GridPaging grid;
    grid.rows = 4;
    grid.columns = 4;
    grid = paged(grid, entries, storedPage, 99);
    grid.paged = grid.pages > 1;
    return grid;
}

// The word that needs the smallest size decides for the whole name. A word measuring 120 in a
// width of 90 gives 13.5 × 90 / 120 × 0.97, about 9.8; the size never goes below 9, even if a word
// is still too wide there.
double tileFontSize(const QString& name, double innerWidth,
                    const std::function<double(const QString&)>& wordWidth) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    double size = 13.5;
    for (const QString& word : name.split(space, Qt::SkipEmptyParts)) {
        const double width = wordWidth(word);
        if (width > innerWidth && width > 0)
            size = std::min(size, std::max(9.0, 13.5 * innerWidth / width * 0.97));
    }
    return size;
}

QStringList tileNameLines(const QString& name, double width, int maxLines,
                          const std::function<double(const QString&)>& textWidth) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QChar ellipsis(0x2026);
    QStringList words = name.split(space, Qt::SkipEmptyParts);
    QStringList lines;
    while (!words.isEmpty() && lines.size() < maxLines) {
        // The last line allowed takes all the remaining words at once, so it either ends the name
        // or is cut with the ellipsis.
        if (lines.size() == maxLines - 1) {
            const QString rest = words.join(QLatin1Char(' '));
            if (textWidth(rest) <= width) {
                lines.append(rest);
            } else {
                QString cut = rest;
                // The ellipsis is measured together with the text, so the finished line fits; in a
                // very narrow tile it may be all that is left.
                while (!cut.isEmpty() && textWidth(cut + ellipsis) > width)
                    cut.chop(1);
                lines.append(cut.trimmed() + ellipsis);
            }
            return lines;
        }
        QString line = words.takeFirst();
        if (textWidth(line) > width) {
            // Broken where it must: what does not fit starts the next line.
            int fits = 1;
            while (fits < line.size() && textWidth(line.left(fits + 1)) <= width)
                ++fits;
            words.prepend(line.mid(fits));
            line.truncate(fits);
        } else {
            while (!words.isEmpty() && textWidth(line + QLatin1Char(' ') + words.first()) <= width)
                line += QLatin1Char(' ') + words.takeFirst();
        }
        lines.append(line);
    }
    return lines;
}

} // namespace norvan
