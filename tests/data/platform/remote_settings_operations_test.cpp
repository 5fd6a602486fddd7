/*
 * Checks which settings can be changed remotely, how accepted values are stored, and what the
 * export offers an editor. A patch holds two maps, business texts and options, and applySettings()
 * runs both as one change through the inherited applied(). Results are read either as raw stored
 * text with settingOf() or as typed values with exported(). The two views differ on purpose: the
 * stored form is text, the exported form is JSON with limits and choices.
 */
#include "data/platform/remote_settings_operations_internal.h"
#include "data/settings/tpv_options.h"
#include "remote_change_fixture.h"

namespace norvan::test {
namespace {

class RemoteSettingsTest : public RemoteChangeTest {
protected:
    QString applySettings(const Json& patch) {
        return applied([&](SQLite::Database& transaction) {
            RemoteSettingsOperationsInternal(*store).applyRemoteSettings(transaction, patch);
        });
    }
    // Returns a pointer into the exported document, so the caller must keep that document in a
    // named variable while using it. An option that is not exported gives nullptr.
    const Json* exportedOption(const Json& exported, const char* key) {
        for (const Json& option : exported["options"]) {
            if (option["key"] == key)
                return &option;
        }
        return nullptr;
    }
    Json exported() {
        return internal(*store).transaction([&](SQLite::Database& transaction) {
            return RemoteSettingsOperationsInternal(*store).remoteSettings(transaction);
        });
    }
};

// Three refusals for three levels: the shape of the patch, the business texts, and a single
// option. The room and copy checks have sentences of their own.
const QString kIncomplete = QStringLiteral("Ajustes remotos incompletos.");
const QString kBusiness = QStringLiteral("Datos del establecimiento no válidos.");
const QString kOption = QStringLiteral("Opción remota no permitida.");

Json settingsPatch(Json business, Json options) {
    return Json{{"business", std::move(business)}, {"options", std::move(options)}};
}

// Covers the limits of what may be sent, and shows that a refusal in one map also discards what
// the other map carried.
TEST_F(RemoteSettingsTest, RefusesWhatIsNotRemotelyEditableAndKeepsNothingOfIt) {
    addRoom(QStringLiteral("r1"), QStringLiteral("Sala"));
    // An archived room still has a row, so the default room check has to look at active and not
    // just at existence.
    addRoom(QStringLiteral("old"), QStringLiteral("Antigua"), {}, 0);
    putSetting(QStringLiteral("tpv.copiasMaximo"), QStringLiteral("2"));
    const Json none = Json::object();
    struct Case {
        const char* name;
        Json patch;
        QString outcome;
    };
    // Length is counted before trimming: a space plus 80 letters is 81 characters and is refused,
    // though 80 would fit. The number 30.0 passes as an integer because it is whole, while the
    // text "30" does not. Copies are checked against the values the patch would leave: 3 copies
    // fail against the stored maximum of 2, a maximum of 1 fails against stored counts of 2, and
    // raising both to 3 together passes.
    const QList<Case> cases = {
        {"both maps empty", settingsPatch(none, none), kPassed},
        {"no options", Json{{"business", none}}, kIncomplete},
        {"a third key", Json{{"business", none}, {"options", none}, {"x", none}}, kIncomplete},
        {"options as a list", settingsPatch(none, Json::array()), kIncomplete},
        {"a footer of 200", settingsPatch({{"businessFooter", std::string(200, 'x')}}, none), kPassed},
        {"a footer of 201", settingsPatch({{"businessFooter", std::string(201, 'x')}}, none), kBusiness},
        {"a name counted before trimming",
         settingsPatch({{"businessName", " " + std::string(80, 'x')}}, none), kBusiness},
        {"a name of spaces", settingsPatch({{"businessName", "   "}}, none), kBusiness},
        {"another field", settingsPatch({{"businessEmail", "a@b.es"}}, none), kBusiness},
        {"a number for a text", settingsPatch({{"businessPhone", 600}}, none), kBusiness},
        {"a security option", settingsPatch(none, {{"pinCambiarMesa", true}}), kOption},
        {"a device option", settingsPatch(none, {{"notasSonido", false}}), kOption},
        {"a fixed button", settingsPatch(none, {{"botonFijoCaja", false}}), kOption},
        {"an option without effect", settingsPatch(none, {{"descontarStock", true}}), kOption},
        {"an unknown option", settingsPatch(none, {{"colorFondo", "rojo"}}), kOption},
        {"null", settingsPatch(none, {{"pedirComensales", nullptr}}), kOption},
        {"an integer sent as text", settingsPatch(none, {{"volverSalonSegundos", "30"}}), kOption},
        {"a flag sent as 1", settingsPatch(none, {{"pedirComensales", 1}}), kOption},
        {"outside the choices", settingsPatch(none, {{"ordenFamilias", "zz"}}), kOption},
        {"below the minimum", settingsPatch(none, {{"volverSalonSegundos", -1}}), kOption},
        {"above the maximum", settingsPatch(none, {{"volverSalonSegundos", 601}}), kOption},
        {"a whole double", settingsPatch(none, {{"volverSalonSegundos", 30.0}}), kPassed},
        {"a text of 129", settingsPatch(none, {{"salonDefecto", std::string(129, 'r')}}), kOption},
        {"no default room", settingsPatch(none, {{"salonDefecto", ""}}), kPassed},
        {"an active room", settingsPatch(none, {{"salonDefecto", "r1"}}), kPassed},
        {"an archived room", settingsPatch(none, {{"salonDefecto", "old"}}),
         QStringLiteral("El salón por defecto ya no existe.")},
        {"copies above the stored maximum",
         settingsPatch({{"businessName", "Bar Nuevo"}}, {{"copiasTicket", 3}}),
         QStringLiteral("El número de copias supera el máximo configurado.")},
        {"a maximum below a stored count", settingsPatch(none, {{"copiasMaximo", 1}}),
         QStringLiteral("El número de copias supera el máximo configurado.")},
        {"maximum and copies together", settingsPatch(none, {{"copiasMaximo", 3}, {"copiasTicket", 3}}),
         kPassed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Accepted cases leave settings behind, such as a maximum of 3, that would alter the
        // outcome of later ones. Clearing both groups gives every case the same start.
        sql::exec(db(), "DELETE FROM settings WHERE key LIKE 'tpv.%' OR key LIKE 'business%'");
        putSetting(QStringLiteral("tpv.copiasMaximo"), QStringLiteral("2"));
        // These two stored counts are what a maximum of 1 conflicts with.
        putSetting(QStringLiteral("tpv.copiasFactura"), QStringLiteral("2"));
        putSetting(QStringLiteral("tpv.copiasAlbaran"), QStringLiteral("2"));
        EXPECT_EQ(applySettings(c.patch), c.outcome);
        if (c.outcome != kPassed) {
            // The case with too many copies also sends a valid business name, so this shows that
            // the name is dropped along with the refused option.
            EXPECT_EQ(settingOf("businessName"), QStringLiteral("<none>"));
            EXPECT_EQ(settingOf("tpv.copiasTicket"), QStringLiteral("<none>"));
            EXPECT_EQ(settingOf("tpv.copiasMaximo"), QStringLiteral("2"));
        }
    }
}

TEST_F(RemoteSettingsTest, StoresTrimmedTextsAndOptionsInTheirStoredForm) {
    const Json patch =
        settingsPatch({{"businessName", "  Bar Pepe  "}, {"businessFooter", ""}},
                      {{"pedirComensales", true}, {"volverSalonSegundos", 45}, {"ordenFamilias", "az"}});
    // Texts are stored trimmed, and options are stored as text whatever their JSON type: true as
    // the word, 45 as its digits.
    ASSERT_EQ(applySettings(patch), kPassed);
    EXPECT_EQ(settingOf("businessName"), QStringLiteral("Bar Pepe"));
    // An empty text is stored as an empty row. QString() equals an empty text but not the
    // missing-row marker, so the row must exist.
    EXPECT_EQ(settingOf("businessFooter"), QString());
    EXPECT_EQ(settingOf("tpv.pedirComensales"), QStringLiteral("true"));
    EXPECT_EQ(settingOf("tpv.volverSalonSegundos"), QStringLiteral("45"));
    EXPECT_EQ(settingOf("tpv.ordenFamilias"), QStringLiteral("az"));

    const Json after = exported();
    EXPECT_EQ(after["business"]["businessName"], Json({{"value", "Bar Pepe"}, {"max", 80}}));
    // The phone was never sent, yet it is exported with an empty value and its limit, so an editor
    // can offer the field.
    EXPECT_EQ(after["business"]["businessPhone"], Json({{"value", ""}, {"max", 30}}));
    // The digits and the word stored above come back as a JSON number and a boolean.
    EXPECT_EQ((*exportedOption(after, "volverSalonSegundos"))["value"], 45);
    EXPECT_EQ((*exportedOption(after, "pedirComensales"))["value"], true);
}

TEST_F(RemoteSettingsTest, ExportsEditableOptionsWithWhatAnEditorNeeds) {
    // Stores a text that cannot be read as a number in an integer option, to show that the export
    // does not fail on it.
    putSetting(QStringLiteral("tpv.volverSalonSegundos"), QStringLiteral("pronto"));
    const Json options = exported();
    // Goes through the whole option table in both directions: an editable option must be exported
    // and any other must be absent.
    for (const TpvOption& option : tpvOptions())
        EXPECT_EQ(exportedOption(options, option.key.toUtf8().constData()) != nullptr,
                  RemoteSettingsOperations::remotelyEditable(option))
            << option.key.toStdString();
    // The loop just shows that the export and remotelyEditable() agree. These three checks fix the
    // answer itself for a security option, a fixed button and an option without effect.
    EXPECT_EQ(exportedOption(options, "pinCambiarMesa"), nullptr);
    EXPECT_EQ(exportedOption(options, "botonFijoSalon"), nullptr);
    EXPECT_EQ(exportedOption(options, "descontarStock"), nullptr);

    const Json& seconds = *exportedOption(options, "volverSalonSegundos");
    EXPECT_EQ(seconds["value"], 0); // unreadable stored text: the default
    EXPECT_EQ(seconds["type"], "int");
    // The exported limits are the ones the applier enforces: 0 and 600, where -1 and 601 were
    // refused above.
    EXPECT_EQ(seconds["min"], 0);
    EXPECT_EQ(seconds["max"], 600);
    EXPECT_EQ(seconds["tab"], "Venta");
    const Json& order = *exportedOption(options, "ordenFamilias");
    EXPECT_EQ(order["type"], "string");
    // Choices are exported as pairs of the id to send back and the name to show, and their order
    // is kept, with "az" in second place.
    EXPECT_EQ(order["choices"][1], Json({{"id", "az"}, {"name", "Nombre A–Z"}}));
    // An option without a numeric range still has the min key, set to null.
    EXPECT_TRUE(order["min"].is_null());
}

} // namespace
} // namespace norvan::test
