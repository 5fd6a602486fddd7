#pragma once

#include "domain/receipt.h"
#include "presentation/documents/history_period.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace norvan {

class MainContext;

// The body of Tickets: the history of the open business day.
QWidget* receiptList(MainContext& context, QWidget* parent);
// The history as a page over the main screen; the data is read again after it closes.
QCoro::Task<void> openHistory(MainContext& context, HistoryPeriod period = HistoryPeriod::jornada,
                              QString type = QStringLiteral("all"), std::optional<QString> hint = {});
// One document's page over the main screen; `changed` runs each time an action changed it.
// `notice`: what the action that opened it did, said on the page.
QCoro::Task<void> openDocument(MainContext& context, QString id, std::function<void()> changed = {},
                               QString notice = {});
// Units of a stored receipt given back; the refund document, or none when nothing was saved.
QCoro::Task<std::optional<Receipt>> refundForm(MainContext& context, Receipt receipt);
// The receipt turned into an invoice or a delivery note, then offered on paper; true when the
// document was made, printed or not.
QCoro::Task<bool> invoiceFor(MainContext& context, Receipt receipt, QString kind);

} // namespace norvan
