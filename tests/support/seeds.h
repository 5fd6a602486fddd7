#pragma once

#include <QString>
#include <SQLiteCpp/Database.h>
#include <optional>

// Rows that tests put in place as they would stand after the store wrote them, with named fields
// so that each test says only what matters to it.
namespace norvan::test {

struct OrderSeed {
    QString id{};
    QString employeeId{};
    QString label = QStringLiteral("Barra");
    QString tariff = QStringLiteral("barra");
    QString status = QStringLiteral("open");
    QString createdAt = QStringLiteral("2026-01-01T10:00:00.000Z");
};

struct LineSeed {
    QString id{};
    QString orderId{};
    QString productId = QStringLiteral("p");
    QString name = QStringLiteral("Línea");
    qint64 quantity = 1;
    qint64 sent = 0;
    qint64 unitCents = 200;
    qint64 vat = 10;
    QString destination = QStringLiteral("barra");
    bool voided = false;
    QString details = QStringLiteral("{}");
    qint64 course = 0;
    qint64 discount = 0;
    QString note{};
};

// An active product of the family "f" (created with it when missing); prices by tariff id.
struct ProductSeed {
    QString id{};
    QString name = QStringLiteral("Producto");
    QString destination = QStringLiteral("barra");
    qint64 vat = 10;
    QString prices = QStringLiteral(R"({"barra":150,"salon":150,"terraza":150})");
    QString details = QStringLiteral("{}");
};

struct ShiftSeed {
    QString id = QStringLiteral("s1");
    QString employeeId{};
    QString openedAt = QStringLiteral("2026-01-01T10:00:00.000Z");
    qint64 opening = 0;
    std::optional<QString> dayId{};
    std::optional<QString> closedAt{};
};

struct BusinessDaySeed {
    QString id{};
    QString dateKey = QStringLiteral("2026-01-01");
    QString openedAt = QStringLiteral("2026-01-01T05:00:00.000Z");
    std::optional<QString> closedAt{};
};

// The operation id is the payment's own id.
struct PaymentSeed {
    QString id{};
    QString orderId{};
    QString shiftId{};
    qint64 amount = 0;
    QString method = QStringLiteral("cash");
    QString employeeId{};
    QString at = QStringLiteral("2026-01-01T10:00:00.000Z");
};

struct ReceiptSeed {
    QString id{};
    QString orderId{};
    QString number{};
    qint64 total = 100;
    QString label = QStringLiteral("Barra");
    QString snapshot = QStringLiteral("{}");
    QString createdAt = QStringLiteral("2026-01-01T10:00:00.000Z");
    // None: a receipt of before shifts were stored.
    std::optional<QString> shiftId{};
};

// The operation id is the refund's own id.
struct RefundSeed {
    QString id{};
    std::optional<QString> receiptId{};
    QString orderId{};
    QString number{};
    qint64 total = -100;
    QString label = QStringLiteral("Barra");
    QString snapshot = QStringLiteral("{}");
    QString createdAt = QStringLiteral("2026-01-01T10:00:00.000Z");
};

// The operation id is the adjustment's own id.
struct MoneyAdjustmentSeed {
    QString id{};
    QString kind = QStringLiteral("refund");
    QString sourceId{};
    QString orderId{};
    QString shiftId{};
    QString method = QStringLiteral("cash");
    qint64 amount = -100;
    QString reason{};
    QString employeeId{};
    QString at = QStringLiteral("2026-01-01T10:00:00.000Z");
};

struct PaymentCorrectionSeed {
    QString id{};
    QString paymentId{};
    QString oldMethod = QStringLiteral("cash");
    QString newMethod = QStringLiteral("card");
    QString reason{};
    QString employeeId{};
    QString at = QStringLiteral("2026-01-01T10:00:00.000Z");
};

// An invoice or delivery note; `testInvoice` puts it in the read-only table of older test invoices
// (which has no operation id and no source).
struct CustomerDocumentSeed {
    QString id{};
    QString number{};
    QString kind = QStringLiteral("factura");
    QString receiptId{};
    std::optional<QString> sourceId{};
    QString customer = QStringLiteral("{}");
    qint64 total = 100;
    QString snapshot = QStringLiteral("{}");
    QString employeeId{};
    QString createdAt = QStringLiteral("2026-01-01T10:00:00.000Z");
    bool testInvoice = false;
};

void seed(SQLite::Database& db, const OrderSeed& order);
void seed(SQLite::Database& db, const LineSeed& line);
void seed(SQLite::Database& db, const ProductSeed& product);
void seed(SQLite::Database& db, const ShiftSeed& shift);
void seed(SQLite::Database& db, const PaymentSeed& payment);
void seed(SQLite::Database& db, const ReceiptSeed& receipt);
void seed(SQLite::Database& db, const BusinessDaySeed& day);
void seed(SQLite::Database& db, const RefundSeed& refund);
void seed(SQLite::Database& db, const MoneyAdjustmentSeed& adjustment);
void seed(SQLite::Database& db, const PaymentCorrectionSeed& correction);
void seed(SQLite::Database& db, const CustomerDocumentSeed& document);

} // namespace norvan::test
