/*
 * Builds and validates the JSON that shapes each printed document. normalizeTicketDesign rejects
 * unknown keys, starts from ticketDesignDefaults and overlays each given field through its own
 * check, so an absent field keeps its default. Header lines, footer messages and QR data are
 * rebuilt member by member, which fills gaps and drops members the rules don't know. Checks run in
 * a fixed order and stop at the first broken one through refuse. The overlay goes into a separate
 * object, so no half-validated design is ever returned.
 */
#include "domain/ticket_design.h"

#include "domain/pos_exception.h"

#include <QRegularExpression>
#include <algorithm>
#include <initializer_list>
#include <vector>

namespace norvan {

namespace {

// The only keys a design may carry. A new key needs an entry here, a default and a check in
// normalizeTicketDesign; without the entry it is refused, and without the check its given value is
// ignored.
const char* const kDesignKeys[] = {
    "title",          "showLogo",    "showInternalNotice",
    "logoWidth",      "header",      "itemMode",
    "showUnitPrice",  "showOptions", "uppercaseItems",
    "separator",      "fontSize",    "totalSize",
    "width",          "showTable",   "showWaiter",
    "showRoundTimes", "showGuests",  "showDate",
    "showItemCount",  "showNotes",   "showVat",
    "showPayments",   "footer",      "qr",
};

// The order in which flags are checked, so that the first broken one is named.
const char* const kFlagsInCheckOrder[] = {
    "showInternalNotice", "showLogo",      "showTable",     "showWaiter",     "showRoundTimes",
    "showGuests",         "showDate",      "showItemCount", "showNotes",      "showVat",
    "showPayments",       "showUnitPrice", "showOptions",   "uppercaseItems",
};

using ValueList = std::initializer_list<const char*>;
const ValueList kAligns = {"izq", "centro", "der"};
// Header lines and the total may be "enorme"; the general font size uses the shorter list below,
// which stops at "grande".
const ValueList kSizes = {"pequena", "normal", "grande", "enorme"};
const ValueList kFontSizes = {"pequena", "normal", "grande"};
const ValueList kSeparators = {"guiones", "iguales", "puntos", "linea", "ninguno"};
const ValueList kItemModes = {"columnas", "lineas"};
const ValueList kQrTypes = {"ninguno", "resenas", "wifi", "web", "texto"};

bool isKind(const QString& kind) {
    return kind == QLatin1String("ticket") || kind == QLatin1String("preticket") ||
           kind == QLatin1String("factura");
}

// A member that is present, null included; absent gives nullptr.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Folds absent and null into one case. The static null gives the returned reference something that
// outlives the call.
const Json& memberOrNull(const Json& object, const char* key) {
    static const Json null;
    const Json* value = member(object, key);
    return value ? *value : null;
}

// One rule for every text of a design: the length counts the text as it arrives.
QString designText(const Json& value, const QString& label, int maximum) {
    if (value.is_null())
        return {};
    if (!value.is_string())
        refuse(label + QStringLiteral(" no válido."));
    QString text = toQString(value.get<std::string>());
    // Counts UTF-16 units before carriage returns are removed and before callers trim, so outer
    // spaces use up the limit too.
    if (text.size() > maximum)
        refuse(label + QStringLiteral(": máximo ") + QString::number(maximum) +
               QStringLiteral(" caracteres."));
    // Removing carriage returns first lets a CR LF pair end as a single space, which keeps the
    // text on one line.
    text.remove(QLatin1Char('\r'));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// Null gives the fallback, but a value that is present must match a listed one exactly: "Centro"
// or a number is refused, not replaced.
QString designChoice(const Json& value, const char* fallback, ValueList values) {
    if (value.is_null())
        return QString::fromUtf8(fallback);
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        for (const char* allowed : values) {
            if (text == allowed)
                return toQString(text);
        }
    }
    refuse(QStringLiteral("Elige un valor de la lista."));
}

Json headerLine(const char* text, const char* size, bool bold) {
    return Json{{"text", text}, {"align", "centro"}, {"size", size}, {"bold", bold}};
}

Json normalizedHeader(const Json& value) {
    if (!value.is_array() || value.size() > 10)
        refuse(QStringLiteral("La cabecera admite hasta 10 líneas."));
    Json lines = Json::array();
    for (const Json& entry : value) {
        if (!entry.is_object())
            refuse(QStringLiteral("Línea de cabecera no válida."));
        // An absent, null or non-boolean bold counts as false here, unlike the top-level flags,
        // which refuse anything but a boolean.
        const Json* bold = member(entry, "bold");
        lines.push_back(Json{
            {"text", designText(memberOrNull(entry, "text"), QStringLiteral("Línea de cabecera"), 64)},
            {"align", designChoice(memberOrNull(entry, "align"), "centro", kAligns)},
            {"size", designChoice(memberOrNull(entry, "size"), "normal", kSizes)},
            {"bold", bold && bold->is_boolean() && bold->get<bool>()},
        });
    }
    return lines;
}

bool isClockTime(const QString& text) {
    // Two-digit hours are required: "09:00" and "23:59" match, "9:00" and "24:00" don't.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([01]\\d|2[0-3]):[0-5]\\d")));
    return pattern.match(text).hasMatch();
}

Json normalizedFooterMessage(const Json& entry) {
    if (!entry.is_object())
        refuse(QStringLiteral("Mensaje de pie no válido."));
    std::vector<qint64> days;
    const Json& givenDays = memberOrNull(entry, "days");
    // Absent or null days leave an empty list; a given array may hold only whole numbers from 1 to
    // 7.
    if (!givenDays.is_null()) {
        if (!givenDays.is_array())
            refuse(QStringLiteral("Días no válidos en un mensaje."));
        for (const Json& day : givenDays) {
            if (!day.is_number_integer() || day.get<qint64>() < 1 || day.get<qint64>() > 7)
                refuse(QStringLiteral("Días no válidos en un mensaje."));
            days.push_back(day.get<qint64>());
        }
    }
    // unique removes only neighbouring repeats, so the sort must come first: [5, 1, 5] becomes [1,
    // 5]. The same days in another order thus give the same JSON.
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());

    const QString from = designText(memberOrNull(entry, "from"), QStringLiteral("Hora"), 5);
    const QString to = designText(memberOrNull(entry, "to"), QStringLiteral("Hora"), 5);
    const bool wellFormed = (from.isEmpty() || isClockTime(from)) && (to.isEmpty() || isClockTime(to));
    // Both ends or neither: a "from" without a "to" is refused even when its time is well formed.
    if (!wellFormed || from.isEmpty() != to.isEmpty())
        refuse(QStringLiteral("Indica la franja con «desde» y «hasta» en formato 09:00."));
    // Only equal ends are refused, so a span that crosses midnight, such as 22:00 to 02:00,
    // passes.
    if (!from.isEmpty() && from == to)
        refuse(QStringLiteral("La franja no puede empezar y acabar igual."));
    const QString text = designText(memberOrNull(entry, "text"), QStringLiteral("Mensaje de pie"), 160);
    return Json{{"text", text}, {"days", days}, {"from", from}, {"to", to}};
}

Json normalizedFooter(const Json& value) {
    if (!value.is_array() || value.size() > 8)
        refuse(QStringLiteral("El pie admite hasta 8 mensajes."));
    Json messages = Json::array();
    for (const Json& entry : value)
        messages.push_back(normalizedFooterMessage(entry));
    return messages;
}

bool isWebLink(const QString& text) {
    // The scheme is optional but a dot in the host part is not, so "localhost" fails. Unicode
    // properties make the whitespace class cover characters such as the no-break space.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(https?://)?[^\\s/]+\\.[^\\s]+")),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

Json normalizedQr(const Json& value) {
    if (!value.is_object())
        refuse(QStringLiteral("QR no válido."));
    const QString type = designChoice(memberOrNull(value, "type"), "ninguno", kQrTypes);
    const QString text =
        designText(memberOrNull(value, "value"), QStringLiteral("Contenido del QR"), 300).trimmed();
    // Not trimmed, unlike the content and the caption, because spaces can belong to a wifi
    // password. Its length is checked for every type, but it is kept only for wifi.
    const QString password =
        designText(memberOrNull(value, "password"), QStringLiteral("Contraseña del wifi"), 63);
    const QString caption =
        designText(memberOrNull(value, "caption"), QStringLiteral("Texto bajo el QR"), 60).trimmed();
    const bool wifi = type == QLatin1String("wifi");
    // Type "ninguno" accepts empty content and also keeps any content given, so a design with its
    // QR turned off doesn't lose it.
    if (type != QLatin1String("ninguno") && text.isEmpty())
        refuse(wifi ? QStringLiteral("Escribe el nombre de la red wifi.")
                    : QStringLiteral("Escribe el enlace o texto del QR."));
    if ((type == QLatin1String("resenas") || type == QLatin1String("web")) && !isWebLink(text))
        refuse(QStringLiteral("Escribe un enlace válido, por ejemplo https://…"));
    return Json{
        {"type", type}, {"value", text}, {"password", wifi ? password : QString()}, {"caption", caption}};
}

} // namespace

QString ticketDesignLabel(const QString& kind) {
    if (kind == QLatin1String("ticket"))
        return QStringLiteral("Ticket");
    if (kind == QLatin1String("preticket"))
        return QStringLiteral("Pre-cuenta");
    if (kind == QLatin1String("factura"))
        return QStringLiteral("Factura");
    return {};
}

Json ticketDesignDefaults(const QString& kind) {
    if (!isKind(kind))
        refuse(QStringLiteral("Documento desconocido."));
    // The kinds differ in three members: the title, showVat (off only for "preticket") and
    // showPayments (on only for "ticket").
    const bool ticket = kind == QLatin1String("ticket");
    const bool preticket = kind == QLatin1String("preticket");
    const char* title = ticket      ? "TICKET"
                        : preticket ? "PRE-CUENTA · NO ES UN COBRO"
                                    : "FACTURA · CONTROL INTERNO";
    // The order of members here is the order of a normalized design, since later assignments
    // replace values in place. Names in braces stay as literal text at this stage.
    return Json{
        {"title", title},
        {"showLogo", false},
        {"showInternalNotice", true},
        {"logoWidth", 60},
        {"header",
         Json::array({headerLine("{negocio}", "grande", true), headerLine("{direccion}", "normal", false),
                      headerLine("Tel. {telefono}", "normal", false),
                      headerLine("NIF: {nif}", "pequena", false)})},
        {"itemMode", "columnas"},
        {"showUnitPrice", true},
        {"showOptions", true},
        {"uppercaseItems", false},
        {"separator", "guiones"},
        {"fontSize", "normal"},
        {"totalSize", "grande"},
        {"width", 80},
        {"showTable", true},
        {"showWaiter", true},
        {"showRoundTimes", false},
        {"showGuests", true},
        {"showDate", true},
        {"showItemCount", true},
        {"showNotes", true},
        {"showVat", !preticket},
        {"showPayments", ticket},
        {"footer", Json::array({Json{{"text", "{pie}"}, {"days", Json::array()}, {"from", ""}, {"to", ""}}})},
        {"qr", Json{{"type", "ninguno"}, {"value", ""}, {"password", ""}, {"caption", ""}}},
    };
}

Json normalizeTicketDesign(const QString& kind, const Json& design) {
    if (!isKind(kind))
        refuse(QStringLiteral("Documento desconocido."));
    if (!design.is_object())
        refuse(QStringLiteral("Diseño no válido."));
    // Runs before any value is checked, so an unknown key is the fault reported even when other
    // fields are broken too.
    for (const auto& [key, value] : design.items()) {
        const bool known = std::any_of(std::begin(kDesignKeys), std::end(kDesignKeys),
                                       [&key](const char* designKey) { return key == designKey; });
        if (!known)
            refuse(QStringLiteral("Campo de diseño no válido: ") + toQString(key) + QStringLiteral("."));
    }

    Json result = ticketDesignDefaults(kind);
    // A null title becomes empty while an absent one keeps the default; member tells the two
    // apart.
    if (const Json* title = member(design, "title"))
        result["title"] = designText(*title, QStringLiteral("Título"), 40).trimmed();
    for (const char* flag : kFlagsInCheckOrder) {
        if (const Json* value = member(design, flag)) {
            // Null is not a boolean, so a flag given as null is refused rather than defaulted. The
            // same holds for logoWidth and width below.
            if (!value->is_boolean())
                refuse(QStringLiteral("Valor no válido: ") + QString::fromUtf8(flag) + QStringLiteral("."));
            result[flag] = *value;
        }
    }
    if (const Json* logoWidth = member(design, "logoWidth")) {
        // The type test must come first, since get would throw a JSON error on text. It also
        // refuses 60.5 instead of cutting it to 60.
        if (!logoWidth->is_number_integer() || logoWidth->get<qint64>() < 20 ||
            logoWidth->get<qint64>() > 100)
            refuse(QStringLiteral("El ancho del logo va del 20 % al 100 %."));
        result["logoWidth"] = *logoWidth;
    }
    if (const Json* width = member(design, "width")) {
        if (!width->is_number_integer() || (width->get<qint64>() != 58 && width->get<qint64>() != 80))
            refuse(QStringLiteral("El papel debe ser de 58 o 80 mm."));
        result["width"] = *width;
    }
    // In these four choices the fallback equals the default for the key, so null and absent agree.
    // Change one and the other must follow.
    if (const Json* value = member(design, "fontSize"))
        result["fontSize"] = designChoice(*value, "normal", kFontSizes);
    if (const Json* value = member(design, "totalSize"))
        result["totalSize"] = designChoice(*value, "grande", kSizes);
    if (const Json* value = member(design, "separator"))
        result["separator"] = designChoice(*value, "guiones", kSeparators);
    if (const Json* value = member(design, "itemMode"))
        result["itemMode"] = designChoice(*value, "columnas", kItemModes);
    // An empty array is accepted and clears the default lines, whereas null is refused because it
    // is not an array. The footer behaves alike.
    if (const Json* header = member(design, "header"))
        result["header"] = normalizedHeader(*header);
    if (const Json* footer = member(design, "footer"))
        result["footer"] = normalizedFooter(*footer);
    // The QR object is replaced whole, not merged: one holding only a type of "ninguno" comes out
    // with its other members empty.
    if (const Json* qr = member(design, "qr"))
        result["qr"] = normalizedQr(*qr);
    return result;
}

} // namespace norvan
