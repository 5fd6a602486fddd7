/*
 * Checks how CustomerDocuments reads back the papers issued for a receipt: one document as JSON,
 * the list for a receipt, and the refusal to an employee without the history permission. The
 * fixture leaves one order with one receipt, r, and signs in w1. The tests then write document
 * rows straight into the database, so reading is exercised without issuing anything. A row seeded
 * with testInvoice takes its mode and legend from the store's training mode at the time of
 * reading, not from its snapshot.
 */
#include "data/documents/customer_documents.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

using namespace norvan;
using namespace norvan::test;

namespace {

class CustomerDocumentsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        // Same role as w1, with history switched off in the permissions, so a refusal comes from
        // that override and not from the role.
        addEmployee(db(), QStringLiteral("noHistory"), StaffRole::waiter,
                    QStringLiteral(R"({"history": false})"));
        // Written parents first: the order names w1, and the receipt names the order. The tests
        // hang their documents on this receipt.
        seed(db(), OrderSeed{.id = QStringLiteral("o"), .employeeId = QStringLiteral("w1")});
        seed(db(), ReceiptSeed{.id = QStringLiteral("r"),
                               .orderId = QStringLiteral("o"),
                               .number = QStringLiteral("PR-1")});
        signIn(*store, QStringLiteral("w1"));
    }
};

TEST_F(CustomerDocumentsTest, AnIssuedDocumentCarriesItsSnapshotModeDesignAndNumbers) {
    seed(db(), CustomerDocumentSeed{.id = QStringLiteral("fa"),
                                    .number = QStringLiteral("FP-000002"),
                                    .receiptId = QStringLiteral("r"),
                                    .sourceId = QStringLiteral("al"),
                                    .customer = QStringLiteral(R"({"name": "Bar Sol", "taxId": "B1"})"),
                                    .snapshot = QStringLiteral(
                                        R"({"documentType": "factura", "documentMode": "real", "legend": "L",
                                            "designId": "d1", "receiptNumber": "PR-1", "sourceNumber": "AP-000001"})"),
                                    .employeeId = QStringLiteral("w1")});
    // The snapshot is returned whole under its own key, and its fields are also copied to the top
    // level, which is why designId is checked in both places.
    const auto map = CustomerDocuments(*store).customerDocument(QStringLiteral("fa"));
    ASSERT_TRUE(map);
    EXPECT_EQ((*map)["customer"], (Json{{"name", "Bar Sol"}, {"taxId", "B1"}}));
    EXPECT_EQ((*map)["snapshot"]["designId"], "d1");
    EXPECT_EQ((*map)["number"], "FP-000002");
    EXPECT_EQ((*map)["sourceId"], "al");
    // Neither the document nor the receipt seed names a total, so this 100 rests on seed defaults
    // and changes with them.
    EXPECT_EQ((*map)["total"], 100);
    std::vector<std::string> keys;
    for (auto it = map->begin(); it != map->end(); ++it)
        keys.push_back(it.key());
    // The order of the last six keys is part of the contract. It is not alphabetical (legend comes
    // before designId), so Json must keep insertion order. The range needs a map of at least six
    // keys.
    const std::vector<std::string> tail(keys.end() - 6, keys.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"documentMode", "legend", "designId", "receiptNumber",
                                              "sourceNumber", "legacyMode"}));
    EXPECT_EQ((*map)["documentMode"], "real");
    EXPECT_EQ((*map)["legend"], "L");
    EXPECT_EQ((*map)["designId"], "d1");
    EXPECT_EQ((*map)["receiptNumber"], "PR-1");
    EXPECT_EQ((*map)["sourceNumber"], "AP-000001");
    EXPECT_EQ((*map)["legacyMode"], false);
}

TEST_F(CustomerDocumentsTest, ALegacySnapshotReadsAsATestOrTrainingDocumentWithoutDesign) {
    // The snapshot claims a real document with design d0. Both claims must be ignored because the
    // row is a test invoice.
    seed(db(),
         CustomerDocumentSeed{.id = QStringLiteral("old"),
                              .number = QStringLiteral("FP-000001"),
                              .receiptId = QStringLiteral("r"),
                              .snapshot = QStringLiteral(R"({"designId": "d0", "documentMode": "real"})"),
                              .employeeId = QStringLiteral("w1"),
                              .testInvoice = true});
    const struct {
        bool training;
        const char* mode;
        const char* legend;
    } cases[] = {
        {false, "pruebas", "PRUEBAS · SIN VALIDEZ FISCAL"},
        {true, "formacion", "FORMACIÓN · NO ES UNA VENTA REAL"},
    };
    for (const auto& c : cases) {
        // The mode is switched between two reads of the same row, which shows that it is worked
        // out on reading and not stored.
        store->setTrainingMode(c.training);
        const auto map = CustomerDocuments(*store).customerDocument(QStringLiteral("old"));
        ASSERT_TRUE(map);
        EXPECT_EQ((*map)["legacyMode"], true);
        // The key is present and holds a JSON null, so callers can index it without first asking
        // whether it exists.
        EXPECT_EQ((*map)["designId"], nullptr);
        EXPECT_EQ((*map)["documentMode"], c.mode);
        EXPECT_EQ((*map)["legend"], c.legend);
        EXPECT_EQ((*map)["sourceNumber"], nullptr);
        EXPECT_FALSE(map->contains("operationId")); // a test invoice has no journal
    }
}

TEST_F(CustomerDocumentsTest, AReceiptsDocumentsComeFromBothTablesOldestFirst) {
    // The newer document is seeded first. The expected order, 09:00 before 12:00, therefore cannot
    // come from the order of insertion.
    seed(db(), CustomerDocumentSeed{.id = QStringLiteral("fa"),
                                    .number = QStringLiteral("FP-000003"),
                                    .receiptId = QStringLiteral("r"),
                                    .employeeId = QStringLiteral("w1"),
                                    .createdAt = QStringLiteral("2026-03-05T12:00:00.000Z")});
    seed(db(), CustomerDocumentSeed{.id = QStringLiteral("al"),
                                    .number = QStringLiteral("AP-000001"),
                                    .kind = QStringLiteral("albaran"),
                                    .receiptId = QStringLiteral("r"),
                                    .employeeId = QStringLiteral("w1"),
                                    .createdAt = QStringLiteral("2026-03-05T09:00:00.000Z"),
                                    .testInvoice = true});
    CustomerDocuments documents(*store);
    const Json all = documents.customerDocumentsFor(QStringLiteral("r"));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["id"], "al");
    EXPECT_EQ(all[1]["id"], "fa");
    // An unknown receipt gives an empty array, while an unknown document id gives no value.
    EXPECT_EQ(documents.customerDocumentsFor(QStringLiteral("otro")), Json::array());
    EXPECT_EQ(documents.customerDocument(QStringLiteral("nada")), std::nullopt);

    // The CustomerDocuments object built under w1 is used again after the change of employee, so
    // the permission has to be checked on each call and not when the object is made.
    signIn(*store, QStringLiteral("noHistory"));
    EXPECT_EQ(refusalOrDenial([&] { documents.customerDocumentsFor(QStringLiteral("r")); }),
              QStringLiteral("PermissionDenied history"));
    EXPECT_EQ(refusalOrDenial([&] { documents.customerDocument(QStringLiteral("fa")); }),
              QStringLiteral("PermissionDenied history"));
}

} // namespace
