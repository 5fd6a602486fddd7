#pragma once

#include "presentation/documents/invoice_dialog_model.h"
#include "presentation/shell/navigator.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>

class QLabel;
class QPushButton;

namespace norvan {

class TouchTextEntry;

// The kind and the customer's data of a receipt's invoice or delivery note. Answers an
// InvoiceInput (as a QVariant) or nothing.
class InvoiceDialog : public Sheet {
    Q_OBJECT

public:
    explicit InvoiceDialog(const InvoiceRequest& request, QWidget* parent = nullptr);

    const InvoiceDialogModel& model() const { return m_model; }
    TouchTextEntry* entry(const QString& key) const { return m_entries.value(key); }
    void chooseKind(const QString& kind);
    void submit();

private:
    InvoiceDialogModel m_model;
    QPushButton* m_factura = nullptr;
    QPushButton* m_albaran = nullptr;
    QMap<QString, TouchTextEntry*> m_entries;
    QLabel* m_refusal = nullptr;
};

QCoro::Task<std::optional<InvoiceInput>> showInvoiceDialog(QPointer<Navigator> navigator,
                                                           InvoiceRequest request);

} // namespace norvan
