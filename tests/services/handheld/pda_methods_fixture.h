#pragma once

#include "pda_server_fixture.h"
#include "support/seeds.h"

#include <QHash>

namespace norvan::test {

// A served terminal with a bar product "cafe" (16,25 €, no terraza price), a kitchen dish "sopa",
// a room with table "t1", an open shift, and w1 allowed to charge from a handheld. `act` signs the
// device's waiter in on first use and sends the token with every call.
class PdaMethodsTest : public PdaServerTest {
protected:
    void SetUp() override {
        PdaServerTest::SetUp();
        seed(db(), ProductSeed{.id = QStringLiteral("cafe"),
                               .name = QStringLiteral("Café"),
                               .prices = QStringLiteral(R"({"barra":1625,"salon":1625})")});
        seed(db(), ProductSeed{.id = QStringLiteral("sopa"),
                               .name = QStringLiteral("Sopa"),
                               .destination = QStringLiteral("cocina"),
                               .prices = QStringLiteral(R"({"barra":900,"salon":900,"terraza":900})")});
        db().exec("INSERT INTO rooms(id, name, tariff, tariffId) VALUES ('r1', 'Salón', 'salon', 'salon')");
        db().exec(
            "INSERT INTO diningTables(id, roomId, name, x, y, seats) VALUES ('t1', 'r1', 'M1', 0, 0, 4)");
        seed(db(), ShiftSeed{.employeeId = QStringLiteral("o1"),
                             .openedAt = QStringLiteral("2026-05-15T08:00:00.000Z")});
        db().exec("UPDATE employees SET permissions = '{\"pdaPay\": true}' WHERE id = 'w1'");
    }

    // Calls a method of a waiter's device with its token; `id` fixes the request id.
    Json act(PdaTestClient& client, const QString& method, Json args = Json::object(),
             const QString& device = kPhone, const QString& employee = QStringLiteral("w1")) {
        if (!tokens.contains(device))
            tokens.insert(device, login(client, device, employee));
        args["token"] = tokens.value(device).toStdString();
        return call(client, device, method, args);
    }
    static Json dataOf(const Json& reply) { return reply.value("data", Json()); }
    static QString text(const Json& value) {
        return value.is_string() ? toQString(value.get<std::string>()) : QString();
    }
    qint64 journalRows(const QString& operationId) {
        return countOf(db(), "SELECT count(*) FROM serviceOperations WHERE id = ?", operationId);
    }

    QHash<QString, QString> tokens;
};

} // namespace norvan::test
