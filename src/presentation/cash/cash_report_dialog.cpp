#include "presentation/cash/cash_report_dialog.h"

#include "presentation/cash/cash_report_table.h"
#include "presentation/shell/sheet_parts.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {

CashReportDialog::CashReportDialog(const CashReportRequest& request, QWidget* parent) : Sheet(parent) {
    setObjectName(QStringLiteral("cashReportDialog"));
    QVBoxLayout* layout = dialogLayout(this, request.title);
    auto* table = new CashReportTable(request.report);
    layout->addWidget(sheetScroll(table, 620, this), 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    if (request.print) {
        QPushButton* print =
            sheetButton(QStringLiteral("Imprimir"), QStringLiteral("cash-report-print"), this);
        connect(print, &QPushButton::clicked, this, [run = request.print] { run(); });
        actions->addWidget(print);
    }
    QPushButton* close = sheetButton(QStringLiteral("Cerrar"), QStringLiteral("cash-report-close"), this);
    connect(close, &QPushButton::clicked, this, [this] { finish(QVariant()); });
    actions->addWidget(close);
    layout->addLayout(actions);
}

QCoro::Task<void> showCashReportDialog(QPointer<Navigator> navigator, CashReportRequest request) {
    if (!navigator)
        co_return;
    co_await navigator->showSheet(new CashReportDialog(request));
}

} // namespace norvan
