#include "data/cash/cash_operations.h"
#include "data/catalogue/replenishment_operations.h"
#include "data/documents/document_history.h"
#include "data/printing/print_job_operations.h"
#include "data/reports/reporting.h"
#include "data/sale/open_account.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/qt_printers.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace norvan;
using norvan::test::TempDatabase;
using testing::HasSubstr;

namespace {

// One instant for every row; the triggers never compare the times they are given.
#define AT "'2026-10-14T08:30:00.000Z'"

const char* const recipeOfTwo =
    R"({"stockRecipe":[{"product":"i1","milli":500},{"product":"i2","milli":250}]})";

// The error text a statement fails with; empty when it succeeds.
std::string failureOf(SQLite::Database& db, const std::string& statement) {
    try {
        db.exec(statement);
    } catch (const SQLite::Exception& e) {
        return e.what();
    }
    return {};
}

std::string sqlText(const QString& text) {
    return text.toStdString();
}

class SchemaTriggers : public testing::Test {
protected:
    void SetUp() override {
        store = PosStore::open(temp.path());
        addEmployee("e1", "Ana");
        db().exec("INSERT INTO families(id, name, destination) VALUES ('f1', 'Bebidas', 'barra')");
        db().exec("INSERT INTO rooms(id, name, tariff) VALUES ('r1', 'Sala', 'salon')");
    }

    SQLite::Database& db() { return internal(*store).database(); }

    void addEmployee(const char* id, const char* name) {
        sql::exec(db(),
                  "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                  "VALUES (?, ?, 'waiter', '', '', 1, 0, 0)",
                  id, name);
    }
    void addTable(const char* id) {
        sql::exec(db(),
                  "INSERT INTO diningTables(id, roomId, name, x, y, seats) VALUES (?, 'r1', ?, 0.5, 0.5, 4)",
                  id, id);
    }
    void addProduct(const char* id) {
        sql::exec(db(),
                  "INSERT INTO products(id, name, family, destination, vat, prices, active) "
                  "VALUES (?, ?, 'f1', 'barra', 10, '{}', 1)",
                  id, id);
    }
    void addBucket(const char* productId, qint64 availableMilli, qint64 capacityMilli = 24000) {
        sql::exec(db(),
                  "INSERT INTO stockBuckets(productId, availableMilli, capacityMilli, revision) VALUES (?, "
                  "?, ?, 1)",
                  productId, availableMilli, capacityMilli);
    }
    void addOrder(const QString& id, std::optional<const char*> tableId = std::nullopt,
                  const char* status = "open") {
        sql::exec(db(),
                  "INSERT INTO orders(id, label, tableId, tariff, employeeId, status, createdAt) "
                  "VALUES (?, 'Cuenta', ?, 'salon', 'e1', ?, " AT ")",
                  id, tableId, status);
    }
    void addLine(const QString& id, const QString& orderId, const char* productId, int quantity, int sent = 0,
                 const char* details = "{}", int voided = 0) {
        sql::exec(db(),
                  "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                  "destination, note, "
                  "voided, details) VALUES (?, ?, ?, 'Caña', ?, ?, 250, 10, 'barra', '', ?, ?)",
                  id, orderId, productId, quantity, sent, voided, details);
    }
    void addShift(const char* id, std::optional<const char*> closedAt = std::nullopt) {
        sql::exec(db(),
                  "INSERT INTO shifts(id, openedAt, opening, employeeId, closedAt) VALUES (?, " AT
                  ", 0, 'e1', ?)",
                  id, closedAt);
    }
    void setSetting(const char* key, const char* value) {
        sql::exec(db(), "INSERT OR REPLACE INTO settings(key, value) VALUES (?, ?)", key, value);
    }
    void removeSetting(const char* key) { sql::exec(db(), "DELETE FROM settings WHERE key = ?", key); }

    std::optional<qint64> available(const char* productId) {
        return sql::integer(db(), "SELECT availableMilli FROM stockBuckets WHERE productId = ?", productId);
    }
    std::optional<qint64> reserved(const QString& lineId) {
        return sql::integer(db(), "SELECT quantity FROM stockReservations WHERE lineId = ?", lineId);
    }
    std::optional<qint64> recipeUnits(const QString& lineId, const char* productId) {
        return sql::integer(db(),
                            "SELECT units FROM stockRecipeReservations WHERE lineId = ? AND productId = ?",
                            lineId, productId);
    }
    // The journal's deltas for one line and product, oldest first.
    std::vector<qint64> journal(const QString& lineId, const char* productId) {
        std::vector<qint64> deltas;
        for (const Row& row :
             sql::rows(db(),
                       "SELECT deltaMilli FROM stockJournal WHERE lineId = ? AND productId = ? "
                       "ORDER BY sequence",
                       lineId, productId))
            deltas.push_back(rowInteger(row, "deltaMilli"));
        return deltas;
    }
    qint64 count(const std::string& table) {
        return sql::integer(db(), ("SELECT COUNT(*) FROM " + table).c_str()).value_or(-1);
    }

    TempDatabase temp;
    std::unique_ptr<PosStore> store;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Closed accounts and their lines

TEST_F(SchemaTriggers, AccountAndItsLinesChangeUntilTheAccountLeavesOpen) {
    addProduct("p1");
    for (const char* status : {"paid", "cancelled", "discarded"}) {
        SCOPED_TRACE(status);
        const QString order = QStringLiteral("o-") + QLatin1String(status);
        const QString line = QStringLiteral("l-") + QLatin1String(status);
        addOrder(order);
        addLine(line, order, "p1", 2);
        EXPECT_EQ(sql::exec(db(), "UPDATE orders SET label = 'Mesa 4' WHERE id = ?", order), 1);
        EXPECT_EQ(sql::exec(db(), "UPDATE lines SET note = 'sin hielo', sent = 1 WHERE id = ?", line), 1);
        EXPECT_EQ(sql::exec(db(), "UPDATE orders SET status = ? WHERE id = ?", status, order), 1)
            << "the closing update itself passes";

        const std::string o = "'" + sqlText(order) + "'";
        const std::string l = "'" + sqlText(line) + "'";
        const struct {
            std::string statement;
            const char* message;
        } refusals[] = {
            {"UPDATE orders SET label = 'Otra' WHERE id = " + o, "Cuenta cerrada inmutable"},
            {"UPDATE orders SET status = 'open' WHERE id = " + o, "Cuenta cerrada inmutable"},
            {"DELETE FROM orders WHERE id = " + o, "Cuenta cerrada inmutable"},
            {"UPDATE lines SET voided = 1 WHERE id = " + l, "Línea cerrada inmutable"},
            {"UPDATE lines SET note = 'tarde' WHERE id = " + l, "Línea cerrada inmutable"},
            {"DELETE FROM lines WHERE id = " + l, "Línea cerrada inmutable"},
            {"INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, destination, "
             "note, voided, details) VALUES ('nueva', " +
                 o + ", 'p1', 'Otra', 1, 0, 100, 10, 'barra', '', 0, '{}')",
             "Registro inmutable"},
        };
        for (const auto& refusal : refusals)
            EXPECT_THAT(failureOf(db(), refusal.statement), HasSubstr(refusal.message)) << refusal.statement;
        EXPECT_EQ(sql::text(db(), "SELECT status || '|' || label FROM orders WHERE id = ?", order),
                  QLatin1String(status) + QStringLiteral("|Mesa 4"));
        EXPECT_EQ(sql::text(db(), "SELECT group_concat(note) FROM lines WHERE orderId = ?", order),
                  QStringLiteral("sin hielo"));
    }
}

TEST_F(SchemaTriggers, LineWhoseAccountRowIsGoneIsNotProtected) {
    addProduct("p1");
    db().exec("PRAGMA foreign_keys = OFF");
    addLine("orphan", "missing-order", "p1", 2);
    db().exec("PRAGMA foreign_keys = ON");

    EXPECT_EQ(failureOf(db(), "UPDATE lines SET voided = 1 WHERE id = 'orphan'"), "");
    EXPECT_EQ(failureOf(db(), "DELETE FROM lines WHERE id = 'orphan'"), "");
    EXPECT_EQ(count("lines"), 0);
}

// ---------------------------------------------------------------------------------------------
// Records that never change

TEST_F(SchemaTriggers, RecordTablesRefuseEveryUpdateAndDelete) {
    addEmployee("e2", "Luis");
    addProduct("p1");
    addShift("s1");
    addOrder("o1", std::nullopt, "paid");
    addOrder("o2", std::nullopt, "paid");
    db().exec("INSERT INTO businessDays(id, dateKey, openedAt) VALUES ('d1', '2026-10-14', " AT ")");

    // Each table with a row of it (later rows may point at earlier ones) and the refusal it gives.
    const struct {
        const char* table;
        const char* insert;
        const char* message;
    } tables[] = {
        {"receipts",
         "INSERT INTO receipts(id, orderId, number, label, total, snapshot, createdAt) "
         "VALUES ('r1', 'o1', 'T-000001', 'Mesa 1', 500, '{}', " AT ")",
         "Receipt is immutable"},
        {"payments",
         "INSERT INTO payments(id, operationId, orderId, shiftId, amount, method, employeeId, at) "
         "VALUES ('pay1', 'op1', 'o1', 's1', 500, 'cash', 'e1', " AT ")",
         "Registro inmutable"},
        {"paymentOperations",
         "INSERT INTO paymentOperations(id, orderId, cash, card, bizum, tendered, label, at) "
         "VALUES ('op1', 'o1', 500, 0, 0, 500, 'Mesa 1', " AT ")",
         "Registro inmutable"},
        {"cashMoves",
         "INSERT INTO cashMoves(id, shiftId, amount, reason, employeeId, at) "
         "VALUES ('cm1', 's1', 1000, 'Cambio', 'e1', " AT ")",
         "Registro inmutable"},
        {"accountSplits",
         "INSERT INTO accountSplits(id, sourceId, childId, selection, employeeId, at) "
         "VALUES ('as1', 'o1', 'o2', '[]', 'e1', " AT ")",
         "Registro inmutable"},
        {"installmentPlans",
         "INSERT INTO installmentPlans(orderId, amount, parts, at) VALUES ('o1', 500, 2, " AT ")",
         "Registro inmutable"},
        {"moneyAdjustments",
         "INSERT INTO moneyAdjustments(id, operationId, kind, sourceId, orderId, shiftId, method, amount, "
         "reason, "
         "employeeId, at) VALUES ('ma1', 'op2', 'tip', 'pay1', 'o1', 's1', 'cash', 100, 'Propina', 'e1', " AT
         ")",
         "Registro inmutable"},
        {"paymentCorrections",
         "INSERT INTO paymentCorrections(id, paymentId, oldMethod, newMethod, reason, employeeId, at) "
         "VALUES ('pc1', 'pay1', 'cash', 'card', 'Error', 'e1', " AT ")",
         "Registro inmutable"},
        {"refunds",
         "INSERT INTO refunds(id, operationId, receiptId, orderId, number, label, total, snapshot, "
         "createdAt) "
         "VALUES ('rf1', 'op3', 'r1', 'o1', 'D-000001', 'Mesa 1', -200, '{}', " AT ")",
         "Registro inmutable"},
        {"shiftCounts",
         "INSERT INTO shiftCounts(id, operationId, shiftId, denominationSnapshot, counted, expected, "
         "employeeId, at) "
         "VALUES ('sc1', 'op4', 's1', '{}', 1000, 1000, 'e1', " AT ")",
         "Registro inmutable"},
        {"dayClosures",
         "INSERT INTO dayClosures(id, operationId, dayId, number, snapshot, employeeId, at) "
         "VALUES ('dc1', 'op5', 'd1', 'Z-000001', '{}', 'e1', " AT ")",
         "Registro inmutable"},
        {"serviceEvents",
         "INSERT INTO serviceEvents(id, orderId, shiftId, kind, amount, reason, employeeId, at) "
         "VALUES ('se1', 'o1', 's1', 'invitation', 250, 'Cliente', 'e1', " AT ")",
         "Registro inmutable"},
        {"planCancellations",
         "INSERT INTO planCancellations(orderId, employeeId, reason, at) VALUES ('o2', 'e1', 'Error', " AT
         ")",
         "Registro inmutable"},
        {"handoverSignatures",
         "INSERT INTO handoverSignatures(operationId, outgoing, incoming, at) VALUES ('op6', 'e1', 'e2', " AT
         ")",
         "Registro inmutable"},
        {"serviceOperations",
         "INSERT INTO serviceOperations(id, payload, result, at) VALUES ('op7', '{}', '{}', " AT ")",
         "Registro inmutable"},
        {"timeEvents",
         "INSERT INTO timeEvents(id, employeeId, kind, originalId, effectiveAt, reason, actor, at) "
         "VALUES ('te1', 'e1', 'in', NULL, " AT ", '', 'e1', " AT ")",
         "Registro inmutable"},
        {"testInvoices",
         "INSERT INTO testInvoices(id, number, kind, receiptId, customer, total, snapshot, employeeId, "
         "createdAt) "
         "VALUES ('ti1', 'P-000001', 'invoice', 'r1', '{}', 500, '{}', 'e1', " AT ")",
         "Registro inmutable"},
        {"writeOffs",
         "INSERT INTO writeOffs(id, orderId, total, paid, amount, reason, employeeId, at) "
         "VALUES ('wo1', 'o2', 500, 0, 500, 'Impago', 'e1', " AT ")",
         "Registro inmutable"},
        {"audit",
         "INSERT INTO audit(id, actor, action, entity, detail, at) VALUES ('a1', 'e1', 'login', 'e1', '', " AT
         ")",
         "Registro inmutable"},
        {"drawerEvents",
         "INSERT INTO drawerEvents(id, operationId, kind, orderId, shiftId, printerId, result, reason, "
         "employeeId, "
         "at) VALUES ('de1', 'op8', 'manual', NULL, 's1', 'pr1', 'ok', 'Cambio', 'e1', " AT ")",
         "Registro inmutable"},
        {"documentDesigns",
         "INSERT INTO documentDesigns(id, kind, design, logo, createdAt) VALUES ('dd1', 'ticket', '{}', "
         "'', " AT ")",
         "Registro inmutable"},
        {"customerDocuments",
         "INSERT INTO customerDocuments(id, operationId, number, kind, receiptId, sourceId, customer, total, "
         "snapshot, employeeId, createdAt) "
         "VALUES ('cd1', 'op9', 'F-000001', 'invoice', 'r1', NULL, '{}', 500, '{}', 'e1', " AT ")",
         "Registro inmutable"},
        {"stockJournal",
         "INSERT INTO stockJournal(productId, deltaMilli, lineId, at) VALUES ('p1', -1000, 'l1', " AT ")",
         "Movimiento de stock inmutable"},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table);
        ASSERT_EQ(failureOf(db(), t.insert), "");
        EXPECT_THAT(failureOf(db(), "UPDATE " + std::string(t.table) + " SET rowid = rowid"),
                    HasSubstr(t.message));
        EXPECT_THAT(failureOf(db(), "DELETE FROM " + std::string(t.table)), HasSubstr(t.message));
        EXPECT_EQ(count(t.table), 1);
    }
}

// REPLACE deletes the conflicting row first: the delete trigger must refuse it like a plain delete.
TEST_F(SchemaTriggers, ReplacingARecordIsRefusedLikeDeletingIt) {
    addOrder("o1", std::nullopt, "paid");
    setSetting("platform.enabled", "1");
    setSetting("platform.establishmentId", "est-7");
    db().exec("INSERT INTO receipts(id, orderId, number, label, total, snapshot, createdAt) "
              "VALUES ('r1', 'o1', 'T-000001', 'Mesa 1', 500, '{\"v\":1}', " AT ")");
    db().exec("UPDATE platformQueue SET status = 'sent'");

    EXPECT_THAT(failureOf(db(),
                          "INSERT OR REPLACE INTO receipts(id, orderId, number, label, total, snapshot, "
                          "createdAt) VALUES ('r1', 'o1', 'T-000001', 'Mesa 1', 1, '{\"v\":2}', " AT ")"),
                HasSubstr("Receipt is immutable"));
    EXPECT_EQ(sql::text(db(), "SELECT total || '|' || snapshot FROM receipts"),
              QStringLiteral("500|{\"v\":1}"));
    EXPECT_EQ(sql::text(db(), "SELECT status || '|' || payload FROM platformQueue"),
              QStringLiteral("sent|{\"v\":1}"));
}

TEST_F(SchemaTriggers, DocumentPrintChangesOnlyWhilePendingAndIsNeverDeleted) {
    db().exec(
        "INSERT INTO documentPrints(id, documentKind, documentId, documentNumber, purpose, channel, drawer, "
        "status, detail, employeeId, at) "
        "VALUES ('dp1', 'ticket', 'r1', 'T-000001', 'print', 'printer', 0, 'pending', '', 'e1', " AT ")");

    EXPECT_THAT(failureOf(db(), "DELETE FROM documentPrints WHERE id = 'dp1'"),
                HasSubstr("Registro inmutable"))
        << "not even while pending";
    EXPECT_EQ(failureOf(db(), "UPDATE documentPrints SET detail = 'Enviando' WHERE id = 'dp1'"), "");
    EXPECT_EQ(
        failureOf(db(), "UPDATE documentPrints SET status = 'printed', finishedAt = " AT " WHERE id = 'dp1'"),
        "");
    EXPECT_THAT(failureOf(db(), "UPDATE documentPrints SET detail = 'Otra' WHERE id = 'dp1'"),
                HasSubstr("Registro inmutable"));
    EXPECT_THAT(failureOf(db(), "UPDATE documentPrints SET status = 'pending' WHERE id = 'dp1'"),
                HasSubstr("Registro inmutable"));
    EXPECT_THAT(failureOf(db(), "DELETE FROM documentPrints WHERE id = 'dp1'"),
                HasSubstr("Registro inmutable"));
    EXPECT_EQ(sql::text(db(), "SELECT status || '|' || detail FROM documentPrints"),
              QStringLiteral("printed|Enviando"));
}

TEST_F(SchemaTriggers, QueuedEventChangesOnlyInItsDeliveryState) {
    db().exec("INSERT INTO platformQueue(id, establishmentId, kind, payload) VALUES ('receipt_r1', 'est', "
              "'receipt', "
              "'{\"total\":500}')");

    const char* allowed[] = {
        "UPDATE platformQueue SET status = 'sent'",
        "UPDATE platformQueue SET attempts = 3",
        "UPDATE platformQueue SET retryAt = 1760000000000",
        "UPDATE platformQueue SET error = 'Sin conexión'",
        "UPDATE platformQueue SET payload = payload, kind = kind",
    };
    for (const char* statement : allowed)
        EXPECT_EQ(failureOf(db(), statement), "") << statement;

    const char* refused[] = {
        "UPDATE platformQueue SET id = 'receipt_r2'",
        "UPDATE platformQueue SET establishmentId = 'otro'",
        "UPDATE platformQueue SET kind = 'refund'",
        "UPDATE platformQueue SET payload = '{\"total\":1}'",
        "UPDATE platformQueue SET status = 'pending', payload = '{}'",
    };
    for (const char* statement : refused)
        EXPECT_THAT(failureOf(db(), statement), HasSubstr("Evento inmutable")) << statement;

    EXPECT_EQ(sql::text(db(),
                        "SELECT id || '|' || establishmentId || '|' || kind || '|' || payload || '|' || "
                        "status || '|' || attempts || '|' || retryAt || '|' || error FROM platformQueue"),
              QStringLiteral("receipt_r1|est|receipt|{\"total\":500}|sent|3|1760000000000|Sin conexión"));
}

// ---------------------------------------------------------------------------------------------
// One open account per table, one open shift, one open business day

TEST_F(SchemaTriggers, TableHoldsOneOpenAccountAtATime) {
    addTable("t1");
    addTable("t2");
    addOrder("o1", "t1");
    EXPECT_THAT(failureOf(db(),
                          "INSERT INTO orders(id, label, tableId, tariff, employeeId, status, createdAt) "
                          "VALUES ('o2', 'Mesa 1', 't1', 'salon', 'e1', 'open', " AT ")"),
                HasSubstr("UNIQUE constraint failed: orders.tableId"));
    EXPECT_EQ(failureOf(db(), "UPDATE orders SET tableId = 't1' WHERE id = 'o1'"), "") << "its own row stays";

    addOrder("o3", "t2");
    EXPECT_THAT(failureOf(db(), "UPDATE orders SET tableId = 't1' WHERE id = 'o3'"),
                HasSubstr("UNIQUE constraint failed: orders.tableId"))
        << "moving an open account onto an occupied table";

    db().exec("UPDATE orders SET status = 'paid' WHERE id = 'o1'");
    addOrder("o2", "t1");
    addOrder("o4", "t1", "cancelled");
    addOrder("bar1");
    addOrder("bar2");
    EXPECT_EQ(sql::integer(db(), "SELECT COUNT(*) FROM orders WHERE status = 'open'"), 4);
}

TEST_F(SchemaTriggers, ShiftCanChangeUntilClosedAndOnlyOneIsOpen) {
    addShift("s1");
    EXPECT_THAT(failureOf(db(), "INSERT INTO shifts(id, openedAt, opening, employeeId) VALUES ('s2', " AT
                                ", 0, 'e1')"),
                HasSubstr("UNIQUE constraint failed"));
    EXPECT_EQ(failureOf(db(), "UPDATE shifts SET opening = 15000 WHERE id = 's1'"), "");
    EXPECT_EQ(failureOf(db(), "UPDATE shifts SET closedAt = " AT ", counted = 15000, expected = 15000 "
                              "WHERE id = 's1'"),
              "")
        << "the closing update passes";
    addShift("s2");

    EXPECT_THAT(failureOf(db(), "UPDATE shifts SET counted = 0 WHERE id = 's1'"),
                HasSubstr("Turno cerrado inmutable"));
    EXPECT_THAT(failureOf(db(), "UPDATE shifts SET closedAt = NULL WHERE id = 's1'"),
                HasSubstr("Turno cerrado inmutable"));
    EXPECT_THAT(failureOf(db(), "DELETE FROM shifts WHERE id = 's1'"), HasSubstr("Turno cerrado inmutable"));
    EXPECT_EQ(failureOf(db(), "DELETE FROM shifts WHERE id = 's2'"), "") << "an open shift is not protected";
    EXPECT_EQ(sql::text(db(), "SELECT id || '|' || counted FROM shifts"), QStringLiteral("s1|15000"));
}

TEST_F(SchemaTriggers, BusinessDayCanChangeUntilClosedAndOnlyOneIsOpen) {
    db().exec("INSERT INTO businessDays(id, dateKey, openedAt) VALUES ('d1', '2026-10-14', " AT ")");
    EXPECT_THAT(failureOf(db(),
                          "INSERT INTO businessDays(id, dateKey, openedAt) VALUES ('d2', '2026-10-15', " AT
                          ")"),
                HasSubstr("UNIQUE constraint failed"));
    EXPECT_EQ(failureOf(db(), "UPDATE businessDays SET dateKey = '2026-10-13' WHERE id = 'd1'"), "");
    EXPECT_EQ(failureOf(db(), "UPDATE businessDays SET closedAt = " AT " WHERE id = 'd1'"), "");
    EXPECT_EQ(failureOf(db(),
                        "INSERT INTO businessDays(id, dateKey, openedAt) VALUES ('d2', '2026-10-15', " AT
                        ")"),
              "");

    EXPECT_THAT(failureOf(db(), "UPDATE businessDays SET closedAt = NULL WHERE id = 'd1'"),
                HasSubstr("Jornada cerrada inmutable"));
    EXPECT_THAT(failureOf(db(), "DELETE FROM businessDays WHERE id = 'd1'"),
                HasSubstr("Jornada cerrada inmutable"));
    EXPECT_EQ(failureOf(db(), "DELETE FROM businessDays WHERE id = 'd2'"), "")
        << "an open day is not protected";
    EXPECT_EQ(sql::text(db(), "SELECT dateKey FROM businessDays"), QStringLiteral("2026-10-13"));
}

// ---------------------------------------------------------------------------------------------
// Column constraints and uniqueness

TEST_F(SchemaTriggers, ConstraintsRefuseImpossibleRows) {
    addProduct("p1");
    addShift("s1");
    addOrder("o1", std::nullopt, "paid");
    addOrder("o2", std::nullopt, "paid");
    db().exec("INSERT INTO receipts(id, orderId, number, label, total, snapshot, createdAt) "
              "VALUES ('r1', 'o1', 'T-000001', 'Mesa 1', 500, '{}', " AT ")");

#define LINE_VALUES(id, quantity, sent, cents)                                                               \
    "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, destination, note, "    \
    "voided) "                                                                                               \
    "VALUES ('" id "', 'o3', 'p1', 'Caña', " #quantity ", " #sent ", " #cents ", 10, 'barra', '', 0)"
#define PAYMENT(id, operation, method, amount)                                                               \
    "INSERT INTO payments(id, operationId, orderId, shiftId, amount, method, employeeId, at) VALUES ('" id   \
    "', '" operation "', 'o1', 's1', " #amount ", '" method "', 'e1', " AT ")"
#define REFUND(id, total)                                                                                    \
    "INSERT INTO refunds(id, operationId, receiptId, orderId, number, label, total, snapshot, createdAt) "   \
    "VALUES ('" id "', '" id "', 'r1', 'o1', '" id "', 'Mesa 1', " #total ", '{}', " AT ")"
#define RECEIPT(id, order, number)                                                                           \
    "INSERT INTO receipts(id, orderId, number, label, total, snapshot, createdAt) VALUES ('" id "', '" order \
    "', '" number "', 'Mesa', 500, '{}', " AT ")"
#define TEST_INVOICE(id, receipt)                                                                            \
    "INSERT INTO testInvoices(id, number, kind, receiptId, customer, total, snapshot, employeeId, "          \
    "createdAt) "                                                                                            \
    "VALUES ('" id "', '" id "', 'invoice', '" receipt "', '{}', 500, '{}', 'e1', " AT ")"
#define CUSTOMER_DOCUMENT(id, kind)                                                                          \
    "INSERT INTO customerDocuments(id, operationId, number, kind, receiptId, sourceId, customer, total, "    \
    "snapshot, employeeId, createdAt) VALUES ('" id "', '" id "', '" id "', '" kind                          \
    "', 'r1', NULL, '{}', 500, "                                                                             \
    "'{}', 'e1', " AT ")"

    addOrder("o3");
    // A row that is accepted, then one that breaks the constraint named in the expected text.
    const struct {
        const char* accepted;
        const char* refused;
        const char* message;
    } cases[] = {
        {LINE_VALUES("l1", 1, 0, 0), LINE_VALUES("l2", 0, 0, 250), "CHECK constraint failed: quantity > 0"},
        {LINE_VALUES("l3", 2, 2, 250), LINE_VALUES("l4", 2, 3, 250), "CHECK constraint failed: sent"},
        {LINE_VALUES("l5", 1, 0, 0), LINE_VALUES("l6", 1, 0, -1), "CHECK constraint failed: unitCents >= 0"},
        {PAYMENT("pay1", "op1", "cash", 1), PAYMENT("pay2", "op2", "cash", 0),
         "CHECK constraint failed: amount > 0"},
        {REFUND("rf1", -1), REFUND("rf2", 0), "CHECK constraint failed: total < 0"},
        {REFUND("rf3", -1), REFUND("rf4", 100), "CHECK constraint failed: total < 0"},
        {"INSERT INTO installmentPlans(orderId, amount, parts, at) VALUES ('o1', 500, 2, " AT ")",
         "INSERT INTO installmentPlans(orderId, amount, parts, at) VALUES ('o2', 500, 1, " AT ")",
         "CHECK constraint failed: parts >= 2"},
        {RECEIPT("r2", "o2", "T-000002"), RECEIPT("r3", "o2", "T-000003"),
         "UNIQUE constraint failed: receipts.orderId"},
        {RECEIPT("r4", "o3", "T-000004"), RECEIPT("r5", "o4", "T-000004"),
         "UNIQUE constraint failed: receipts.number"},
        {TEST_INVOICE("ti1", "r1"), TEST_INVOICE("ti2", "r1"),
         "UNIQUE constraint failed: testInvoices.receiptId"},
        {CUSTOMER_DOCUMENT("cd1", "invoice"), CUSTOMER_DOCUMENT("cd2", "invoice"),
         "UNIQUE constraint failed: customerDocuments.receiptId, customerDocuments.kind"},
        {PAYMENT("pay3", "op3", "cash", 100), PAYMENT("pay4", "op3", "cash", 200),
         "UNIQUE constraint failed: payments.operationId, payments.method"},
    };
    addOrder("o4");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        EXPECT_EQ(failureOf(db(), c.accepted), "");
        EXPECT_THAT(failureOf(db(), c.refused), HasSubstr(c.message));
    }

    EXPECT_EQ(failureOf(db(), CUSTOMER_DOCUMENT("cd3", "rectification")), "")
        << "another kind for the receipt";
    EXPECT_EQ(failureOf(db(), PAYMENT("pay5", "op3", "card", 100)), "")
        << "cash, card and Bizum of one operation";
    EXPECT_EQ(failureOf(db(), PAYMENT("pay6", "op3", "bizum", 100)), "");
    EXPECT_THAT(failureOf(db(), "UPDATE lines SET sent = 3 WHERE id = 'l3'"),
                HasSubstr("CHECK constraint failed"));

#undef LINE_VALUES
#undef PAYMENT
#undef REFUND
#undef RECEIPT
#undef TEST_INVOICE
#undef CUSTOMER_DOCUMENT
}

// ---------------------------------------------------------------------------------------------
// Plain stock

TEST_F(SchemaTriggers, LineReservesItsUnitsOnlyWhenItsProductHasABucket) {
    addProduct("p1");
    addProduct("p2");
    addBucket("p1", 10000);
    addOrder("o1");

    addLine("l1", "o1", "p1", 3);
    EXPECT_EQ(available("p1"), 7000);
    EXPECT_EQ(reserved("l1"), 3);
    EXPECT_EQ(journal("l1", "p1"), (std::vector<qint64>{-3000}));
    EXPECT_THAT(
        sql::text(db(), "SELECT at FROM stockJournal WHERE lineId = 'l1'").value_or(QString()).toStdString(),
        testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3}Z"));

    addLine("voided", "o1", "p1", 2, 0, "{}", /*voided=*/1);
    addLine("noBucket", "o1", "p2", 2);
    EXPECT_EQ(available("p1"), 7000);
    EXPECT_EQ(count("stockReservations"), 1);
    EXPECT_EQ(count("stockJournal"), 1);

    EXPECT_EQ(failureOf(db(), "DELETE FROM lines WHERE id = 'l1'"), "");
    EXPECT_EQ(available("p1"), 10000);
    EXPECT_EQ(reserved("l1"), std::nullopt);
    EXPECT_EQ(journal("l1", "p1"), (std::vector<qint64>{-3000, 3000}));
}

TEST_F(SchemaTriggers, ChangingALineReturnsTheUnitsItNoLongerUses) {
    addProduct("p1");
    addBucket("p1", 100000);
    addOrder("o1");

    // A line of 3 units with `sent` sent, then one statement; `returned` is in thousandths.
    const struct {
        const char* name;
        int sent;
        const char* details;
        bool transientVoiding;
        const char* change;
        qint64 returned;
        qint64 reservation;
    } cases[] = {
        {"void after one sent", 1, "{}", false, "UPDATE lines SET voided = 1 WHERE id = ?", 2000, 0},
        {"void after one sent at the bar", 1, R"({"servedLocally":true})", false,
         "UPDATE lines SET voided = 1 WHERE id = ?", 3000, 0},
        {"void after one sent at the bar (1)", 1, R"({"servedLocally":1})", false,
         "UPDATE lines SET voided = 1 WHERE id = ?", 3000, 0},
        {"void with transient voiding", 1, "{}", true, "UPDATE lines SET voided = 1 WHERE id = ?", 2000, 0},
        {"lower 3 to 1", 0, "{}", false, "UPDATE lines SET quantity = 1 WHERE id = ?", 2000, 1},
        {"lower 3 to 1 while sent falls, voiding off", 2, "{}", false,
         "UPDATE lines SET quantity = 1, sent = 0 WHERE id = ?", 2000, 1},
        {"lower 3 to 1 while sent falls 2 to 0, voiding on", 2, "{}", true,
         "UPDATE lines SET quantity = 1, sent = 0 WHERE id = ?", 0, 1},
        {"lower 3 to 1 while sent stays 1, voiding on", 1, "{}", true,
         "UPDATE lines SET quantity = 1 WHERE id = ?", 2000, 1},
        {"raise 3 to 5", 0, "{}", false, "UPDATE lines SET quantity = 5 WHERE id = ?", -2000, 5},
        {"same quantity written again", 0, "{}", false, "UPDATE lines SET quantity = 3 WHERE id = ?", 0, 3},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = QStringLiteral("l%1").arg(++index);
        if (c.transientVoiding)
            setSetting("stock.transientVoiding", "1");
        else
            removeSetting("stock.transientVoiding");
        addLine(line, "o1", "p1", 3, c.sent, c.details);
        const qint64 before = available("p1").value_or(0);

        EXPECT_EQ(sql::exec(db(), c.change, line), 1);
        EXPECT_EQ(available("p1").value_or(0) - before, c.returned);
        EXPECT_EQ(journal(line, "p1"), (std::vector<qint64>{-3000, c.returned}));
        EXPECT_EQ(reserved(line), c.reservation);
    }
}

TEST_F(SchemaTriggers, RaisingALineWithoutReservationOfABucketProductIsRefused) {
    addProduct("p1");
    addOrder("o1");
    addLine("legacy", "o1", "p1", 2);
    addBucket("p1", 10000);

    EXPECT_THAT(failureOf(db(), "UPDATE lines SET quantity = 3 WHERE id = 'legacy'"),
                HasSubstr("Esta línea es anterior al control de stock. Añade una ronda nueva."));
    EXPECT_EQ(failureOf(db(), "UPDATE lines SET quantity = 1 WHERE id = 'legacy'"), "") << "lowering passes";
    EXPECT_EQ(failureOf(db(), "UPDATE lines SET voided = 1 WHERE id = 'legacy'"), "");
    EXPECT_EQ(available("p1"), 10000);
    EXPECT_EQ(count("stockJournal"), 0);
}

// ---------------------------------------------------------------------------------------------
// Recipe stock

class SchemaTriggersRecipe : public SchemaTriggers {
protected:
    void SetUp() override {
        SchemaTriggers::SetUp();
        addProduct("dish");
        addProduct("i1");
        addProduct("i2");
        addBucket("i1", 10000);
        addBucket("i2", 5000);
        addOrder("o1");
    }
};

TEST_F(SchemaTriggersRecipe, RecipeLineReservesEachIngredient) {
    addLine("l1", "o1", "dish", 2, 0, recipeOfTwo);

    EXPECT_EQ(recipeUnits("l1", "i1"), 2);
    EXPECT_EQ(recipeUnits("l1", "i2"), 2);
    EXPECT_EQ(sql::integer(db(), "SELECT SUM(perUnitMilli) FROM stockRecipeReservations WHERE lineId = 'l1'"),
              750);
    EXPECT_EQ(journal("l1", "i1"), (std::vector<qint64>{-1000}));
    EXPECT_EQ(journal("l1", "i2"), (std::vector<qint64>{-500}));
    EXPECT_EQ(available("i1"), 9000);
    EXPECT_EQ(available("i2"), 4500);
    EXPECT_EQ(count("stockReservations"), 0) << "a recipe line takes no plain stock";

    addLine("voided", "o1", "dish", 2, 0, recipeOfTwo, /*voided=*/1);
    EXPECT_EQ(count("stockRecipeReservations"), 2);

    EXPECT_EQ(failureOf(db(), "DELETE FROM lines WHERE id = 'l1'"), "");
    EXPECT_EQ(journal("l1", "i1"), (std::vector<qint64>{-1000, 1000}));
    EXPECT_EQ(available("i1"), 10000);
    EXPECT_EQ(available("i2"), 5000);
    EXPECT_EQ(count("stockRecipeReservations"), 0);
}

TEST_F(SchemaTriggersRecipe, RecipeLineNeedsUsableIngredientsAndNoOwnStock) {
    addProduct("i3");
    const struct {
        const char* name;
        const char* setup;
        const char* undo;
        const char* message;
    } cases[] = {
        {"own product has stock", "INSERT INTO stockBuckets VALUES ('dish', 5000, 1000, 1, 1)",
         "DELETE FROM stockBuckets WHERE productId = 'dish'",
         "No mezcles stock de producto terminado con su escandallo"},
        {"ingredient bucket not ready", "UPDATE stockBuckets SET ready = 0 WHERE productId = 'i2'",
         "UPDATE stockBuckets SET ready = 1 WHERE productId = 'i2'",
         "Falta asignar o confirmar stock de un ingrediente del escandallo"},
        {"ingredient sold out", "UPDATE products SET soldOut = 1 WHERE id = 'i1'",
         "UPDATE products SET soldOut = 0 WHERE id = 'i1'",
         "Falta asignar o confirmar stock de un ingrediente del escandallo"},
        {"ingredient inactive", "UPDATE products SET active = 0 WHERE id = 'i2'",
         "UPDATE products SET active = 1 WHERE id = 'i2'",
         "Falta asignar o confirmar stock de un ingrediente del escandallo"},
        {"ingredient without bucket", "DELETE FROM stockBuckets WHERE productId = 'i2'",
         "INSERT INTO stockBuckets VALUES ('i2', 5000, 24000, 1, 1)",
         "Falta asignar o confirmar stock de un ingrediente del escandallo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(c.setup);
        EXPECT_THAT(
            failureOf(db(), "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                            "destination, note, voided, details) VALUES ('l1', 'o1', 'dish', 'Plato', 1, 0, "
                            "900, 10, 'cocina', '', 0, '" +
                                std::string(recipeOfTwo) + "')"),
            HasSubstr(c.message));
        db().exec(c.undo);
    }
    EXPECT_EQ(count("lines"), 0);
    EXPECT_EQ(count("stockJournal"), 0);
    EXPECT_EQ(available("i1"), 10000);

    db().exec("INSERT INTO stockBuckets VALUES ('dish', 0, 0, 1, 1)");
    addLine("l2", "o1", "dish", 1, 0, recipeOfTwo);
    EXPECT_EQ(available("i1"), 9500) << "an own bucket of capacity 0 does not block the recipe";
    EXPECT_EQ(available("dish"), 0);
}

TEST_F(SchemaTriggersRecipe, RaisingARecipeLineNeedsItsIngredientsStillUsable) {
    addLine("l1", "o1", "dish", 2, 0, recipeOfTwo);
    EXPECT_EQ(failureOf(db(), "UPDATE lines SET quantity = 3 WHERE id = 'l1'"), "");
    EXPECT_EQ(available("i1"), 8500);
    EXPECT_EQ(recipeUnits("l1", "i2"), 3);

    db().exec("UPDATE products SET soldOut = 1 WHERE id = 'i2'");
    EXPECT_THAT(failureOf(db(), "UPDATE lines SET quantity = 4 WHERE id = 'l1'"),
                HasSubstr("Ingrediente retirado o asignación sin confirmar"));
    db().exec("UPDATE products SET soldOut = 0 WHERE id = 'i2'");
    db().exec("UPDATE stockBuckets SET ready = 0 WHERE productId = 'i1'");
    EXPECT_THAT(failureOf(db(), "UPDATE lines SET quantity = 4 WHERE id = 'l1'"),
                HasSubstr("Ingrediente retirado o asignación sin confirmar"));

    EXPECT_EQ(failureOf(db(), "UPDATE lines SET quantity = 1 WHERE id = 'l1'"), "") << "lowering passes";
    EXPECT_EQ(available("i1"), 9500) << "returned to the bucket even while it is not ready";
    EXPECT_EQ(available("i2"), 4750);
}

TEST_F(SchemaTriggersRecipe, RaisingARecipeLineOfAProductWithAnEmptyBucketIsALegacyLine) {
    db().exec("INSERT INTO stockBuckets VALUES ('dish', 0, 0, 1, 1)");
    addLine("l1", "o1", "dish", 1, 0, recipeOfTwo);
    EXPECT_THAT(failureOf(db(), "UPDATE lines SET quantity = 2 WHERE id = 'l1'"),
                HasSubstr("Esta línea es anterior al control de stock. Añade una ronda nueva."));
}

// A returned unit takes no stock, even at none left, and gives none back when it changes or goes;
// only `negative` exactly true makes a line a returned unit.
TEST_F(SchemaTriggersRecipe, ANegativeLineTakesPartInNoStock) {
    addProduct("p1");
    addBucket("p1", 0);
    const struct {
        const char* line;
        const char* product;
        const char* details;
    } negatives[] = {
        {"plain", "p1", R"({"negative":true})"},
        {"recipe", "dish", R"({"negative":true,"stockRecipe":[{"product":"i1","milli":500}]})"},
    };
    for (const auto& c : negatives) {
        SCOPED_TRACE(c.line);
        const std::string id = c.line;
        EXPECT_EQ(
            failureOf(db(), "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                            "destination, note, voided, details) VALUES ('" +
                                id + "', 'o1', '" + c.product +
                                "', 'Caña', 2, 0, 250, 10, 'barra', '', 0, '" + c.details + "')"),
            "");
        for (const std::string& change : {"UPDATE lines SET quantity = 3 WHERE id = '" + id + "'",
                                          "UPDATE lines SET quantity = 1, sent = 1 WHERE id = '" + id + "'",
                                          "UPDATE lines SET voided = 1 WHERE id = '" + id + "'",
                                          "DELETE FROM lines WHERE id = '" + id + "'"})
            EXPECT_EQ(failureOf(db(), change), "") << change;
    }
    db().exec("UPDATE orders SET status = 'cancelled' WHERE id = 'o1'");
    EXPECT_EQ(available("p1"), 0);
    EXPECT_EQ(available("i1"), 10000);
    EXPECT_EQ(count("stockReservations") + count("stockRecipeReservations") + count("stockJournal"), 0);

    addOrder("o2");
    addLine("one", "o2", "p1", 1, 0, R"({"negative":1})");
    addLine("text", "o2", "p1", 1, 0, R"({"negative":"true"})");
    addLine("false", "o2", "p1", 1, 0, R"({"negative":false})");
    EXPECT_EQ(available("p1"), -3000);
    EXPECT_EQ(count("stockReservations"), 3);
}

TEST_F(SchemaTriggersRecipe, ChangingARecipeLineReturnsPerIngredient) {
    addLine("l1", "o1", "dish", 3, 1, recipeOfTwo);
    addLine("l2", "o1", "dish", 3, 1,
            R"({"servedLocally":true,"stockRecipe":[{"product":"i1","milli":500}]})");
    addLine("l3", "o1", "dish", 3, 2, recipeOfTwo);
    EXPECT_EQ(available("i1"), 5500);

    db().exec("UPDATE lines SET voided = 1 WHERE id = 'l1'");
    EXPECT_EQ(journal("l1", "i1"), (std::vector<qint64>{-1500, 1000}));
    EXPECT_EQ(journal("l1", "i2"), (std::vector<qint64>{-750, 500}));
    EXPECT_EQ(recipeUnits("l1", "i1"), 0);

    db().exec("UPDATE lines SET voided = 1 WHERE id = 'l2'");
    EXPECT_EQ(journal("l2", "i1"), (std::vector<qint64>{-1500, 1500}));

    setSetting("stock.transientVoiding", "1");
    db().exec("UPDATE lines SET quantity = 1, sent = 0 WHERE id = 'l3'");
    EXPECT_EQ(journal("l3", "i1"), (std::vector<qint64>{-1500, 0}));
    EXPECT_EQ(recipeUnits("l3", "i1"), 1);

    EXPECT_EQ(available("i1"), 5500 + 1000 + 1500);
    EXPECT_EQ(available("i2"), 5000 - 750 - 750 + 500);

    db().exec("UPDATE lines SET voided = 1 WHERE id = 'l1'");
    EXPECT_EQ(journal("l1", "i1").size(), 2u) << "a voided line no longer moves recipe stock";
}

// ---------------------------------------------------------------------------------------------
// Cancelling an account

TEST_F(SchemaTriggersRecipe, CancellingAnAccountReturnsOnlyTheUnitsNotKept) {
    addBucket("p1", 10000);
    addProduct("p1");
    addLine("kept", "o1", "p1", 3, 1);
    addLine("bar", "o1", "p1", 2, 2, R"({"servedLocally":true})");
    addLine("recipe", "o1", "dish", 2, 1, recipeOfTwo);
    addLine("voided", "o1", "p1", 1);
    db().exec("UPDATE lines SET voided = 1 WHERE id = 'voided'");
    addOrder("other");
    addLine("other", "other", "p1", 1);
    ASSERT_EQ(available("p1"), 4000);
    ASSERT_EQ(available("i1"), 9000);

    db().exec("UPDATE orders SET status = 'cancelled' WHERE id = 'o1'");

    EXPECT_EQ(journal("kept", "p1"), (std::vector<qint64>{-3000, 2000}));
    EXPECT_EQ(reserved("kept"), 1);
    EXPECT_EQ(journal("bar", "p1"), (std::vector<qint64>{-2000, 2000}));
    EXPECT_EQ(reserved("bar"), 0);
    EXPECT_EQ(journal("voided", "p1"), (std::vector<qint64>{-1000, 1000, 0}));
    EXPECT_EQ(journal("recipe", "i1"), (std::vector<qint64>{-1000, 500}));
    EXPECT_EQ(journal("recipe", "i2"), (std::vector<qint64>{-500, 250}));
    EXPECT_EQ(recipeUnits("recipe", "i1"), 0);
    EXPECT_EQ(reserved("other"), 1);
    EXPECT_EQ(available("p1"), 8000);
    EXPECT_EQ(available("i1"), 9500);
    EXPECT_EQ(available("i2"), 4750);
}

TEST_F(SchemaTriggersRecipe, ClosingAnAccountOtherwiseReturnsNothing) {
    addBucket("p1", 10000);
    addProduct("p1");
    for (const char* status : {"paid", "discarded"}) {
        SCOPED_TRACE(status);
        const QString order = QLatin1String(status);
        addOrder(order);
        addLine(order + QStringLiteral("-plain"), order, "p1", 3, 1);
        addLine(order + QStringLiteral("-recipe"), order, "dish", 2, 0, recipeOfTwo);
        const qint64 journalRows = count("stockJournal");
        const auto p1 = available("p1");
        const auto i1 = available("i1");

        sql::exec(db(), "UPDATE orders SET status = ? WHERE id = ?", status, order);

        EXPECT_EQ(count("stockJournal"), journalRows);
        EXPECT_EQ(available("p1"), p1);
        EXPECT_EQ(available("i1"), i1);
        EXPECT_EQ(reserved(order + QStringLiteral("-plain")), 3);
        EXPECT_EQ(recipeUnits(order + QStringLiteral("-recipe"), "i1"), 2);
    }
}

// ---------------------------------------------------------------------------------------------
// Online queue

class SchemaTriggersQueue : public SchemaTriggers {
protected:
    void SetUp() override {
        SchemaTriggers::SetUp();
        addShift("s1");
        addOrder("o0", std::nullopt, "paid");
        db().exec("INSERT INTO payments(id, operationId, orderId, shiftId, amount, method, employeeId, at) "
                  "VALUES ('pay1', 'op1', 'o0', 's1', 500, 'cash', 'e1', " AT ")");
        setSetting("platform.enabled", "1");
        setSetting("platform.establishmentId", "est-7");
    }

    // One row of each queued kind, with ids ending in `n`.
    void insertQueuedRows(const QString& n) {
        addOrder(QStringLiteral("o") + n, std::nullopt, "paid");
        sql::exec(db(),
                  "INSERT INTO receipts(id, orderId, number, label, total, snapshot, createdAt) "
                  "VALUES (?, ?, ?, 'Mesa', 500, ?, " AT ")",
                  QStringLiteral("r") + n, QStringLiteral("o") + n, QStringLiteral("T-") + n,
                  QStringLiteral(R"({"receipt":"%1"})").arg(n));
        sql::exec(db(),
                  "INSERT INTO refunds(id, operationId, receiptId, orderId, number, label, total, snapshot, "
                  "createdAt) "
                  "VALUES (?, ?, ?, ?, ?, 'Mesa', -100, ?, " AT ")",
                  QStringLiteral("rf") + n, QStringLiteral("rf") + n, QStringLiteral("r") + n,
                  QStringLiteral("o") + n, QStringLiteral("D-") + n,
                  QStringLiteral(R"({"refund":"%1"})").arg(n));
        sql::exec(db(),
                  "INSERT INTO businessDays(id, dateKey, openedAt, closedAt) VALUES (?, '2026-10-14', " AT
                  ", " AT ")",
                  QStringLiteral("d") + n);
        sql::exec(db(),
                  "INSERT INTO dayClosures(id, operationId, dayId, number, snapshot, employeeId, at) "
                  "VALUES (?, ?, ?, ?, ?, 'e1', " AT ")",
                  QStringLiteral("dc") + n, QStringLiteral("dc") + n, QStringLiteral("d") + n,
                  QStringLiteral("Z-") + n, QStringLiteral(R"({"closure":"%1"})").arg(n));
        sql::exec(
            db(),
            "INSERT INTO paymentCorrections(id, paymentId, oldMethod, newMethod, reason, employeeId, at) "
            "VALUES (?, 'pay1', 'cash', 'card', 'Error de cobro', 'e1', " AT ")",
            QStringLiteral("pc") + n);
        sql::exec(db(), "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, '{}', ?, " AT ")",
                  QStringLiteral("recovery:") + n, QStringLiteral(R"({"recovered":"%1"})").arg(n));
        sql::exec(db(),
                  "INSERT INTO timeEvents(id, employeeId, kind, originalId, effectiveAt, reason, actor, at) "
                  "VALUES (?, 'e1', 'in', NULL, " AT ", '', 'e1', " AT ")",
                  QStringLiteral("te") + n);
    }

    std::optional<Row> queued(const QString& id) {
        return sql::row(db(), "SELECT * FROM platformQueue WHERE id = ?", id);
    }
};

TEST_F(SchemaTriggersQueue, EachQueuedKindQueuesItsRow) {
    insertQueuedRows(QStringLiteral("1"));
    const qint64 timeRowid = sql::integer(db(), "SELECT rowid FROM timeEvents WHERE id = 'te1'").value_or(-1);

    const struct {
        const char* id;
        const char* kind;
        nlohmann::json payload;
    } expected[] = {
        {"receipt_r1", "receipt", {{"receipt", "1"}}},
        {"refund_rf1", "refund", {{"refund", "1"}}},
        {"closure_dc1", "closure", {{"closure", "1"}}},
        {"correction_pc1",
         "correction",
         {{"id", "pc1"},
          {"paymentId", "pay1"},
          {"oldMethod", "cash"},
          {"newMethod", "card"},
          {"reason", "Error de cobro"},
          {"employeeId", "e1"},
          {"at", "2026-10-14T08:30:00.000Z"}}},
        {"recovery_1", "recovery", {{"recovered", "1"}}},
        {"time_te1",
         "time",
         {{"id", "te1"},
          {"employeeId", "e1"},
          {"employeeName", "Ana"},
          {"kind", "in"},
          {"originalId", nullptr},
          {"effectiveAt", "2026-10-14T08:30:00.000Z"},
          {"reason", ""},
          {"actor", "e1"},
          {"at", "2026-10-14T08:30:00.000Z"},
          {"sequence", timeRowid}}},
    };
    EXPECT_EQ(count("platformQueue"), 6);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const auto row = queued(QString::fromLatin1(e.id));
        ASSERT_TRUE(row);
        EXPECT_EQ(rowText(*row, "establishmentId"), QStringLiteral("est-7"));
        EXPECT_EQ(rowText(*row, "kind"), QLatin1String(e.kind));
        EXPECT_EQ(nlohmann::json::parse(rowText(*row, "payload").toStdString()), e.payload);
        EXPECT_EQ(rowText(*row, "status"), QStringLiteral("pending"));
        EXPECT_EQ(rowInteger(*row, "attempts"), 0);
        EXPECT_EQ(rowInteger(*row, "retryAt"), 0);
        EXPECT_EQ(rowText(*row, "error"), QString());
    }
}

TEST_F(SchemaTriggersQueue, NothingIsQueuedWhileOfflineInTrainingOrWithoutEstablishment) {
    const struct {
        const char* name;
        std::optional<const char*> enabled;
        std::optional<const char*> training;
        std::optional<const char*> establishment;
        bool queues;
    } cases[] = {
        {"online", "1", std::nullopt, "est-7", true},
        {"online, training 'false'", "1", "false", "est-7", true},
        {"no online setting", std::nullopt, std::nullopt, "est-7", false},
        {"online disabled", "0", std::nullopt, "est-7", false},
        {"online 'true' is not '1'", "true", std::nullopt, "est-7", false},
        {"training", "1", "true", "est-7", false},
        {"no establishment id", "1", std::nullopt, std::nullopt, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [key, value] :
             {std::pair{"platform.enabled", c.enabled}, std::pair{"trainingMode", c.training},
              std::pair{"platform.establishmentId", c.establishment}}) {
            if (value)
                setSetting(key, *value);
            else
                removeSetting(key);
        }
        const qint64 before = count("platformQueue");
        insertQueuedRows(QStringLiteral("g%1").arg(++index));
        EXPECT_EQ(count("platformQueue") - before, c.queues ? 6 : 0);
    }
}

TEST_F(SchemaTriggersQueue, ExistingQueueRowStaysUnchanged) {
    db().exec(
        "INSERT INTO platformQueue(id, establishmentId, kind, payload, status, attempts, retryAt, error) "
        "VALUES ('receipt_r1', 'old', 'receipt', 'before', 'failed', 4, 99, 'Rechazado')");
    insertQueuedRows(QStringLiteral("1"));
    EXPECT_EQ(count("platformQueue"), 6);
    EXPECT_EQ(
        sql::text(db(),
                  "SELECT establishmentId || '|' || payload || '|' || status || '|' || attempts || '|' || "
                  "retryAt || '|' || error FROM platformQueue WHERE id = 'receipt_r1'"),
        QStringLiteral("old|before|failed|4|99|Rechazado"));
}

TEST_F(SchemaTriggersQueue, OnlyRecoveryOperationsAreQueued) {
    for (const char* id : {"op-1", "recovery-2", "xrecovery:3", "recovery"})
        sql::exec(db(),
                  "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, '{}', '{}', " AT ")",
                  id);
    EXPECT_EQ(count("platformQueue"), 0);

    db().exec(
        "INSERT INTO serviceOperations(id, payload, result, at) VALUES ('recovery:', '{}', '{\"a\":1}', " AT
        ")");
    db().exec("INSERT INTO serviceOperations(id, payload, result, at) "
              "VALUES ('recovery:abc:def', '{}', '{\"b\":2}', " AT ")");
    EXPECT_EQ(sql::text(db(), "SELECT group_concat(id || '=' || payload, ' ') FROM "
                              "(SELECT id, payload FROM platformQueue ORDER BY id)"),
              QStringLiteral("recovery_={\"a\":1} recovery_abc:def={\"b\":2}"));
}

TEST_F(SchemaTriggersQueue, TimeEventCarriesEmployeeNameCorrectionAndSequence) {
    addEmployee("e2", "Luis Pérez");
    db().exec("INSERT INTO timeEvents(id, employeeId, kind, originalId, effectiveAt, reason, actor, at) "
              "VALUES ('te1', 'e2', 'in', NULL, '2026-10-14T08:00:00.000Z', '', 'e2', " AT ")");
    db().exec("INSERT INTO timeEvents(id, employeeId, kind, originalId, effectiveAt, reason, actor, at) "
              "VALUES ('te2', 'e2', 'in', 'te1', '2026-10-14T07:45:00.000Z', 'Olvido', 'e1', " AT ")");

    for (const char* id : {"te1", "te2"}) {
        SCOPED_TRACE(id);
        const qint64 rowid = sql::integer(db(), "SELECT rowid FROM timeEvents WHERE id = ?", id).value_or(-1);
        const auto row = queued(QStringLiteral("time_") + QLatin1String(id));
        ASSERT_TRUE(row);
        const auto payload = nlohmann::json::parse(rowText(*row, "payload").toStdString());
        EXPECT_EQ(payload.at("employeeName"), "Luis Pérez");
        EXPECT_EQ(payload.at("sequence"), rowid);
    }
    const auto correction =
        nlohmann::json::parse(rowText(*queued(QStringLiteral("time_te2")), "payload").toStdString());
    EXPECT_EQ(correction.at("originalId"), "te1");
    EXPECT_EQ(correction.at("actor"), "e1");
    EXPECT_EQ(correction.at("reason"), "Olvido");
    EXPECT_EQ(correction.at("effectiveAt"), "2026-10-14T07:45:00.000Z");
}

// ---------------------------------------------------------------------------------------------
// Indexes

// What the plans of every statement `run` makes show: full walks of the named tables, and the
// indexes used.
struct Plans {
    QStringList scans;
    QStringList walks; // every step that reads a table or index from end to end
    QSet<QString> indexes;
};

Plans plansOf(SQLite::Database& db, const QString& tables, const std::function<void()>& run) {
    QSet<QString> statements;
    const auto record = [](unsigned, void* context, void* statement, void*) {
        static_cast<QSet<QString>*>(context)->insert(
            QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
        return 0;
    };
    sqlite3_trace_v2(db.getHandle(), SQLITE_TRACE_STMT, record, &statements);
    run();
    sqlite3_trace_v2(db.getHandle(), 0, nullptr, nullptr);

    const QRegularExpression wholeTable(
        QRegularExpression::anchoredPattern(QStringLiteral("SCAN (%1)").arg(tables)));
    static const QRegularExpression index(QStringLiteral("USING (?:COVERING )?INDEX (\\w+)"));
    Plans plans;
    for (const QString& statement : statements) {
        const std::string plan = "EXPLAIN QUERY PLAN " + statement.toStdString();
        for (const Row& step : sql::rows(db, plan.c_str())) {
            const QString detail = rowText(step, "detail");
            if (wholeTable.match(detail).hasMatch())
                plans.scans.append(detail + QStringLiteral(" in ") + statement);
            if (detail.startsWith(QStringLiteral("SCAN ")))
                plans.walks.append(detail + QStringLiteral(" in ") + statement);
            if (const auto used = index.match(detail); used.hasMatch())
                plans.indexes.insert(used.captured(1));
        }
    }
    return plans;
}

// The day report, the service report, the cash ledger and the open accounts find open accounts, a
// day's shifts, a shift's service events, receipts and refunds through an index: their cost follows
// the days, not the history.
TEST(SchemaIndexes, DayReportAndOpenAccountsReadNoWholeTableOfHistory) {
    TempDatabase temp;
    auto store = PosStore::open(temp.path());
    auto& db = internal(*store).database();
    test::addEmployee(db, QStringLiteral("m1"), StaffRole::manager);
    test::signIn(*store, QStringLiteral("m1"));
    CashOperations cash(*store);
    cash.openShift(10000);

    const Plans plans = plansOf(
        db,
        QStringLiteral("orders|shifts|serviceEvents|receipts|refunds|payments|moneyAdjustments|cashMoves|"
                       "serviceOperations"),
        [&] {
            cash.xReport();
            cash.cashLedgerPage(std::nullopt, 50);
            store->openOrders();
            const QDate today = QDate::currentDate();
            Reporting(*store).serviceReport(today.addDays(-30), today);
        });
    EXPECT_THAT(plans.scans, testing::IsEmpty());
    // Besides: the ledger's first page newest first by each source's time, an open account's refunded
    // advances by account, and the shift's declared opening among the journal's openings alone.
    for (const char* name :
         {"open_orders", "day_shifts", "shift_service_events", "shift_receipts", "payments_at",
          "shifts_opened", "money_adjustments_order", "service_operations_openings"})
        EXPECT_TRUE(plans.indexes.contains(QString::fromLatin1(name))) << name;
}

// What the till waits on after each tap, send, charge and Z reads through indexes: the print queue's
// unfinished and newest jobs, an account's jobs and the tickets its lines are on, the open day's documents
// and totals, the next number of a series, the newest closures and the open accounts at the Z.
TEST(SchemaIndexes, TheTillsWaitsReadNoWholeTableOfHistory) {
    TempDatabase temp;
    auto store = PosStore::open(temp.path());
    auto& db = internal(*store).database();
    test::addEmployee(db, QStringLiteral("m1"), StaffRole::manager);
    test::signIn(*store, QStringLiteral("m1"));
    db.exec("INSERT OR REPLACE INTO settings(key, value) VALUES ('imprimirComandas', 'true')");
    CashOperations cash(*store);
    cash.openShift(10000);
    // What the account reads ask of the print queue: its unfinished jobs, an account's jobs.
    test::addOpenOrder(db, QStringLiteral("acc"), QStringLiteral("m1"));
    const Plans accountReads = plansOf(db, QStringLiteral("printJobs|printJobLines|lines"), [&] {
        store->openOrders();
        openAccount(*store, QStringLiteral("acc"));
    });
    EXPECT_THAT(accountReads.scans, testing::IsEmpty());
    for (const QString& walk : accountReads.walks)
        EXPECT_THAT(walk.section(QStringLiteral(" in "), 0, 0).toStdString(),
                    testing::AnyOf(testing::Not(testing::StartsWith("SCAN printJobs")),
                                   testing::HasSubstr("USING INDEX print_jobs_unfinished")));
    // The unprinted tickets are found from the accounts' lines through their links, not the queue.
    EXPECT_TRUE(accountReads.indexes.contains(QStringLiteral("print_job_lines_line")));
    db.exec("UPDATE orders SET status = 'cancelled' WHERE id = 'acc'"); // the Z closes no open account
    const QString dayId = sql::text(db, "SELECT id FROM businessDays WHERE closedAt IS NULL").value();

    const Plans plans =
        plansOf(db,
                QStringLiteral("printJobs|orders|receipts|refunds|testInvoices|customerDocuments|payments|"
                               "documentPrints|moneyAdjustments"),
                [&] {
                    PrintJobOperations jobs(*store);
                    jobs.printJobs();
                    jobs.preparationJobsToPrint(QStringLiteral("acc"));
                    DocumentHistory history(*store);
                    DocumentQuery openDay;
                    openDay.dayId = dayId;
                    history.searchDocuments(openDay, std::nullopt, 40);
                    history.documentTotals(openDay);
                    DocumentQuery byCard = openDay;
                    byCard.paymentMethod = QStringLiteral("card");
                    history.searchDocuments(byCard, std::nullopt, 40);
                    history.documentTotals(byCard);
                    cash.zReportSummaries(std::nullopt, 30);
                    cash.closeDay(DenominationCount{}, QStringLiteral("z1"));
                });
    EXPECT_THAT(plans.scans, testing::IsEmpty());
    // What may be walked: rows already chosen (the money of a method's day and what it moved on),
    // small tables, partial indexes of what is open, and walks from the newest row that stop at a
    // limit (the newest jobs, a page of closures) or at the shift's opening (the journal).
    static const QRegularExpression bounded(QRegularExpression::anchoredPattern(QStringLiteral(
        "SCAN (\\(subquery-\\d+\\)|d|movedMoney|movedAccounts|movedReceipts|json_each VIRTUAL TABLE INDEX "
        "\\d+:|employees|settings( USING INDEX "
        "sqlite_autoindex_settings_1)?|dayClosures|serviceOperations|\\w+ USING (COVERING )?INDEX "
        "(one_business_day|single_open_shift|open_orders|print_jobs_unfinished|print_jobs_created))")));
    for (const QString& walk : plans.walks)
        EXPECT_TRUE(bounded.match(walk.section(QStringLiteral(" in "), 0, 0)).hasMatch())
            << walk.toStdString();
    for (const char* name :
         {"print_jobs_unfinished", "print_jobs_created", "print_jobs_order", "open_orders"})
        EXPECT_TRUE(plans.indexes.contains(QString::fromLatin1(name))) << name;
}

// Lookups whose tables grow with every day of service: a whole document number typed in the
// history's search, and a later page of bought shopping entries.
TEST(SchemaIndexes, ANumberSearchedAndBoughtPagesReadNoWholeTableOfHistory) {
    TempDatabase temp;
    auto store = PosStore::open(temp.path());
    auto& db = internal(*store).database();
    test::addEmployee(db, QStringLiteral("m1"), StaffRole::manager);
    test::signIn(*store, QStringLiteral("m1"));
    test::seed(db, test::OrderSeed{.id = QStringLiteral("o1"),
                                   .employeeId = QStringLiteral("m1"),
                                   .status = QStringLiteral("closed")});
    test::seed(db, test::ReceiptSeed{.id = QStringLiteral("r1"),
                                     .orderId = QStringLiteral("o1"),
                                     .number = QStringLiteral("T-000001")});

    const Plans plans =
        plansOf(db, QStringLiteral("receipts|refunds|testInvoices|customerDocuments|replenishmentDone"), [&] {
            DocumentQuery typed;
            typed.text = QStringLiteral("T-000001");
            ASSERT_EQ(DocumentHistory(*store).searchDocuments(typed, std::nullopt, 40).rows.size(), 1);
            ReplenishmentOperations(*store).boughtItems(BoughtCursor{QStringLiteral("2026"), 1}, 50);
        });
    EXPECT_THAT(plans.scans, testing::IsEmpty());
    // Walked: the typed forms and what they found, the chosen ids, and the staff.
    static const QRegularExpression bounded(QRegularExpression::anchoredPattern(QStringLiteral(
        "SCAN (\\(subquery-\\d+\\)|json_each VIRTUAL TABLE INDEX \\d+:|employees|typed|found|3 "
        "CONSTANT ROWS)")));
    for (const QString& walk : plans.walks)
        EXPECT_TRUE(bounded.match(walk.section(QStringLiteral(" in "), 0, 0)).hasMatch())
            << walk.toStdString();
    for (const char* name : {"refunds_receipt", "customer_document_kind", "replenishment_done_at"})
        EXPECT_TRUE(plans.indexes.contains(QString::fromLatin1(name))) << name;
}
