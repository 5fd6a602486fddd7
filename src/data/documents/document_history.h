#pragma once

#include "domain/json.h"
#include "domain/receipt.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <optional>

namespace norvan {

class PosStore;
struct OneOffAuthorization;

// --- Document detail
// One issued document whole: its entries as a map, and the documents it shows as receipts read
// the way they were issued (a legacy snapshot gets its mode on the copy).
struct DocumentDetail {
    Json map = Json::object();
    std::optional<Receipt> document; // a receipt or a refund itself
    QList<Receipt> refunds;          // of a receipt, oldest first
    std::optional<Receipt> original; // the receipt a refund gives back from
    std::optional<Receipt> receipt;  // the receipt an invoice was issued from
};

// The history of issued documents.
class DocumentHistory {
public:
    explicit DocumentHistory(PosStore& store) : m_store(store) {}

    // --- Document detail
    // What was sold, paid, corrected, refunded and recovered, the shift and business day, and the
    // prints. A read bound to one session with the right to look at history.
    DocumentDetail documentDetail(const QString& documentId,
                                  const OneOffAuthorization* authorization = nullptr);
    // The business day key of an instant with the cut-off set now.
    QString businessDayOf(const QDateTime& instant);
    // How much of a receipt's written-off amount has come in since, through the given connection so
    // that a recovery reads it inside its own transaction.
    static Json writeOffRecovery(SQLite::Database& executor, const QString& receiptId);
    // The shift with its employee's current name and its business day; none without such a shift.
    static std::optional<Json> shiftInfo(SQLite::Database& executor, const std::optional<QString>& shiftId);

private:
    PosStore& m_store;
};

} // namespace norvan
