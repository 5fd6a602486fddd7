#include "support/seeds.h"

#include "data/store/sql.h"

namespace norvan::test {

void seed(SQLite::Database& db, const OrderSeed& order) {
    sql::exec(
        db, "INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) VALUES (?, ?, ?, ?, ?, ?)",
        order.id, order.label, order.tariff, order.employeeId, order.status, order.createdAt);
}

void seed(SQLite::Database& db, const LineSeed& line) {
    sql::exec(db,
              "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, destination, "
              "note, voided, details, course, discount) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?)",
              line.id, line.orderId, line.productId, line.name, line.quantity, line.sent, line.unitCents,
              line.vat, line.destination, line.voided ? 1 : 0, line.details, line.course, line.discount);
}

void seed(SQLite::Database& db, const ShiftSeed& shift) {
    sql::exec(db, "INSERT INTO shifts(id, openedAt, opening, employeeId) VALUES (?, ?, ?, ?)", shift.id,
              shift.openedAt, shift.opening, shift.employeeId);
}

void seed(SQLite::Database& db, const PaymentSeed& payment) {
    sql::exec(db,
              "INSERT INTO payments(id, operationId, orderId, shiftId, amount, method, employeeId, at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
              payment.id, payment.id, payment.orderId, payment.shiftId, payment.amount, payment.method,
              payment.employeeId, payment.at);
}

void seed(SQLite::Database& db, const ReceiptSeed& receipt) {
    sql::exec(db,
              "INSERT INTO receipts(id, orderId, number, label, total, snapshot, createdAt, shiftId) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
              receipt.id, receipt.orderId, receipt.number, receipt.label, receipt.total, receipt.snapshot,
              receipt.createdAt, receipt.shiftId);
}

} // namespace norvan::test
