/*
 * Shows a receipt's lines in a sheet and gives the awaiting caller a bool. showReceiptSheet opens
 * the sheet through the navigator and waits until one of its buttons calls finish. The print
 * button first runs the request's coroutine and finishes only when that reports success.
 */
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
namespace {

// A printed ticket leaves nothing to do here: the dialog goes and the print's notice is the word.
QCoro::Task<void> printThenClose(QPointer<ReceiptSheet> sheet, std::function<QCoro::Task<bool>()> print) {
    // The sheet can be answered or destroyed during this wait, so the guarded pointer and
    // answered() are tested after it, not before.
    const bool printed = co_await print();
    if (printed && sheet && !sheet->answered())
        sheet->finish(false);
}

} // namespace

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
        const QPointer<ReceiptSheet> self(this);
        // Copies request.print, since the constructor's reference need not last until the click.
        // printThenClose takes both arguments by value, so its own frame keeps them while it
        // waits.
        OnceButton::Action print = [self, run = request.print] { return printThenClose(self, run); };
        m_print =
            new OnceButton(std::move(print), symbolIcon(Symbol::print, palette().color(QPalette::ButtonText)),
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
    // An invalid QVariant reads as false, the same answer as closing.
    co_return answer.toBool();
}

} // namespace norvan
