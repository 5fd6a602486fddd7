#pragma once

#include "domain/document_print.h"
#include "domain/print_job.h"
#include "domain/tab_order.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace norvan {

// Widths and heights of the touch sale body, in logical pixels, for a body of w × h.
struct SaleColumns {
    double actions = 0;  // the actions column
    double main = 0;     // everything beside it
    double upper = 0;    // ticket and keypad row
    double ticket = 0;   // the keypad takes the rest of the upper row
    double families = 0; // the products take the rest of the lower row
};
SaleColumns saleColumns(double width, double height, bool compact);

// What the top bar shows at a window width.
struct SaleTopBar {
    bool menuLabel = false;
    bool fiscalPill = false;
    bool serviceChip = false;        // service sessions only
    bool administrationText = false; // else an icon with a tooltip
    int clockPoints = 14;
    bool clockFitted = false; // scaled down into 80 px
};
SaleTopBar saleTopBar(int width);

// The parts of the status bar other than the fixed pill.
struct SaleStatusInputs {
    std::optional<QString> employee; // alias, else name; none when nobody is signed in
    bool service = false;
    std::optional<QString> shiftOpenedAt; // the open shift's stamp; none when the cash is closed
    QList<PrintJob> printJobs;
    UnprintedDocuments unprinted; // receipts, invoices and pre-bills whose last print did not come out
    bool backupUnchecked = false;
    bool showLastSale = false;
    std::optional<qint64> lastSaleTotal;
    std::optional<qint64> lastSaleChange;
    bool lastSalePartial = false;
};
QString printStatusText(const QList<PrintJob>& jobs, const UnprintedDocuments& unprinted = {});
QString saleStatusText(const SaleStatusInputs& inputs);
// The same in two: what may be cut, and the last sale with its change (empty when not shown), which
// the waiter needs with the drawer open and so goes last.
QString saleStatusHead(const SaleStatusInputs& inputs);
// Shorter wordings of the head, longest first, for a bar that has not the room: the cash's state
// stays in sight beside the last sale.
QStringList saleStatusShorterHeads(const SaleStatusInputs& inputs);
QString saleStatusLastSale(const SaleStatusInputs& inputs);

// The highlighted line: the chosen one while it lives, else the last live line.
std::optional<OrderLine> selectedLine(const TabOrder* order, const std::optional<QString>& selectedId);

// A paged grid of equal cells.
struct GridPaging {
    int rows = 0;
    int columns = 0;
    int pages = 1;
    int page = 0; // the stored page clamped to those that exist
    bool paged = false;
    int first() const { return page * rows * columns; }
};
GridPaging productGridPaging(double width, double height, int products, int storedPage);
// Families in pages of 16 (4 × 4).
GridPaging familyPaging(int entries, int storedPage);

// The largest name size up to 13.5 at which no word is wider than the tile; `wordWidth` measures a
// word at 13.5.
double tileFontSize(const QString& name, double innerWidth,
                    const std::function<double(const QString&)>& wordWidth);
// A tile's name broken into at most `maxLines` lines of `width` (a word wider than a line is broken
// where it must), the last ending in "…" when the name goes on; `textWidth` measures a text.
QStringList tileNameLines(const QString& name, double width, int maxLines,
                          const std::function<double(const QString&)>& textWidth);

} // namespace norvan
