/*
 * Checks the sold-out marks that a kitchen screen sets on dishes. A paired screen lists the
 * products of a destination and sends marks, each with an operation id; a mark updates the product
 * flag, writes an audit row when the flag really changes, and journals the request under its id.
 * The tests compare the returned text with the database rows behind it, so both the answer and the
 * stored effect are covered. Products and devices are set up afresh for each test.
 */
#include "data/handheld/kitchen_sold_out.h"
#include "data/store/pos_store_internal.h"

#include "handheld_fixture.h"

using namespace norvan;
using namespace norvan::test;

namespace {

const QString kSoldOutStation = QStringLiteral("kitchen-001");

// Pairs a kitchen screen that may send marks and a waiter phone that may not, then fills in the
// products both tests of listing and marking rely on.
class KitchenSoldOutTest : public HandheldTest {
protected:
    void SetUp() override {
        HandheldTest::SetUp();
        pda().pairPda(kSoldOutStation, QStringLiteral("Fogones"), QStringLiteral("kitchen"));
        pda().pairPda(QStringLiteral("phone-0001"), QStringLiteral("Sala"));
        // The names mix case and ñ so that folded order differs from byte order. The destinations
        // cover a shared dish (p1), a bar-only one (p3) and a ticket-only one (p5); p6 is switched
        // off below.
        const struct {
            const char* id;
            const char* name;
            const char* details;
        } products[] = {
            {"p1", "ñame", R"({"destinations":["cocina","barra"]})"},
            {"p2", "Ñoquis", R"({"destinations":["cocina"]})"},
            {"p3", "agua", R"({"destinations":["barra"]})"},
            {"p4", "Bacalao", R"({"destinations":["cocina"]})"},
            {"p5", "Cuenta", R"({"destinations":["ticket"]})"},
            {"p6", "Retirado", R"({"destinations":["cocina"]})"},
        };
        for (const auto& p : products) {
            addProduct(db(), QString::fromLatin1(p.id), QString::fromUtf8(p.details));
            // The name is written in a second step because addProduct receives only id and
            // details. It must be read as UTF-8: Latin-1 would turn the two bytes of ñ into two
            // characters.
            sql::exec(db(), "UPDATE products SET name = ? WHERE id = ?", QString::fromUtf8(p.name),
                      QString::fromLatin1(p.id));
        }
        db().exec("UPDATE products SET active = 0 WHERE id = 'p6'");
    }
    // Keeps the order in which the products arrive, without sorting, so that comparing the lists
    // also checks the ordering.
    QStringList listed(const QString& destination) {
        QStringList names;
        const Json list = KitchenSoldOut(*terminal).kitchenProducts(kSoldOutStation, destination);
        for (const Json& product : list["products"])
            names.append(toQString(product["name"].get<std::string>()));
        return names;
    }
    // Folds three outcomes into one string: a refusal text, "changed Bacalao" when the flag moved,
    // or "same Bacalao" when it already had the wanted value.
    QString mark(const QString& product, const QString& op, bool soldOut,
                 const QString& destination = QStringLiteral("cocina"),
                 const QString& device = kSoldOutStation) {
        KitchenSoldOutChange change;
        const QString refusal = refusalOrDenial([&] {
            change = KitchenSoldOut(*terminal).kitchenSetSoldOut(device, product, destination, op, soldOut);
        });
        // The refusal has to be looked at first, because change keeps its default contents when
        // the call did not complete.
        return refusal != kPassed
                   ? refusal
                   : (change.changed ? QStringLiteral("changed ") : QStringLiteral("same ")) + change.name;
    }
    qint64 soldOutAudits() {
        return countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'soldOutChanged'");
    }
};

TEST_F(KitchenSoldOutTest, AScreenListsTheActiveDishesOfItsDestinationByFoldedName) {
    // By bytes, Ñoquis would come before ñame, since capital letters have lower codes; folding
    // makes both start with ñ, and then a sorts before o. The inactive p6 is left out.
    EXPECT_EQ(listed(QStringLiteral("cocina")),
              (QStringList{QStringLiteral("Bacalao"), QStringLiteral("ñame"), QStringLiteral("Ñoquis")}));
    // An empty destination joins the kitchen and bar dishes. ñame appears once despite having two
    // destinations, and the ticket-only Cuenta stays out.
    EXPECT_EQ(listed(QString()), (QStringList{QStringLiteral("agua"), QStringLiteral("Bacalao"),
                                              QStringLiteral("ñame"), QStringLiteral("Ñoquis")}));
    // Compares the whole answer, so the echoed destination, the ids and the boolean flags are
    // pinned as well as the names.
    const Json list = KitchenSoldOut(*terminal).kitchenProducts(kSoldOutStation, QStringLiteral("barra"));
    EXPECT_EQ(list,
              (Json{{"destination", "barra"},
                    {"products", Json::array({{{"id", "p3"}, {"name", "agua"}, {"soldOut", false}},
                                              {{"id", "p1"}, {"name", "ñame"}, {"soldOut", false}}})}}));
}

TEST_F(KitchenSoldOutTest, AMarkChangesTheFlagOnceAndJournalsEveryRequest) {
    EXPECT_EQ(mark(QStringLiteral("p4"), QStringLiteral("op-0000000001"), true),
              QStringLiteral("changed Bacalao"));
    EXPECT_EQ(rowFlag(*sql::row(db(), "SELECT soldOut FROM products WHERE id = 'p4'"), "soldOut"), true);
    // The audit actor is the device, as "kitchen:" plus its id, not an employee, and the detail
    // carries the label given at pairing.
    EXPECT_EQ(
        countOf(
            db(),
            "SELECT COUNT(*) FROM audit WHERE action = 'soldOutChanged' AND actor = 'kitchen:kitchen-001' "
            "AND entity = 'p4' AND detail = '86 · agotado · desde Fogones'"),
        1);
    // Repeating a request with its own id is accepted as a replay and reports no change, so a
    // screen can send it again after losing the answer.
    EXPECT_EQ(mark(QStringLiteral("p4"), QStringLiteral("op-0000000001"), true),
              QStringLiteral("same Bacalao"));
    // A new id asking for the value already set is also no change, and the audit count below stays
    // at one.
    EXPECT_EQ(mark(QStringLiteral("p4"), QStringLiteral("op-0000000002"), true),
              QStringLiteral("same Bacalao"));
    EXPECT_EQ(soldOutAudits(), 1);
    // The request that changed nothing is journaled all the same. Its key joins a fixed prefix,
    // the device and the operation id, so ids are kept apart per device.
    EXPECT_EQ(
        *sql::text(
            db(),
            "SELECT result FROM serviceOperations WHERE id = 'kitchen-sold-out:kitchen-001:op-0000000002'"),
        QStringLiteral("same"));
    EXPECT_EQ(mark(QStringLiteral("p4"), QStringLiteral("op-0000000003"), false),
              QStringLiteral("changed Bacalao"));
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE detail = 'Disponible · desde Fogones'"), 1);
}

TEST_F(KitchenSoldOutTest, RefusalsLeaveTheFlagAlone) {
    const QString op = QStringLiteral("op-0000000001");
    // Uses up the operation id and leaves one dish sold out. The last table row and the final
    // counts depend on both.
    ASSERT_EQ(mark(QStringLiteral("p4"), op, true), QStringLiteral("changed Bacalao"));
    const QString invalid = QStringLiteral("Operación de cocina no válida.");
    const QString destination = QStringLiteral("Destino de cocina no válido.");
    const QString unavailable = QStringLiteral("Artículo no disponible.");
    // Covers malformed ids, wrong destinations, an unauthorized device, and products that are
    // missing, inactive or prepared elsewhere. p5 is refused even with an empty destination,
    // because ticket is its only one. The last row reuses the id spent on p4 for another product,
    // which is a conflict and not a replay.
    const struct {
        QString product;
        QString op;
        QString destination;
        QString device;
        QString expected;
    } cases[] = {
        {QStringLiteral("p2"), QStringLiteral("op-2"), QStringLiteral("cocina"), kSoldOutStation, invalid},
        {QString(), QStringLiteral("op-0000000002"), QStringLiteral("cocina"), kSoldOutStation, invalid},
        {QString(81, QLatin1Char('p')), QStringLiteral("op-0000000002"), QStringLiteral("cocina"),
         kSoldOutStation, invalid},
        {QStringLiteral("p2"), QStringLiteral("op-0000000002"), QStringLiteral("ticket"), kSoldOutStation,
         destination},
        {QStringLiteral("p2"), QStringLiteral("op-0000000002"), QString(81, QLatin1Char('c')),
         kSoldOutStation, destination},
        {QStringLiteral("p2"), QStringLiteral("op-0000000002"), QStringLiteral("cocina"),
         QStringLiteral("phone-0001"), QStringLiteral("Pantalla de cocina no autorizada.")},
        {QStringLiteral("p9"), QStringLiteral("op-0000000002"), QStringLiteral("cocina"), kSoldOutStation,
         unavailable},
        {QStringLiteral("p6"), QStringLiteral("op-0000000002"), QStringLiteral("cocina"), kSoldOutStation,
         unavailable},
        {QStringLiteral("p3"), QStringLiteral("op-0000000002"), QStringLiteral("cocina"), kSoldOutStation,
         QStringLiteral(
             "Este artículo no se prepara en esta pantalla. Márcalo desde su destino o desde el TPV.")},
        {QStringLiteral("p5"), QStringLiteral("op-0000000002"), QString(), kSoldOutStation,
         QStringLiteral(
             "Este artículo no se prepara en esta pantalla. Márcalo desde su destino o desde el TPV.")},
        {QStringLiteral("p2"), op, QStringLiteral("cocina"), kSoldOutStation,
         QStringLiteral("Identificador ya utilizado con otra operación.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mark(c.product, c.op, true, c.destination, c.device), c.expected)
            << c.product.toStdString();
    // Only the mark on p4 made before the table remains, so no refused row touched a flag or wrote
    // a sold-out audit.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM products WHERE soldOut = 1"), 1);
    EXPECT_EQ(soldOutAudits(), 1);

    terminal->setPublicDemo(true);
    const QString demo =
        QStringLiteral("La demo solo usa datos ficticios: no conecta dispositivos, no imprime en "
                       "papel ni abre el cajón. Puedes consultar las vistas previas.");
    // The request is well formed and its id is new, so only demo mode can cause the refusal.
    // Listing is refused as well, though it changes nothing.
    EXPECT_EQ(mark(QStringLiteral("p2"), QStringLiteral("op-0000000009"), true), demo);
    EXPECT_EQ(refusalOf([&] { listed(QStringLiteral("cocina")); }), demo);
}

} // namespace
