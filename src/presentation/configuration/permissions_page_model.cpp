/*
 * Holds permission settings for two roles and for single employees while they are edited, and
 * writes back just what differs from the store. load() fills the role maps and the employee list;
 * the setters then change a role map or m_pending, the rules of the person now open, and raise
 * m_unsaved. m_filed keeps the rules of people visited earlier, by id, so moving between people
 * loses no edits. save() files the open person, sends the differing rules and loads again, and
 * m_busy turns edits away while it runs.
 */
#include "presentation/configuration/permissions_page_model.h"

#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "domain/pos_exception.h"

#include <algorithm>

namespace norvan {
namespace {

// A key missing from the table counts as not allowed. Every role other than manager reads the
// waiter column.
bool builtInDefault(StaffRole role, const QString& key) {
    const auto& keys = staffPermissionKeys();
    const auto found = std::find_if(keys.begin(), keys.end(), [&](const StaffPermissionKey& entry) {
        return key == QLatin1String(entry.key);
    });
    return found != keys.end() && (role == StaffRole::manager ? found->manager : found->waiter);
}

// What differs from the built-in defaults; the report views stay explicit while "reports" is
// off, so the role keeps them.
Json rulesToStore(StaffRole role, const Json& map) {
    Json rules = Json::object();
    // A map without "reports" counts as having it on, so only an explicit false makes the report
    // views explicit.
    const bool reportsOff = map.value(permission::reports, true) == false;
    for (const StaffPermissionKey& key : staffPermissionKeys()) {
        const bool value = map.value(key.key, false);
        const QString name = QString::fromLatin1(key.key);
        const bool reportView = name == QLatin1String(permission::historyTotals) ||
                                name == QLatin1String(permission::cashBalance) ||
                                name == QLatin1String(permission::cashReports);
        // If historyTotals is true by default and true in the map, it is normally left out as
        // equal to the default. With "reports" false it is written anyway, while a report view
        // that is itself off follows the ordinary comparison.
        if (value != builtInDefault(role, name) || (reportView && value && reportsOff))
            rules[key.key] = value;
    }
    // The built-in limit is 100 for a manager and 0 for a waiter. A manager at 100 therefore
    // stores nothing, while one at 95 stores 95.
    const int discount = map.value("discountMax", role == StaffRole::manager ? 100 : 0);
    if (discount != (role == StaffRole::manager ? 100 : 0))
        rules["discountMax"] = discount;
    return rules;
}

// The setting holds one JSON object keyed by role name. An empty setting, an absent role or an
// entry of the wrong type all give an empty object, which is also what rulesToStore() returns for
// a role at its defaults, so save() sees no difference there.
Json storedRoleRules(PosStore& store, StaffRole role) {
    const QString stored = store.setting(QStringLiteral("staffRoleRules"));
    const Json rules = stored.isEmpty() ? Json::object() : parseJson(stored);
    const std::string name = staffRoleName(role).toStdString();
    if (rules.is_object() && rules.contains(name) && rules[name].is_object())
        return rules[name];
    return Json::object();
}

} // namespace

const QString PermissionsPageModel::saved = QStringLiteral("Permisos guardados.");

PermissionsPageModel::PermissionsPageModel(PosStore& store, QObject* parent)
    : QObject(parent), m_store(store) {}

// The inner strings are permission keys and must match those in the role and person maps exactly;
// only the group titles are text for the page. The list is built on the first call and the
// reference stays valid afterwards.
const QList<PermissionGroup>& PermissionsPageModel::groups() {
    static const QList<PermissionGroup> all{
        {QStringLiteral("Venta"),
         {QStringLiteral("saleTariff"), QStringLiteral("discount"), QStringLiteral("invite"),
          QStringLiteral("changePrice"), QStringLiteral("freeItem"), QStringLiteral("deleteLines"),
          QStringLiteral("voidSent"), QStringLiteral("moveTable"), QStringLiteral("moveOther")}},
        {QStringLiteral("Cobro y caja"),
         {QStringLiteral("pdaPay"), QStringLiteral("reprint"), QStringLiteral("refund"),
          QStringLiteral("correctPayment"), QStringLiteral("writeOff"), QStringLiteral("recoverWriteOff"),
          QStringLiteral("invoice"), QStringLiteral("history"), QStringLiteral("drawer"),
          QStringLiteral("cashOpen"), QStringLiteral("cashClose"), QStringLiteral("cashMove")}},
        {QStringLiteral("Gestión"),
         {QStringLiteral("reports"), QStringLiteral("editCatalogue"), QStringLiteral("editFloor"),
          QStringLiteral("changeTariff")}},
        {QStringLiteral("Información económica"),
         {QStringLiteral("historyTotals"), QStringLiteral("cashBalance"), QStringLiteral("cashReports")}}};
    return all;
}

void PermissionsPageModel::load() {
    try {
        // Comes before any read, so if it throws, the role maps, employees and selection stay as
        // they were.
        m_store.requireActor(true);
        // The role maps are read once. A later load(), such as the one in save(), keeps the maps
        // being edited and refreshes only the people.
        if (!m_rolesTaken) {
            m_manager = m_store.rolePermissions(StaffRole::manager);
            m_waiter = m_store.rolePermissions(StaffRole::waiter);
            m_rolesTaken = true;
        }
        QList<Employee> listed;
        for (const Employee& employee : StaffOperations(m_store).employees()) {
            // Owners never enter m_employees, so they can be neither chosen nor saved here.
            if (employee.role != StaffRole::owner)
                listed << employee;
        }
        m_employees = listed;
        // The selection is a copy, so it is looked up again by id in the new list to pick up fresh
        // data. A person who is no longer listed leaves nothing selected.
        if (m_selected) {
            const QString id = m_selected->id;
            m_selected.reset();
            for (const Employee& employee : m_employees) {
                if (employee.id == id)
                    m_selected = employee;
            }
        }
    } catch (...) {
        m_message = QStringLiteral(
            "No se pudo cargar el personal. Cierra y vuelve a intentarlo con el PIN de la propiedad.");
    }
    Q_EMIT changed();
}

// Anything but manager leads to the waiter map, so callers must pass one of these two roles.
Json& PermissionsPageModel::roleMap(StaffRole role) {
    return role == StaffRole::manager ? m_manager : m_waiter;
}

const Json& PermissionsPageModel::roleMap(StaffRole role) const {
    return role == StaffRole::manager ? m_manager : m_waiter;
}

// A missing key or a value that is not a boolean reads as not allowed. The lookup uses find()
// because the const map must not gain entries from a mere query.
bool PermissionsPageModel::roleAllows(StaffRole role, const QString& key) const {
    const Json& map = roleMap(role);
    const auto found = map.find(key.toStdString());
    return found != map.end() && found->is_boolean() && found->get<bool>();
}

int PermissionsPageModel::discountMax(StaffRole role) const {
    const Json& map = roleMap(role);
    const auto found = map.find("discountMax");
    return found != map.end() && found->is_number() ? found->get<int>() : 0;
}

void PermissionsPageModel::setRolePermission(StaffRole role, const QString& key, bool on) {
    if (m_busy)
        return;
    roleMap(role)[key.toStdString()] = on;
    m_unsaved = true;
    Q_EMIT changed();
}

// Only the direction of steps counts here, not its size: at 98 a step up is still allowed and
// stepDiscount() cuts the result to the limit.
bool PermissionsPageModel::canStepDiscount(StaffRole role, int steps) const {
    const int value = discountMax(role);
    return !m_busy && (steps < 0 ? value > 0 : value < 100);
}

void PermissionsPageModel::stepDiscount(StaffRole role, int steps) {
    if (!canStepDiscount(role, steps))
        return;
    // One step is 5 points. From 98 a step up gives 103, clamped to 100; from 3 a step down gives
    // -2, clamped to 0.
    roleMap(role)["discountMax"] = std::clamp(discountMax(role) + 5 * steps, 0, 100);
    m_unsaved = true;
    Q_EMIT changed();
}

// Must run before m_pending is replaced or a save compares rules, or the open person's edits would
// be missed. Unchanged rules are filed too, and save() skips them as equal.
void PermissionsPageModel::fileSelected() {
    if (m_selected)
        m_filed.insert(m_selected->id, m_pending);
}

void PermissionsPageModel::choosePerson(const std::optional<QString>& employeeId) {
    if (m_busy)
        return;
    // Filing needs the old selection's id, so it comes before the reset. An empty or unknown id
    // then just closes the person.
    fileSelected();
    m_selected.reset();
    m_pending = Json::object();
    for (const Employee& employee : m_employees) {
        if (employeeId && employee.id == *employeeId) {
            m_selected = employee;
            // Rules filed earlier win over the stored ones, so coming back to a person shows the
            // edits not yet saved.
            const auto filed = m_filed.constFind(employee.id);
            if (filed != m_filed.constEnd())
                m_pending = *filed;
            else if (employee.permissions.is_object())
                m_pending = employee.permissions;
        }
    }
    Q_EMIT changed();
}

// No value means the person has no rule of their own and follows the role, which is different from
// an explicit false.
std::optional<bool> PermissionsPageModel::personValue(const QString& key) const {
    const auto found = m_pending.find(key.toStdString());
    if (found == m_pending.end() || !found->is_boolean())
        return std::nullopt;
    return found->get<bool>();
}

QString PermissionsPageModel::personText(const QString& key) const {
    const std::optional<bool> value = personValue(key);
    if (value)
        return *value ? QStringLiteral("Sí") : QStringLiteral("No");
    // Reads the role map being edited, so a role change shows here before it is saved.
    const bool role = m_selected && roleAllows(m_selected->role, key);
    return QStringLiteral("Rol: ") + (role ? QStringLiteral("sí") : QStringLiteral("no"));
}

// Cycles from following the role to yes, to no, and back. The last step erases the key, since a
// stored false would keep overruling the role.
void PermissionsPageModel::cyclePerson(const QString& key) {
    if (m_busy || !m_selected)
        return;
    const std::optional<bool> value = personValue(key);
    if (!value)
        m_pending[key.toStdString()] = true;
    else if (*value)
        m_pending[key.toStdString()] = false;
    else
        m_pending.erase(key.toStdString());
    m_unsaved = true;
    Q_EMIT changed();
}

void PermissionsPageModel::save() {
    if (m_busy || !m_unsaved)
        return;
    m_busy = true;
    m_message.clear();
    // Sent while m_busy is set, so listeners can show the page as busy before the writes start.
    Q_EMIT changed();
    try {
        StaffOperations staff(m_store);
        for (const StaffRole role : {StaffRole::manager, StaffRole::waiter}) {
            const Json rules = rulesToStore(role, roleMap(role));
            if (rules != storedRoleRules(m_store, role))
                staff.saveStaffPermissions(role, rules);
        }
        // The open person is not in m_filed until now, or is there with older rules.
        fileSelected();
        for (const Employee& employee : std::as_const(m_employees)) {
            const auto filed = m_filed.constFind(employee.id);
            if (filed == m_filed.constEnd())
                continue;
            // Permissions that are not an object compare as an empty one, so a person without
            // rules who was only looked at causes no write.
            const Json stored = employee.permissions.is_object() ? employee.permissions : Json::object();
            if (*filed != stored)
                staff.saveStaffPermissions(employee.role, *filed, employee.id);
        }
        // Reached only when no write threw. After a failure the filed rules and m_unsaved remain,
        // so the user can save again.
        m_filed.clear();
        m_unsaved = false;
        // Brings in the new employee permissions, against which the next save() compares. It also
        // clears nothing in m_message, so the success text is set after it.
        load();
        m_message = saved;
    } catch (const PosException& refused) {
        // A PosException brings its own text for the user; anything else gets the general message
        // below.
        m_message = refused.message();
    } catch (...) {
        m_message = QStringLiteral("No se pudieron guardar los permisos.");
    }
    m_busy = false;
    Q_EMIT changed();
}

void PermissionsPageModel::discard() {
    m_filed.clear();
    m_unsaved = false;
    Q_EMIT changed();
}

} // namespace norvan
