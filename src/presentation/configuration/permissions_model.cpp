/*
 * Holds the edits behind the staff permissions page: one map for each editable role, the
 * exceptions of the chosen person, and those of people edited before. load() fills them from the
 * store, the setters change memory only and raise the unsaved flag, and save() writes what
 * differs. A person's edits live in m_pending while that person is chosen and are copied to
 * m_filed when the choice changes, so a save must file the current ones first. The setters refuse
 * to act while a save runs, and changed() tells the view to read the state again.
 */
#include "presentation/configuration/permissions_model.h"

#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "domain/pos_exception.h"

#include <algorithm>

namespace norvan {
namespace {

// An unknown key counts as off, and a role other than manager takes the waiter's column.
bool builtInDefault(StaffRole role, const QString& key) {
    const auto& keys = staffPermissionKeys();
    const auto found = std::find_if(keys.begin(), keys.end(), [&](const StaffPermissionKey& entry) {
        return key == QLatin1String(entry.key);
    });
    return found != keys.end() && (role == StaffRole::manager ? found->manager : found->waiter);
}

// What differs from the built-in defaults; the report views stay explicit while "reports" is
// off, so the role keeps them. Under an older cash list a key left out takes the list's value,
// not the default, so the list's four keys always go in.
Json rulesToStore(StaffRole role, const Json& map, bool legacyCashList) {
    static const QStringList reportViews{QString::fromLatin1(permission::historyTotals),
                                         QString::fromLatin1(permission::cashBalance),
                                         QString::fromLatin1(permission::cashReports)};
    static const QStringList legacyKeys{
        QString::fromLatin1(permission::cashOpen), QString::fromLatin1(permission::cashClose),
        QString::fromLatin1(permission::cashMove), QString::fromLatin1(permission::reports)};
    Json rules = Json::object();
    // Only an explicit false counts as off here: a map without the key reads as on, whereas the
    // loop below takes a missing key as false.
    const bool reportsOff = map.value(permission::reports, true) == false;
    for (const StaffPermissionKey& key : staffPermissionKeys()) {
        const bool value = map.value(key.key, false);
        const QString name = QString::fromLatin1(key.key);
        if (value != builtInDefault(role, name) || (reportViews.contains(name) && value && reportsOff) ||
            (legacyCashList && legacyKeys.contains(name)))
            rules[key.key] = value;
    }
    // The defaults are 100 for the manager and 0 for the waiter, and a value equal to its default
    // is left out: a manager at 95 is stored, a waiter at 0 is not.
    const int discount = map.value("discountMax", role == StaffRole::manager ? 100 : 0);
    if (discount != (role == StaffRole::manager ? 100 : 0))
        rules["discountMax"] = discount;
    return rules;
}

} // namespace

// The page compares the message with this text to tell success from an error, so a success message
// worded differently would be shown in the danger colour.
const QString PermissionsModel::saved = QStringLiteral("Permisos guardados.");

PermissionsModel::PermissionsModel(PosStore& store, QObject* parent) : QObject(parent), m_store(store) {}

// A key listed here must also be in staffPermissionKeys(): rulesToStore() walks that list, so a
// role's tick for another key would not be stored. The page recognises the first group by its
// title "Venta", so the text must stay equal in both places.
const QList<PermissionGroup>& PermissionsModel::groups() {
    const auto keys = [](std::initializer_list<const char*> names) {
        QStringList list;
        for (const char* name : names)
            list.append(QString::fromLatin1(name));
        return list;
    };
    static const QList<PermissionGroup> all{
        {QStringLiteral("Venta"),
         keys({permission::saleTariff, permission::discount, permission::invite, permission::changePrice,
               permission::freeItem, permission::deleteLines, permission::voidSent, permission::moveTable,
               permission::moveOther})},
        {QStringLiteral("Cobro y caja"),
         keys({permission::pdaPay, permission::reprint, permission::refund, permission::correctPayment,
               permission::writeOff, permission::recoverWriteOff, permission::invoice, permission::history,
               permission::drawer, permission::cashOpen, permission::cashClose, permission::cashMove})},
        {QStringLiteral("Gestión"), keys({permission::reports, permission::editCatalogue,
                                          permission::editFloor, permission::changeTariff})},
        {QStringLiteral("Información económica"),
         keys({permission::historyTotals, permission::cashBalance, permission::cashReports})}};
    return all;
}

void PermissionsModel::load() {
    try {
        m_store.requireActor(true);
        // The flag goes up only after both reads, so a failed one is tried again on the next load.
        // Later loads leave the maps as edited.
        if (!m_rolesTaken) {
            m_manager = m_store.rolePermissions(StaffRole::manager);
            m_waiter = m_store.rolePermissions(StaffRole::waiter);
            m_rolesTaken = true;
        }
        QList<Employee> listed;
        for (const Employee& employee : StaffOperations(m_store).employees()) {
            if (employee.role != StaffRole::owner)
                listed << employee;
        }
        m_employees = listed;
        // The chosen person is looked up again by id to take the fresh record; if no longer
        // listed, nobody stays chosen. m_pending is not touched, so the exceptions on screen
        // survive a reload.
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

Json& PermissionsModel::roleMap(StaffRole role) {
    return role == StaffRole::manager ? m_manager : m_waiter;
}

const Json& PermissionsModel::roleMap(StaffRole role) const {
    return role == StaffRole::manager ? m_manager : m_waiter;
}

// A missing key, or a value that is not a boolean, counts as not allowed.
bool PermissionsModel::roleAllows(StaffRole role, const QString& key) const {
    const Json& map = roleMap(role);
    const auto found = map.find(key.toStdString());
    return found != map.end() && found->is_boolean() && found->get<bool>();
}

int PermissionsModel::discountMax(StaffRole role) const {
    const Json& map = roleMap(role);
    const auto found = map.find("discountMax");
    return found != map.end() && found->is_number() ? found->get<int>() : 0;
}

void PermissionsModel::setRolePermission(StaffRole role, const QString& key, bool on) {
    if (m_busy)
        return;
    roleMap(role)[key.toStdString()] = on;
    m_unsaved = true;
    Q_EMIT changed();
}

// Only the sign of the steps matters: going down needs a value above 0, going up one below 100.
bool PermissionsModel::canStepDiscount(StaffRole role, int steps) const {
    const int value = discountMax(role);
    return !m_busy && (steps < 0 ? value > 0 : value < 100);
}

// The clamp matters for values off the five-point grid: from 98 one step up gives 103, held at
// 100; from 3 one step down gives -2, held at 0.
void PermissionsModel::stepDiscount(StaffRole role, int steps) {
    if (!canStepDiscount(role, steps))
        return;
    roleMap(role)["discountMax"] = std::clamp(discountMax(role) + 5 * steps, 0, 100);
    m_unsaved = true;
    Q_EMIT changed();
}

void PermissionsModel::fileSelected() {
    if (m_selected)
        m_filed.insert(m_selected->id, m_pending);
}

// The person left is filed before m_selected is cleared, since the id is the key. Edits filed
// earlier win over the stored exceptions, so going to someone else and back shows them again.
void PermissionsModel::choosePerson(const std::optional<QString>& employeeId) {
    if (m_busy)
        return;
    fileSelected();
    m_selected.reset();
    m_pending = Json::object();
    for (const Employee& employee : m_employees) {
        if (employeeId && employee.id == *employeeId) {
            m_selected = employee;
            const auto filed = m_filed.constFind(employee.id);
            if (filed != m_filed.constEnd())
                m_pending = *filed;
            else if (employee.permissions.is_object())
                m_pending = employee.permissions;
        }
    }
    Q_EMIT changed();
}

std::optional<bool> PermissionsModel::personValue(const QString& key) const {
    const auto found = m_pending.find(key.toStdString());
    if (found == m_pending.end() || !found->is_boolean())
        return std::nullopt;
    return found->get<bool>();
}

QString PermissionsModel::personText(const QString& key) const {
    const std::optional<bool> value = personValue(key);
    if (value)
        return *value ? QStringLiteral("Sí") : QStringLiteral("No");
    const bool role = m_selected && roleAllows(m_selected->role, key);
    return QStringLiteral("Rol: ") + (role ? QStringLiteral("sí") : QStringLiteral("no"));
}

// Following the role is stored as the absence of the key, so "no" is followed by erasing it. Three
// presses bring the key back to where it began; the unsaved flag stays up, but save() compares the
// maps and finds no difference for it.
void PermissionsModel::cyclePerson(const QString& key) {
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

// changed() goes out with m_busy already up, so the view can disable its controls before the
// writing starts. When a write throws, the filed edits and the unsaved flag stay, so the save can
// be tried again.
void PermissionsModel::save() {
    if (m_busy || !m_unsaved)
        return;
    m_busy = true;
    m_message.clear();
    Q_EMIT changed();
    try {
        StaffOperations staff(m_store);
        for (const StaffRole role : {StaffRole::manager, StaffRole::waiter}) {
            const Json rules = rulesToStore(role, roleMap(role), staff.hasLegacyCashList(role));
            if (rules != staff.roleRules(role))
                staff.saveStaffPermissions(role, rules);
        }
        // The chosen person's latest edits are only in m_pending until this point; without this
        // call the loop below would miss them.
        fileSelected();
        for (const Employee& employee : std::as_const(m_employees)) {
            const auto filed = m_filed.constFind(employee.id);
            if (filed == m_filed.constEnd())
                continue;
            const Json stored = employee.permissions.is_object() ? employee.permissions : Json::object();
            if (*filed != stored)
                staff.saveStaffPermissions(employee.role, *filed, employee.id);
        }
        m_filed.clear();
        m_unsaved = false;
        m_message = saved;
        // A failed reload says so instead.
        load();
    } catch (const PosException& refused) {
        m_message = refused.message();
    } catch (...) {
        m_message = QStringLiteral("No se pudieron guardar los permisos.");
    }
    m_busy = false;
    Q_EMIT changed();
}

void PermissionsModel::discard() {
    m_filed.clear();
    m_unsaved = false;
    Q_EMIT changed();
}

} // namespace norvan
