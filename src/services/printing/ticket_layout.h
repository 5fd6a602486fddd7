#pragma once

#include "domain/json.h"
#include "services/printing/ticket_block.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// How one line of a kitchen ticket is styled: alert lines print inverted, allergy lines framed,
// header lines larger, and all three bold.
struct Receipt;

struct ComandaLineStyle {
    bool alert = false;
    bool bold = false;
    bool allergy = false;
    bool header = false;
    bool operator==(const ComandaLineStyle&) const = default;
};

// Layout helpers shared by the renderers and the self-test.
class TicketLayout {
public:
    // The style of a kitchen-ticket line; position counts the lines of the text from 0.
    static ComandaLineStyle comandaLine(const QString& line, int position);

    // A report or voucher as plain lines of `width` characters: a "label: amount" line keeps its
    // amount whole and to the right, and a line ending in a label and an amount that does not fit
    // puts the amount to the right of a line of its own; an amount is never parted from its "€", a
    // line breaks between its " · " parts before it breaks inside one, an indented line keeps its
    // indent on every line it takes, and a heading (a line ending in ":") with nothing under it is
    // left out.
    static QStringList reportLines(const QString& text, int width);

    // The blocks on 42 fixed columns, one line per block, each ended by "\n"; a "ninguno"
    // separator gives no line.
    static QString plainText(const QList<TicketBlock>& blocks);

    // Designed documents. Pure: the document maps and the design are read, never changed. `now`
    // chooses the footer messages (local wall clock); the current time when absent.
    static QList<TicketBlock> receipt(const Receipt& receipt, const Json& design, bool hasLogo = false,
                                      std::optional<QDateTime> now = std::nullopt,
                                      const std::optional<ReprintMark>& reprint = std::nullopt);
    // An invoice or delivery note map as the store reads it.
    static QList<TicketBlock> invoice(const Json& invoice, const Json& design, bool hasLogo = false,
                                      std::optional<QDateTime> now = std::nullopt,
                                      const std::optional<ReprintMark>& reprint = std::nullopt);
    static QList<TicketBlock> preBill(const Json& snapshot, const Json& design, bool hasLogo = false,
                                      std::optional<QDateTime> now = std::nullopt);
    // The designer's sample of a kind ("ticket", "preticket" or "factura") with the business fields.
    static QList<TicketBlock> sample(const QString& kind, const Json& design, const Json& business,
                                     bool hasLogo = false, std::optional<QDateTime> now = std::nullopt);
    // The sample as "Imprimir prueba" puts it on paper: "PRUEBA · SIN VALOR" first and last and
    // "PRUEBA" in the number's place, so no one can hand it out as a real document.
    static QList<TicketBlock> testPrint(const QString& kind, const Json& design, const Json& business,
                                        bool hasLogo = false, std::optional<QDateTime> now = std::nullopt);
    static QString testPrintBanner();
    static Json sampleSnapshot(const Json& business);

    // The snapshot's lines as printed: copies, equal single units merged when the snapshot asks.
    static Json printableLines(const Json& snapshot, bool byRound);
    static QString roundCaption(const Json& details, const Json& design);
    static QString legendOf(const Json& snapshot);
    static QString visibleLegend(const Json& snapshot, const Json& design);
    static bool isTrainingDocument(const Json& snapshot);

private:
    static QList<TicketBlock> numberedSample(const QString& kind, const Json& design, const Json& business,
                                             bool hasLogo, std::optional<QDateTime> now,
                                             const QString& receiptNumber, const QString& invoiceNumber);
};

// The footer messages whose days and hours hold at `now`, in the design's order.
QStringList activeFooterMessages(const Json& design, const QDateTime& now);
// The text the design's QR encodes; empty for no QR.
QString designQrData(const Json& design);

} // namespace norvan
