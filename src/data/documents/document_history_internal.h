#pragma once

#include "data/documents/document_query.h"
#include "data/store/sql.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <optional>

namespace norvan {

// The document reads that other data operations run inside their own transactions.
namespace DocumentHistoryInternal {

// A condition over the combined document set (columns of alias `d`) and its arguments in order;
// an empty condition when the query filters nothing. The recoveries of written-off receipts take
// the same arguments in a condition of their own, which finds them by their receipt.
struct Filter {
    QString condition;
    QString recoveryCondition;
    QVariantList arguments;
};
Filter documentFilter(SQLite::Database& db, const DocumentQuery& query);
// The instant in the form stored texts compare with: UTC, up to the seconds, without zone letter.
QString boundary(const QDateTime& moment);
// How much of a receipt's written-off amount has come in since, through the given connection so
// that a recovery reads it inside its own transaction.
Json writeOffRecovery(SQLite::Database& executor, const QString& receiptId);
// The shift with its employee's current name and its business day; none without such a shift.
std::optional<Json> shiftInfo(SQLite::Database& executor, const std::optional<QString>& shiftId);

} // namespace DocumentHistoryInternal

} // namespace norvan
