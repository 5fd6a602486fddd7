#pragma once

#include <QMetaType>
#include <QString>

namespace norvan {

// What the payment dialog answers: an immutable record the caller hands to the store's `pay`.
class PaymentInput {
public:
    PaymentInput() = default;
    PaymentInput(qint64 cash, qint64 card, qint64 tendered, qint64 bizum, bool split, QString label,
                 bool printReceipt)
        : m_cash(cash), m_card(card), m_tendered(tendered), m_bizum(bizum), m_split(split),
          m_label(std::move(label)), m_printReceipt(printReceipt) {}

    // "Dividir": no amounts, the caller starts its divide-account flow instead.
    static const PaymentInput& splitRequest();

    qint64 cash() const { return m_cash; }
    qint64 card() const { return m_card; }
    // Cash handed over; the change is tendered − cash.
    qint64 tendered() const { return m_tendered; }
    qint64 bizum() const { return m_bizum; }
    bool split() const { return m_split; }
    const QString& label() const { return m_label; }
    bool printReceipt() const { return m_printReceipt; }

    friend bool operator==(const PaymentInput&, const PaymentInput&) = default;

private:
    qint64 m_cash = 0;
    qint64 m_card = 0;
    qint64 m_tendered = 0;
    qint64 m_bizum = 0;
    bool m_split = false;
    QString m_label;
    bool m_printReceipt = false;
};

} // namespace norvan

Q_DECLARE_METATYPE(norvan::PaymentInput)
