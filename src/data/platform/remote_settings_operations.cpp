/*
 * Exports the business details and the remotely editable terminal options, with the limits and
 * choices an editor needs, and applies a patch to the same settings. Both directions use one field
 * table and one remotelyEditable filter, so an option left out of the export is also refused in a
 * patch. Entries are checked and written one at a time, and the copy counts are compared last on
 * the resulting values. A refusal can therefore follow some writes, which the caller has to undo.
 */
#include "data/platform/remote_settings_operations_internal.h"

#include "data/settings/tpv_options.h"
#include "data/store/sql.h"
#include "domain/json_whole_number.h"
#include "domain/pos_exception.h"

#include <QHash>

namespace norvan {

namespace {

// The maximum counts UTF-16 code units and is also exported as "max".
struct RemoteBusinessField {
    const char* key;
    qsizetype maximum;
};

// These keys are stored without the "tpv." prefix that options have. The table drives reading,
// export and checking alike, so a row added here takes effect in all three.
const RemoteBusinessField kRemoteBusinessFields[] = {
    {"businessName", 80},  {"businessTaxId", 30},   {"businessAddress", 120},
    {"businessPhone", 30}, {"businessFooter", 200},
};

constexpr qsizetype kOptionTextMaximum = 128;

// Each of these counts is held against copiasMaximo once a patch has been written.
const char* const kCopyOptions[] = {option::copiasTicket, option::copiasFactura, option::copiasAlbaran,
                                    option::copiasPreTicket};

// The upper bound 'tpv/' closes a prefix search, as "/" directly follows "." in ASCII. Business
// keys lack that prefix and are fetched one by one.
QHash<QString, QString> storedSettings(SQLite::Database& db) {
    QHash<QString, QString> settings;
    // The terminal options and the business fields, the only keys the export reads.
    for (const Row& stored :
         sql::rows(db, "SELECT key, value FROM settings WHERE key >= 'tpv.' AND key < 'tpv/'"))
        settings.insert(rowText(stored, "key"), rowText(stored, "value"));
    for (const RemoteBusinessField& field : kRemoteBusinessFields) {
        const QString key = QString::fromLatin1(field.key);
        if (const auto value = sql::text(db, "SELECT value FROM settings WHERE key = ?", key))
            settings.insert(key, *value);
    }
    return settings;
}

// The JSON type of the default value is what decides an option's type, here as well as in
// exportedOptionValue and checkedOptionText. Changing a default from 1 to "1" would thus change
// how stored and incoming values are read.
const char* optionType(const TpvOption& option) {
    if (option.defaultValue.is_boolean())
        return "bool";
    return option.defaultValue.is_number_integer() ? "int" : "string";
}

// Reverses the text form written by checkedOptionText. For a boolean, any stored text other than
// exactly "true" reads as false. For an integer, "12" gives 12, while text that does not parse
// gives the default.
Json exportedOptionValue(const TpvOption& option, const QHash<QString, QString>& settings) {
    const auto stored = settings.constFind(QStringLiteral("tpv.") + option.key);
    if (stored == settings.cend())
        return option.defaultValue;
    if (option.defaultValue.is_boolean())
        return *stored == QLatin1String("true");
    if (option.defaultValue.is_number_integer()) {
        bool number = false;
        const qint64 value = stored->toLongLong(&number);
        return number ? Json(value) : option.defaultValue;
    }
    return *stored;
}

// A missing bound is exported as null, which keeps it distinct from a bound of 0.
Json exportedOption(const TpvOption& option, const QHash<QString, QString>& settings) {
    Json choices = Json::array();
    for (const auto& [id, name] : option.choices)
        choices.push_back(Json{{"id", id}, {"name", name}});
    return Json{{"key", option.key},
                {"label", option.label},
                {"tab", option.group},
                {"help", option.help},
                {"type", optionType(option)},
                {"value", exportedOptionValue(option, settings)},
                {"choices", std::move(choices)},
                {"min", option.minimum ? Json(*option.minimum) : Json()},
                {"max", option.maximum ? Json(*option.maximum) : Json()}};
}

[[noreturn]] void refuseOption() {
    refuse("Opción remota no permitida.");
}

// The option's value in its stored text, or a refusal: type, choices, range and length.
QString checkedOptionText(const TpvOption& option, const Json& value) {
    QString text;
    if (option.defaultValue.is_boolean()) {
        if (!value.is_boolean())
            refuseOption();
        text = value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    } else if (option.defaultValue.is_number_integer()) {
        // A whole double is accepted and stored as an integer: 2.0 becomes "2", while 2.5 is
        // refused.
        const WholeNumber number = jsonWholeNumber(value);
        if (!number.whole || !number.fits)
            refuseOption();
        text = QString::number(number.value);
    } else {
        if (!value.is_string())
            refuseOption();
        text = toQString(value.get<std::string>());
    }
    // Choices are compared in text form, so one test serves every type. An empty list means there
    // is no such restriction.
    if (!option.choices.isEmpty() && !option.hasChoice(text))
        refuseOption();
    // Both bounds are inclusive, and an absent one is not tested.
    if (option.defaultValue.is_number_integer()) {
        const qint64 number = text.toLongLong();
        if ((option.minimum && number < *option.minimum) || (option.maximum && number > *option.maximum))
            refuseOption();
    }
    if (option.defaultValue.is_string() && text.size() > kOptionTextMaximum)
        refuseOption();
    return text;
}

void applyBusinessEntry(SQLite::Database& db, const std::string& key, const Json& value) {
    const RemoteBusinessField* field = nullptr;
    for (const RemoteBusinessField& candidate : kRemoteBusinessFields) {
        if (key == candidate.key)
            field = &candidate;
    }
    // A value that is not a string becomes empty text here, because get<std::string>() would throw
    // on it; the next test then refuses it.
    const QString text = value.is_string() ? toQString(value.get<std::string>()) : QString();
    // Length is measured before trimming, though the trimmed text is what gets stored. Only
    // businessName must have content: "  " is refused there, while an empty businessPhone is
    // stored and clears the field.
    if (!field || !value.is_string() || text.size() > field->maximum ||
        (key == "businessName" && text.trimmed().isEmpty()))
        refuse("Datos del establecimiento no válidos.");
    sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES (?, ?)", field->key, text.trimmed());
}

void applyOptionEntry(SQLite::Database& db, const std::string& key, const Json& value) {
    const TpvOption* option = findTpvOption(toQString(key));
    // The key comes without its "tpv." prefix, which is added back on writing. The editable filter
    // is repeated here because a patch can name options that were not exported.
    if (!option || value.is_null() || !RemoteSettingsOperations::remotelyEditable(*option))
        refuseOption();
    const QString text = checkedOptionText(*option, value);
    // Empty text skips the room lookup and so clears the default. Any other value must be the id
    // of a room that exists and is active.
    if (option->key == QLatin1String(option::salonDefecto) && !text.isEmpty() &&
        !sql::integer(db, "SELECT 1 FROM rooms WHERE id = ? AND active = 1", text))
        refuse("El salón por defecto ya no existe.");
    sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES (?, ?)",
              QStringLiteral("tpv.") + option->key, text);
}

} // namespace

// Shared by export and apply. The group names and the key prefix are matched as exact,
// case-sensitive text, so renaming a group in the option table would change what can be edited
// remotely.
bool RemoteSettingsOperations::remotelyEditable(const TpvOption& option) {
    return !option.prepared && option.group != QLatin1String("Seguridad") &&
           option.group != QLatin1String("Contadores") && option.group != QLatin1String("Dispositivos") &&
           !option.key.startsWith(QLatin1String("botonFijo"));
}

Json RemoteSettingsOperationsInternal::remoteSettings(SQLite::Database& transaction) {
    const QHash<QString, QString> settings = storedSettings(transaction);
    Json business = Json::object();
    // A field with no stored row is exported as an empty string.
    for (const RemoteBusinessField& field : kRemoteBusinessFields)
        business[field.key] =
            Json{{"value", settings.value(QString::fromLatin1(field.key))}, {"max", field.maximum}};
    Json options = Json::array();
    for (const TpvOption& option : tpvOptions()) {
        if (RemoteSettingsOperations::remotelyEditable(option))
            options.push_back(exportedOption(option, settings));
    }
    return Json{{"business", std::move(business)}, {"options", std::move(options)}};
}

void RemoteSettingsOperationsInternal::applyRemoteSettings(SQLite::Database& transaction, const Json& patch) {
    // Two keys in total with both names present means there is no third. The order of the tests
    // matters, since the const patch may be indexed only once contains() has succeeded. Either
    // part may be an empty object.
    const bool complete = patch.is_object() && patch.size() == 2 && patch.contains("business") &&
                          patch.contains("options") && patch["business"].is_object() &&
                          patch["options"].is_object();
    if (!complete)
        refuse("Ajustes remotos incompletos.");
    for (const auto& [key, value] : patch["business"].items())
        applyBusinessEntry(transaction, key, value);
    for (const auto& [key, value] : patch["options"].items())
        applyOptionEntry(transaction, key, value);

    // On the values after the patch: lowering the maximum below a stored count fails too.
    QHash<QString, qint64> exported;
    // Reading everything back covers options the patch did not mention. With 3 ticket copies
    // stored and a patch that only lowers the maximum to 2, the check sees 3 > 2 and refuses.
    const Json after = remoteSettings(transaction);
    for (const Json& option : after["options"]) {
        if (option["value"].is_number_integer())
            exported.insert(toQString(option["key"].get<std::string>()), option["value"].get<qint64>());
    }
    // If the maximum is not among the exported integer options, there is no limit to compare with.
    const auto maximum = exported.constFind(QString::fromLatin1(option::copiasMaximo));
    if (maximum == exported.cend())
        return;
    for (const char* copies : kCopyOptions) {
        // A count that was not exported is taken as 0, and a count equal to the maximum passes.
        if (exported.value(QString::fromLatin1(copies), 0) > *maximum)
            refuse("El número de copias supera el máximo configurado.");
    }
}

} // namespace norvan
