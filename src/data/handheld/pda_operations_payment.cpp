// Payments taken on a handheld: the exact request journaled under the handheld's id.
#include "data/handheld/pda_operations.h"

#include "data/printing/print_job_operations_internal.h"
#include "data/sale/payment_operations.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"

namespace norvan {

PdaPaymentResult PdaOperations::payFromPda(const PdaPaymentRequest& request) {
    const Employee actor = m_store.requirePermission(permission::pdaPay);
    // Integers only: a repeated id is compared with the stored text character for character.
    const Json remote = {{"kind", "pdaPayment"},
                         {"order", request.orderId},
                         {"employee", actor.id},
                         {"expectedTotal", request.expectedTotal},
                         {"expectedPending", request.expectedPending},
                         {"cash", request.cash},
                         {"card", request.card},
                         {"bizum", request.bizum},
                         {"tendered", request.tendered},
                         {"print", request.print},
                         {"label", request.label}};
    PdaPaymentResult result;
    PaymentRequest payment;
    payment.orderId = request.orderId;
    payment.operationId = request.operationId;
    payment.cash = request.cash;
    payment.card = request.card;
    payment.bizum = request.bizum;
    payment.tendered = request.tendered;
    payment.label = request.label;
    // A phone cannot ask whether the units were served: closing sends them, as the bar does, so a
    // dish is never paid for and never cooked.
    payment.queueUnsent = true;
    payment.onSentAtClose = [&result](qint64 units) { result.sentUnits = units; };
    payment.expectedTotal = request.expectedTotal;
    payment.expectedPending = request.expectedPending;
    payment.remoteRequest = compactJson(remote);
    payment.onNewPayment = [&result] { result.fresh = true; };
    result.receipt = PaymentOperations(m_store).pay(payment);
    return result;
}

PdaRoundPaper PdaOperations::roundPaper(const QString& orderId) {
    SQLite::Database& db = internal(m_store).database();
    PdaRoundPaper paper;
    for (const PrintJob& job : unprintedTickets(m_store, db, orderId)) {
        // A destination with no printer is no failed paper: the phone is told of its rounds' failures.
        if (job.needsAttention() && job.notice.isEmpty())
            paper.unprinted.append(job.id);
    }
    paper.submitted = sql::integer(db,
                                   "SELECT 1 FROM printJobs WHERE orderId = ? AND status = 'submitted' "
                                   "AND destination <> 'ticket' LIMIT 1",
                                   orderId)
                          .has_value();
    return paper;
}

} // namespace norvan
