#pragma once

#include "presentation/prompts.h"
#include "presentation/shell/navigator.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace norvan {

class OnceButton;

// A stored receipt after its charge: "Ver ficha" (answers true), "Cerrar", and "Imprimir ticket",
// which answers false once the ticket printed and leaves the sheet open when it did not.
class ReceiptSheet : public Sheet {
    Q_OBJECT

public:
    explicit ReceiptSheet(const ReceiptRequest& request, QWidget* parent = nullptr);
    OnceButton* printButton() const { return m_print; }

private:
    OnceButton* m_print = nullptr;
};

QCoro::Task<bool> showReceiptSheet(QPointer<Navigator> navigator, ReceiptRequest request);

} // namespace norvan
