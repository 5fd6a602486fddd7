#pragma once

#include "presentation/prompts.h"

#include <QList>
#include <QString>

namespace norvan {

// One customer field of the invoice dialog.
struct InvoiceField {
    QString key;
    QString label;
    bool numeric = false; // the phone's keypad
    bool wide = false;    // takes a whole row
};

// What the invoice dialog holds: the kind and the customer's texts, checked by the store's own rule
// before the dialog answers.
class InvoiceDialogModel {
public:
    explicit InvoiceDialogModel(const InvoiceRequest& request);

    static const QList<InvoiceField>& fields();
    QString title() const { return m_title; }
    static QString notice();
    // Why the customer's usual discount changes no amount: the document is what the receipt charged.
    static QString discountNote();
    const QString& kind() const { return m_kind; }
    // "factura" or "albaran"; anything else keeps the kind.
    void setKind(const QString& kind);
    QString text(const QString& key) const { return m_texts.value(key); }
    void setText(const QString& key, const QString& text);
    // The kind and every field trimmed.
    InvoiceInput result() const;
    // Why the store would refuse the customer as typed, or empty.
    QString refusal() const;
    // Whether a customer's NIF is the business's own, blanks, dots, dashes and case aside; never
    // while the business has none or the placeholder.
    static bool isOwnTaxId(const QString& customer, const QString& business);

private:
    QString m_title;
    QString m_kind;
    QMap<QString, QString> m_texts;
};

} // namespace norvan
