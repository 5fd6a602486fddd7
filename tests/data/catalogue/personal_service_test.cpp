/*
 * Checks the lists that PersonalService keeps for the signed-in employee: favourite products,
 * recent products and quick note texts. The fixture signs in one waiter, and its helpers turn a
 * change into either its refusal text or kPassed, so most steps compare one call with one expected
 * answer. What was written is then read back through personalService(), from the stored JSON or
 * from the audit table. Actor, clock and demo flag belong to the shared store, so a step that
 * changes one of them affects the calls after it.
 */
#include "data/catalogue/personal_service.h"
#include "data/catalogue/personal_service_internal.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// Also the tail of w1's settings key, service.personal.employee:w1, and the actor and entity that
// the audit records.
const QString kIdentity = QStringLiteral("employee:w1");

class PreferencesTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        addEmployee(db(), QStringLiteral("w2"), StaffRole::waiter);
        // Gives p0 to p101. The limit test fills a list with p0 to p99 and still needs p100 to be
        // a real, active product.
        for (int i = 0; i < 102; ++i)
            addProduct(db(), QStringLiteral("p%1").arg(i));
        signIn(*store, QStringLiteral("w1"));
    }

    // Takes a fresh operation id per call, so repeating a product is a new change and not a replay
    // of the earlier one.
    QString favorite(const QString& product, bool on) {
        return refusalOf([&] { personal.setPersonalFavorite(product, on, newOperation()); });
    }
    QString templates(const QStringList& texts, const std::optional<QString>& kitchen = std::nullopt) {
        return refusalOf([&] { personal.saveServiceTemplates(texts, newOperation(), kitchen); });
    }
    QString newOperation() { return QStringLiteral("op-%1").arg(++m_operations); }
    // Reads the row itself, which shows keys and raw values that personalService() does not
    // return.
    Json stored() { return PersonalServiceInternal::personalData(db(), kIdentity); }
    qint64 audits(const char* action, const char* detail) {
        return sql::integer(db(), "SELECT COUNT(*) FROM audit WHERE action = ? AND detail = ?", action,
                            detail)
            .value_or(0);
    }

    // Initialised while the fixture is constructed, before SetUp() runs, so the base class must
    // have the store ready by then.
    PersonalService personal{*store};
    int m_operations = 0;
};

} // namespace

TEST_F(PreferencesTest, AnEmployeeWithoutARowHasEmptyLists) {
    EXPECT_EQ(personal.personalService(), PersonalLists{});
}

TEST_F(PreferencesTest, FavouritesKeepOneEntryInTheOrderAdded) {
    // A key the service does not know is planted first. It must survive the favourite changes
    // below, which shows that they update the row and do not rebuild it.
    PersonalServiceInternal::putPersonalData(db(), kIdentity, Json::parse(R"({"colour": "green"})"));
    EXPECT_EQ(favorite(QStringLiteral("p1"), true), kPassed);
    EXPECT_EQ(favorite(QStringLiteral("p2"), true), kPassed);
    // Adding p1 again moves it to the end: p1, p2, p1 leaves p2, p1.
    EXPECT_EQ(favorite(QStringLiteral("p1"), true), kPassed);
    EXPECT_EQ(personal.personalService().favorites,
              (QStringList{QStringLiteral("p2"), QStringLiteral("p1")}));

    // Removing what is not there still counts as a change.
    EXPECT_EQ(favorite(QStringLiteral("p3"), false), kPassed);
    EXPECT_EQ(audits("personalFavorite", "Retirado"), 1);
    // Three for p1, p2 and the repeated p1, since the repeat came with its own operation id.
    EXPECT_EQ(audits("personalFavorite", "Añadido"), 3);
    EXPECT_EQ(stored().value("colour", ""), "green");

    db().exec("UPDATE products SET active = 0 WHERE id = 'p4'");
    EXPECT_EQ(favorite(QStringLiteral("p4"), true), QStringLiteral("Artículo no disponible."));
}

TEST_F(PreferencesTest, AHundredFavouritesAtMost) {
    Json full = Json::object();
    full["favorites"] = Json::array();
    for (int i = 0; i < 100; ++i)
        full["favorites"].push_back(QStringLiteral("p%1").arg(i));
    // Writes the full list straight into the row, so the limit is met without a hundred service
    // calls.
    PersonalServiceInternal::putPersonalData(db(), kIdentity, full);

    EXPECT_EQ(favorite(QStringLiteral("p100"), true),
              QStringLiteral("Puedes guardar hasta 100 favoritos personales."));
    // Removing is still allowed on a full list. It leaves 99 entries, so p100, refused just
    // before, now fits as the hundredth.
    EXPECT_EQ(favorite(QStringLiteral("p5"), false), kPassed);
    EXPECT_EQ(favorite(QStringLiteral("p100"), true), kPassed);
    EXPECT_EQ(personal.personalService().favorites.last(), QStringLiteral("p100"));
}

TEST_F(PreferencesTest, TheSameOperationIdChangesOnce) {
    personal.setPersonalFavorite(QStringLiteral("p1"), true, QStringLiteral("same"));
    // Same id and same data is a replay: it passes without a second audit row. The same id with
    // other data, as in the removal below, is refused.
    personal.setPersonalFavorite(QStringLiteral("p1"), true, QStringLiteral("same"));
    EXPECT_EQ(audits("personalFavorite", "Añadido"), 1);
    EXPECT_EQ(
        refusalOf([&] { personal.setPersonalFavorite(QStringLiteral("p1"), false, QStringLiteral("same")); }),
        QStringLiteral("La operación ya tiene otros datos."));
}

TEST_F(PreferencesTest, RecentProductsAreTwentyNewestFirst) {
    // rememberServiceProduct() works on the caller's transaction, so the test has to open one
    // around it.
    const auto sell = [this](int product) {
        internal(*store).transaction([&](SQLite::Database& tx) {
            PersonalServiceInternal(*store).rememberServiceProduct(tx, QStringLiteral("p%1").arg(product));
        });
    };
    for (int i = 0; i < 21; ++i)
        sell(i);
    // After p0 to p20 the list holds p20 down to p1, with p0 pushed out. Recording p5 again must
    // take out its old place before putting it in front. Otherwise p5 would appear twice and p1
    // would drop off the end.
    sell(5);
    const QStringList recent = personal.personalService().recent;
    EXPECT_EQ(recent.size(), 20);
    EXPECT_EQ(recent.first(), QStringLiteral("p5"));
    EXPECT_EQ(recent.count(QStringLiteral("p5")), 1);
    EXPECT_FALSE(recent.contains(QStringLiteral("p0")));
    EXPECT_EQ(recent.last(), QStringLiteral("p1"));

    // With no actor there is nobody to remember the product for: the call passes quietly and w1's
    // row stays the only one.
    store->setActor(std::nullopt);
    internal(*store).transaction([&](SQLite::Database& tx) {
        PersonalServiceInternal(*store).rememberServiceProduct(tx, QStringLiteral("p9"));
    });
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM settings WHERE key LIKE 'service.personal.%'"), 1);
}

TEST_F(PreferencesTest, QuickTextsAreTrimmedDistinctAndShort) {
    const QString refused = QStringLiteral("Hasta 12 notas rápidas distintas de 1 a 100 caracteres.");
    QStringList thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen.append(QStringLiteral("nota %1").arg(i));
    // In order: one text over the limit of 12, two texts equal once trimmed, a blank text, 101
    // characters, and a text containing a NUL character.
    const QList<QStringList> bad = {
        thirteen,
        {QStringLiteral("Sin hielo"), QStringLiteral(" Sin hielo ")},
        {QStringLiteral("   ")},
        {QString(101, QLatin1Char('x'))},
        {QStringLiteral("a") + QChar(u'\0')},
    };
    for (const QStringList& texts : bad)
        EXPECT_EQ(templates(texts), refused) << texts.join(QLatin1Char('|')).toStdString();

    // Length counts characters and not bytes: 100 times ñ passes although it takes 200 bytes in
    // UTF-8.
    EXPECT_EQ(templates({QStringLiteral("  Sin hielo "), QString(100, QChar(u'ñ'))}), kPassed);
    EXPECT_EQ(stored()["templates"][0], "Sin hielo");
    EXPECT_EQ(sql::text(db(), "SELECT actor || ' ' || entity || ' ' || detail FROM audit "
                              "WHERE action = 'serviceTemplatesChanged'"),
              QStringLiteral("employee:w1 employee:w1 2 notas rápidas personales"));

    // An empty list is a valid way to clear the texts. It is stored as an empty array.
    EXPECT_EQ(templates({}), kPassed);
    EXPECT_EQ(stored()["templates"], Json::array());
}

TEST_F(PreferencesTest, IdentityRefusals) {
    // Quick texts reach devices, so the public demo refuses them; favourites stay on the terminal.
    store->setPublicDemo(true);
    EXPECT_THAT(templates({QStringLiteral("Sin hielo")}).toStdString(),
                testing::StartsWith("La demo solo usa"));
    EXPECT_EQ(favorite(QStringLiteral("p1"), true), kPassed);
    store->setPublicDemo(false);

    EXPECT_EQ(templates({QStringLiteral("Sin hielo")}, QStringLiteral("k1")),
              QStringLiteral("Pantalla de cocina no autorizada."));

    // The actor changes while the row is written: the identity check after the work refuses.
    bool switched = false;
    store->setTimeSource([&] {
        if (!switched) {
            // Set before signIn(), so the switch happens once even if signing in reads the clock
            // too.
            switched = true;
            signIn(*store, QStringLiteral("w2"));
        }
        return QDateTime::currentDateTimeUtc();
    });
    EXPECT_EQ(favorite(QStringLiteral("p2"), true), QStringLiteral("La sesión ha cambiado."));
    // Replaces the lambda, which refers to the local flag, before the test goes on with the real
    // clock.
    store->setTimeSource(systemClock());
    signIn(*store, QStringLiteral("w1"));
    // Only p1 is left, so the refusal also undid the write of p2.
    EXPECT_EQ(personal.personalService().favorites, QStringList{QStringLiteral("p1")});

    // The session still names w1, but the employee's active state is checked again at the next
    // change.
    db().exec("UPDATE employees SET active = 0 WHERE id = 'w1'");
    EXPECT_EQ(favorite(QStringLiteral("p2"), true), QStringLiteral("Empleado no disponible."));
}

TEST_F(PreferencesTest, ABrokenRowIsNotRepaired) {
    // Valid JSON of the wrong shape: an array where the lists need an object.
    setOption(db(), "service.personal.employee:w1", "[1, 2]");
    EXPECT_THROW(personal.personalService(), std::invalid_argument);
    // A broken row raises std::invalid_argument, so the service is called directly here to check
    // the exception type. The last check shows that neither call overwrote the row.
    EXPECT_THROW(personal.setPersonalFavorite(QStringLiteral("p1"), true, QStringLiteral("x")),
                 std::invalid_argument);
    EXPECT_EQ(sql::text(db(), "SELECT value FROM settings WHERE key = 'service.personal.employee:w1'"),
              QStringLiteral("[1, 2]"));
}
