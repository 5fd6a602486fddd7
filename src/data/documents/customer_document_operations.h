#pragma once

#include "domain/json.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

namespace norvan {

struct OneOffAuthorization;

class PosStore;

// Turns a paid receipt into an invoice ("factura") or a delivery note ("albaran") made out to a
// customer: a numbered copy of its snapshot, at most one of each kind per receipt, an invoice after
// a delivery note naming it. The issued documents are read through `CustomerDocuments`.
class CustomerDocumentOperations {
public:
    explicit CustomerDocumentOperations(PosStore& store) : m_store(store) {}

    // The customer's fields, key to label, in the order the dialog and the document detail show them.
    static const QList<QPair<QString, QString>>& customerFields();
    // Why the customer's data cannot be saved as given, or empty: the check the conversion runs,
    // for a form that must refuse before it closes.
    static QString customerRefusal(const QMap<QString, QString>& customer, const QString& kind);

    // The invoice map of the new document, or of the one made earlier under the same operation id.
    // Fields missing from `customer` count as empty; others are ignored.
    Json convertToInvoice(const QString& receiptId, const QMap<QString, QString>& customer,
                          const QString& kind, const QString& operationId,
                          const OneOffAuthorization* authorization = nullptr);

private:
    PosStore& m_store;
};

} // namespace norvan
