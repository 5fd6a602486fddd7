#pragma once

#include "domain/receipt.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// The sentence for a drawer opening's result: "sent", "noDrawer", or "failed"/"uncertain" and a reason.
QString drawerMessage(const QString& result);
// A pulse that failed or may not have gone out: told as a failure.
bool drawerTroubled(const QString& result);

// The summary of a stored receipt: its title and one item per line.
struct ReceiptSummary {
    QString title;
    QStringList lines;
};
ReceiptSummary receiptSummary(const Receipt& receipt);

// What follows a stored receipt: the print, the receipt dialog or only a notice.
enum class AfterReceiptStep { print, dialog, notice };
AfterReceiptStep afterReceiptStep(std::optional<bool> printRequested, const QString& printPolicy);

// Receipts whose drawer was already pulsed (or whose pulse failed) after their cash payment, or
// by a print: their next print never pulses again. Lives as long as the main screen.
class DrawerHandled {
public:
    // The pulse result of the cash payment's drawer step: all but a failed pulse count.
    void afterCashDrawer(const QString& receiptId, const QString& result);
    // A drawer step that failed itself, or a print that pulsed the drawer.
    void handled(const QString& receiptId) { m_ids.insert(receiptId); }
    bool pulseWithPrint(const QString& receiptId, bool reprint, bool pulseOption) const;
    bool contains(const QString& receiptId) const { return m_ids.contains(receiptId); }

private:
    QSet<QString> m_ids;
};

} // namespace norvan
