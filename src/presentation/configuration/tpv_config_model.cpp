/*
 * Turns the stored terminal options and the staff list into rows a page can draw, and writes each
 * edit back to the store at once. load() refreshes the lists and emits changed(), while option
 * rows are read whenever sections() or row() is called. Writes end in settle(), which records the
 * outcome in m_error and loads again, so the view shows what is stored and not what was tapped.
 * Changes that need an answer first are coroutines: they wait on the prompts, check that the model
 * still exists and only then write.
 */
#include "presentation/configuration/tpv_config_model.h"

#include "data/handheld/pda_operations.h"
#include "data/sale/sale_report_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "domain/labels.h"
#include "domain/pos_exception.h"
#include "presentation/input/pin_entry_model.h"
#include "presentation/prompts.h"

#include <QPointer>
#include <QRegularExpression>
#include <algorithm>

namespace norvan {

const QString TpvConfigModel::loadFailed =
    QStringLiteral("No se pudo cargar la configuración. Vuelve a abrirla.");
const QString TpvConfigModel::saveFailed = QStringLiteral("No se pudo guardar.");
const QString TpvConfigModel::security = QStringLiteral("Seguridad");
const QString TpvConfigModel::counters = QStringLiteral("Contadores");

// Nothing is read here: loading() stays true and the lists stay empty until load() is called.
TpvConfigModel::TpvConfigModel(PosStore& store, Prompts& prompts, QStringList sections, QStringList keys,
                               bool showExtras, QObject* parent)
    : QObject(parent), m_store(store), m_prompts(prompts), m_sections(std::move(sections)),
      m_keys(std::move(keys)), m_showExtras(showExtras) {}

// Integer division counts only full 360s: 1000 gives 2 columns. A width of 300 gives 0, which the
// clamp raises to 1 so that cellWidth() never divides by zero, and 2400 gives 6, cut to 5.
int TpvConfigModel::gridColumns(int width) {
    return std::clamp(width / 360, 1, 5);
}

int TpvConfigModel::cellWidth(int width) {
    const int columns = gridColumns(width);
    // There is one gap fewer than there are columns: a width of 1000 has 2 columns, so each cell
    // gets (1000 - 16) / 2 = 492. Any remainder of the division is left unused.
    return (width - 16 * (columns - 1)) / columns;
}

// An empty result means the PIN is accepted. The pattern is anchored to the whole text, so "12345"
// is refused; without that, four digits inside a longer entry would pass.
QString TpvConfigModel::servicePinError(const QString& pin) {
    static const QRegularExpression fourDigits(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}")));
    return fourDigits.match(pin).hasMatch() ? QString() : QStringLiteral("Usa exactamente 4 cifras.");
}

void TpvConfigModel::load() {
    try {
        // All four reads fill locals before any member is touched, so an exception halfway keeps
        // the lists of the last good load instead of mixing old and new.
        QList<Employee> employees = StaffOperations(m_store).employees(true);
        QList<Room> rooms = m_store.rooms();
        QList<QPair<QString, qint64>> counted = SaleReportOperations(m_store).documentCounters();
        const QList<PdaLoginChoice> choices = PdaOperations(m_store).pdaLoginChoices();
        m_employees = std::move(employees);
        m_rooms = std::move(rooms);
        m_counters = std::move(counted);
        // Employees missing from the choices (the inactive ones) never enter without PIN.
        m_pinless.clear();
        for (const PdaLoginChoice& choice : choices)
            m_pinless.insert(choice.id, choice.pinless);
    } catch (...) {
        // This replaces a refusal that settle() may just have stored. A load that succeeds leaves
        // m_error alone, so a refused change can still be read after the reload; the next
        // successful change clears it.
        m_error = loadFailed;
    }
    // Set after a failure too, otherwise the page would stay on its loading panel and never show
    // the error.
    m_loading = false;
    Q_EMIT changed();
}

QList<TpvConfigSection> TpvConfigModel::sections() const {
    QList<TpvConfigSection> shown;
    // Sections keep the order given to the constructor, while rows follow the option table and not
    // m_keys. A section without matching options is still returned, since its extra block may be
    // all it has to show.
    for (const QString& name : m_sections) {
        TpvConfigSection section;
        section.name = name;
        if (m_sections.size() >= 2)
            section.title = name.toUpper();
        for (const TpvOption& option : tpvOptions()) {
            if (option.group == name && m_keys.contains(option.key))
                section.rows << row(option);
        }
        section.extras = m_showExtras && (name == security || name == counters);
        shown << section;
    }
    return shown;
}

// Asks for the options afresh on each call, so toggleFlag() and step() start from the present
// value and not from the drawn one. A key absent from them reaches optionRow() as null.
TpvOptionRow TpvConfigModel::row(const TpvOption& option) const {
    const Json all = TpvOperations(m_store).tpv();
    const std::string key = option.key.toStdString();
    return optionRow(option, all.contains(key) ? all.at(key) : Json(), m_rooms);
}

TpvOptionRow TpvConfigModel::optionRow(const TpvOption& option, const Json& stored,
                                       const QList<Room>& rooms) {
    TpvOptionRow shown;
    shown.key = option.key;
    shown.label = option.label;
    shown.prepared = option.prepared;
    shown.help =
        option.prepared ? option.help + QStringLiteral(" Preparado: todavía sin efecto.") : option.help;
    // The type of the default value picks the control: a boolean makes a flag, the default zone or
    // an option with choices makes a list, and the rest are steppers. A stored value that is not a
    // boolean counts as unchecked.
    if (option.defaultValue.is_boolean()) {
        shown.control = TpvControl::flag;
        shown.checked = stored.is_boolean() && stored.get<bool>();
        return shown;
    }
    if (option.key == QLatin1String(option::salonDefecto) || !option.choices.isEmpty()) {
        if (option.key == QLatin1String(option::salonDefecto)) {
            shown.control = TpvControl::zone;
            // The entry with the empty value means the first zone. With nothing stored, the text
            // compared below stays empty too, so this entry is selected.
            shown.choices.append({QString(), QStringLiteral("La primera zona")});
            for (const Room& room : rooms)
                shown.choices.append({room.id, room.name});
        } else {
            shown.control = TpvControl::choice;
            for (const auto& [value, label] : option.choices) {
                // Only the label is replaced for these two; the value that choose() will save
                // stays the one from the table.
                if (value == QLatin1String("pin"))
                    shown.choices.append({value, QStringLiteral("PIN completo")});
                else if (value == QLatin1String("pin4"))
                    shown.choices.append({value, QStringLiteral("PIN corto · 4 cifras")});
                else
                    shown.choices.append({value, label});
            }
        }
        // Values are compared as text: strings as they are, others through dump(), so a stored 2
        // matches the choice "2". If nothing matches, as with a saved zone that is no longer among
        // the rooms, selected stays -1.
        QString text;
        if (stored.is_string())
            text = toQString(stored.get<std::string>());
        else if (!stored.is_null())
            text = toQString(stored.dump());
        for (int i = 0; i < shown.choices.size(); ++i) {
            if (shown.choices.at(i).first == text)
                shown.selected = i;
        }
        return shown;
    }
    shown.control = TpvControl::stepper;
    // Anything but an integer counts as 0, even when the option's minimum is higher.
    shown.value = stored.is_number_integer() ? stored.get<qint64>() : 0;
    const bool seconds = option.key == QLatin1String(option::volverSalonSegundos);
    // The seconds option moves 15 at a time, so one step up from 30 gives "45 s", and 0 reads
    // "Nunca". Options without limits of their own run from 0 to 999.
    shown.step = seconds ? 15 : 1;
    shown.lower = option.minimum.value_or(0);
    shown.upper = option.maximum.value_or(999);
    if (!seconds)
        shown.valueText = QString::number(shown.value);
    else
        shown.valueText =
            shown.value == 0 ? QStringLiteral("Nunca") : QString::number(shown.value) + QStringLiteral(" s");
    return shown;
}

void TpvConfigModel::setFlag(const QString& key, bool value) {
    save([this, key, value] { TpvOperations(m_store).setTpvOption(key, Json(value)); });
}

void TpvConfigModel::toggleFlag(const QString& key) {
    const TpvOption* option = findTpvOption(key);
    if (option)
        setFlag(key, !row(*option).checked);
}

void TpvConfigModel::choose(const QString& key, const QString& value) {
    save([this, key, value] { TpvOperations(m_store).setTpvOption(key, Json(value)); });
}

void TpvConfigModel::step(const QString& key, int direction) {
    const TpvOption* option = findTpvOption(key);
    if (!option)
        return;
    // The bounds are checked again on the stored value, because the page's keys reflect its last
    // redraw. A step that would cross a bound is dropped, not shortened: with step 15 and upper
    // limit 999, 990 stays, since 1005 is too much.
    const TpvOptionRow shown = row(*option);
    if (direction < 0 ? !shown.canLess() : !shown.canMore())
        return;
    const qint64 next = shown.value + (direction < 0 ? -shown.step : shown.step);
    save([this, key, next] { TpvOperations(m_store).setTpvOption(key, Json(next)); });
}

bool TpvConfigModel::ownerManagerAccess(const Employee& employee) const {
    return TpvOperations(m_store).ownerManagerAccess(employee);
}

bool TpvConfigModel::localPinless(const Employee& employee) const {
    return TpvOperations(m_store).localPinless(employee);
}

QString TpvConfigModel::cardSubtitle(const Employee& employee) {
    return staffRoleLabel(employee.role) + (employee.active ? QString() : QStringLiteral(" · Desactivado"));
}

QString TpvConfigModel::badgeLetter(const Employee& employee) {
    const QString shown = employee.alias.isEmpty() ? employee.name : employee.alias;
    return shown.isEmpty() ? QStringLiteral("?") : shown.left(1);
}

QString TpvConfigModel::accessLabel(StaffRole role) const {
    // The labels of the access options themselves: one text per mode on every screen.
    const QString mode = TpvOperations(m_store).accessMode(role);
    // The labels come from this one option for whatever role is asked; the role only decides the
    // mode. A mode that is not among its choices gives an empty text.
    const TpvOption* option = findTpvOption(QLatin1String(option::accesoCamarero));
    for (const auto& [value, label] : option->choices) {
        if (value == mode)
            return label;
    }
    return QString();
}

QString TpvConfigModel::serviceLine(const Employee& employee) const {
    return staffRoleLabel(employee.role) + QStringLiteral(" · ") + accessLabel(employee.role) +
           QStringLiteral(" · ") +
           (employee.hasServicePin ? QStringLiteral("PIN corto creado") : QStringLiteral("Sin PIN corto"));
}

// The pointer leads into m_employees, which load() replaces. Callers therefore use it, for
// instance to copy the name into a request, before their first co_await and not after.
const Employee* TpvConfigModel::employee(const QString& id) const {
    for (const Employee& each : m_employees) {
        if (each.id == id)
            return &each;
    }
    return nullptr;
}

// The operation runs before this returns, so callers may capture locals by reference. An exception
// it throws does not reach them; settle() turns it into a message.
void TpvConfigModel::save(const std::function<void()>& operation) {
    std::exception_ptr failure;
    try {
        operation();
    } catch (...) {
        failure = std::current_exception();
    }
    settle(failure);
}

// Takes the failure as a pointer so that save() and the coroutines, which await their operation in
// a try block of their own, share the same ending. Null means success.
void TpvConfigModel::settle(std::exception_ptr failure) {
    if (!failure) {
        m_error.clear();
    } else {
        try {
            std::rethrow_exception(failure);
        } catch (const PosException& refusal) {
            m_error = refusal.message();
        } catch (...) {
            m_error = saveFailed;
        }
        Q_EMIT failed(m_error);
    }
    // Needed after a refusal as well: the control may already show the tapped state, and the
    // redraw puts the stored one back. failed() goes out first because load() may replace m_error
    // with its own text.
    load();
}

QCoro::Task<void> TpvConfigModel::changePin(QString employeeId) {
    // The model can be destroyed while the prompt is open. The pointer then reads null, and no
    // member may be touched after the co_await.
    const QPointer<TpvConfigModel> self(this);
    PinRequest request;
    request.title = QStringLiteral("Nuevo PIN");
    request.newPin = true;
    const std::optional<QString> pin = co_await m_prompts.pin(std::move(request));
    if (!self || !pin)
        co_return;
    PosStore& store = m_store;
    std::exception_ptr failure;
    try {
        co_await StaffOperations(store).changeEmployeePin(employeeId, *pin);
    } catch (...) {
        failure = std::current_exception();
    }
    // The operation has finished even if the model is gone by now; in that case its outcome is
    // dropped, as there is no view left to update.
    if (self)
        settle(failure);
}

QCoro::Task<void> TpvConfigModel::setActive(QString employeeId, bool active) {
    const Employee* found = employee(employeeId);
    if (!found)
        co_return;
    const QPointer<TpvConfigModel> self(this);
    PosStore& store = m_store;
    // Remembered before the wait, because the session can change while the question is open.
    const QString key = store.accessKey();
    ConfirmRequest request;
    request.title = active ? QStringLiteral("Reactivar empleado") : QStringLiteral("Desactivar empleado");
    request.text = QStringLiteral("Se conserva el historial de ") + found->name + QLatin1Char('.');
    request.yesLabel = QStringLiteral("Confirmar");
    const bool confirmed = co_await m_prompts.confirm(std::move(request));
    // A reply given under another session saves nothing.
    if (!self || !confirmed || store.accessKey() != key)
        co_return;
    save([&store, employeeId, active] { StaffOperations(store).setEmployeeActive(employeeId, active); });
}

// The common path of the three switches for access without PIN, which differ in their texts and in
// the write. Parameters are taken by value so that they live in the coroutine's frame across the
// wait.
QCoro::Task<void> TpvConfigModel::switchAccess(QString employeeId, bool on, QString title, QString before,
                                               QString after, std::function<void(PosStore&)> operation) {
    const Employee* found = employee(employeeId);
    if (!found)
        co_return;
    const QPointer<TpvConfigModel> self(this);
    // Withdrawing an access asks nothing; granting one names who it lets in.
    if (on) {
        ConfirmRequest request;
        request.title = std::move(title);
        request.text = before + found->name + after;
        request.yesLabel = QStringLiteral("Permitir sin PIN");
        const bool confirmed = co_await m_prompts.confirm(std::move(request));
        if (!self || !confirmed)
            co_return;
    }
    PosStore& store = m_store;
    save([&store, &operation] { operation(store); });
}

QCoro::Task<void> TpvConfigModel::setPdaPinless(QString employeeId, bool allowed) {
    QString title = QStringLiteral("¿Entrar al móvil sin PIN?");
    // switchAccess() joins before, name and after without adding anything, so both texts must
    // carry their own space next to the name.
    QString before = QStringLiteral("Cualquier persona que tenga un móvil enlazado podrá entrar como ");
    QString after = QStringLiteral(
        " tocando su nombre y usar sus permisos. No borra su PIN. Mantén el bloqueo del móvil y "
        "retira el enlace si se pierde. Puedes volver a pedir PIN aquí; las sesiones sin PIN se "
        "bloquearán en su siguiente operación.");
    std::function<void(PosStore&)> operation = [employeeId, allowed](PosStore& store) {
        PdaOperations(store).setPdaPinless(employeeId, allowed);
    };
    co_await switchAccess(employeeId, allowed, std::move(title), std::move(before), std::move(after),
                          std::move(operation));
}

QCoro::Task<void> TpvConfigModel::setOwnerManagerAccess(QString employeeId, bool enabled) {
    QString title = QStringLiteral("¿Trabajar sin PIN en este terminal?");
    QString before = QStringLiteral("Quien toque el nombre de ");
    QString after = QStringLiteral(
        " podrá trabajar con los permisos de encargado, incluidos los de caja e informes que tenga "
        "ese rol. Administración seguirá pidiendo el PIN completo. Actívalo solo en un terminal de "
        "confianza; puedes desactivarlo aquí.");
    std::function<void(PosStore&)> operation = [employeeId, enabled](PosStore& store) {
        TpvOperations(store).setOwnerManagerAccess(employeeId, enabled);
    };
    co_await switchAccess(employeeId, enabled, std::move(title), std::move(before), std::move(after),
                          std::move(operation));
}

QCoro::Task<void> TpvConfigModel::setManagerPinless(QString employeeId, bool enabled) {
    // Guards the load() at the end, since the model can disappear while switchAccess() waits for
    // its answer. That load also runs when the question was declined.
    const QPointer<TpvConfigModel> self(this);
    QString title = QStringLiteral("¿Permitir el acceso sin PIN?");
    QString before = QStringLiteral("Cualquier persona podrá entrar como ");
    QString after =
        QStringLiteral(" y usar sus permisos de caja, informes y ajustes. Actívalo solo en un terminal de "
                       "confianza. Puedes volver a exigir el PIN aquí.");
    std::function<void(PosStore&)> operation = [employeeId, enabled](PosStore& store) {
        TpvOperations(store).setLocalPinlessManager(employeeId, enabled);
    };
    co_await switchAccess(employeeId, enabled, std::move(title), std::move(before), std::move(after),
                          std::move(operation));
    // The session's own access may have changed with it.
    if (self)
        load();
}

QCoro::Task<void> TpvConfigModel::editServicePin(QString employeeId) {
    const Employee* found = employee(employeeId);
    if (!found)
        co_return;
    const QPointer<TpvConfigModel> self(this);
    TextRequest request;
    request.title = QStringLiteral("PIN de servicio de ") + found->name;
    request.label = QStringLiteral("4 cifras");
    request.secret = true;
    request.validator = &TpvConfigModel::servicePinError;
    // Copied before request is moved into the first prompt. The second prompt keeps the title and
    // the secret setting, and changes label and validator.
    TextRequest repeat = request;
    const std::optional<QString> pin = co_await m_prompts.text(std::move(request));
    if (!self || !pin)
        co_return;
    // Typed twice: a mistyped PIN would lock the person out until the owner changes it again.
    const QString typed = *pin;
    repeat.label = QStringLiteral("Repite las 4 cifras");
    // Holds its own copy of the first entry. When the two agree there is no error, and the empty
    // text signals acceptance just as in servicePinError().
    repeat.validator = [typed](const QString& again) {
        return pinMismatchError(typed, again).value_or(QString());
    };
    const std::optional<QString> repeated = co_await m_prompts.text(std::move(repeat));
    // Cancelling the second entry abandons the first as well: nothing has been written up to here.
    if (!self || !repeated)
        co_return;
    PosStore& store = m_store;
    std::exception_ptr failure;
    try {
        co_await TpvOperations(store).setServicePin(employeeId, *pin);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        settle(failure);
}

} // namespace norvan
