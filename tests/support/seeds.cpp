/*
 * Writes single rows straight into the store's tables, so a test can begin from a given past
 * without going through the operations that would produce it. Each overload turns one seed struct
 * into one insert, and the struct's type selects the table. Values go in as given: totals are not
 * computed and statuses are not checked against other rows. Apart from the family for products,
 * rows that an id refers to are not created, so the test seeds them itself. The column list, the
 * placeholders and the values must keep the same order and number.
 */
#include "support/seeds.h"

#include "data/store/sql.h"

namespace norvan::test {

// Inserts the order alone. Its lines and payments are separate seeds that name it by `orderId`.
void seed(SQLite::Database& db, const OrderSeed& order) {
    sql::exec(
        db, "INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) VALUES (?, ?, ?, ?, ?, ?)",
        order.id, order.label, order.tariff, order.employeeId, order.status, order.createdAt);
}

// The product's name, price and VAT are stored on the line itself and are not looked up from
// `productId`, so they may differ from the product's own. `voided` is stored as 1 or 0.
void seed(SQLite::Database& db, const LineSeed& line) {
    sql::exec(db,
              "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, destination, "
              "note, voided, details, course, discount) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              line.id, line.orderId, line.productId, line.name, line.quantity, line.sent, line.unitCents,
              line.vat, line.destination, line.note, line.voided ? 1 : 0, line.details, line.course,
              line.discount);
}

// Puts each product under one shared family, 'f', and marks it active. The family keeps its own
// destination, 'barra', whatever the product's is.
void seed(SQLite::Database& db, const ProductSeed& product) {
    // OR IGNORE lets a second product find the family already there instead of failing on its id.
    db.exec("INSERT OR IGNORE INTO families(id, name, destination) VALUES ('f', 'Bebidas', 'barra')");
    sql::exec(db,
              "INSERT INTO products(id, name, family, destination, vat, prices, active, details) "
              "VALUES (?, ?, 'f', ?, ?, ?, 1, ?)",
              product.id, product.name, product.destination, product.vat, product.prices, product.details);
}

// The business day is named by `dayId` and not opened here; seed it separately if the test reads
// it.
void seed(SQLite::Database& db, const ShiftSeed& shift) {
    sql::exec(
        db,
        "INSERT INTO shifts(id, openedAt, opening, employeeId, dayId, closedAt) VALUES (?, ?, ?, ?, ?, ?)",
        shift.id, shift.openedAt, shift.opening, shift.employeeId, shift.dayId, shift.closedAt);
}

// The id doubles as the operation id, so payments with different ids also have different operation
// ids. The amount changes nothing on the order or the shift.
void seed(SQLite::Database& db, const PaymentSeed& payment) {
    sql::exec(db,
              "INSERT INTO payments(id, operationId, orderId, shiftId, amount, method, employeeId, at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
              payment.id, payment.id, payment.orderId, payment.shiftId, payment.amount, payment.method,
              payment.employeeId, payment.at);
}

// The total and the snapshot are stored side by side without comparison, so a test that reads both
// must make them agree.
void seed(SQLite::Database& db, const ReceiptSeed& receipt) {
    sql::exec(db,
              "INSERT INTO receipts(id, orderId, number, label, total, snapshot, createdAt, shiftId) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
              receipt.id, receipt.orderId, receipt.number, receipt.label, receipt.total, receipt.snapshot,
              receipt.createdAt, receipt.shiftId);
}

void seed(SQLite::Database& db, const BusinessDaySeed& day) {
    sql::exec(db, "INSERT INTO businessDays(id, dateKey, openedAt, closedAt) VALUES (?, ?, ?, ?)", day.id,
              day.dateKey, day.openedAt, day.closedAt);
}

// Again one id serves as row id and operation id. The receipt it refers to stays as it was.
void seed(SQLite::Database& db, const RefundSeed& refund) {
    sql::exec(
        db,
        "INSERT INTO refunds(id, operationId, receiptId, orderId, number, label, total, snapshot, createdAt) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        refund.id, refund.id, refund.receiptId, refund.orderId, refund.number, refund.label, refund.total,
        refund.snapshot, refund.createdAt);
}

// `kind` and `sourceId` together say what was adjusted, and neither is checked against the other
// tables.
void seed(SQLite::Database& db, const MoneyAdjustmentSeed& adjustment) {
    sql::exec(
        db,
        "INSERT INTO moneyAdjustments(id, operationId, kind, sourceId, orderId, shiftId, method, amount, "
        "reason, employeeId, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        adjustment.id, adjustment.id, adjustment.kind, adjustment.sourceId, adjustment.orderId,
        adjustment.shiftId, adjustment.method, adjustment.amount, adjustment.reason, adjustment.employeeId,
        adjustment.at);
}

// Records the change of method only. The payment's own row keeps the method it was seeded with, so
// a test that needs both to match must seed the payment accordingly.
void seed(SQLite::Database& db, const PaymentCorrectionSeed& correction) {
    sql::exec(db,
              "INSERT INTO paymentCorrections(id, paymentId, oldMethod, newMethod, reason, employeeId, at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?)",
              correction.id, correction.paymentId, correction.oldMethod, correction.newMethod,
              correction.reason, correction.employeeId, correction.at);
}

// One struct serves two tables, chosen by `testInvoice`. Test invoices have a table of their own
// without operation or source columns, so a `sourceId` set on such a seed is dropped.
void seed(SQLite::Database& db, const CustomerDocumentSeed& document) {
    if (document.testInvoice) {
        sql::exec(
            db,
            "INSERT INTO testInvoices(id, number, kind, receiptId, customer, total, snapshot, employeeId, "
            "createdAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            document.id, document.number, document.kind, document.receiptId, document.customer,
            document.total, document.snapshot, document.employeeId, document.createdAt);
        return;
    }
    // Real documents use their id as operation id too, and keep `sourceId` beside the receipt's
    // id.
    sql::exec(
        db,
        "INSERT INTO customerDocuments(id, operationId, number, kind, receiptId, sourceId, customer, total, "
        "snapshot, employeeId, createdAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        document.id, document.id, document.number, document.kind, document.receiptId, document.sourceId,
        document.customer, document.total, document.snapshot, document.employeeId, document.createdAt);
}

} // namespace norvan::test
