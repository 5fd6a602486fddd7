#pragma once

#include "presentation/documents/history_period.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace norvan {

class PosAppState;

// The body of Tickets: the history of the open business day.
QWidget* receiptList(PosAppState& state, QWidget* parent);
// The history as a page over the main screen; the data is read again after it closes.
QCoro::Task<void> openHistory(PosAppState& state, HistoryPeriod period = HistoryPeriod::jornada,
                              QString type = QStringLiteral("all"), std::optional<QString> hint = {});
// One document's page over the main screen; `changed` runs each time an action changed it.
QCoro::Task<void> openDocument(PosAppState& state, QString id, std::function<void()> changed = {});

} // namespace norvan
