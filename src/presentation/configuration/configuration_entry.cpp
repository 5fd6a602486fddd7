/*
 * Searches and ranks the configuration entries and holds the fixed tables that sort them into
 * groups and give them icons. A search goes through rankConfiguration(), which keeps the entries
 * matches() accepts, takes their score() and orders them. Both cut the typed text with words() and
 * test each word with hit(), but only matches() leaves out the stop words. The tables are
 * function-local statics, built on first use and constant afterwards. Group titles serve as keys
 * between them, so a renamed title has to change in configurationGroups() and
 * configurationGroupFor() alike.
 */
#include "presentation/configuration/configuration_entry.h"

#include "domain/search_key.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace norvan {
namespace {

// Whatever searchKey() leaves outside a-z and 0-9 separates words, so a word never holds a space
// or a sign. Text made of signs alone gives an empty list.
QStringList words(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
    return searchKey(text).split(separators, Qt::SkipEmptyParts);
}

// One search word against one search-key text: whole words for one letter, word starts for two
// or three, anywhere from four on, and from seven on also without the last two letters.
bool hit(const QString& word, const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
    // Short words are tested against the separate words of the text, since as plain substrings
    // they would turn up inside unrelated ones: "pin" hits "pines" but not "opinion", and "a" hits
    // only a lone "a".
    if (word.size() <= 3) {
        const QStringList parts = text.split(separators, Qt::SkipEmptyParts);
        return std::any_of(parts.begin(), parts.end(), [&](const QString& part) {
            return word.size() == 1 ? part == word : part.startsWith(word);
        });
    }
    if (text.contains(word))
        return true;
    // Cutting two letters lets a plural or another ending still hit: "impresoras" has 10 letters,
    // is cut to "impresor" and so finds "impresora". From seven letters on, at least five remain
    // to compare.
    return word.size() >= 7 && text.contains(QStringView(word).left(word.size() - 2));
}

} // namespace

bool matches(const ConfigurationEntry& entry, const QString& text) {
    const QStringList all = words(text);
    // Without this check an empty search would accept every entry, because all_of is true for an
    // empty list.
    if (all.isEmpty())
        return false;
    QStringList significant;
    for (const QString& word : all) {
        if (!configurationStopWords().contains(word))
            significant.append(word);
    }
    // A text of stop words alone, such as "ver", is tested with those words instead of being left
    // with nothing to test.
    const QStringList& tested = significant.isEmpty() ? all : significant;
    // The spaces keep the last word of one field apart from the first of the next. As all four
    // fields form one text, the words of a search may hit in different fields, and a group's name
    // finds the entries of that group.
    const QString haystack = searchKey(entry.title + QLatin1Char(' ') + entry.subtitle + QLatin1Char(' ') +
                                       entry.keywords + QLatin1Char(' ') + entry.group);
    return std::all_of(tested.begin(), tested.end(),
                       [&](const QString& word) { return hit(word, haystack); });
}

// Adds up points for each word and field, without checking that the entry matches: an entry hit by
// one word of three still gets a score. rankConfiguration() therefore asks matches() first.
int ConfigurationEntry::score(const QString& text) const {
    const QStringList all = words(text);
    const QString titleKey = searchKey(title);
    const QString keywordsKey = searchKey(keywords);
    const QString subtitleKey = searchKey(subtitle);
    const QString groupKey = searchKey(group);
    int total = 0;
    for (const QString& word : all) {
        // One word can earn up to 4 + 3 + 1 + 1 = 9 points. A word that is in both title and
        // keywords gets 7, which outweighs one found only in subtitle and group, with 2.
        total += (hit(word, titleKey) ? 4 : 0) + (hit(word, keywordsKey) ? 3 : 0) +
                 (hit(word, subtitleKey) ? 1 : 0) + (hit(word, groupKey) ? 1 : 0);
    }
    // The phrase bonus needs the words next to each other, in the typed order and with one space
    // between. Two words found in title and keywords give 2 * 7 = 14, and 14 + 8 + 6 = 28 if both
    // fields also hold the phrase. A single word gets no bonus, as its hit is already counted.
    if (all.size() >= 2) {
        const QString phrase = all.join(QLatin1Char(' '));
        total += (keywordsKey.contains(phrase) ? 8 : 0) + (titleKey.contains(phrase) ? 6 : 0);
    }
    return total;
}

const QList<ConfigurationGroup>& configurationGroups() {
    static const QList<ConfigurationGroup> groups{
        {QStringLiteral("Negocio"), QStringLiteral("Datos del establecimiento y documentos"),
         ConfigurationIcon::shopFront},
        {QStringLiteral("Venta y pantalla"), QStringLiteral("Cómo se trabaja en este terminal"),
         ConfigurationIcon::till},
        {QStringLiteral("Caja y cobros"), QStringLiteral("Pagos y comportamiento del cajón"),
         ConfigurationIcon::payments},
        {QStringLiteral("Personal y permisos"), QStringLiteral("Equipo, fichajes, accesos y privacidad"),
         ConfigurationIcon::people},
        {QStringLiteral("Cocina y dispositivos"), QStringLiteral("Comandas, servidor, móviles y pantallas"),
         ConfigurationIcon::devices},
        {QStringLiteral("Tickets e impresión"), QStringLiteral("Diseños, impresoras y numeración"),
         ConfigurationIcon::printer},
        {QStringLiteral("Carta y salón"), QStringLiteral("Artículos, familias, tarifas y mesas"),
         ConfigurationIcon::menuBook},
        {QStringLiteral("Copias y conexión"),
         QStringLiteral("Copias, Norvan Online, actualizaciones y ayuda"), ConfigurationIcon::cloud}};
    return groups;
}

// The title must be equal to the letter, accents and capitals included; any other gives nullptr.
// The pointer leads into the static list, so the caller must not delete it and may keep it.
const ConfigurationGroup* findConfigurationGroup(const QString& title) {
    for (const ConfigurationGroup& group : configurationGroups()) {
        if (group.title == title)
            return &group;
    }
    return nullptr;
}

std::optional<ConfigurationIcon> configurationIcon(const QString& id) {
    using I = ConfigurationIcon;
    static const QHash<QString, ConfigurationIcon> icons{{QStringLiteral("business"), I::shopFront},
                                                         {QStringLiteral("documents"), I::document},
                                                         {QStringLiteral("staff"), I::clock},
                                                         {QStringLiteral("permissions"), I::shield},
                                                         {QStringLiteral("new-employee"), I::personAdd},
                                                         {QStringLiteral("pins"), I::pinField},
                                                         {QStringLiteral("lock"), I::lockClock},
                                                         {QStringLiteral("catalogue"), I::menuBook},
                                                         {QStringLiteral("tariffs"), I::priceTag},
                                                         {QStringLiteral("import"), I::download},
                                                         {QStringLiteral("floor"), I::table},
                                                         {QStringLiteral("sale-buttons"), I::dashboard},
                                                         {QStringLiteral("modifiers"), I::cutlery},
                                                         {QStringLiteral("ticket-design"), I::designTools},
                                                         {QStringLiteral("counters"), I::numberedList},
                                                         {QStringLiteral("backup"), I::upload},
                                                         {QStringLiteral("restore"), I::restore},
                                                         {QStringLiteral("updates"), I::installUpdate},
                                                         {QStringLiteral("setup"), I::checklist},
                                                         {QStringLiteral("training"), I::mortarboard},
                                                         {QStringLiteral("training-exit"), I::mortarboard},
                                                         {QStringLiteral("audit"), I::history},
                                                         {QStringLiteral("diagnostics"), I::diagnostics}};
    // Looking the id up with constFind keeps an unknown id apart from a known one. value() would
    // return the enum's zero value for it, which is shopFront, a real icon.
    const auto found = icons.constFind(id);
    if (found == icons.constEnd())
        return std::nullopt;
    return *found;
}

const QList<std::pair<QString, QString>>& fixedButtonOptions() {
    static const QList<std::pair<QString, QString>> options{
        {QStringLiteral("Salón"), QStringLiteral("botonFijoSalon")},
        {QStringLiteral("Venta"), QStringLiteral("botonFijoVenta")},
        {QStringLiteral("Caja"), QStringLiteral("botonFijoCaja")},
        {QStringLiteral("Reposición"), QStringLiteral("botonFijoReposicion")},
        {QStringLiteral("Notas"), QStringLiteral("botonFijoNotas")},
        {QStringLiteral("Servidor"), QStringLiteral("botonFijoServidor")},
        {QStringLiteral("Calculadora"), QStringLiteral("botonFijoCalculadora")},
        {QStringLiteral("Fichar"), QStringLiteral("botonFijoFichar")}};
    return options;
}

// Places an option by its key first and by its section only after that, so a few options can
// appear in another group than the rest of their section. "formaPagoDefecto" goes to "Caja y
// cobros" whatever section it belongs to.
QString configurationGroupFor(const TpvOption& option) {
    static const QStringList cash{QStringLiteral("pedirEntregado"), QStringLiteral("entregadoIgualTotal"),
                                  QStringLiteral("formaPagoDefecto"), QStringLiteral("noCobrarSinEnviar")};
    static const QStringList menu{QStringLiteral("ordenFamilias"), QStringLiteral("ordenArticulos"),
                                  QStringLiteral("tarifaEnMesas"), QStringLiteral("sumarRefrescoCombinados")};
    if (cash.contains(option.key))
        return QStringLiteral("Caja y cobros");
    if (menu.contains(option.key))
        return QStringLiteral("Carta y salón");
    static const QHash<QString, QString> bySection{
        {QStringLiteral("Venta"), QStringLiteral("Venta y pantalla")},
        {QStringLiteral("Apariencia"), QStringLiteral("Venta y pantalla")},
        {QStringLiteral("Seguridad"), QStringLiteral("Personal y permisos")},
        {QStringLiteral("Caja y cajón"), QStringLiteral("Caja y cobros")},
        {QStringLiteral("Cocina y comandas"), QStringLiteral("Cocina y dispositivos")},
        {QStringLiteral("Dispositivos"), QStringLiteral("Cocina y dispositivos")},
        {QStringLiteral("Impresión"), QStringLiteral("Tickets e impresión")},
        {QStringLiteral("Contadores"), QStringLiteral("Tickets e impresión")},
        {QStringLiteral("Stock"), QStringLiteral("Carta y salón")}};
    // A section that is not in the table falls back to "Negocio", so every option gets a group
    // that configurationGroups() lists.
    return bySection.value(option.group, QStringLiteral("Negocio"));
}

// The entries are compared with the output of words(), so each must be a single word in lower case
// without accents or ñ. That is why "anadir" is written this way: a word spelled with ñ could not
// be equal to any search word.
const QStringList& configurationStopWords() {
    static const QStringList words{
        QStringLiteral("cambiar"),   QStringLiteral("quitar"),   QStringLiteral("poner"),
        QStringLiteral("modificar"), QStringLiteral("editar"),   QStringLiteral("configurar"),
        QStringLiteral("ver"),       QStringLiteral("activar"),  QStringLiteral("desactivar"),
        QStringLiteral("reactivar"), QStringLiteral("anadir"),   QStringLiteral("crear"),
        QStringLiteral("borrar"),    QStringLiteral("eliminar"), QStringLiteral("abrir"),
        QStringLiteral("gestionar"), QStringLiteral("donde"),    QStringLiteral("como"),
        QStringLiteral("esta"),      QStringLiteral("de"),       QStringLiteral("del"),
        QStringLiteral("la"),        QStringLiteral("el"),       QStringLiteral("los"),
        QStringLiteral("las"),       QStringLiteral("en"),       QStringLiteral("para"),
        QStringLiteral("un"),        QStringLiteral("una"),      QStringLiteral("mi"),
        QStringLiteral("mis"),       QStringLiteral("y"),        QStringLiteral("a"),
        QStringLiteral("al"),        QStringLiteral("con"),      QStringLiteral("sin"),
        QStringLiteral("por"),       QStringLiteral("se"),       QStringLiteral("que")};
    return words;
}

QList<ConfigurationEntry> rankConfiguration(const QList<ConfigurationEntry>& entries, const QString& text) {
    // Sorting moves only a position and a number, not whole entries with their texts and
    // functions, and each score is computed once.
    struct Ranked {
        qsizetype position;
        int score;
    };
    QList<Ranked> kept;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (matches(entries.at(i), text))
            kept.append({i, entries.at(i).score(text)});
    }
    // Equal entries must keep their list order, which std::sort would not promise.
    std::stable_sort(kept.begin(), kept.end(), [&](const Ranked& a, const Ranked& b) {
        const bool lockedA = entries.at(a.position).locked;
        const bool lockedB = entries.at(b.position).locked;
        // The lock decides before the score: an unlocked entry with 4 points comes ahead of a
        // locked one with 28.
        if (lockedA != lockedB)
            return !lockedA;
        return a.score > b.score;
    });
    QList<ConfigurationEntry> ranked;
    ranked.reserve(kept.size());
    for (const Ranked& entry : kept)
        ranked.append(entries.at(entry.position));
    return ranked;
}

} // namespace norvan
