/*
 * Produces a JSON picture of staff, role rules, ticket designs and logo state, and routes incoming
 * commands that change the same data. The export loads the needed settings once and fills the
 * missing ones with defaults. A command goes by its kind to one handler, and the two handlers here
 * check the whole patch before their single write. Everything runs on the database handle passed
 * in, so commit and undo belong to the caller.
 */
#include "data/platform/remote_fields.h"
#include "data/platform/remote_management_internal.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/staff_permission_keys.h"
#include "domain/canonical_json.h"
#include "domain/format_error.h"
#include "domain/platform_sentences.h"
#include "domain/pos_exception.h"
#include "domain/ticket_design.h"

#include <QHash>
#include <algorithm>

namespace norvan {

namespace {

// applyTicketDesigns accepts these same three names. A kind added here alone would be exported but
// refused when it came back changed.
const char* const kRemoteDesignKinds[] = {"ticket", "preticket", "factura"};

// The range condition is a prefix match: "/" is the character right after "." in ASCII, so
// 'tpv.design.ticket' falls inside it. A key with no row stays out of the hash, which lets the
// export tell a setting never saved from one saved empty.
QHash<QString, QString> managementSettings(SQLite::Database& db) {
    QHash<QString, QString> settings;
    // Only the keys the management export reads: settings also hold pairing records and lists.
    for (const Row& stored : sql::rows(
             db, "SELECT key, value FROM settings WHERE key IN ('staffRoleRules', 'tpv.comandaTemplate', "
                 "'ticketLogo') OR (key >= 'tpv.design.' AND key < 'tpv.design/')"))
        settings.insert(rowText(stored, "key"), rowText(stored, "value"));
    return settings;
}

// parseJson marks unreadable text as a discarded value, and this turns that mark into a
// FormatError. The export then stops instead of presenting damaged rules or permissions as empty
// ones.
Json decodedSetting(const QString& text) {
    Json value = parseJson(text);
    if (value.is_discarded())
        throw FormatError(QStringLiteral("Hay datos de la configuración que no se pueden leer."));
    return value;
}

// The PIN hash is read only to derive needsLocalPin and is not copied into the result. Owners are
// listed too, although applyStaffDefinition refuses to change them.
Json exportedEmployees(SQLite::Database& db) {
    Json employees = Json::array();
    for (const Row& person :
         sql::rows(db, "SELECT id, name, alias, color, role, active, permissions, pinHash "
                       "FROM employees ORDER BY id")) {
        employees.push_back(Json{
            {"id", rowText(person, "id")},
            {"name", rowText(person, "name")},
            {"alias", rowText(person, "alias")},
            {"color", rowInteger(person, "color")},
            {"role", rowText(person, "role")},
            {"active", rowInteger(person, "active")},
            {"permissions", rowIsNull(person, "permissions")
                                ? Json::object()
                                : decodedSetting(rowText(person, "permissions"))},
            {"needsLocalPin", rowText(person, "pinHash").isEmpty()},
        });
    }
    return employees;
}

// The stored design of a kind, or its defaults; the caller normalises it.
Json storedDesign(const QHash<QString, QString>& settings, const QString& kind) {
    const auto stored = settings.constFind(QStringLiteral("tpv.design.") + kind);
    return stored == settings.cend() ? ticketDesignDefaults(kind) : parseJson(*stored);
}

// Comparing a Json with a string literal is false for every other type, so callers need no type
// check first. Leaving out "owner" keeps a patch from granting that role or writing rules for it.
bool isEditableRole(const Json& role) {
    return role == "waiter" || role == "manager";
}

[[noreturn]] void refuseStaff() {
    refuse("Ficha de personal no válida.");
}

} // namespace

void RemoteManagement::remoteObject(const Json& value, Keys allowed) {
    remoteObject(value, allowed, allowed);
}

// Handlers rely on this call before they index a const patch with []: in nlohmann::json, reading
// an absent key that way is undefined behaviour. A key that is optional must still be tested with
// contains().
void RemoteManagement::remoteObject(const Json& value, Keys allowed, Keys required) {
    if (!hasRemoteShape(value, allowed, required))
        refuse("Publicación incompleta o con campos no permitidos.");
}

Json RemoteManagementInternal::remoteManagement(SQLite::Database& transaction) {
    const QHash<QString, QString> settings = managementSettings(transaction);
    Json permissions = Json::object();
    for (const StaffPermissionKey& key : staffPermissionKeys())
        permissions[key.key] = key.label;
    const auto rules = settings.constFind(QStringLiteral("staffRoleRules"));

    Json designs = Json::object();
    for (const char* kind : kRemoteDesignKinds) {
        const QString name = QString::fromLatin1(kind);
        // Defaults and stored designs both go through the normaliser, so they leave in one form.
        Json design = normalizeTicketDesign(name, storedDesign(settings, name));
        // Erasing by key throws on anything but an object, so this depends on the normalised
        // design holding "qr" as an object.
        design["qr"].erase("password");
        designs[kind] = std::move(design);
    }
    const auto comanda = settings.constFind(QStringLiteral("tpv.comandaTemplate"));
    const auto logo = settings.constFind(QStringLiteral("ticketLogo"));

    Json exported = Json::object();
    exported["permissions"] = std::move(permissions);
    exported["roleRules"] = rules == settings.cend() ? Json::object() : decodedSetting(*rules);
    exported["employees"] = exportedEmployees(transaction);
    exported["designs"] = std::move(designs);
    // The stored template passes through the same validTemplate call as an incoming one, and an
    // empty object stands in when none was saved.
    exported["comanda"] =
        TpvOperations::validTemplate(comanda == settings.cend() ? Json::object() : parseJson(*comanda));
    exported["hasLogo"] = logo != settings.cend();
    // The digest covers the stored logo text wrapped as a JSON string, not the decoded image
    // bytes. A value to be compared with it must be digested in that same form.
    exported["logoHash"] = logo == settings.cend() ? QString() : platformDigest(Json(*logo));
    return exported;
}

// A command without a kind yields null, matches no branch and writes nothing. A missing patch also
// arrives as null, and the chosen handler refuses it through remoteObject. Time corrections get
// the whole command because they also need its id, reason and requester.
void RemoteManagementInternal::applyRemoteManagement(SQLite::Database& transaction, const Json& command) {
    const Json& kind = remoteField(command, "kind");
    const Json& patch = remoteField(command, "patch");
    if (kind == "staffDefinitionV1")
        applyStaffDefinition(transaction, patch);
    else if (kind == "rolePermissionsV1")
        applyRolePermissions(transaction, patch);
    else if (kind == "timeCorrectionV1")
        applyTimeCorrection(transaction, command);
    else if (kind == "ticketDesignsV1")
        applyTicketDesigns(transaction, patch);
}

// The patch is a full record, not a difference: all seven keys must be present, and an update
// overwrites each of those columns except the id.
void RemoteManagementInternal::applyStaffDefinition(SQLite::Database& transaction, const Json& patch) {
    RemoteManagement::remoteObject(patch, {"id", "name", "alias", "color", "role", "active", "permissions"});
    const std::optional<QString> alias = remoteText(patch["alias"]);
    // The range is that of an unsigned 32-bit number, hence qint64: 4294967295 is accepted and
    // 4294967296 refused.
    const std::optional<qint64> color = remoteInteger(patch["color"], 0, 0xFFFFFFFF);
    const std::optional<qint64> active = remoteInteger(patch["active"], 0, 1);
    // These tests must come before the optionals are dereferenced below. Unlike the name, the
    // alias may be empty.
    if (!isRemoteId(patch["id"]) || !isRemoteName(patch["name"], 80) || !alias || alias->size() > 24 ||
        !color || !isEditableRole(patch["role"]) || !active || !patch["permissions"].is_object())
        refuseStaff();
    const Json& permissions = patch["permissions"];
    PosStore::checkPermissions(permissions);

    const QString id = *remoteText(patch["id"]);
    const auto stored = sql::row(transaction, "SELECT role, pinHash FROM employees WHERE id = ?", id);
    // The role tested here is the stored one. isEditableRole has already ruled out "owner" in the
    // patch, but without this line an existing owner could be turned into a waiter or manager.
    if (stored && rowText(*stored, "role") == QLatin1String("owner"))
        refuse("La propiedad solo se administra localmente.");
    // Nobody without a PIN may be active. A new id sent with active 1 is refused, while active 0
    // inserts it with an empty pinHash; activating it later is refused until that hash has been
    // filled.
    if ((!stored || rowText(*stored, "pinHash").isEmpty()) && *active != 0)
        refuse(platformSentence(PlatformSentence::remoteCreatePin));

    const QString name = *remoteText(patch["name"]);
    const QString role = *remoteText(patch["role"]);
    if (!stored) {
        sql::exec(transaction,
                  "INSERT INTO employees(id, name, alias, color, role, active, permissions, salt, pinHash, "
                  "failed, lockedUntil) VALUES (?, ?, ?, ?, ?, ?, ?, '', '', 0, 0)",
                  id, name, *alias, *color, role, *active, compactJson(permissions));
    } else {
        // The PIN fields, the failure counter and the lock-out are the terminal's alone.
        sql::exec(
            transaction,
            "UPDATE employees SET name = ?, alias = ?, color = ?, role = ?, active = ?, permissions = ? "
            "WHERE id = ?",
            name, *alias, *color, role, *active, compactJson(permissions), id);
    }
}

void RemoteManagementInternal::applyRolePermissions(SQLite::Database& transaction, const Json& patch) {
    RemoteManagement::remoteObject(patch, {"role", "permissions"});
    if (!isEditableRole(patch["role"]) || !patch["permissions"].is_object())
        refuse("Rol no editable.");
    PosStore::checkPermissions(patch["permissions"]);

    // The rules of both roles share one settings row, so the row is read, changed and written back
    // inside the same transaction.
    const auto stored = sql::text(transaction, "SELECT value FROM settings WHERE key = 'staffRoleRules'");
    Json rules = stored ? decodedSetting(*stored) : Json::object();
    if (!rules.is_object())
        throw FormatError(QStringLiteral("Hay datos de la configuración que no se pueden leer."));
    // The role's permissions are replaced whole, not merged. With {"waiter": A, "manager": B}
    // stored, a waiter patch holding C leaves {"waiter": C, "manager": B}.
    rules[patch["role"].get<std::string>()] = patch["permissions"];
    sql::exec(transaction, "INSERT OR REPLACE INTO settings(key, value) VALUES ('staffRoleRules', ?)",
              compactJson(rules));
}

} // namespace norvan
