/*
 * Keeps the staff panel's state: it reads a month of clock events and the employees from the
 * store, turns them into texts and export rows, and sends clockings, corrections and permission
 * edits back through StaffOperations. Writes and the export run between begin() and end(): the
 * first claims the busy flag, the second reloads, sets the failure and frees the flag. Questions
 * to the user are awaited in coroutines, so after a wait the code checks that the panel still
 * exists and that the store's access key is unchanged before it goes on.
 */
#include "presentation/staff/staff_panel_model.h"

#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/date_text.h"
#include "domain/ids.h"
#include "domain/labels.h"
#include "domain/pos_exception.h"
#include "presentation/prompts.h"
#include "services/app_version.h"
#include "services/error_log.h"
#include "services/import/catalogue_csv.h"
#include "services/printing/print_service.h"
#include "services/reports/report_export.h"

#include <QDir>
#include <QMap>
#include <QPointer>
#include <algorithm>

namespace norvan {
namespace {

const QString kSessionChangedForExport =
    QStringLiteral("La sesión ha cambiado. Vuelve a abrir el registro para exportarlo.");

// The sentence of a failure: the store's own, else the panel's, with the unexpected one logged.
QString staffFailureSentence(const PosStore& store, const QString& fallback) {
    try {
        // Rethrows the exception being handled so that its type picks the sentence. The function
        // must therefore be called from inside a catch block: a bare throw with no active
        // exception ends the program.
        throw;
    } catch (const PosException& refusal) {
        return refusal.message();
    } catch (const PdfSaveFailed&) {
        return QStringLiteral("No se pudo guardar el archivo en esa carpeta. Elige otra.");
    } catch (...) {
        // The handler is still active here, so std::current_exception() yields the rethrown
        // exception for the log before the neutral fallback is returned.
        recordUnexpectedError(store.databasePath(), describeError(std::current_exception()), QString(),
                              QString::fromLatin1(applicationVersion), QStringLiteral("staffPanel"));
        return fallback;
    }
}

const QString kStaffFailure = QStringLiteral("No se pudo completar.");

// The refusal of a PIN typed to clock, shown on the pad, which stays open for another; empty when
// the PIN is the signed-in employee's.
QCoro::Task<QString> clockPinRefusal(PosStore* store, QString employeeId, QString pin) {
    try {
        co_await store->verifyEmployeePin(employeeId, pin);
    } catch (const PosException& refused) {
        co_return refused.message();
    } catch (...) {
        // The clocking checks it again and says what went wrong.
    }
    co_return QString();
}

} // namespace

const QString StaffPanelModel::notice = QStringLiteral(
    "FISCAL NO CONECTADO · CONTROL INTERNO · Registro local. No certifica cumplimiento laboral.");

const QList<ClockKind>& StaffPanelModel::clockKinds() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<ClockKind> kinds{{QStringLiteral("in"), QStringLiteral("Entrada")},
                                        {QStringLiteral("pause"), QStringLiteral("Pausa")},
                                        {QStringLiteral("resume"), QStringLiteral("Volver de pausa")},
                                        {QStringLiteral("out"), QStringLiteral("Salida")}};
    return kinds;
}

QString StaffPanelModel::clockKindLabel(const QString& kind) {
    for (const ClockKind& known : clockKinds())
        if (known.kind == kind)
            return known.label;
    return kind;
}

const QList<qint64>& StaffPanelModel::colours() {
    static const QList<qint64> all{0xFF3368A5, 0xFF34C672, 0xFFF59042, 0xFF993EB2};
    return all;
}

// Accepts spaces around either number and a month without its zero: " 2024-3 " gives the month
// "2024-03", from 1 March 00:00 up to 1 April 00:00. The normalised text, not the typed one, is
// what load() keeps as the shown month.
MonthPeriod StaffPanelModel::monthPeriod(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char('-'));
    bool yearRead = false;
    bool monthRead = false;
    // Unless the text has exactly two parts, both flags stay false and the check below refuses it.
    // A leading minus also makes a third part, so a negative year ends there too.
    const int year = parts.size() == 2 ? parts.at(0).trimmed().toInt(&yearRead) : 0;
    const int month = parts.size() == 2 ? parts.at(1).trimmed().toInt(&monthRead) : 0;
    const QDate first(year, month, 1);
    if (!yearRead || !monthRead || year < 1 || month < 1 || month > 12 || !first.isValid())
        throw PosException(QStringLiteral("Mes no válido."));
    MonthPeriod period;
    period.month = first.toString(QStringLiteral("yyyy-MM"));
    period.from = QDateTime(first, QTime(0, 0), Qt::LocalTime);
    // Stepping by calendar month carries the year over, so "2024-12" ends at 1 January 2025, and
    // it needs no month length or clock-change arithmetic.
    period.to = QDateTime(first.addMonths(1), QTime(0, 0), Qt::LocalTime);
    return period;
}

StaffPanelModel::StaffPanelModel(PosStore& store, Prompts& prompts, QObject* parent)
    : QObject(parent), m_store(store), m_prompts(prompts) {
    // "Today" comes from the store's time source, converted to local time, so the panel agrees
    // with the store about the current month. No records are read here: the lists stay empty until
    // load() runs.
    m_monthText = store.timeSource()().toLocalTime().date().toString(QStringLiteral("yyyy-MM"));
    m_shownMonth = m_monthText;
    chooseEmployee(std::nullopt, StaffRole::waiter);
}

QDate StaffPanelModel::latestMonth() const {
    const QDate today = m_store.timeSource()().toLocalTime().date();
    return {today.year(), today.month(), 1};
}

QDate StaffPanelModel::earliestMonth() const {
    // Counts back four calendar years and then goes to January: with March 2024 as the latest
    // month, the earliest is January 2020.
    return {latestMonth().year() - 4, 1, 1};
}

QDate StaffPanelModel::chosenMonth() const {
    // A half-typed month is normal while the field is being edited, so the refusal of
    // monthPeriod() is turned into a usable date instead of reaching the caller.
    try {
        return monthPeriod(m_monthText).from.date();
    } catch (const PosException&) {
        return latestMonth();
    }
}

void StaffPanelModel::showMonth(const QDate& day) {
    // The text must be set first, because load() takes its month from it. setMonthText() alone
    // changes the field and leaves the records as they were.
    m_monthText = day.toString(QStringLiteral("yyyy-MM"));
    load();
}

void StaffPanelModel::setTab(StaffTab tab) {
    m_tab = tab;
    Q_EMIT changed();
}

bool StaffPanelModel::ownerSignedIn() const {
    // Asks the session on each call instead of keeping the answer, so a change of the signed-in
    // person shows at once. With nobody signed in the result is false.
    const std::optional<Employee>& actor = m_store.session().actor;
    return actor && actor->role == StaffRole::owner;
}

QString StaffPanelModel::employeeName(const QString& id, const QString& unknown) const {
    // Searches the employees of the last load, so before one, or for an id the list lacks, the
    // caller's substitute is returned.
    for (const Employee& employee : m_employees) {
        if (employee.id == id)
            return employee.name;
    }
    return unknown;
}

QString StaffPanelModel::recordTitle(const TimeEvent& record) const {
    return employeeName(record.employeeId, QStringLiteral("Empleado")) + QStringLiteral(" · ") +
           clockKindLabel(record.kind);
}

QString StaffPanelModel::recordSubtitle(const TimeEvent& record) const {
    // The line break splits the text into two lines, as many as StaffRecordDelegate::sizeHint()
    // leaves room for under the title.
    return formatLocalDateTime(record.effectiveAt) + QLatin1Char('\n') +
           (record.originalId ? QStringLiteral("Corrección que conserva el original")
                              : QStringLiteral("Original")) +
           QStringLiteral(" · ") + record.reason;
}

QString StaffPanelModel::originalText(const TimeEvent& record) const {
    if (!record.originalId)
        return QString();
    // Looks among the loaded records alone, without asking the store again.
    for (const TimeEvent& original : m_records)
        if (original.id == *record.originalId)
            return QStringLiteral("Corrige ") + clockKindLabel(original.kind) + QStringLiteral(" del ") +
                   formatLocalDateTime(original.effectiveAt);
    // The original counts in another month: its id still ties the two.
    return *record.originalId;
}

QList<WorkedDay> StaffPanelModel::workedDays() const {
    // The namespace is needed: inside the class the plain name would find this method and not the
    // free function that does the calculation.
    return norvan::workedDays(m_records, m_following);
}

QString StaffPanelModel::monthHoursLine() const {
    // The map adds up seconds per name and sorts by name. A person whose sole entry was left
    // unclosed still gets a place, with 0:00, since workedDays() returns that day too. For Olga,
    // days of 28800 and 30600 seconds make 59400, shown as 16:30.
    QMap<QString, qint64> byName;
    for (const WorkedDay& day : workedDays())
        byName[employeeName(day.employeeId, QStringLiteral("Empleado archivado"))] += day.seconds;
    QStringList people;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        people << it.key() + QLatin1Char(' ') + workedHoursText(it.value());
    if (people.isEmpty())
        return QString();
    return QStringLiteral("Horas del mes · ") + people.join(QStringLiteral(" · "));
}

QList<QStringList> StaffPanelModel::exportRows() const {
    // Decided once for the whole table, because a column added for some rows and not for others
    // would shift the cells after it.
    const bool corrections = std::any_of(m_records.begin(), m_records.end(), [](const TimeEvent& record) {
        return record.originalId.has_value();
    });
    const auto withOriginal = [corrections](QStringList row, const QString& original) {
        // Index 3 lies between the effective date and the reason. The header and the records go
        // through this same lambda, which keeps title and values in one column.
        if (corrections)
            row.insert(3, original);
        return row;
    };
    QList<QStringList> rows{
        withOriginal({QStringLiteral("Empleado"), QStringLiteral("Evento"), QStringLiteral("Fecha efectiva"),
                      QStringLiteral("Motivo"), QStringLiteral("Registrado por")},
                     QStringLiteral("Registro original"))};
    for (const TimeEvent& record : m_records)
        rows.append(
            withOriginal({employeeName(record.employeeId, QStringLiteral("Empleado archivado")),
                          clockKindLabel(record.kind), formatLocalDateTime(record.effectiveAt), record.reason,
                          employeeName(record.actor, QStringLiteral("Empleado archivado"))},
                         originalText(record)));

    // By name, then day; a person's month after their days.
    QMap<QString, QList<WorkedDay>> byName;
    // workedDays() returns each employee's days in date order and appending preserves it, so the
    // map only has to sort the names.
    for (const WorkedDay& day : workedDays())
        byName[employeeName(day.employeeId, QStringLiteral("Empleado archivado"))].append(day);
    // Without worked days the table ends after the records, with no empty hours section.
    if (byName.isEmpty())
        return rows;
    rows.append({QStringLiteral("Horas trabajadas · de entrada o vuelta de pausa a pausa o salida; cuentan "
                                "el día en que empiezan")});
    rows.append({QStringLiteral("Empleado"), QStringLiteral("Día"), QStringLiteral("Horas (h:mm)")});
    for (auto person = byName.cbegin(); person != byName.cend(); ++person) {
        qint64 month = 0;
        for (const WorkedDay& day : person.value()) {
            // The month adds raw seconds, not the displayed minutes, so it can exceed the sum of
            // the lines above: two days of 8:00:40 show 8:00 each, but 16:01 in total.
            month += day.seconds;
            QString hours = workedHoursText(day.seconds);
            // The day may still show hours from its other, closed stretches; the remark concerns
            // just the one left open.
            if (day.unclosed)
                hours += QStringLiteral(" · entrada sin salida, no cuenta");
            rows.append({person.key(), day.day.toString(QStringLiteral("dd/MM/yyyy")), hours});
        }
        rows.append({person.key(), QStringLiteral("Total del mes"), workedHoursText(month)});
    }
    return rows;
}

// Reads everything into locals and assigns the members once all reads have succeeded. A failure
// midway therefore leaves the former records, employees and shown month together, with the error
// beside them, and the export still names the right month.
void StaffPanelModel::load() {
    try {
        StaffOperations staff(m_store);
        const QList<Employee> employees = staff.employees(true);
        const MonthPeriod period = monthPeriod(m_monthText);
        std::optional<QString> own;
        // Without the reports permission the queries are limited to the signed-in employee's own
        // records.
        if (!m_store.can(QString::fromLatin1(permission::reports)))
            own = m_store.requireActor().id;
        const QList<TimeEvent> records = staff.timeRecords(period.from, period.to, own);
        // Starts exactly where the month ends and covers one day, so a shift begun on 31 March at
        // 22:00 finds its exit on 1 April. These records are kept apart and are neither listed nor
        // exported.
        const QList<TimeEvent> following = staff.timeRecords(period.to, period.to.addDays(1), own);
        m_employees = employees;
        m_records = records;
        m_following = following;
        m_shownMonth = period.month;
        m_error.reset();
    } catch (...) {
        m_error = staffFailureSentence(m_store, QStringLiteral("No se pudo consultar el registro."));
    }
    Q_EMIT changed();
}

// Claims the panel for one operation. On false the caller must leave without calling end(), since
// the flag belongs to another operation; after true it must reach end(), or the panel stays busy.
bool StaffPanelModel::begin() {
    if (m_busy)
        return false;
    m_busy = true;
    m_saved.reset();
    Q_EMIT changed();
    return true;
}

void StaffPanelModel::end(const std::optional<QString>& failure) {
    // Reloading comes first because a successful load() clears the error; set earlier, the failure
    // of the operation would be lost. The flag is freed last, so the changed() sent by load()
    // still finds the panel busy.
    load();
    if (failure)
        m_error = failure;
    m_busy = false;
    Q_EMIT changed();
}

// Takes its texts by value because a coroutine can outlive the caller's strings while it waits.
// The initial value is used by the text field and ignored for a secret.
QCoro::Task<std::optional<QString>> StaffPanelModel::ask(QString title, QString initial, bool secret) {
    const QPointer<StaffPanelModel> self(this);
    const QString key = m_store.accessKey();
    std::optional<QString> answer;
    if (secret) {
        PinRequest request;
        request.title = title;
        request.subtitle = title;
        answer = co_await m_prompts.pin(std::move(request));
    } else {
        TextRequest request;
        request.title = title;
        request.label = QStringLiteral("Valor");
        request.initial = initial;
        answer = co_await m_prompts.text(std::move(request));
    }
    // The pointer is tested before m_store is touched, since a destroyed panel has no members left
    // to read. A changed key drops the answer, so what one person typed is not used in another's
    // session.
    if (!self || m_store.accessKey() != key)
        co_return std::nullopt;
    co_return answer;
}

// Asks for the PIN first and becomes busy once it is accepted, so a dismissed pad leaves no trace
// in the panel. The store is held by its own pointer because the panel may be destroyed during
// either wait.
QCoro::Task<void> StaffPanelModel::clock(QString kind) {
    const QPointer<StaffPanelModel> self(this);
    PosStore* store = &m_store;
    const std::optional<Employee> actor = m_store.session().actor;
    const QString key = m_store.accessKey();
    // Without anyone signed in the clocking below says so.
    std::optional<QString> pin = QString();
    if (actor) {
        // A wrong PIN is said on the pad, which stays open for another try.
        PinRequest request;
        request.title = QStringLiteral("PIN para fichar");
        request.subtitle = clockKindLabel(kind) + QStringLiteral(" de ") + actor->name;
        // Captures the store and the id by value and leaves the panel out, so the check still
        // works if the pad outlasts the panel.
        request.check = [store, id = actor->id](QString typed) {
            return clockPinRefusal(store, id, std::move(typed));
        };
        pin = co_await m_prompts.pin(std::move(request));
    }
    // begin() stands last because it sets the busy flag: had an earlier condition failed after it,
    // nothing would free the flag.
    if (!self || !pin || m_store.accessKey() != key || !begin())
        co_return;
    std::optional<QString> failure;
    try {
        const QString employeeId = store->requireActor().id;
        const QString eventId = newId();
        StaffOperations staff(*store);
        // The PIN goes along with the event, so the clocking does not rest on the pad's check
        // alone.
        co_await staff.clock(employeeId, *pin, kind, eventId);
    } catch (...) {
        failure = staffFailureSentence(*store, kStaffFailure);
    }
    // The clocking was awaited, so the panel may be gone by now; the event is sent either way and
    // just the reload is skipped.
    if (self)
        end(failure);
}

// Asks for the date, then the reason, and takes the busy flag after both. From begin() to end()
// nothing waits, so the panel is not tested again there.
QCoro::Task<void> StaffPanelModel::correct(TimeEvent record) {
    const QPointer<StaffPanelModel> self(this);
    const std::optional<QDateTime> effective = parseLocalDateTime(record.effectiveAt);
    // The suggestion has the same pattern that the answer is read with, so accepting it unchanged
    // is valid. A stored time that cannot be read leaves the field blank.
    const QString shown = effective ? effective->toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
    QCoro::Task<std::optional<QString>> askingDate =
        ask(QStringLiteral("Fecha real · aaaa-MM-dd HH:mm"), shown);
    const std::optional<QString> date = co_await std::move(askingDate);
    if (!self || !date)
        co_return;
    // Read as local wall-clock time.
    const QDateTime moment = QDateTime::fromString(date->trimmed(), QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!moment.isValid()) {
        // Set directly and not through end(), because no operation has begun and a reload would
        // clear the message.
        m_error = QStringLiteral("Fecha no válida. Usa aaaa-MM-dd HH:mm.");
        Q_EMIT changed();
        co_return;
    }
    QCoro::Task<std::optional<QString>> askingReason = ask(QStringLiteral("Motivo obligatorio"));
    const std::optional<QString> reason = co_await std::move(askingReason);
    if (!self || !reason || !begin())
        co_return;
    std::optional<QString> failure;
    try {
        // Correcting a correction points to the first record, not to the correction: if B corrects
        // A, a correction of B also names A. workedDays() relies on this, as it groups records by
        // that one id.
        StaffOperations(m_store).correctTime(record.originalId.value_or(record.id), record.kind, moment,
                                             *reason, newId());
    } catch (...) {
        failure = staffFailureSentence(m_store, kStaffFailure);
    }
    end(failure);
}

QCoro::Task<void> StaffPanelModel::exportMonth(bool pdf) {
    // Unlike clock() and correct(), the export is busy while its dialog is open, so no other
    // operation can begin until the user has chosen.
    if (!begin())
        co_return;
    const QPointer<StaffPanelModel> self(this);
    PosStore& store = m_store;
    const QString key = store.accessKey();
    std::optional<QString> failure;
    std::optional<QString> saved;
    try {
        // Checked before the rows are read, after the dialog and again right before writing, so
        // one session's register is not saved in another. If the panel itself is gone, the failure
        // is dropped below with no one to show it to.
        const auto still = [&] {
            if (!self || store.accessKey() != key)
                throw PosException(kSessionChangedForExport);
        };
        still();
        // Taken together with the month before the dialog opens, so content, title and file name
        // agree even if another month is loaded meanwhile.
        QList<QStringList> rows = exportRows();
        // The records on screen are of the month last loaded, whatever the field says now.
        const QString month = m_shownMonth;
        const QString extension = pdf ? QStringLiteral("pdf") : QStringLiteral("csv");
        FileRequest request;
        request.title = QStringLiteral("Exportar registro de jornada");
        request.suggestedName = QStringLiteral("fichajes-") + month + QLatin1Char('.') + extension;
        request.types = {FileTypeGroup{pdf ? QStringLiteral("PDF") : QStringLiteral("CSV"), {extension}}};
        const std::optional<QString> path = co_await m_prompts.saveFile(std::move(request));
        still();
        // A dismissed dialog gives no path: nothing is written, and neither an error nor a saved
        // message appears.
        if (path) {
            // The PDF carries the notice in every page's heading; a CSV has only rows for it.
            if (!pdf)
                rows.prepend({QStringLiteral("FISCAL NO CONECTADO · CONTROL INTERNO"),
                              QStringLiteral("Registro local")});
            const QByteArray bytes =
                pdf ? ReportExport::tablePdf(QStringLiteral("Registro de jornada · ") + month +
                                                 QStringLiteral(" · Registro local"),
                                             rows)
                    : CatalogueCsv::encode(rows).toUtf8();
            still();
            // saveToFile() returns a function for the chosen path, which is then called with the
            // finished bytes.
            PosPrintService::saveToFile (*path)(bytes);
            saved =
                QStringLiteral("Registro guardado en ") + QDir::toNativeSeparators(*path) + QLatin1Char('.');
        }
    } catch (...) {
        failure = staffFailureSentence(store, kStaffFailure);
    }
    if (!self)
        co_return;
    end(failure);
    // Set after end() so it appears with the reloaded state; that is why changed() is sent once
    // more. begin() of the next operation clears it.
    m_saved = saved;
    Q_EMIT changed();
}

std::optional<bool> StaffPanelModel::permissionValue(const QString& key) const {
    const auto found = m_permissions.find(key.toStdString());
    // A value that is not a boolean counts as absent, so the numeric "discountMax" in the same map
    // is not taken for a permission.
    if (found == m_permissions.end() || !found->is_boolean())
        return std::nullopt;
    return found->get<bool>();
}

QString StaffPanelModel::permissionState(const QString& key) const {
    const std::optional<bool> value = permissionValue(key);
    if (!value)
        return QStringLiteral("Heredado del rol");
    return *value ? QStringLiteral("Permitido") : QStringLiteral("Requiere autorización");
}

// Edits the working copy alone; savePermissions() is what stores it. Inheriting is expressed by a
// missing key, so the third step erases the entry instead of writing a value.
void StaffPanelModel::cyclePermission(const QString& key) {
    const std::optional<bool> value = permissionValue(key);
    if (!value)
        m_permissions[key.toStdString()] = false;
    else if (!*value)
        m_permissions[key.toStdString()] = true;
    else
        m_permissions.erase(key.toStdString());
    Q_EMIT changed();
}

void StaffPanelModel::setColour(qint64 colour) {
    m_colour = colour;
    Q_EMIT changed();
}

QString StaffPanelModel::permissionsHeading() const {
    if (m_selected)
        return QStringLiteral("Excepciones de ") + m_selected->name +
               QStringLiteral(" · vacío = heredar del rol");
    return QStringLiteral("Configuración del rol ") + staffRoleLabel(m_role);
}

void StaffPanelModel::chooseEmployee(const std::optional<Employee>& employee, StaffRole role) {
    m_selected = employee;
    // The employee's own role wins, and the argument counts only when no person is given.
    m_role = employee ? employee->role : role;
    // For a person the map holds just the exceptions, and anything but an object becomes an empty
    // one so that later lookups and edits work. For a role it holds the role's rules.
    if (employee)
        m_permissions = employee->permissions.is_object() ? employee->permissions : Json::object();
    else
        m_permissions = StaffOperations(m_store).roleRules(m_role);
    m_alias = employee ? employee->alias : QString();
    // The limit is edited as text, so it is copied out of the map here and written back by
    // savePermissions().
    const auto discount = m_permissions.find("discountMax");
    m_discount = discount != m_permissions.end() && discount->is_number_integer()
                     ? QString::number(discount->get<qint64>())
                     : QString();
    m_colour = employee ? employee->color : Employee::kDefaultColor;
    Q_EMIT changed();
}

void StaffPanelModel::resetInheritance() {
    m_permissions = Json::object();
    // The text must go as well: savePermissions() would otherwise put the limit back into the
    // emptied map.
    m_discount.clear();
    Q_EMIT changed();
}

void StaffPanelModel::savePermissions() {
    if (!begin())
        return;
    std::optional<QString> failure;
    try {
        // Works on a copy, so a refused save leaves the edited map as it was, ready for another
        // try.
        Json permissions = m_permissions;
        // A blank field inherits, as its caption says: no limit of the person's or the role's own.
        const QString discount = m_discount.trimmed();
        if (discount.isEmpty()) {
            permissions.erase("discountMax");
        } else {
            bool read = false;
            const int value = discount.toInt(&read);
            // Text that is no whole number is passed on as -1 and so stays distinct from a blank
            // field: "15" gives 15, "abc" gives -1, and "" gives no key.
            permissions["discountMax"] = read ? value : -1;
        }
        StaffOperations staff(m_store);
        // Alias and colour belong to a person, so a role is saved without them.
        if (m_selected)
            staff.saveStaffPermissions(m_role, permissions, m_selected->id, m_alias, m_colour);
        else
            staff.saveStaffPermissions(m_role, permissions);
    } catch (...) {
        failure = staffFailureSentence(m_store, QStringLiteral("No se pudieron guardar los permisos."));
    }
    end(failure);
}

} // namespace norvan
