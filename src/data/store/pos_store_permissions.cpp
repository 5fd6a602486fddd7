// What each employee may do: role defaults, role rules, personal values and the service narrowing.
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"

namespace norvan {

namespace {

// These keys fall together with permission::reports; a key added here is also switched off by
// narrowReports for roles and for single employees.
const char* const kReportKeys[] = {permission::historyTotals, permission::cashBalance,
                                   permission::cashReports};

// Taking "reports" away takes the report views with it, unless the same map names them.
void narrowReports(Json& target, const Json& overlay) {
    // Only an explicit false narrows anything: a missing, true or non-boolean value leaves the
    // target as it was.
    const auto reports = overlay.find(permission::reports);
    if (reports == overlay.end() || !reports->is_boolean() || reports->get<bool>())
        return;
    // With an overlay of reports false and cashBalance true, historyTotals and cashReports turn
    // false while cashBalance keeps what layOver gave it.
    for (const char* key : kReportKeys) {
        if (!overlay.contains(key))
            target[key] = false;
    }
}

// The overlay wins key by key, and keys it lacks keep the target's value. Values are copied
// unchecked, so one of the wrong type counts later as a refusal in allowedIn.
void layOver(Json& target, const Json& overlay) {
    if (!overlay.is_object())
        return;
    for (const auto& [key, value] : overlay.items())
        target[key] = value;
}

// Spells out all four keys, so a word that is absent becomes an explicit false: "open,move" gives
// cashOpen and cashMove true, cashClose and reports false. Words are matched exactly, without
// trimming.
Json legacyCashBase(const QString& words) {
    const QStringList listed = words.split(QLatin1Char(','));
    return Json{{permission::cashOpen, listed.contains(QStringLiteral("open"))},
                {permission::cashClose, listed.contains(QStringLiteral("close"))},
                {permission::cashMove, listed.contains(QStringLiteral("move"))},
                {permission::reports, listed.contains(QStringLiteral("reports"))}};
}

// A missing key and a value that is not a boolean both read as refused.
bool allowedIn(const Json& permissions, const std::string& key) {
    const auto value = permissions.find(key);
    return value != permissions.end() && value->is_boolean() && value->get<bool>();
}

} // namespace

// Replaces the cached rules that rolePermissions reads, so it has to run again after
// staffRoleRules or a cashPermissions_ setting changes. The map kept by keptPermissions needs no
// reset, as it compares the rules itself.
void PosStore::loadPermissionRules() {
    const QString stored = setting(QStringLiteral("staffRoleRules"));
    Json rules = stored.isEmpty() ? Json::object() : parseJson(stored);
    if (!rules.is_object())
        rules = Json::object();
    for (const char* role : {"waiter", "manager"}) {
        const QString legacy = setting(QStringLiteral("cashPermissions_") + QLatin1String(role));
        if (legacy.isEmpty())
            continue;
        // The older list goes underneath and the role's stored rules win. With the list
        // "open,close" and a stored cashClose of false, only cashOpen stays true.
        Json merged = legacyCashBase(legacy);
        if (rules.contains(role))
            layOver(merged, rules[role]);
        // The merged map names reports in any case, so an older list without that word also makes
        // rolePermissions take away the report views the rules don't name.
        rules[role] = merged;
    }
    m_caches->permissionRules = std::move(rules);
}

// Starts from the built-in defaults, where roles other than waiter get every key, and then lays
// the stored rules for the role on top.
Json PosStore::rolePermissions(StaffRole role) const {
    Json permissions = Json::object();
    for (const StaffPermissionKey& key : staffPermissionKeys())
        permissions[key.key] = role == StaffRole::waiter ? key.waiter : true;
    // The one number among the booleans: the highest discount in percent, read by discountLimit.
    permissions["discountMax"] = role == StaffRole::waiter ? 0 : 100;
    const std::string name = staffRoleName(role).toStdString();
    if (m_caches->permissionRules.is_object() && m_caches->permissionRules.contains(name)) {
        const Json& rules = m_caches->permissionRules[name];
        // Narrowing looks at the rules rather than the merged map, because keys filled in from the
        // defaults must not count as named.
        layOver(permissions, rules);
        if (rules.is_object())
            narrowReports(permissions, rules);
    }
    return permissions;
}

// Returns a copy, which stays valid when the kept map is replaced for another employee.
Json PosStore::effectivePermissions(const Employee& employee) const {
    return keptPermissions(employee);
}

// A cache with one entry, found by content and not by employee id, so two people with the same
// role and personal values share it. The returned reference holds only until a call with other
// values replaces the entry: use it at once and don't store it.
const Json& PosStore::keptPermissions(const Employee& employee) const {
    auto& kept = m_caches->effectivePermissions;
    // Comparing the values themselves means an edited employee or reloaded rules miss the cache
    // without anyone having to clear it.
    if (kept && kept->role == employee.role && kept->personal == employee.permissions &&
        kept->rules == m_caches->permissionRules)
        return kept->effective;
    Json permissions = rolePermissions(employee.role);
    // Personal values have the last word over the role. A personal reports of false also clears
    // the report views that the role rules granted, unless the personal map names them.
    layOver(permissions, employee.permissions);
    if (employee.permissions.is_object())
        narrowReports(permissions, employee.permissions);
    kept = StoreCaches::KeptPermissions{employee.role, employee.permissions, m_caches->permissionRules,
                                        std::move(permissions)};
    return kept->effective;
}

// Without an employee the question is about the session's actor, and with nobody signed in the
// answer is no.
bool PosStore::can(const QString& key, const Employee* employee) const {
    const Employee* subject = employee ? employee : (m_session.actor ? &*m_session.actor : nullptr);
    if (!subject)
        return false;
    // Service mode narrows the signed-in person only, not an employee passed in. The test comes
    // before the owner shortcut so that an owner in service mode is narrowed too.
    if (!employee && m_session.service && !servicePermissionKeys().contains(key))
        return false;
    if (subject->role == StaffRole::owner)
        return true;
    return allowedIn(keptPermissions(*subject), key.toStdString());
}

// Condenses who is signed in and what they may do into one text, so that a later comparison
// reveals a change of person, mode or rights. Values are told apart by position alone.
QString PosStore::accessKey() const {
    Json key = Json::array();
    if (m_session.actor) {
        key.push_back(m_session.actor->id);
        key.push_back(staffRoleName(m_session.actor->role));
    } else {
        // Two nulls hold the places of id and role, so the later entries keep their positions.
        key.push_back(nullptr);
        key.push_back(nullptr);
    }
    key.push_back(m_session.ownerWorkingAsManager());
    key.push_back(m_session.service);
    // What `can` answers for each key, from one permission map: `can` builds the map per key.
    const Employee* actor = m_session.actor ? &*m_session.actor : nullptr;
    const bool owner = actor && actor->role == StaffRole::owner;
    const Json empty = Json::object();
    // Binds to the kept map without copying it; the empty map is a named local so that the
    // reference stays valid through the loop.
    const Json& permissions = actor && !owner ? keptPermissions(*actor) : empty;
    for (const StaffPermissionKey& permission : staffPermissionKeys()) {
        const bool narrowed =
            m_session.service && !servicePermissionKeys().contains(QLatin1String(permission.key));
        // Has to give the same answer as can, in the same order: nobody, service narrowing, owner,
        // then the map.
        key.push_back(actor && !narrowed && (owner || allowedIn(permissions, permission.key)));
    }
    return compactJson(key);
}

// Gives back the acting employee, or throws PermissionDenied with the missing key.
Employee PosStore::requirePermission(const QString& key, const OneOffAuthorization* authorization) const {
    const Employee actor = requireActor();
    if (can(key))
        return actor;
    // An authorisation counts only for the employee it was given to and the keys it lists, so it
    // is of no use to whoever signs in next.
    if (authorization && authorization->actor == actor.id && authorization->permissions.contains(key))
        return actor;
    throw PermissionDenied(key);
}

int PosStore::discountLimit(const OneOffAuthorization* authorization) const {
    const Employee actor = requireActor();
    if (actor.role == StaffRole::owner)
        return 100;
    // The authorised limit replaces the employee's own one instead of being compared with it: with
    // an own limit of 10 and an authorised 25 the result is 25.
    if (authorization && authorization->actor == actor.id &&
        authorization->permissions.contains(permission::discount))
        return authorization->discountMax;
    const Json& permissions = keptPermissions(actor);
    const auto limit = permissions.find("discountMax");
    // A missing or non-integer limit allows no discount.
    return limit != permissions.end() && limit->is_number_integer() ? limit->get<int>() : 0;
}

// Moving one's own account needs no extra right; anybody else's needs moveOther, held or
// authorised.
void PosStoreInternal::requireMovePermission(SQLite::Database& transaction, const QString& orderId,
                                             const OneOffAuthorization* authorization) const {
    const auto& m_session = m_store.session();
    // The employee the account belongs to, not the owner role. Read through the caller's
    // transaction, so it reflects changes already made there.
    const auto owner = sql::text(transaction, "SELECT employeeId FROM orders WHERE id = ?", orderId);
    if (!owner)
        throw PosException(QStringLiteral("La cuenta ya no existe."));
    if (!m_session.actor || *owner != m_session.actor->id)
        m_store.requirePermission(permission::moveOther, authorization);
}

// Checks a map before it is used as rules or personal values: known keys with booleans, plus
// discountMax. One bad entry refuses the whole map.
void PosStore::checkPermissions(const Json& permissions) {
    if (!permissions.is_object())
        throw PosException(QStringLiteral("Permiso no válido."));
    for (const auto& [key, value] : permissions.items()) {
        if (key == "discountMax") {
            // The type is tested first because reading a number from another JSON type throws.
            // Reading 64 bits keeps a value such as 4294967296 from wrapping to 0 in an int; 0 and
            // 100 pass, 101 and 50.5 don't.
            if (!value.is_number_integer() || value.get<qint64>() < 0 || value.get<qint64>() > 100)
                throw PosException(QStringLiteral("El límite de descuento debe estar entre 0 y 100."));
        } else if (!isStaffPermissionKey(QString::fromStdString(key)) || !value.is_boolean()) {
            throw PosException(QStringLiteral("Permiso no válido."));
        }
    }
}

} // namespace norvan
