#pragma once

#include "domain/employee.h"
#include "domain/json.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <optional>

namespace norvan {

class PosStore;

// One titled block of the permissions page, its keys in the order shown.
struct PermissionGroup {
    QString title;
    QStringList keys;
};

// "Permisos del personal" without widgets: the two editable roles' maps, one person's exceptions
// at a time, and one save for all of it.
class PermissionsModel : public QObject {
    Q_OBJECT

public:
    explicit PermissionsModel(PosStore& store, QObject* parent = nullptr);

    static const QList<PermissionGroup>& groups();
    static const QString saved;

    // The first call also takes the roles' maps, which nothing reloads afterwards.
    void load();
    const QList<Employee>& employees() const { return m_employees; }
    const std::optional<Employee>& selected() const { return m_selected; }
    bool roleAllows(StaffRole role, const QString& key) const;
    int discountMax(StaffRole role) const;
    bool busy() const { return m_busy; }
    bool unsaved() const { return m_unsaved; }
    const QString& message() const { return m_message; }

    void setRolePermission(StaffRole role, const QString& key, bool on);
    // Five points up or down, within 0 to 100.
    void stepDiscount(StaffRole role, int steps);
    bool canStepDiscount(StaffRole role, int steps) const;
    // None chooses nobody; the edits of the person left are kept until a save or a discard.
    void choosePerson(const std::optional<QString>& employeeId);
    // "Sí", "No", or "Rol: sí"/"Rol: no" while the person follows the role.
    QString personText(const QString& key) const;
    std::optional<bool> personValue(const QString& key) const;
    // Follows the role → yes → no → follows the role.
    void cyclePerson(const QString& key);
    void save();
    void discard();

Q_SIGNALS:
    void changed();

private:
    Json& roleMap(StaffRole role);
    const Json& roleMap(StaffRole role) const;
    void fileSelected();

    PosStore& m_store;
    bool m_rolesTaken = false;
    Json m_manager = Json::object();
    Json m_waiter = Json::object();
    QList<Employee> m_employees;
    std::optional<Employee> m_selected;
    Json m_pending = Json::object();
    QHash<QString, Json> m_filed;
    bool m_busy = false;
    bool m_unsaved = false;
    QString m_message;
};

} // namespace norvan
