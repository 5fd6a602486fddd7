#include "presentation/documents/receipt_sheet.h"

#include "presentation/shell/once_button.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvan {

ReceiptSheet::ReceiptSheet(const ReceiptRequest& request, QWidget* parent) : Sheet(parent) {
    setObjectName(QStringLiteral("receiptDialog"));
    QVBoxLayout* layout = dialogLayout(this, request.title);
    QLabel* text = sheetText(request.lines.join(QLatin1Char('\n')), QStringLiteral("receipt-text"), this);
    text->setMinimumWidth(420);
    layout->addWidget(text);
    layout->addSpacing(8);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    if (request.history) {
        QPushButton* open = sheetButton(QStringLiteral("Ver ficha"), QStringLiteral("receipt-open"), this);
        connect(open, &QPushButton::clicked, this, [this] { finish(true); });
        actions->addWidget(open);
    }
    QPushButton* close = sheetButton(QStringLiteral("Cerrar"), QStringLiteral("receipt-close"), this);
    connect(close, &QPushButton::clicked, this, [this] { finish(false); });
    actions->addWidget(close);
    if (request.print) {
        m_print =
            new OnceButton(request.print, symbolIcon(Symbol::print, palette().color(QPalette::ButtonText)),
                           QStringLiteral("Imprimir ticket"), this);
        m_print->setObjectName(QStringLiteral("receipt-print"));
        actions->addWidget(m_print);
    }
    layout->addLayout(actions);
}

QCoro::Task<bool> showReceiptSheet(QPointer<Navigator> navigator, ReceiptRequest request) {
    if (!navigator)
        co_return false;
    const QVariant answer = co_await navigator->showSheet(new ReceiptSheet(request));
    co_return answer.toBool();
}

} // namespace norvan
