#pragma once

#include "data/settings/tpv_options.h"
#include "domain/employee.h"
#include "domain/json.h"
#include "domain/room.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <exception>
#include <functional>
#include <utility>

namespace norvan {

class PosStore;
class Prompts;

// How an option row is edited.
enum class TpvControl { flag, zone, choice, stepper };

// One option row as the page draws it, read from the table and the stored value.
struct TpvOptionRow {
    QString key;
    QString label;
    QString help; // with the prepared note when the option has no effect yet
    bool prepared = false;
    TpvControl control = TpvControl::flag;
    bool checked = false;                       // flag
    QList<std::pair<QString, QString>> choices; // zone or choice: value → label
    int selected = -1;                          // index in `choices`; -1 when the value is not one
    qint64 value = 0;                           // stepper
    qint64 step = 1;
    qint64 lower = 0;
    qint64 upper = 999;
    QString valueText;

    bool canLess() const { return value - step >= lower; }
    bool canMore() const { return value + step <= upper; }
};

// One section of the page: its title (none when the page lists a single section), its option
// rows and whether its extra block follows.
struct TpvConfigSection {
    QString name;
    QString title;
    QList<TpvOptionRow> rows;
    bool extras = false;
};

// The terminal options page without widgets: the rows the inputs select, the staff access block
// and the read-only counters, every change saved at once and read back from the store.
class TpvConfigModel : public QObject {
    Q_OBJECT

public:
    static const QString loadFailed;
    static const QString saveFailed;
    static const QString security;
    static const QString counters;

    TpvConfigModel(PosStore& store, Prompts& prompts, QStringList sections, QStringList keys, bool showExtras,
                   QObject* parent = nullptr);

    // Grid of option rows: one column per 360 of width, one to five; 16 between cells.
    static int gridColumns(int width);
    static int cellWidth(int width);
    // "Usa exactamente 4 cifras." unless the text is four digits.
    static QString servicePinError(const QString& pin);

    void load();
    bool loading() const { return m_loading; }
    const QString& error() const { return m_error; }

    QList<TpvConfigSection> sections() const;
    TpvOptionRow row(const TpvOption& option) const;
    // The row of an option holding `stored`; `rooms` are the zones the default zone offers.
    static TpvOptionRow optionRow(const TpvOption& option, const Json& stored, const QList<Room>& rooms);

    // Option changes.
    void setFlag(const QString& key, bool value);
    // A tap on a flag row away from its box: the negation of the stored value.
    void toggleFlag(const QString& key);
    void choose(const QString& key, const QString& value);
    // One step down (-1) or up (+1), within the row's bounds.
    void step(const QString& key, int direction);

    // The "Seguridad" block.
    const QList<Employee>& employees() const { return m_employees; }
    bool pdaPinless(const QString& employeeId) const { return m_pinless.value(employeeId, false); }
    bool ownerManagerAccess(const Employee& employee) const;
    bool localPinless(const Employee& employee) const;
    // Role label, with " · Desactivado" for an inactive employee.
    static QString cardSubtitle(const Employee& employee);
    // The badge's letter: first character of the alias, else the name; "?" when both are empty.
    static QString badgeLetter(const Employee& employee);
    QString accessLabel(StaffRole role) const;
    // Role label · access label · whether a service PIN exists.
    QString serviceLine(const Employee& employee) const;

    QCoro::Task<void> changePin(QString employeeId);
    QCoro::Task<void> setActive(QString employeeId, bool active);
    QCoro::Task<void> setPdaPinless(QString employeeId, bool allowed);
    QCoro::Task<void> setOwnerManagerAccess(QString employeeId, bool enabled);
    QCoro::Task<void> setManagerPinless(QString employeeId, bool enabled);
    QCoro::Task<void> editServicePin(QString employeeId);

    // The "Contadores" block, in the store's order.
    const QList<QPair<QString, qint64>>& documentCounters() const { return m_counters; }
    const QList<Room>& rooms() const { return m_rooms; }

Q_SIGNALS:
    void changed();
    // A refused change, for the transient notice.
    void failed(const QString& text);

private:
    const Employee* employee(const QString& id) const;
    // Runs the operation, keeps its refusal (or clears the last one) and reloads.
    void save(const std::function<void()>& operation);
    void settle(std::exception_ptr failure);
    // An access without PIN: granting it asks first, naming the employee between the two texts.
    QCoro::Task<void> switchAccess(QString employeeId, bool on, QString title, QString before, QString after,
                                   std::function<void(PosStore&)> operation);

    PosStore& m_store;
    Prompts& m_prompts;
    QStringList m_sections;
    QStringList m_keys;
    bool m_showExtras;
    bool m_loading = true;
    QString m_error;
    QList<Employee> m_employees;
    QHash<QString, bool> m_pinless;
    QList<Room> m_rooms;
    QList<QPair<QString, qint64>> m_counters;
};

} // namespace norvan
