/*
 * Checks how the terminal options are loaded, read, changed and announced. A load turns the
 * settings rows into one map, kept in the store's caches, and the readers answer from that map
 * without going to the database. A change is validated, written with its audit row, loaded again
 * and announced through a queued signal. The signal comes from one object shared by the whole
 * process, so tests that count notices first deliver those still waiting.
 */
#include "data/settings/tpv_config_changes.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"
#include "domain/pos_exception.h"
#include "support/qt_printers.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gmock/gmock.h>
#include <stdexcept>

using namespace norvan;
using namespace norvan::test;

namespace {

class TpvTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        signIn(*store, QStringLiteral("o1"));
    }

    // Writes a row without the checks of the setter, for values that the setter would refuse. The
    // loaded map stays as it was until the next load.
    void put(const char* key, const char* value) { setOption(db(), key, value); }
    // No value means that there is no row, which is different from a row holding empty text.
    std::optional<QString> stored(const char* key) {
        return sql::text(db(), "SELECT value FROM settings WHERE key = ?", key);
    }
    // Counts the rows under the "tpv." prefix, to show that a load or a refused change neither
    // added nor removed one.
    qint64 tpvRows() { return countOf(db(), "SELECT COUNT(*) FROM settings WHERE key LIKE 'tpv.%'"); }
    qint64 audits() { return countOf(db(), "SELECT COUNT(*) FROM audit"); }
    // Delivers the queued notices of the loads so far, of earlier tests too.
    static void deliverNotices() { QCoreApplication::processEvents(); }

    TpvOperations tpv{*store};
};

TEST_F(TpvTest, AFreshDatabaseLoadsTheDefaultsOfEveryOption) {
    // A new operations object on the same store: the map depends on the database and the defaults,
    // not on the object that loads it.
    const Json map = TpvOperations(*store).loadTpvConfig();
    EXPECT_EQ(map, TpvOperations::tpvDefaults());
    // Fixes the size of the option table, so this number has to change when an option is added or
    // removed.
    EXPECT_EQ(tpvOptions().size(), 65);
    for (const TpvOption& option : tpvOptions())
        EXPECT_EQ(map.at(option.key.toStdString()), option.defaultValue) << option.key.toStdString();
    // Sale actions and print designs have no entry until something valid is stored. Quick
    // modifiers are present from the start as an empty object.
    EXPECT_FALSE(map.contains("saleActions"));
    EXPECT_FALSE(map.contains("design.ticket"));
    EXPECT_EQ(map.at("quickModifiers"), Json::object());
}

TEST_F(TpvTest, UnreadableStoredValuesReadAsTheirDefaultsAndTheLoadWritesNothing) {
    struct Case {
        const char* key;
        const char* stored;
        Json expected;
    };
    const Case cases[] = {
        {"copiasTicket", "7", 7},          // bounds apply only on write
        {"volverSalonSegundos", "-5", -5}, //
        {"copiasFactura", "dos", 2},       // not a number: the default
        {"copiasAlbaran", "3.5", 2},       //
        {"tema", "azul", "claro"},         // outside the choices
        {"densidad", "", "normal"},        //
        {"pedirComensales", "true", true}, //
        {"botonFijoCaja", "1", false},     // a flag is only the text "true"
        {"botonFijoSalon", "TRUE", false}, //
        {"salonDefecto", "z9", "z9"},      // free text: zones are checked on write only
    };
    // The built key is a temporary that lives until the end of the statement, so its pointer stays
    // valid during the call.
    for (const Case& c : cases)
        put((std::string("tpv.") + c.key).c_str(), c.stored);
    const qint64 rowsBefore = tpvRows();

    const Json map = tpv.loadTpvConfig();
    for (const Case& c : cases)
        EXPECT_EQ(map.at(c.key), c.expected) << c.key;
    // The returned map and the cached one are equal, so callers may use either after a load.
    EXPECT_EQ(store->caches().tpvConfig, map);
    EXPECT_EQ(tpvRows(), rowsBefore);
    EXPECT_EQ(audits(), 0);
}

TEST_F(TpvTest, StructuredSettingsEnterTheMapOnlyWhenTheyRead) {
    // Each row tests a different fate: a template with an extra field, a template that is not an
    // object, a valid design, a design with an unknown field, text that is not JSON, modifiers in
    // a list instead of an object, a repeated action and an unknown key.
    put("tpv.ticketTemplate", R"({"width": 58, "logo": "x"})");
    put("tpv.comandaTemplate", "[1, 2]");
    put("tpv.design.ticket", R"({"width": 58})");
    put("tpv.design.preticket", R"({"anchura": 58})");
    put("tpv.design.factura", "no es json");
    put("tpv.quickModifiers", "[]");
    put("tpv.saleActions", R"({"bar": ["send"], "tables": ["send", "send"]})");
    put("tpv.otraCosa", "1");

    const Json map = tpv.loadTpvConfig();
    Json ticketTemplate = TpvOperations::tpvDefaults().at("ticketTemplate");
    ticketTemplate["width"] = 58;
    ticketTemplate["logo"] = "x";
    EXPECT_EQ(map.at("ticketTemplate"), ticketTemplate) << "stored fields win and unknown ones are carried";
    // What cannot be read as a template falls back to the defaults, while an unreadable design
    // below is left out of the map altogether.
    EXPECT_EQ(map.at("comandaTemplate"), TpvOperations::tpvDefaults().at("comandaTemplate"));
    EXPECT_EQ(map.at("design.ticket").at("width"), 58);
    // A design with one stored field is completed to its 24 fields from the defaults.
    EXPECT_EQ(map.at("design.ticket").size(), 24u);
    EXPECT_FALSE(map.contains("design.preticket"));
    EXPECT_FALSE(map.contains("design.factura"));
    EXPECT_EQ(map.at("quickModifiers"), Json::object());
    EXPECT_FALSE(map.contains("saleActions")) << "one invalid list drops both";
    EXPECT_FALSE(map.contains("otraCosa"));
}

TEST_F(TpvTest, TheOlderReturnToFloorFlagCountsOnlyWithoutAStoredChoice) {
    struct Case {
        std::optional<const char*> irTrasCobrar;
        const char* volverSalon;
        const char* expected;
    };
    const Case cases[] = {
        {std::nullopt, "true", "salon"},
        {std::nullopt, "false", "quedarse"},
        {"barra", "true", "barra"},
        {"otra", "true", "quedarse"}, // a stored but unreadable choice still wins over the old flag
    };
    for (const Case& c : cases) {
        // Removes the rows of the previous case. A leftover "irTrasCobrar" would hide the older
        // flag in a case that stores no choice.
        db().exec("DELETE FROM settings WHERE key LIKE 'tpv.%'");
        put("tpv.volverSalonTrasCobro", c.volverSalon);
        if (c.irTrasCobrar)
            put("tpv.irTrasCobrar", *c.irTrasCobrar);
        EXPECT_EQ(tpv.loadTpvConfig().at("irTrasCobrar"), c.expected) << c.irTrasCobrar.value_or("-");
    }
}

TEST_F(TpvTest, TheLoadReplacesThePerPersonAccessSets) {
    // Stale ids that a load must remove: merging into the old sets would leave people with access
    // that is no longer stored.
    store->caches().localPinlessManagers = {QStringLiteral("stale")};
    store->caches().ownerManagerIds = {QStringLiteral("stale")};
    // Only the text "true" grants access, so m2 and m3 stay out.
    put("tpv.localPinless.m1", "true");
    put("tpv.localPinless.m2", "false");
    put("tpv.localPinless.m3", "1");
    put("tpv.ownerAsManager.o1", "true");
    // The id is whatever follows the prefix, so this key yields an empty id, which the set keeps.
    put("tpv.ownerAsManager.", "true");

    tpv.loadTpvConfig();
    EXPECT_EQ(store->caches().localPinlessManagers, QSet<QString>{QStringLiteral("m1")});
    EXPECT_EQ(store->caches().ownerManagerIds, (QSet<QString>{QStringLiteral("o1"), QString()}));
    // These rows feed the sets and are not options, so the map does not carry them.
    EXPECT_FALSE(tpv.tpv().contains("localPinless.m1"));
}

TEST_F(TpvTest, ReadersFollowTheValueKind) {
    EXPECT_EQ(tpv.tpvText(QStringLiteral("botonFijoCaja")), QStringLiteral("true"))
        << "defaults before any load";
    put("tpv.tema", "oscuro");
    EXPECT_EQ(tpv.tpvText(QStringLiteral("tema")), QStringLiteral("claro"))
        << "readers never touch the database";
    tpv.loadTpvConfig();

    EXPECT_EQ(tpv.tpvText(QStringLiteral("tema")), QStringLiteral("oscuro"));
    EXPECT_EQ(tpv.tpvText(QStringLiteral("copiasFactura")), QStringLiteral("2"));
    // An unknown option does not throw: it reads as empty text, false or 0, depending on the
    // reader.
    EXPECT_EQ(tpv.tpvText(QStringLiteral("nada")), QString());
    // A text option read as a flag is false.
    EXPECT_FALSE(tpv.tpvBool(QStringLiteral("accesoCamarero")));
    EXPECT_FALSE(tpv.tpvBool(QStringLiteral("nada")));
    EXPECT_TRUE(tpv.tpvBool(QStringLiteral("imprimirComandas")));
    EXPECT_EQ(tpv.tpvInt(QStringLiteral("copiasMaximo")), 3);
    EXPECT_EQ(tpv.tpvInt(QStringLiteral("nada")), 0);
    // Reading a text option as a number throws, unlike an unknown key, which gives 0.
    EXPECT_THROW(tpv.tpvInt(QStringLiteral("tema")), std::logic_error);
}

TEST_F(TpvTest, EveryLoadIsAnnouncedAfterItReturned) {
    deliverNotices(); // of earlier tests
    QSignalSpy spy(&TpvConfigChanges::instance(), &TpvConfigChanges::changed);
    tpv.loadTpvConfig();
    // The notice is queued, so listeners run from the event loop, when the load has finished and
    // the map is complete.
    EXPECT_EQ(spy.count(), 0);
    deliverNotices();
    ASSERT_EQ(spy.count(), 1);
    // The notice carries the store that was loaded, because listeners of all stores share the same
    // signal.
    EXPECT_EQ(spy.at(0).at(0).value<PosStore*>(), store.get());
}

TEST_F(TpvTest, SetTpvOptionRefusesInOrderAndWritesNothing) {
    // A room that exists but is not active is refused exactly like one that does not exist.
    sql::exec(db(), "INSERT INTO rooms(id, name, tariff, active) VALUES ('old', 'Terraza', 'barra', 0)");
    // Two copies of the invoice are what later blocks lowering the maximum to 1.
    put("tpv.copiasFactura", "2");
    tpv.loadTpvConfig();
    struct Case {
        const char* signedIn; // nullptr: nobody
        const char* key;
        Json value;
        const char* expected;
    };
    // Each case gets past the checks of the cases before it, which fixes their order: somebody
    // signed in, role, known option, option in effect, kind of value, list of choices, range, and
    // last the rules that depend on other settings. The first case shows it: "nada" is unknown
    // too, yet the missing sign-in is reported. For copies of the ticket, 4 is within 1 to 5 but
    // over the default maximum of 3.
    const Case cases[] = {
        {nullptr, "nada", 1, "Identifícate antes de continuar."},
        {"m1", "tema", "oscuro", "Esta acción necesita un encargado o el propietario."},
        {"o1", "nada", 1, "Opción desconocida."},
        {"o1", "descontarStock", "no", "«Descontar stock» todavía no tiene efecto. "},
        {"o1", "volverSalonSegundos", "10", "Valor no válido para esta opción."},
        {"o1", "volverSalonSegundos", 10.0, "Valor no válido para esta opción."},
        {"o1", "botonFijoCaja", 1, "Valor no válido para esta opción."},
        {"o1", "tema", true, "Valor no válido para esta opción."},
        {"o1", "tema", "azul", "Elige uno de los valores de la lista."},
        {"o1", "volverSalonSegundos", 601, "Usa un valor entre 0 y 600."},
        {"o1", "copiasTicket", 0, "Usa un valor entre 1 y 5."},
        {"o1", "copiasTicket", 4, "Supera el máximo de copias configurado."},
        {"o1", "copiasMaximo", 1, "Baja antes «Copias de la factura» a 1 o menos."},
        {"o1", "salonDefecto", "nowhere", "Esa zona no existe."},
        {"o1", "salonDefecto", "old", "Esa zona no existe."},
    };
    const qint64 rowsBefore = tpvRows();
    for (const Case& c : cases) {
        if (c.signedIn)
            signIn(*store, QString::fromLatin1(c.signedIn));
        else
            store->setActor(std::nullopt);
        EXPECT_EQ(test::refusalOf([&] { tpv.setTpvOption(QString::fromLatin1(c.key), c.value); }),
                  QString::fromUtf8(c.expected))
            << c.key << " " << c.value.dump();
    }
    EXPECT_EQ(tpvRows(), rowsBefore);
    EXPECT_EQ(audits(), 0);
}

TEST_F(TpvTest, SetTpvOptionStoresAuditsReloadsAndAnnounces) {
    sql::exec(db(), "INSERT INTO rooms(id, name, tariff, active) VALUES ('z1', 'Salón', 'barra', 1)");
    tpv.loadTpvConfig();
    // Clears the notice of the load above, so that the spy counts the changes alone.
    deliverNotices();
    QSignalSpy spy(&TpvConfigChanges::instance(), &TpvConfigChanges::changed);

    tpv.setTpvOption(QStringLiteral("tema"), "oscuro");
    tpv.setTpvOption(QStringLiteral("copiasTicket"), 3);
    tpv.setTpvOption(QStringLiteral("botonFijoCaja"), false);
    tpv.setTpvOption(QStringLiteral("salonDefecto"), "z1");
    // Empty text means no default zone and is accepted without a room of that id. It is stored as
    // an empty value: the row is not deleted.
    tpv.setTpvOption(QStringLiteral("salonDefecto"), "");

    EXPECT_EQ(stored("tpv.tema"), QStringLiteral("oscuro"));
    EXPECT_EQ(stored("tpv.copiasTicket"), QStringLiteral("3"));
    EXPECT_EQ(stored("tpv.botonFijoCaja"), QStringLiteral("false"));
    EXPECT_EQ(stored("tpv.salonDefecto"), QString());
    EXPECT_EQ(tpv.tpvText(QStringLiteral("tema")), QStringLiteral("oscuro"));
    EXPECT_FALSE(tpv.tpvBool(QStringLiteral("botonFijoCaja")));
    // The detail shows the old value and the new one. The old value is the default, since no row
    // existed before the change.
    const auto audit =
        sql::row(db(), "SELECT actor, action, entity, detail FROM audit WHERE entity = 'tema'");
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->value("actor").toString(), QStringLiteral("o1"));
    EXPECT_EQ(audit->value("action").toString(), QStringLiteral("tpvOptionChanged"));
    EXPECT_EQ(audit->value("detail").toString(), QStringLiteral("claro → oscuro"));
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE detail = 'z1 → '"), 1);
    deliverNotices();
    // One notice for each of the five changes, including the two made to the same option.
    EXPECT_EQ(spy.count(), 5);
}

TEST_F(TpvTest, AnUnchangedValueWritesAuditsAndAnnouncesNothing) {
    put("tpv.copiasTicket", "2");
    tpv.loadTpvConfig();
    deliverNotices();
    QSignalSpy spy(&TpvConfigChanges::instance(), &TpvConfigChanges::changed);

    // The default counts as the current value: "claro" is in force without a row, so setting it
    // creates none. The second option has a stored 2 and gets the same 2.
    tpv.setTpvOption(QStringLiteral("tema"), "claro");
    tpv.setTpvOption(QStringLiteral("copiasTicket"), 2);
    deliverNotices();
    EXPECT_FALSE(stored("tpv.tema"));
    EXPECT_EQ(audits(), 0);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(TpvTest, AStoreThatNeverLoadedComparesWithWhatIsStored) {
    put("tpv.tema", "oscuro");
    put("tpv.copiasMaximo", "5");
    // Nothing has been loaded yet. Compared with the default, "claro" would look unchanged and the
    // stored "oscuro" would stay in force.
    tpv.setTpvOption(QStringLiteral("tema"), "claro");
    EXPECT_EQ(stored("tpv.tema"), QStringLiteral("claro")) << "the default is not what the terminal uses";
    // Four copies fit the stored maximum of 5 but not the default of 3, so the limits also come
    // from what is stored.
    tpv.setTpvOption(QStringLiteral("copiasTicket"), 4);
    EXPECT_EQ(stored("tpv.copiasTicket"), QStringLiteral("4"));
}

TEST_F(TpvTest, SaveTpvSettingRollsBackWhenTheEmployeeChanges) {
    const Employee owner = *store->session().actor;
    Employee other = owner;
    other.id = QStringLiteral("o2");
    struct Case {
        int changesAtCall; // the getter answers `other` from this call on (0: before the write)
        const char* expected;
    };
    const Case cases[] = {
        {0, "El empleado ha cambiado. Revisa el cambio y vuelve a guardarlo."},
        {1, "El empleado ha cambiado durante el guardado."},
    };
    for (const Case& c : cases) {
        int calls = 0;
        // The counter goes up after the comparison. With 0 the first answer is already the other
        // employee. With 1 the first answer is the owner and the second, asked after the write, is
        // the other one.
        const auto getter = [&] { return calls++ >= c.changesAtCall ? other : owner; };
        EXPECT_EQ(test::refusalOf([&] {
                      tpv.saveTpvSetting(QStringLiteral("tema"), QStringLiteral("oscuro"),
                                         QStringLiteral("x"), getter, owner);
                  }),
                  QString::fromUtf8(c.expected));
        // The save stops at the first answer that differs: one call in the first case and two in
        // the second.
        EXPECT_EQ(calls, c.changesAtCall + 1);
    }
    // In the second case the row had been written before the employee changed, so its absence
    // shows that the setting and its audit row were undone together.
    EXPECT_FALSE(stored("tpv.tema"));
    EXPECT_EQ(audits(), 0);

    int calls = 0;
    // The three calls settle who is expected, check again before the write and check once more
    // after it.
    tpv.saveTpvSetting(QStringLiteral("tema"), QStringLiteral("oscuro"), QStringLiteral("x"), [&] {
        ++calls;
        return owner;
    });
    EXPECT_EQ(calls, 3) << "without `who` the first answer is the expected employee";
    EXPECT_EQ(tpv.tpvText(QStringLiteral("tema")), QStringLiteral("oscuro"));
}

} // namespace
