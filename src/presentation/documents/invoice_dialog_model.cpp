/*
 * Holds the state behind the invoice form, without widgets: the kind, one text per customer field,
 * and the rules on them. The constructor creates the field keys, setters then accept only known
 * kinds and keys, and result gives the trimmed values. The field list and the refusal come from
 * CustomerDocumentOperations, so form and storage share them.
 */
#include "presentation/documents/invoice_dialog_model.h"

#include "data/documents/customer_document_operations.h"
#include "domain/money.h"

namespace norvan {

namespace {

const QString kFactura = QStringLiteral("factura");
const QString kAlbaran = QStringLiteral("albaran");

} // namespace

// A kind other than "albaran" becomes "factura".
InvoiceDialogModel::InvoiceDialogModel(const InvoiceRequest& request)
    : m_title(QStringLiteral("Convertir ") + request.document.number + QStringLiteral(" · ") +
              money(request.document.total)),
      m_kind(request.kind == kAlbaran ? kAlbaran : kFactura) {
    for (const InvoiceField& field : fields())
        m_texts.insert(field.key, QString());
    // The default country goes in before the request's data, so a value the customer already has
    // replaces it, even an empty one.
    m_texts.insert(QStringLiteral("country"), QStringLiteral("España"));
    for (auto it = request.customer.cbegin(); it != request.customer.cend(); ++it)
        setText(it.key(), it.value());
}

const QList<InvoiceField>& InvoiceDialogModel::fields() {
    // Built once on first use; the reference returned stays valid afterwards.
    static const QList<InvoiceField> list = [] {
        QList<InvoiceField> built;
        for (const auto& [key, label] : CustomerDocumentOperations::customerFields()) {
            const bool numeric = key == QLatin1String("postcode") || key == QLatin1String("phone") ||
                                 key == QLatin1String("discount");
            const bool wide = key == QLatin1String("name") || key == QLatin1String("address");
            built.append({key, label, numeric, wide});
        }
        return built;
    }();
    return list;
}

QString InvoiceDialogModel::notice() {
    return QStringLiteral("Fiscal no conectado: documento de control interno, no enviado a la AEAT.");
}

QString InvoiceDialogModel::discountNote() {
    return QStringLiteral(
        "El descuento habitual se guarda con los datos del cliente y no cambia el importe: el "
        "documento recoge lo cobrado en el ticket. Para descontar, hazlo en la cuenta antes "
        "de cobrar.");
}

void InvoiceDialogModel::setKind(const QString& kind) {
    if (kind == kFactura || kind == kAlbaran)
        m_kind = kind;
}

void InvoiceDialogModel::setText(const QString& key, const QString& text) {
    if (m_texts.contains(key))
        m_texts.insert(key, text);
}

// Compares only letters and digits, in upper case: "12.345-z" and "12345Z" match. An empty
// business id matches nothing, so two blank ids raise no warning.
bool InvoiceDialogModel::isOwnTaxId(const QString& customer, const QString& business) {
    const auto bare = [](const QString& text) {
        QString kept;
        for (const QChar c : text)
            if (c.isLetterOrNumber())
                kept.append(c.toUpper());
        return kept;
    };
    const QString own = bare(business);
    return !own.isEmpty() && own != QLatin1String("FICTICIO") && bare(customer) == own;
}

// Trimming happens here on copies, so the text being typed keeps its spaces.
InvoiceInput InvoiceDialogModel::result() const {
    InvoiceInput input{m_kind, {}};
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it)
        input.customer.insert(it.key(), it.value().trimmed());
    return input;
}

QString InvoiceDialogModel::refusal() const {
    return CustomerDocumentOperations::customerRefusal(m_texts, m_kind);
}

} // namespace norvan
