/*
 * Holds the state of the sign-in grid and carries a choice of employee through to an open session.
 * A tap, a pad key or typed text changes the selection or the PIN, and `modeFor` decides which
 * PIN, if any, is asked. Sign-ins through the store all pass through `enter`, which blocks further
 * input while it waits; a waiter's quick way back skips it and is audited instead. Either way the
 * access key is published before `signedIn()` is emitted, so listeners find it in place.
 */
#include "presentation/main/waiter_grid_model.h"

#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/terminal_access.h"

#include <QPointer>

namespace norvan {
namespace {

const QString kNone = QStringLiteral("none");
const QString kPin4 = QStringLiteral("pin4");
const QString kPin = QStringLiteral("pin");
const QString kBackspace = QStringLiteral("⌫");
// One minute, counted from the sign-out.
constexpr qint64 kMistakeMs = 60000;

} // namespace

WaiterGridModel::WaiterGridModel(PosStore& store, QList<Employee> employees, AccessPurpose purpose,
                                 bool adminOnly, QObject* parent, std::optional<ReturningEmployee> returning)
    : QObject(parent), m_store(store), m_employees(std::move(employees)), m_purpose(purpose),
      m_adminOnly(adminOnly), m_admin(adminOnly), m_returning(std::move(returning)) {
    // A lone employee gets the PIN panel at once. One who enters without a PIN is not preselected,
    // since the tap on the name is what signs in.
    if (m_employees.size() == 1 && modeFor(m_employees.first()) != kNone)
        m_selected = m_employees.first();
}

// The returning person is checked before the administration grid. A waiter who had entered with
// the short PIN is asked for it again after «Volver», while the same waiter tapped by name on that
// grid needs the full PIN.
QString WaiterGridModel::modeFor(const Employee& employee) const {
    if (returningChosen(employee))
        return m_returning->fullPin ? kPin : serviceMode(employee);
    if (m_admin)
        return kPin;
    return serviceMode(employee);
}

bool WaiterGridModel::waiterBackFromAdministration() const {
    // A grid left standing is no mistake of a moment ago: then whoever comes back types the PIN.
    return m_adminOnly && m_returning && m_returning->employee.role == StaffRole::waiter &&
           m_returning->since.isValid() && m_returning->since.elapsed() <= kMistakeMs;
}

QString WaiterGridModel::backLabel() const {
    return waiterBackFromAdministration()
               ? QStringLiteral("Volver a la venta de ") + shownName(m_returning->employee)
               : QStringLiteral("Volver");
}

// With 45,000 ms gone since the sign-out the answer is 15,000.
qint64 WaiterGridModel::msUntilPinAsked() const {
    if (!waiterBackFromAdministration())
        return -1;
    // The clock is read a second time here and may have passed the limit since the check; the
    // floor of 0 keeps the result from turning negative, as -1 means the PIN is already asked.
    return std::max<qint64>(0, kMistakeMs - m_returning->since.elapsed());
}

// The id alone is not enough: tapping the same name in the grid clears `m_returnChosen`, and the
// ordinary rules apply.
bool WaiterGridModel::returningChosen(const Employee& employee) const {
    return m_returnChosen && m_returning && m_returning->employee.id == employee.id;
}

QString WaiterGridModel::serviceMode(const Employee& employee) const {
    const QString mode = TpvOperations(m_store).employeeAccessMode(employee);
    // The short PIN can only be asked of someone who has one; the others fall back to the full
    // PIN, as does an empty setting below.
    if (mode == kPin4 && !employee.hasServicePin)
        return kPin;
    if (mode.isEmpty())
        return kPin;
    return mode;
}

QList<Employee> WaiterGridModel::visibleEmployees() const {
    if (!m_admin)
        return m_employees;
    QList<Employee> shown;
    for (const Employee& employee : m_employees) {
        if (employee.role != StaffRole::waiter)
            shown.append(employee);
    }
    return shown;
}

bool WaiterGridModel::panelShown() const {
    return m_selected && modeFor(*m_selected) != kNone;
}

// The longer limit also stands while nobody is selected.
int WaiterGridModel::maxDigits() const {
    return m_selected && modeFor(*m_selected) == kPin4 ? 4 : 12;
}

void WaiterGridModel::pick(const Employee& employee) {
    if (m_busy)
        return;
    m_pin.clear();
    m_error.reset();
    // Cleared before `modeFor` is asked below, or the returning person's rule would decide the
    // mode of a plain tap.
    m_returnChosen = false;
    m_selected = employee;
    Q_EMIT changed();
    // No PIN to wait for: the tap itself signs in, with an empty PIN.
    if (modeFor(employee) == kNone)
        start(employee, QString());
}

void WaiterGridModel::returnToPrevious() {
    if (m_busy || !m_returning)
        return;
    // «Config.» tapped by mistake: his own sale was on screen a moment ago, so going back to it asks
    // nothing. A change of employee, and the way back of whoever may manage, still ask the PIN.
    if (waiterBackFromAdministration()) {
        m_store.setActor(m_returning->employee);
        // A full PIN means no service session, so the session comes back as the kind it was before
        // the sign-out.
        m_store.setServiceSession(!m_returning->fullPin);
        // Whoever stands at the terminal takes his session without a PIN: that is audited, or it
        // does not happen.
        try {
            StaffOperations(m_store).recordReturnWithoutPin();
        } catch (...) {
            // Without the audit entry nobody stays signed in. The waiter is selected as returning,
            // so `modeFor` asks for the way in used before.
            m_store.setActor(std::nullopt);
            m_error = QStringLiteral("No se pudo volver a la venta. Entra con tu PIN.");
            m_returnChosen = true;
            m_selected = m_returning->employee;
            Q_EMIT changed();
            return;
        }
        TerminalAccess::instance().set(m_store.accessKey());
        Q_EMIT signedIn();
        return;
    }
    m_pin.clear();
    m_error.reset();
    m_returnChosen = true;
    m_selected = m_returning->employee;
    Q_EMIT changed();
    // Someone who enters without a PIN is signed in straight away, as with a tap on the name.
    if (modeFor(*m_selected) == kNone)
        start(*m_selected, QString());
}

void WaiterGridModel::toggleAdmin() {
    if (m_busy)
        return;
    m_admin = !m_admin;
    m_returnChosen = false;
    // Read after the flag has flipped, so this is the list of the grid about to be shown.
    const QList<Employee> shown = visibleEmployees();
    m_selected.reset();
    // With one owner and three waiters, the administration grid opens with the owner chosen. Going
    // back to the service grid leaves nobody chosen.
    if (m_admin && shown.size() == 1)
        m_selected = shown.first();
    m_error.reset();
    m_pin.clear();
    Q_EMIT changed();
}

void WaiterGridModel::key(const QString& key) {
    if (!m_selected || m_busy)
        return;
    // Kept to tell whether the key changed anything: a digit beyond the limit, or a backspace on
    // an empty PIN, leaves the last error on screen.
    const QString before = m_pin;
    if (key == kBackspace) {
        m_pin.chop(1);
    } else if (key == QStringLiteral("OK")) {
        submit();
        // No `changed()` here, since `enter` emits it itself.
        return;
    } else if (key.size() == 1 && key.at(0).isDigit()) {
        if (m_pin.size() < maxDigits())
            m_pin.append(key);
    }
    // The last refusal was about the PIN typed before: it goes once another one is typed.
    if (m_pin != before)
        m_error.reset();
    Q_EMIT changed();
    // The fourth digit of a short PIN submits without OK. A refusal empties the PIN, so the next
    // four digits make a new attempt.
    if (modeFor(*m_selected) == kPin4 && m_pin.size() == 4)
        submit();
}

void WaiterGridModel::setPin(const QString& digits) {
    // Equal text stops here, so a listener that writes the PIN back on `changed()` causes neither
    // a loop nor a second submission.
    if (!m_selected || m_busy || digits == m_pin)
        return;
    // Extra digits are cut: "123456" in short PIN mode becomes "1234" and is submitted below.
    m_pin = digits.left(maxDigits());
    m_error.reset();
    Q_EMIT changed();
    if (modeFor(*m_selected) == kPin4 && m_pin.size() == 4)
        submit();
}

// The length is not checked here: a PIN of any length, even empty, goes to the store, and its
// refusal becomes the error shown.
void WaiterGridModel::submit() {
    if (m_selected && !m_busy)
        start(*m_selected, m_pin);
}

void WaiterGridModel::start(const Employee& employee, const QString& pin) {
    startMainFlow(enter(employee, pin), m_store.databasePath());
}

// Both arguments are copies, because callers pass `m_selected` and `m_pin` themselves, and `m_pin`
// is cleared before the end.
QCoro::Task<void> WaiterGridModel::enter(Employee employee, QString pin) {
    if (m_busy)
        co_return;
    QPointer<WaiterGridModel> self(this);
    // Set before the first signal and wait: until it is cleared, taps, keys, typed text and
    // «Volver» are ignored.
    m_busy = true;
    m_error.reset();
    Q_EMIT changed();
    // A reference of its own, so the store can still be used after the wait if the grid is gone.
    PosStore& store = m_store;
    std::optional<QString> failure;
    try {
        // Only the full PIN takes the ordinary login; the short PIN and the entry without a PIN
        // both open a service session.
        if (modeFor(employee) == kPin)
            co_await store.login(employee.id, pin);
        else
            co_await store.loginService(employee.id, pin);
    } catch (const PosException& refusal) {
        failure = refusal.message();
    } catch (...) {
        failure = QStringLiteral("No se pudo entrar. Reintenta.");
    }
    // Published even if the grid was destroyed during the wait, since the store's session has
    // changed all the same. The members are touched only after the check below.
    if (!failure)
        TerminalAccess::instance().set(store.accessKey());
    if (!self)
        co_return;
    // Emptied on success and on refusal alike, so a wrong PIN never has to be deleted by hand.
    m_pin.clear();
    m_error = failure;
    m_busy = false;
    Q_EMIT changed();
    if (!failure)
        Q_EMIT signedIn();
}

QString WaiterGridModel::subtitle() const {
    if (m_admin)
        return QStringLiteral("Administración · elige quién entra con su PIN completo");
    if (m_purpose == AccessPurpose::lock)
        return QStringLiteral("TPV bloqueado · ¿quién atiende? Toca tu nombre");
    return QStringLiteral("¿Quién atiende? Toca tu nombre");
}

QString WaiterGridModel::submitLabel() const {
    return m_purpose == AccessPurpose::switchUser ? QStringLiteral("Verificar PIN")
                                                  : QStringLiteral("Entrar al TPV");
}

QString WaiterGridModel::panelHint() const {
    // Checked before the administration texts, because a returning waiter may be asked for the
    // short PIN on that grid too.
    if (m_selected && modeFor(*m_selected) == kPin4)
        return QStringLiteral("PIN de servicio · 4 cifras");
    if (m_admin) {
        // A waiter's tap on "Config." signed him out: the grid asks for someone else's PIN, and his
        // own takes him back to the sale.
        if (waiterBackFromAdministration())
            return QStringLiteral("Administración: PIN del propietario o de un encargado · «Volver» para "
                                  "seguir vendiendo");
        // Reached once the minute has passed: «Volver» still works, but now the waiter has to type
        // the PIN.
        if (m_returning && m_returning->employee.role == StaffRole::waiter)
            return m_selected && returningChosen(*m_selected)
                       ? QStringLiteral("Tu PIN · volver al TPV")
                       : QStringLiteral("Administración: PIN del propietario o de un encargado · «Volver» y "
                                        "tu PIN para seguir vendiendo");
        return QStringLiteral("PIN completo · Administración");
    }
    return QStringLiteral("PIN completo · 6 a 12 cifras");
}

QString WaiterGridModel::footer() const {
    if (m_admin)
        return QStringLiteral(
            "Un PIN al entrar. Después puedes vender y gestionar sin repetirlo hasta bloquear o "
            "cambiar de empleado.");
    const QString waiters = TpvOperations(m_store).tpvText(option::accesoCamarero);
    // Stays as it is when the setting is empty or unknown, in line with the fallback to the full
    // PIN for an empty mode.
    QString label = QStringLiteral("PIN completo");
    if (waiters == kNone)
        label = QStringLiteral("Sin PIN · tocar el nombre");
    else if (waiters == kPin4)
        label = QStringLiteral("PIN corto de 4 cifras");
    else if (waiters == kPin)
        label = QStringLiteral("PIN completo (6 a 12 cifras)");
    return QStringLiteral("Camareros: ") + label +
           QStringLiteral(" · Administración permite vender y gestionar con una sola identificación.");
}

QString WaiterGridModel::shownName(const Employee& employee) {
    return employee.alias.isEmpty() ? employee.name : employee.alias;
}

QString WaiterGridModel::pinKindLabel(const Employee& employee) const {
    const QString mode = modeFor(employee);
    if (mode == kPin4)
        return QStringLiteral("PIN corto");
    if (mode == kPin)
        return QStringLiteral("PIN");
    return QString();
}

QString WaiterGridModel::roleLabel(const Employee& employee) const {
    TpvOperations options(m_store);
    // The setting can hide roles only on the service grid; the administration grid shows them
    // regardless.
    if (!m_admin && !options.tpvBool(option::mostrarRolesPersonal))
        return QString();
    // An owner with manager access reads «Encargado» on the service grid and «Propietario» on the
    // administration one.
    if (employee.role == StaffRole::owner)
        return !m_admin && options.ownerManagerAccess(employee) ? QStringLiteral("Encargado")
                                                                : QStringLiteral("Propietario");
    return employee.role == StaffRole::manager ? QStringLiteral("Encargado") : QStringLiteral("Camarero");
}

} // namespace norvan
