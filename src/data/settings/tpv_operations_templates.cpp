// The print templates, the sale-screen action buttons and the quick modifiers: structured
// settings that live in the terminal configuration map.
#include "data/settings/tpv_templates.h"

#include "data/settings/tpv_operations.h"
#include "domain/json_fields.h"

#include <QSet>
#include <stdexcept>

namespace norvan {

namespace {

// Supplies the built-in print templates, sale buttons and quick modifiers, and checks what
// replaces them. Readers take the cached map first and fall back to the built-in values when it
// has nothing to offer. The two savers check their input, turn it into compact JSON and hand it to
// saveTpvSetting together with a getter that repeats the access check. Sale buttons and quick
// modifiers each live whole under one key, so a save rewrites the complete value and must carry
// over whatever it means to keep.
const char* const kFontSizes[] = {"pequena", "normal", "grande"};
// quickModifiersFor builds its lookup keys from these same prefixes; changing one side alone would
// leave stored lists unfound.
const char* const kScopePrefixes[] = {"product:", "family:", "destination:"};
constexpr int kMaxSaleActions = 8;
constexpr qsizetype kMaxQuickModifiers = 24;
// Counted in QString units after trimming, so surrounding spaces do not use up the limit.
constexpr qsizetype kMaxModifierText = 40;
// In cents: the largest supplement is 1000.00.
constexpr qint64 kMaxSupplement = 100000;

Json modifier(const char* text, qint64 cents) {
    return Json{{"text", text}, {"cents", cents}};
}

Json textList(const QStringList& texts) {
    // Starting from an explicit array keeps an empty list as [] and not null, which
    // validSaleActions would refuse.
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text);
    return list;
}

bool validScope(const QString& scope) {
    for (const char* prefix : kScopePrefixes) {
        const QString text = QString::fromLatin1(prefix);
        // Something must follow the prefix: "family:12" passes and "family:" does not. Whether the
        // id exists is not checked.
        if (scope.startsWith(text) && scope.size() > text.size())
            return true;
    }
    return false;
}

// A stored list of modifiers, copied; the save writes only lists of objects, so anything else is a
// broken setting rather than a user error.
void appendScope(Json& result, const Json& all, const QString& scope) {
    const auto it = all.find(scope.toStdString());
    // A missing or null scope adds nothing, which lets quickModifiersFor move on to its next
    // source.
    if (it == all.end() || it->is_null())
        return;
    if (!it->is_array())
        throw std::runtime_error("quick modifiers: a scope is not a list");
    for (const Json& entry : *it) {
        if (!entry.is_object())
            throw std::runtime_error("quick modifiers: an entry is not an object");
        // Appending keeps what is already in the result, so product and family lists add up.
        result.push_back(entry);
    }
}

// The modifier as it is stored, or none when its text or supplement is out of bounds.
std::optional<Json> checkedModifier(const Json& given) {
    if (!given.is_object())
        return std::nullopt;
    const Json* text = jsonField(given, "text");
    // A missing text becomes an empty string and is refused by the check below.
    const QString trimmed = (text ? jsonTextForm(*text) : QString()).trimmed();
    const Json* cents = jsonField(given, "cents");
    // Only JSON integers count as cents: 1.5 and "100" are both refused, before get could convert
    // them.
    if (trimmed.isEmpty() || trimmed.size() > kMaxModifierText || !cents || !cents->is_number_integer())
        return std::nullopt;
    const qint64 supplement = cents->get<qint64>();
    // Both bounds are inclusive: 0 and 100000 pass, -1 and 100001 do not.
    if (supplement < 0 || supplement > kMaxSupplement)
        return std::nullopt;
    // Rebuilt from the two checked fields, so any other field in the given object is dropped.
    return Json{{"text", trimmed}, {"cents", supplement}};
}

} // namespace

Json ticketTemplateDefaults() {
    return Json{{"showWaiter", true}, {"showTable", true},    {"showGuests", true}, {"showItemCount", true},
                {"showVat", true},    {"showPayments", true}, {"showNotes", true},  {"fontSize", "normal"},
                {"width", 80},        {"headerExtra", ""}};
}

// Also the list of fields validTemplate accepts: a key missing here is refused, and the type of
// each default fixes the type of its replacement.
Json comandaTemplateDefaults() {
    return Json{{"showWaiter", true},    {"showGuests", true},   {"showTime", true},
                {"showItemCount", true}, {"fontSize", "normal"}, {"uppercase", false}};
}

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. The keys are what saveSaleActions stores: renaming one makes saved lists that use it fail
// validSaleActions, and saleActionsFor then shows the built-in buttons.
const QList<std::pair<QString, QString>>& saleActionLabels() {
    static const QList<std::pair<QString, QString>> labels = {
        {QStringLiteral("send"), QStringLiteral("Enviar a preparación")},
        {QStringLiteral("prebill"), QStringLiteral("Pre-cuenta")},
        {QStringLiteral("remove"), QStringLiteral("Eliminar línea")},
        {QStringLiteral("tables"), QStringLiteral("Mesas")},
        {QStringLiteral("drawer"), QStringLiteral("Cajón")},
        {QStringLiteral("exit"), QStringLiteral("Salir / cambiar empleado")},
        {QStringLiteral("repeat"), QStringLiteral("Repetir ronda")},
        {QStringLiteral("newRound"), QStringLiteral("Nueva ronda (sin imprimir)")},
        {QStringLiteral("split"), QStringLiteral("Dividir cuenta")},
        {QStringLiteral("discount"), QStringLiteral("Descuento")},
        {QStringLiteral("invite"), QStringLiteral("Invitación")},
        {QStringLiteral("move"), QStringLiteral("Cambiar de mesa")},
        {QStringLiteral("join"), QStringLiteral("Unir mesas")},
        {QStringLiteral("moveUnits"), QStringLiteral("Pasar a otra cuenta")},
    };
    return labels;
}

// The tables list is the bar list with "send" in front, seven keys against six; both fit within
// kMaxSaleActions.
QStringList builtInSaleActions(bool bar) {
    if (bar)
        return {QStringLiteral("newRound"), QStringLiteral("prebill"), QStringLiteral("remove"),
                QStringLiteral("tables"),   QStringLiteral("drawer"),  QStringLiteral("exit")};
    return {QStringLiteral("send"),   QStringLiteral("newRound"), QStringLiteral("prebill"),
            QStringLiteral("remove"), QStringLiteral("tables"),   QStringLiteral("drawer"),
            QStringLiteral("exit")};
}

// Any destination other than "barra" gets the second list, where "Queso" alone carries a
// supplement, 100 cents.
Json builtInQuickModifiers(const QString& destination) {
    if (destination == QLatin1String("barra"))
        return Json::array({modifier("Sin hielo", 0), modifier("Con hielo", 0), modifier("Con limón", 0),
                            modifier("Vaso de tubo", 0), modifier("Del tiempo", 0),
                            modifier("Para llevar", 0)});
    return Json::array({modifier("Sin cebolla", 0), modifier("Poco hecho", 0), modifier("Muy hecho", 0),
                        modifier("Salsa aparte", 0), modifier("Sin sal", 0), modifier("Queso", 100)});
}

Json TpvOperations::tpvTemplate(const QString& kind) const {
    const bool ticket = kind == QLatin1String("ticket");
    // A stored template is returned as it stands; the defaults are not merged into it here.
    if (const Json* stored =
            configValue(ticket ? QStringLiteral("ticketTemplate") : QStringLiteral("comandaTemplate")))
        return *stored;
    return ticket ? ticketTemplateDefaults() : comandaTemplateDefaults();
}

Json TpvOperations::validTemplate(const Json& fields) {
    if (!fields.is_object())
        throw PosException(QStringLiteral("Plantilla no válida."));
    Json result = comandaTemplateDefaults();
    for (const auto& [key, value] : fields.items()) {
        const auto known = result.find(key);
        // The end test comes first because an unknown key leaves nothing to dereference. Types
        // must agree: "uppercase" takes true but not "true".
        const bool sameKind = known != result.end() && ((known->is_boolean() && value.is_boolean()) ||
                                                        (known->is_string() && value.is_string()));
        if (!sameKind)
            throw PosException(QStringLiteral("Campo de plantilla no válido: ") + toQString(key) +
                               QStringLiteral("."));
    }
    // Has to follow the loop above, which has already established that fontSize is a string; get
    // would throw on another type.
    if (const auto fontSize = fields.find("fontSize"); fontSize != fields.end()) {
        const std::string size = fontSize->get<std::string>();
        if (std::none_of(std::begin(kFontSizes), std::end(kFontSizes),
                         [&size](const char* s) { return size == s; }))
            throw PosException(QStringLiteral("Tamaño de letra no válido."));
    }
    // Fields are copied only after all of them have passed. Given {"uppercase": true}, the result
    // has that value and the defaults for the rest.
    for (const auto& [key, value] : fields.items())
        result[key] = value;
    return result;
}

bool TpvOperations::validSaleActions(const Json& value) {
    // An empty array is valid and means no buttons; nine entries are too many.
    if (!value.is_array() || value.size() > kMaxSaleActions)
        return false;
    QSet<QString> seen;
    for (const Json& entry : value) {
        if (!entry.is_string())
            return false;
        const QString key = toQString(entry.get<std::string>());
        const bool known = std::any_of(saleActionLabels().cbegin(), saleActionLabels().cend(),
                                       [&key](const auto& label) { return label.first == key; });
        // A repeated key fails as surely as an unknown one: ["send", "send"] is refused at the
        // second entry.
        if (!known || seen.contains(key))
            return false;
        seen.insert(key);
    }
    return true;
}

QStringList TpvOperations::saleActionsFor(bool bar) const {
    const Json* stored = configValue(QStringLiteral("saleActions"));
    if (stored && stored->is_object()) {
        const auto list = stored->find(bar ? "bar" : "tables");
        // The stored list is checked again on reading, and each screen on its own, so an unusable
        // "bar" list falls back to the built-in buttons while a good "tables" list is still used.
        if (list != stored->end() && validSaleActions(*list)) {
            QStringList keys;
            for (const Json& key : *list)
                keys.append(toQString(key.get<std::string>()));
            return keys;
        }
    }
    return builtInSaleActions(bar);
}

void TpvOperations::saveSaleActions(const QStringList& bar, const QStringList& tables) {
    const Employee owner = m_store.requireActor(true);
    const Json barList = textList(bar);
    const Json tablesList = textList(tables);
    // Both lists must pass before anything is saved, since one setting holds the two and replaces
    // them together.
    if (!validSaleActions(barList) || !validSaleActions(tablesList))
        throw PosException(QStringLiteral("Hay botones desconocidos o repetidos."));
    const Json value{{"bar", barList}, {"tables", tablesList}};
    const QString detail = QStringLiteral("Botonera · barra: ") + bar.join(QStringLiteral(", ")) +
                           QStringLiteral(" · mesas: ") + tables.join(QStringLiteral(", "));
    // The getter asks the store again instead of returning the captured owner, so a change of
    // employee during the save can be noticed.
    saveTpvSetting(
        QStringLiteral("saleActions"), compactJson(value), detail,
        [this] { return m_store.requireActor(true); }, owner);
}

Json TpvOperations::quickModifiersFor(const QString& destination, const QString& familyId,
                                      const QString& productId) const {
    const Json* stored = configValue(QStringLiteral("quickModifiers"));
    // Anything stored that is not an object counts as having no scopes.
    const Json all = stored && stored->is_object() ? *stored : Json::object();
    Json result = Json::array();
    // Product modifiers come before family ones and duplicates are kept. With two for the product
    // and three for the family the result has five, and the destination's list is not consulted.
    appendScope(result, all, QStringLiteral("product:") + productId);
    appendScope(result, all, QStringLiteral("family:") + familyId);
    if (result.empty())
        appendScope(result, all, QStringLiteral("destination:") + destination);
    if (result.empty())
        return builtInQuickModifiers(destination);
    return result;
}

void TpvOperations::saveQuickModifiers(const QString& scope, const Json& modifiers) {
    const QString permission = permission::editCatalogue;
    m_store.requirePermission(permission);
    if (!validScope(scope))
        throw PosException(QStringLiteral("Ámbito de modificadores no válido."));
    if (!modifiers.is_array())
        throw PosException(QStringLiteral("Revisa el texto y el suplemento."));
    // The limit applies to one scope, not to all the scopes stored together.
    if (modifiers.size() > kMaxQuickModifiers)
        throw PosException(QStringLiteral("Máximo 24 modificadores rápidos."));
    Json list = Json::array();
    for (const Json& given : modifiers) {
        std::optional<Json> checked = checkedModifier(given);
        // One bad entry refuses the whole list, before the stored map is touched.
        if (!checked)
            throw PosException(QStringLiteral("Revisa el texto y el suplemento."));
        list.push_back(std::move(*checked));
    }

    // Must come before the map is read: the save rewrites all scopes at once, so merging into
    // defaults would lose the lists stored for other products and families.
    ensureLoaded();
    const Json* stored = configValue(QStringLiteral("quickModifiers"));
    // A copy, so the edit leaves the cached map alone; the cache changes only through the reload
    // in saveTpvSetting.
    Json all = stored && stored->is_object() ? *stored : Json::object();
    // Erasing a scope that was never stored does nothing. Once removed, the scope adds nothing in
    // quickModifiersFor and the later sources apply.
    if (list.empty())
        all.erase(scope.toStdString());
    else
        all[scope.toStdString()] = std::move(list);
    // Counts the given modifiers because list may have been moved from by now; the sizes agree, as
    // every entry passed.
    const QString detail =
        scope + QStringLiteral(" · ") + QString::number(modifiers.size()) + QStringLiteral(" modificadores");
    // The lambda holds its own copy of the permission and checks it again at each call.
    saveTpvSetting(QStringLiteral("quickModifiers"), compactJson(all), detail,
                   [this, permission] { return m_store.requirePermission(permission); });
}

} // namespace norvan
