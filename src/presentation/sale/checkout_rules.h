#pragma once

#include "domain/receipt.h"
#include "domain/tab_order.h"

#include <QHash>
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

// The preparers the lines go to, named as the send routes them: a line for two names both.
QStringList preparersOf(const QList<OrderLine>& lines);

// The question before charging a table with units not sent: what «Enviar» would send now, for
// whom, and apart the units of courses held until marched. Nothing is asked of an account with
// nothing unsent.
struct UnsentQuestion {
    QString title;
    QString subtitle;
};
UnsentQuestion unsentQuestion(const TabOrder& account);

// The question before a payment that closes an account with held courses: fire them now (the first
// option) or close them as served, which the owner's rule leaves out.
struct HeldQuestion {
    QString title;
    QString subtitle;
    QStringList options;
};
HeldQuestion heldQuestion(const TabOrder& account, bool mustSend);

// The waiter's answers to that question, each for the unsent lines and units it was given for.
// A send, a removal or a unit added since makes it no answer: the next charge asks again.
class UnsentAnswers {
public:
    void keep(const TabOrder& account, bool send);
    // The answer given for exactly what `account` has unsent; none when anything changed since.
    std::optional<bool> answerFor(const TabOrder& account) const;
    // The account's own payment or split, made under the answer, sent or moved some of its units:
    // it answers still for the units left of those it covered, and for nothing new.
    void carry(const TabOrder& account);
    // Whether an answer is kept for the account, whatever it was given for.
    bool holds(const QString& orderId) const;
    // After each reading of the screen data: an answer whose account closed or changed goes.
    void refresh(const QList<TabOrder>& openAccounts);

private:
    struct Answer {
        bool send = true;
        QHash<QString, qint64> units; // line id → its unsent units when answered
        // Before a carry, until the screen's data shows the change: what the data still says.
        std::optional<QHash<QString, qint64>> carriedFrom;
    };
    QHash<QString, Answer> m_answers;
};

} // namespace norvan
