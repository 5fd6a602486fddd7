/*
 * Turns a paid receipt into a customer document, either an invoice (factura) or a delivery note
 * (albaran), and checks the returned JSON, the stored documents and the audit. The order of
 * conversions matters: a receipt can get a delivery note and then an invoice that refers back to
 * it, but neither kind once the invoice exists. An operation id ties a request to its data, so an
 * exact repeat gets the first document back.
 */
#include "data/documents/customer_document_operations.h"

#include "data/documents/customer_documents.h"
#include "data/documents/document_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/authorized_once.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace norvan;
using namespace norvan::test;

namespace {

using Customer = QMap<QString, QString>;

// A paid receipt "r" (PR-000007, 12,50 €) and a manager m1 signed in.
class CustomerDocumentOperationsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        // m1 comes from the base fixture; the name set here is the issuer that the snapshot must
        // show.
        sql::exec(db(), "UPDATE employees SET name = 'Marta' WHERE id = 'm1'");
        seed(db(), OrderSeed{.id = QStringLiteral("o"),
                             .employeeId = QStringLiteral("m1"),
                             .status = QStringLiteral("closed")});
        // The old legend is there to be replaced by the document's own, while label must be
        // carried over.
        seed(db(), ReceiptSeed{.id = QStringLiteral("r"),
                               .orderId = QStringLiteral("o"),
                               .number = QStringLiteral("PR-000007"),
                               .total = 1250,
                               .snapshot =
                                   QStringLiteral(R"({"total": 1250, "label": "Mesa 2", "legend": "old"})")});
        signIn(*store, QStringLiteral("m1"));
    }

    // A call without an id gets op-1, op-2 and so on, so it counts as a new operation. Passing an
    // id is how a test makes a repeat.
    Json convert(const char* kind, const Customer& customer = company, const QString& operationId = {},
                 const QString& receiptId = QStringLiteral("r")) {
        return CustomerDocumentOperations(*store).convertToInvoice(
            receiptId, customer, QString::fromLatin1(kind),
            operationId.isEmpty() ? QStringLiteral("op-%1").arg(++operations) : operationId);
    }
    // Uses a fresh id each time, so a refusal cannot come from a repeated operation.
    QString refusal(const char* kind, const Customer& customer = company,
                    const QString& receiptId = QStringLiteral("r")) {
        return refusalOrDenial([&] { convert(kind, customer, {}, receiptId); });
    }
    qint64 documents() { return countOf(db(), "SELECT COUNT(*) FROM customerDocuments"); }

    // Static because it serves as a default argument of convert and refusal, where a non-static
    // member is not allowed. The padded name and the absent fields are there to be trimmed and
    // filled in.
    static inline const Customer company{{QStringLiteral("name"), QStringLiteral("  Bar Sol SL ")},
                                         {QStringLiteral("taxId"), QStringLiteral("B12345678")}};
    int operations = 0;
};

TEST_F(CustomerDocumentOperationsTest, AnInvoiceCopiesTheReceiptUnderItsOwnNumber) {
    const Json invoice = convert("factura");
    EXPECT_EQ(invoice["number"], "FP-000001");
    EXPECT_EQ(invoice["kind"], "factura");
    EXPECT_EQ(invoice["receiptId"], "r");
    EXPECT_EQ(invoice["total"], 1250);
    EXPECT_TRUE(invoice["sourceId"].is_null());
    // Pins the whole customer object: the name trimmed, fields that were not given as empty
    // strings, and the country defaulting to España.
    EXPECT_EQ(
        invoice["customer"].dump(),
        R"({"name":"Bar Sol SL","taxId":"B12345678","address":"","city":"","postcode":"","province":"",)"
        R"("country":"España","phone":"","discount":""})");
    const Json& snapshot = invoice["snapshot"];
    EXPECT_EQ(snapshot["label"], "Mesa 2");
    // The header's, over the receipt's.
    EXPECT_EQ(snapshot["legend"].get<QString>(),
              DocumentOperations::documentLegendFor(QStringLiteral("pruebas")));
    EXPECT_EQ(snapshot["documentType"], "factura");
    // This is the time of issue, taken from the clock; the receipt's own January time is kept
    // beside it in receiptCreatedAt.
    EXPECT_EQ(snapshot["createdAt"], "2026-05-15T10:30:00.000Z");
    EXPECT_EQ(snapshot["issuedBy"], "Marta");
    EXPECT_EQ(snapshot["issuedById"], "m1");
    EXPECT_EQ(snapshot["receiptNumber"], "PR-000007");
    EXPECT_EQ(snapshot["receiptCreatedAt"], "2026-01-01T10:00:00.000Z");
    EXPECT_EQ(invoice["documentMode"], "pruebas");
    EXPECT_EQ(invoice["receiptNumber"], "PR-000007");
    EXPECT_EQ(invoice["legacyMode"], false);
    // Reading the document back must give the same object that the conversion returned.
    EXPECT_EQ(CustomerDocuments(*store).customerDocument(invoice["id"].get<QString>()), invoice);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'customerDocumentCreated' AND "
                            "entity = 'r' AND detail = 'FP-000001 · Bar Sol SL'"),
              1);

    // An invoice closes the receipt to both kinds, so the sentence names the invoice even when a
    // delivery note was asked for.
    EXPECT_EQ(refusal("albaran"),
              QStringLiteral("Este ticket ya tiene la factura FP-000001. Reimprímela desde "
                             "su ficha."));
    EXPECT_EQ(refusal("factura"),
              QStringLiteral("Este ticket ya tiene la factura FP-000001. Reimprímela desde "
                             "su ficha."));
}

TEST_F(CustomerDocumentOperationsTest, AnInvoiceAfterADeliveryNoteNamesIt) {
    // A name is enough for a delivery note; an invoice needs the tax id as well.
    const Json note = convert("albaran", {{QStringLiteral("name"), QStringLiteral("Juan")}});
    EXPECT_EQ(note["number"], "AP-000001");
    EXPECT_EQ(refusal("albaran"),
              QStringLiteral("Este ticket ya tiene el albarán AP-000001. Puedes hacer su factura."));
    const Json invoice = convert("factura");
    // The link to the note is kept both in the document and in its snapshot.
    EXPECT_EQ(invoice["sourceId"], note["id"]);
    EXPECT_EQ(invoice["snapshot"]["sourceId"], note["id"]);
    EXPECT_EQ(invoice["sourceNumber"], "AP-000001");
    EXPECT_EQ(
        countOf(db(), "SELECT COUNT(*) FROM audit WHERE detail = 'FP-000001 · Bar Sol SL · según AP-000001'"),
        1);
    const Json both = CustomerDocuments(*store).customerDocumentsFor(QStringLiteral("r"));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0]["number"], "AP-000001");
}

TEST_F(CustomerDocumentOperationsTest, ARepeatReturnsTheSameDocument) {
    const Json first = convert("factura", company, QStringLiteral("same"));
    // The receipt has its invoice by now, so the repeat must be recognised before the check that
    // refuses a second document.
    EXPECT_EQ(convert("factura", company, QStringLiteral("same")), first);
    EXPECT_EQ(documents(), 1);
    // One changed field under the same id makes it a different request, so it is refused and the
    // first document stays the sole one.
    Customer other = company;
    other[QStringLiteral("city")] = QStringLiteral("Soria");
    EXPECT_EQ(refusalOf([&] { convert("factura", other, QStringLiteral("same")); }),
              QStringLiteral("La operación ya tiene otros datos."));
    EXPECT_EQ(documents(), 1);
}

TEST_F(CustomerDocumentOperationsTest, RealModeNumbersInTheYearSeriesWhateverTheReceipt) {
    // The receipt has a test-mode number, yet the documents follow the mode in force now. The 26
    // is the clock's year 2026, and each kind counts from 1 in its own series.
    setOption(db(), "operatingMode", "real");
    EXPECT_EQ(convert("albaran", company)["number"], "AL26-000001");
    EXPECT_EQ(convert("factura", company)["number"], "FA26-000001");
}

TEST_F(CustomerDocumentOperationsTest, RefusalsWriteNothing) {
    // Each extra receipt gets its own order. One has a total of 0 and so nothing to invoice, the
    // other has a refund.
    seed(db(), OrderSeed{.id = QStringLiteral("o2"), .employeeId = QStringLiteral("m1")});
    seed(db(), ReceiptSeed{.id = QStringLiteral("invited"),
                           .orderId = QStringLiteral("o2"),
                           .number = QStringLiteral("PR-000008"),
                           .total = 0});
    seed(db(), OrderSeed{.id = QStringLiteral("o3"), .employeeId = QStringLiteral("m1")});
    seed(db(), ReceiptSeed{.id = QStringLiteral("refunded"),
                           .orderId = QStringLiteral("o3"),
                           .number = QStringLiteral("PR-000009")});
    seed(db(), RefundSeed{.id = QStringLiteral("dv"),
                          .receiptId = QStringLiteral("refunded"),
                          .orderId = QStringLiteral("o3"),
                          .number = QStringLiteral("DP-000001")});
    // Changes a single field of an otherwise valid customer, so each refusal has one cause.
    const auto with = [](const char* key, const QString& value) {
        Customer customer = company;
        customer[QString::fromLatin1(key)] = value;
        return customer;
    };
    const QString incomplete = QStringLiteral("Completa la razón social y, para factura, el NIF.");
    const QString discount = QStringLiteral("El descuento habitual va de 0 a 100.");
    // The discount must be a number from 0 to 100, so 101, -1 and the word diez fail alike. A city
    // of 121 characters is one over the limit, and a name of spaces counts as missing. An unknown
    // receipt gets the same sentence as one without an amount.
    const struct {
        const char* kind;
        Customer customer;
        QString receiptId;
        QString sentence;
    } cases[] = {
        {"ticket", company, QStringLiteral("r"), QStringLiteral("Elige factura o albarán.")},
        {"factura", with("name", QStringLiteral("  ")), QStringLiteral("r"), incomplete},
        {"factura", with("taxId", {}), QStringLiteral("r"), incomplete},
        {"factura", with("discount", QStringLiteral("101")), QStringLiteral("r"), discount},
        {"factura", with("discount", QStringLiteral("diez")), QStringLiteral("r"), discount},
        {"factura", with("discount", QStringLiteral("-1")), QStringLiteral("r"), discount},
        {"factura", with("city", QString(121, QLatin1Char('x'))), QStringLiteral("r"),
         QStringLiteral("Algún dato del cliente es demasiado largo.")},
        {"factura", company, QStringLiteral("missing"),
         QStringLiteral("Elige un ticket de cobro con importe.")},
        {"factura", company, QStringLiteral("invited"),
         QStringLiteral("Elige un ticket de cobro con importe.")},
        {"albaran", company, QStringLiteral("refunded"),
         QStringLiteral(
             "Este ticket tiene devoluciones: la factura no coincidiría con lo cobrado. Consulta con "
             "el gestor cómo documentarlo.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.kind, c.customer, c.receiptId), c.sentence)
            << c.kind << " " << c.receiptId.toStdString();

    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusal("factura"), QStringLiteral("PermissionDenied invoice"));
    signIn(*store, QStringLiteral("m1"));
    // m1 may invoice, but the waiter gets signed in while the conversion runs. The refusal speaks
    // of the changed employee, not of a missing permission, and no document stays behind.
    signInAtFirstClockRead(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusal("factura"), QStringLiteral("El empleado ha cambiado. Vuelve a intentarlo."));
    EXPECT_EQ(documents(), 0);
    // A discount of 100 and a field of exactly 120 characters pass.
    store->setTimeSource([this] { return clock; });
    // The interrupted attempt left w1 signed in, so m1 has to sign in again.
    signIn(*store, QStringLiteral("m1"));
    Customer edge = with("discount", QStringLiteral("100"));
    edge[QStringLiteral("address")] = QString(120, QLatin1Char('x'));
    const Json edgeDocument = convert("factura", edge);
    EXPECT_EQ(edgeDocument["customer"]["discount"], "100");
    // The usual discount stays with the customer's data: the document is what the receipt charged.
    EXPECT_EQ(edgeDocument["total"], 1250);
    EXPECT_EQ(edgeDocument["snapshot"]["total"], 1250);
}

TEST_F(CustomerDocumentOperationsTest, AWaiterConvertsOnceWithAManagersAuthorisation) {
    signIn(*store, QStringLiteral("w1"));
    // Calls the operation directly because convert cannot hand over the authorization. A new id
    // per call keeps a second attempt from being answered as a repeat of the first.
    expectAuthorizedOnce(
        *store, QStringLiteral("m1"), QStringLiteral("invoice"),
        [this](const OneOffAuthorization* authorization) {
            CustomerDocumentOperations(*store).convertToInvoice(
                QStringLiteral("r"), company, QStringLiteral("factura"),
                QStringLiteral("op-%1").arg(++operations), authorization);
        },
        [this] { return documents(); }, QStringLiteral("customerDocumentCreated"));
}

} // namespace
