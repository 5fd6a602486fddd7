/*
 * Runs ticket designs through normalizeTicketDesign and checks both outcomes: a complete, cleaned
 * design or a PosException whose Spanish message names the problem. The first test fixes the
 * defaults of the three kinds, the second walks a table of broken designs through refusal(), and
 * the third compares cleaned values and the inputs that sit exactly on a limit. Limits are thus
 * tested from both sides, for example 11 header lines refused in one test and 10 kept in another.
 */
#include "domain/pos_exception.h"
#include "domain/ticket_design.h"
#include "support/qt_printers.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Turns the outcome into a text that can be compared: the exception's message, or a marker when
// nothing was thrown. Exceptions of other types are not caught here, so they fail the test instead
// of passing for a refusal.
QString refusal(const char* kind, const Json& design) {
    try {
        normalizeTicketDesign(QString::fromLatin1(kind), design);
    } catch (const PosException& error) {
        return error.message();
    }
    // The angle brackets keep the marker apart from the messages expected below, so a broken
    // design that gets through shows up as a plain mismatch.
    return QStringLiteral("<passed>");
}

Json repeated(const Json& entry, int count) {
    // The parentheses matter: with braces the vector would take count and entry as its two
    // elements instead of making count copies.
    return Json(std::vector<Json>(count, entry));
}

TEST(TicketDesign, AnEmptyInputGivesTheKindsDefaults) {
    for (const char* kind : {"ticket", "preticket", "factura"}) {
        const Json design = normalizeTicketDesign(QString::fromLatin1(kind), Json::object());
        EXPECT_EQ(design, ticketDesignDefaults(QString::fromLatin1(kind))) << kind;
        // The size is checked apart from the defaults because both sides above would change
        // together if a key were lost.
        EXPECT_EQ(design.size(), 24u);
    }
    const Json factura = ticketDesignDefaults(QStringLiteral("factura"));
    EXPECT_EQ(factura.at("showVat"), true);
    EXPECT_EQ(factura.at("showPayments"), false);
    const Json preticket = ticketDesignDefaults(QStringLiteral("preticket"));
    EXPECT_EQ(preticket.at("showVat"), false);
    EXPECT_EQ(preticket.at("showPayments"), false);
    EXPECT_EQ(preticket.at("title"), "PRE-CUENTA · NO ES UN COBRO");

    const Json narrow = normalizeTicketDesign(QStringLiteral("ticket"), Json::parse(R"({"width": 58})"));
    Json expected = ticketDesignDefaults(QStringLiteral("ticket"));
    expected["width"] = 58;
    // Comparing the dumped text makes the order of the keys count too, so setting one key must not
    // move it to the end.
    EXPECT_EQ(narrow.dump(), expected.dump()) << "same keys in the same order";
}

TEST(TicketDesign, TheFirstBrokenRuleIsNamed) {
    const std::string title41(41, 'T');
    struct Case {
        const char* kind;
        Json design;
        const char* expected;
    };
    const Json header = Json::parse(R"({"text": "x"})");
    const Json footer = Json::parse(R"({"text": "x"})");
    // Cases sit just past a limit where there is one: logoWidth 19 against 20, 11 header lines
    // against 10, 9 footer messages against 8, a 64-character password against 63. The title of 40
    // letters and a space shows that length is measured before trimming, since trimmed it would
    // fit. With two bad switches, showInternalNotice is named although uppercaseItems comes first
    // in the text, so the report does not follow the order of the input. A wifi name of two spaces
    // counts as missing.
    const Case cases[] = {
        {"albaran", Json::object(), "Documento desconocido."},
        {"ticket", Json::parse(R"({"width": 58, "anchura": 58})"), "Campo de diseño no válido: anchura."},
        {"ticket", Json::parse(R"({"title": 3})"), "Título no válido."},
        {"ticket", Json{{"title", std::string(40, 'T') + " "}}, "Título: máximo 40 caracteres."},
        {"ticket", Json::parse(R"({"showLogo": "true"})"), "Valor no válido: showLogo."},
        {"ticket", Json::parse(R"({"uppercaseItems": 1, "showInternalNotice": null})"),
         "Valor no válido: showInternalNotice."},
        {"ticket", Json::parse(R"({"logoWidth": 19})"), "El ancho del logo va del 20 % al 100 %."},
        {"ticket", Json::parse(R"({"width": 76})"), "El papel debe ser de 58 o 80 mm."},
        {"ticket", Json::parse(R"({"fontSize": "enorme"})"), "Elige un valor de la lista."},
        {"ticket", Json{{"header", repeated(header, 11)}}, "La cabecera admite hasta 10 líneas."},
        {"ticket", Json::parse(R"({"header": ["x"]})"), "Línea de cabecera no válida."},
        {"ticket", Json::parse(R"({"header": [{"text": "x", "size": "gigante"}]})"),
         "Elige un valor de la lista."},
        {"ticket", Json{{"footer", repeated(footer, 9)}}, "El pie admite hasta 8 mensajes."},
        {"ticket", Json::parse(R"({"footer": [{"days": [0]}]})"), "Días no válidos en un mensaje."},
        {"ticket", Json::parse(R"({"footer": [{"days": ["1"]}]})"), "Días no válidos en un mensaje."},
        {"ticket", Json::parse(R"({"footer": [{"from": "9:00", "to": "10:00"}]})"),
         "Indica la franja con «desde» y «hasta» en formato 09:00."},
        {"ticket", Json::parse(R"({"footer": [{"from": "24:00", "to": "10:00"}]})"),
         "Indica la franja con «desde» y «hasta» en formato 09:00."},
        {"ticket", Json::parse(R"({"footer": [{"from": "09:60", "to": "10:00"}]})"),
         "Indica la franja con «desde» y «hasta» en formato 09:00."},
        {"ticket", Json::parse(R"({"footer": [{"from": "09:00"}]})"),
         "Indica la franja con «desde» y «hasta» en formato 09:00."},
        {"ticket", Json::parse(R"({"footer": [{"from": "09:00", "to": "09:00"}]})"),
         "La franja no puede empezar y acabar igual."},
        {"ticket", Json::parse(R"({"qr": null})"), "QR no válido."},
        {"ticket", Json::parse(R"({"qr": {"type": "wifi", "value": "  "}})"),
         "Escribe el nombre de la red wifi."},
        {"ticket", Json::parse(R"({"qr": {"type": "texto"}})"), "Escribe el enlace o texto del QR."},
        {"ticket", Json::parse(R"({"qr": {"type": "web", "value": "localhost"}})"),
         "Escribe un enlace válido, por ejemplo https://…"},
        {"ticket", Json::parse(R"({"qr": {"type": "resenas", "value": "mi bar.es"}})"),
         "Escribe un enlace válido, por ejemplo https://…"},
        {"ticket", Json{{"qr", {{"type", "wifi"}, {"value", "Bar"}, {"password", std::string(64, 'p')}}}},
         "Contraseña del wifi: máximo 63 caracteres."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.kind, c.design), QString::fromUtf8(c.expected)) << c.design.dump();
}

TEST(TicketDesign, ValuesAreCleanedAsTheyAreStored) {
    // Mixes values that are repaired with values that are dropped. Inside a header line an unknown
    // key such as color disappears silently, whereas an unknown key at the top level is refused.
    const Json design = normalizeTicketDesign(QStringLiteral("preticket"), Json::parse(R"({
        "title": "  Mesa\r\nlibre ",
        "fontSize": null,
        "header": [{"text": "{negocio}", "align": null, "size": "enorme", "bold": "yes", "color": 1}],
        "footer": [{"text": "Buenas noches", "days": [7, 1, 7], "from": "22:00", "to": "02:00"}],
        "qr": {"type": "resenas", "value": " https://example.org/r ", "password": "secreto", "caption": " Opina "}
    })"));
    // The outer spaces go and the \r\n pair becomes a single space, not two.
    EXPECT_EQ(design.at("title"), "Mesa libre");
    EXPECT_EQ(design.at("fontSize"), "normal");
    // A null align falls back to centro, and a bold that is not a boolean becomes false instead of
    // being refused as the top-level switches are.
    EXPECT_EQ(design.at("header"),
              Json::parse(R"([{"text": "{negocio}", "align": "centro", "size": "enorme", "bold": false}])"));
    // Days come out sorted and without repeats, so [7, 1, 7] is stored as [1, 7]. A span from
    // 22:00 to 02:00 crosses midnight and is valid; just equal ends are refused.
    EXPECT_EQ(design.at("footer"),
              Json::parse(R"([{"text": "Buenas noches", "days": [1, 7], "from": "22:00", "to": "02:00"}])"));
    // The password is emptied because this QR is not a wifi one, so a secret typed earlier is not
    // kept with a link.
    EXPECT_EQ(
        design.at("qr"),
        Json::parse(
            R"({"type": "resenas", "value": "https://example.org/r", "password": "", "caption": "Opina"})"));

    const Json wifi = normalizeTicketDesign(
        QStringLiteral("ticket"),
        Json{{"qr", {{"type", "wifi"}, {"value", "Bar"}, {"password", std::string(63, 'p')}}}});
    EXPECT_EQ(wifi.at("qr").at("password"), std::string(63, 'p'));
    // Empty objects are accepted as lines and are counted, not removed, so both lists keep their
    // full length at the limit.
    const Json limits =
        normalizeTicketDesign(QStringLiteral("ticket"), Json{{"header", repeated(Json::object(), 10)},
                                                             {"footer", repeated(Json::object(), 8)}});
    EXPECT_EQ(limits.at("header").size(), 10u);
    EXPECT_EQ(limits.at("footer").size(), 8u);
    // A link may lack its scheme, as bar.es does; compare the refusals of localhost and of an
    // address with a space in the table above.
    for (const char* link : {"bar.es", "http://bar.es", "https://bar.es/carta?x=1"})
        EXPECT_EQ(refusal("ticket", Json{{"qr", {{"type", "web"}, {"value", link}}}}),
                  QStringLiteral("<passed>"))
            << link;
}

} // namespace
