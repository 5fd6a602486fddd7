#pragma once

#include "presentation/prompts.h"
#include "presentation/shell/navigator.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace norvan {

// An X or Z report laid out as a table, until "Cerrar".
class CashReportDialog : public Sheet {
    Q_OBJECT

public:
    explicit CashReportDialog(const CashReportRequest& request, QWidget* parent = nullptr);
};

QCoro::Task<void> showCashReportDialog(QPointer<Navigator> navigator, CashReportRequest request);

} // namespace norvan
