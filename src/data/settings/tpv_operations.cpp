// The terminal options: one cached map per store object, rebuilt from the "tpv." settings and
// written one row at a time through the owner.
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_config_changes.h"
#include "data/settings/tpv_operations_internal.h"
#include "data/store/pos_store_internal.h"
#include "data/store/store_caches.h"

#include "data/settings/tpv_options.h"
#include "data/settings/tpv_templates.h"
#include "data/store/sql.h"
#include "domain/json_fields.h"
#include "domain/ticket_design.h"

#include <QHash>
#include <QMetaObject>
#include <stdexcept>

namespace norvan {

namespace {

// The kinds looked up under "tpv.design." on each load; a design stored for another kind is not
// read.
const char* const kDesignKinds[] = {"ticket", "preticket", "factura"};
// The options compared with copiasMaximo when that maximum changes. A new copies option has to be
// added here, because only the opposite check, on saving the option itself, goes by the "copias"
// prefix.
const char* const kCopyOptions[] = {option::copiasTicket, option::copiasFactura, option::copiasAlbaran,
                                    option::copiasPreTicket};

// The stored text of an option read by its type; anything unreadable keeps the default.
Json storedOptionValue(const TpvOption& option, const QString& stored) {
    // The type of the default decides how the text is read: with a default of 2, "3" gives 3 and
    // "abc" gives 2. A boolean is true only for the exact text "true"; any other text reads as
    // false, not as the default.
    const Json& fallback = option.defaultValue;
    Json value;
    if (fallback.is_boolean()) {
        value = stored == QLatin1String("true");
    } else if (fallback.is_number_integer()) {
        bool ok = false;
        const qint64 number = stored.toLongLong(&ok, 10);
        value = ok ? Json(number) : fallback;
    } else {
        value = stored;
    }
    // With a list of choices only a string from that list is kept, so a stored choice that is no
    // longer offered falls back to the default.
    if (!option.choices.isEmpty() &&
        !(value.is_string() && option.hasChoice(toQString(value.get<std::string>()))))
        return fallback;
    return value;
}

// Stored fields win; fields the defaults lack are carried along.
Json overlaid(Json base, const Json& fields) {
    // Merges one level deep: a nested object among the stored fields replaces the default one
    // whole.
    for (const auto& [key, value] : fields.items())
        base[key] = value;
    return base;
}

// The keys come here without "tpv.": "localPinless.7" set to "true" gives the id "7". A row with
// another value adds nothing, so an id can be taken out without deleting its row.
QSet<QString> idsSetToTrue(const QHash<QString, QString>& raw, const QString& prefix) {
    QSet<QString> ids;
    for (auto it = raw.cbegin(); it != raw.cend(); ++it) {
        if (it.key().startsWith(prefix) && it.value() == QLatin1String("true"))
            ids.insert(it.key().mid(prefix.size()));
    }
    return ids;
}

// The queued call belongs to `changes` and not to the store, so it still runs when the store is
// destroyed first. The pointer is only passed on here, not followed.
void announce(PosStore* store) {
    TpvConfigChanges& changes = TpvConfigChanges::instance();
    QMetaObject::invokeMethod(
        &changes, [&changes, store] { Q_EMIT changes.changed(store); }, Qt::QueuedConnection);
}

// Built on first use and kept for the whole run, which lets config() return a reference even
// before a load.
const Json& defaultMap() {
    static const Json defaults = TpvOperations::tpvDefaults();
    return defaults;
}

} // namespace

// An empty map means not loaded. This works because a loaded map starts from the defaults and so
// has entries; emptying the cache makes ensureLoaded read the settings again.
bool TpvOperations::loaded() const {
    return !m_store.caches().tpvConfig.empty();
}

Json TpvOperations::tpvDefaults() {
    Json map = Json::object();
    for (const TpvOption& option : tpvOptions())
        map[option.key.toStdString()] = option.defaultValue;
    map["ticketTemplate"] = ticketTemplateDefaults();
    map["comandaTemplate"] = comandaTemplateDefaults();
    map["quickModifiers"] = Json::object();
    return map;
}

Json TpvOperations::loadTpvConfig() {
    return TpvOperationsInternal(m_store).loadTpvConfig(internal(m_store).database());
}

// Starts from the defaults and lays the readable stored values over them. The caches are replaced
// only at the end, so an exception while reading or parsing leaves the previous ones in place.
Json TpvOperationsInternal::loadTpvConfig(SQLite::Database& executor) {
    // A range on the key rather than LIKE: exact case, and the primary key index serves it.
    QHash<QString, QString> raw;
    // "/" is the character right after ".", so the range holds exactly the keys that begin with
    // "tpv.", and mid(4) cuts those four characters off.
    for (const Row& row :
         sql::rows(executor, "SELECT key, value FROM settings WHERE key >= 'tpv.' AND key < 'tpv/'"))
        raw.insert(rowText(row, "key").mid(4), rowText(row, "value"));

    Json map = defaultMap();
    for (const TpvOption& option : tpvOptions()) {
        const auto stored = raw.constFind(option.key);
        if (stored != raw.cend())
            map[option.key.toStdString()] = storedOptionValue(option, *stored);
    }

    // A template stored with only some fields keeps the defaults for the rest; stored text that is
    // not a JSON object is ignored.
    for (const char* key : {"ticketTemplate", "comandaTemplate"}) {
        const auto stored = raw.constFind(QString::fromLatin1(key));
        if (stored == raw.cend())
            continue;
        const Json fields = parseJson(*stored);
        if (fields.is_object())
            map[key] = overlaid(map[key], fields);
    }

    // The earlier switch "volverSalonTrasCobro" reads as "salon" until the option itself is saved.
    if (!raw.contains(option::irTrasCobrar) &&
        raw.value(QStringLiteral("volverSalonTrasCobro")) == QLatin1String("true"))
        map[option::irTrasCobrar] = "salon";

    // Each design has its own try, so one that is refused does not stop the others from loading.
    for (const char* kind : kDesignKinds) {
        const auto stored = raw.constFind(QStringLiteral("design.") + QString::fromLatin1(kind));
        if (stored == raw.cend())
            continue;
        try {
            map[std::string("design.") + kind] =
                normalizeTicketDesign(QString::fromLatin1(kind), parseJson(*stored));
        } catch (const PosException&) {
            // A design that no longer passes is left out: the kind prints with its defaults.
        }
    }

    // Unlike the templates, a stored object replaces the default whole instead of being merged.
    if (const auto stored = raw.constFind(QStringLiteral("quickModifiers")); stored != raw.cend()) {
        Json modifiers = parseJson(*stored);
        if (modifiers.is_object())
            map["quickModifiers"] = std::move(modifiers);
    }

    // Both halves must pass or neither is taken. A missing "bar" or "tables" is handed to the
    // check as a null value.
    if (const auto stored = raw.constFind(QStringLiteral("saleActions")); stored != raw.cend()) {
        const Json actions = parseJson(*stored);
        if (actions.is_object() && TpvOperations::validSaleActions(actions.value("bar", Json())) &&
            TpvOperations::validSaleActions(actions.value("tables", Json())))
            map["saleActions"] = actions;
    }

    // The four caches change together, so they all describe the same read. The designs are cleared
    // so that none prepared before this load remains.
    m_store.caches().localPinlessManagers = idsSetToTrue(raw, QStringLiteral("localPinless."));
    m_store.caches().ownerManagerIds = idsSetToTrue(raw, QStringLiteral("ownerAsManager."));
    m_store.caches().tpvConfig = map;
    m_store.caches().ticketDesigns.clear();
    announce(&m_store);
    return map;
}

void TpvOperations::ensureLoaded() {
    if (!loaded())
        loadTpvConfig();
}

// Before a load this answers with the defaults and does not read the database.
const Json& TpvOperations::config() const {
    return loaded() ? m_store.caches().tpvConfig : defaultMap();
}

// The pointer leads into the map behind config(), so it must not be kept across a load. It is null
// for a key that is neither stored nor among the defaults.
const Json* TpvOperations::configValue(const QString& key) const {
    const Json& map = config();
    const auto it = map.find(key.toStdString());
    return it == map.end() ? nullptr : &*it;
}

// Returns a copy, which a later load does not change.
Json TpvOperations::tpv() const {
    return loaded() ? m_store.caches().tpvConfig : TpvOperations::tpvDefaults();
}

QString TpvOperations::tpvText(const QString& key) const {
    const Json* value = configValue(key);
    return value ? jsonTextForm(*value) : QString();
}

// A missing key or a value of another type reads as false.
bool TpvOperations::tpvBool(const QString& key) const {
    const Json* value = configValue(key);
    return value && value->is_boolean() && value->get<bool>();
}

qint64 TpvOperations::tpvInt(const QString& key) const {
    const Json* value = configValue(key);
    if (!value)
        return 0;
    // Points to a wrong key in the calling code rather than to bad stored text: storedOptionValue
    // gives an integer option its default when the text is not a number.
    if (!value->is_number_integer())
        throw std::logic_error("terminal option read as an integer is not one");
    return value->get<qint64>();
}

void TpvOperations::setTpvOption(const QString& key, const Json& value) {
    const Employee owner = m_store.requireActor(true);
    const TpvOption* option = findTpvOption(key);
    if (!option)
        throw PosException(QStringLiteral("Opción desconocida."));
    if (option->prepared)
        throw PosException(QStringLiteral("«") + option->label +
                           QStringLiteral("» todavía no tiene efecto. ") + option->note);
    const Json& fallback = option->defaultValue;
    // The value must have the JSON type of the default. The typed reads further down rely on this,
    // so the test has to stay ahead of them.
    const bool sameKind = fallback.is_boolean()          ? value.is_boolean()
                          : fallback.is_number_integer() ? value.is_number_integer()
                                                         : value.is_string();
    if (!sameKind)
        throw PosException(QStringLiteral("Valor no válido para esta opción."));
    if (!option->choices.isEmpty() && !option->hasChoice(toQString(value.get<std::string>())))
        throw PosException(QStringLiteral("Elige uno de los valores de la lista."));
    // Limits are inclusive and each one is optional: with 0 and 5 as limits, 0 and 5 pass and 6 is
    // refused.
    if (value.is_number_integer()) {
        const qint64 number = value.get<qint64>();
        if ((option->minimum && number < *option->minimum) || (option->maximum && number > *option->maximum))
            throw PosException(QStringLiteral("Usa un valor entre ") +
                               QString::number(option->minimum.value_or(0)) + QStringLiteral(" y ") +
                               QString::number(option->maximum.value_or(0)) + QStringLiteral("."));
    }

    // The checks from here on compare with other options. Without a load tpvInt would answer with
    // defaults instead of the saved numbers.
    ensureLoaded();
    // With a maximum of 3, saving 4 copies is refused and 3 is accepted. The maximum itself is
    // left out, as it has its own check below.
    if (key.startsWith(QStringLiteral("copias")) && key != QLatin1String(option::copiasMaximo) &&
        value.get<qint64>() > tpvInt(option::copiasMaximo))
        throw PosException(QStringLiteral("Supera el máximo de copias configurado."));
    // The same rule from the other side: lowering the maximum to 2 while an option stands at 3 is
    // refused with that option's name, and the option is not cut down.
    if (key == QLatin1String(option::copiasMaximo)) {
        const qint64 maximum = value.get<qint64>();
        for (const char* copies : kCopyOptions) {
            if (tpvInt(QString::fromLatin1(copies)) > maximum)
                throw PosException(
                    QStringLiteral("Baja antes «") + findTpvOption(QString::fromLatin1(copies))->label +
                    QStringLiteral("» a ") + QString::number(maximum) + QStringLiteral(" o menos."));
        }
    }
    // An empty text is accepted without a lookup; an inactive room is refused like one that does
    // not exist.
    if (key == QLatin1String(option::salonDefecto)) {
        const QString roomId = toQString(value.get<std::string>());
        if (!roomId.isEmpty() && !sql::integer(internal(m_store).database(),
                                               "SELECT 1 FROM rooms WHERE id = ? AND active = 1", roomId))
            throw PosException(QStringLiteral("Esa zona no existe."));
    }

    // Saving the value already in force writes no row and no audit entry and raises no signal. An
    // option never stored counts as holding its default.
    const Json* current = configValue(key);
    if (current && *current == value)
        return;
    const QString before = current ? jsonTextForm(*current) : QString();
    // The getter repeats the owner check inside the save, and `owner` is the person it must still
    // find there.
    saveTpvSetting(
        key, jsonTextForm(value), before + QStringLiteral(" → ") + jsonTextForm(value),
        [this] { return m_store.requireActor(true); }, owner);
}

void TpvOperations::saveTpvSetting(const QString& key, const QString& value, const QString& detail,
                                   const ActorGetter& actor, std::optional<Employee> who) {
    // `who` is the person the caller has already checked; without it the getter is asked now. Both
    // tests in the transaction compare with this id.
    const Employee expected = who ? std::move(*who) : actor();
    const QString settingKey = QStringLiteral("tpv.") + key;
    // Not on the write path: the caller's own gate (the owner or a named right) is re-run inside,
    // and a change during the save has a sentence of its own.
    internal(m_store).transaction([&](SQLite::Database& db) {
        if (actor().id != expected.id)
            throw PosException(
                QStringLiteral("El empleado ha cambiado. Revisa el cambio y vuelve a guardarlo."));
        sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES (?, ?)", settingKey, value);
        internal(m_store).audit(db, QStringLiteral("tpvOptionChanged"), key, detail);
        // Asked a second time after the writes. Throwing inside the callback keeps the setting and
        // its audit entry from being committed.
        if (actor().id != expected.id)
            throw PosException(QStringLiteral("El empleado ha cambiado durante el guardado."));
    });
    // Runs after the transaction has ended, so the caches are filled from saved rows only. This
    // load also sends the change signal.
    loadTpvConfig();
}

} // namespace norvan
