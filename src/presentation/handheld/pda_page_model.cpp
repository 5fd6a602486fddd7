/*
 * Keeps the state that the page draws and carries out its actions, telling the page through
 * `changed`. load() reads networks, devices, employees and startup settings into the fields. run()
 * guards the longer actions: it lets one in at a time, marks the model busy, and then either keeps
 * a failure sentence or reloads. The public coroutines pack their work into a lambda for run().
 * Dialogs arrive as functions in the options, and because the page may close while one is open,
 * code that touches the model after a wait first checks a guarded pointer.
 */
#include "presentation/handheld/pda_page_model.h"

#include "data/handheld/kitchen_operations.h"
#include "data/handheld/pda_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "domain/platform_sentences.h"
#include "domain/pos_exception.h"
#include "presentation/shell/theme.h"
#include "services/handheld/pda_server.h"
#include "shared/pda_protocol/pda_pairing.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QPointer>
#include <algorithm>

// The maker's download site: shown and put in the public QR only, never contacted.
#ifndef NORVAN_PDA_DOWNLOAD_HOST
#define NORVAN_PDA_DOWNLOAD_HOST "descargas.norvan.app"
#endif

namespace norvan {
namespace {

const QString pdaUnexpectedFailure = QStringLiteral("No se ha podido completar la acción.");

// Lists the IPv4 addresses of the network interfaces that are up. Loopback or repeated addresses
// may be among them; load() does the filtering.
QStringList systemIpv4Addresses() {
    QStringList addresses;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (!interface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                addresses.append(entry.ip().toString());
        }
    }
    return addresses;
}

// A missing, non-text or empty employee id all mean nobody is assigned, so callers have one case
// to test.
std::optional<QString> pdaRecordEmployee(const Json& record) {
    const QString id = PdaPageModel::recordText(record, "employeeId");
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

QString pdaShownName(const Employee& employee) {
    return employee.alias.isEmpty() ? employee.name : employee.alias;
}

// Call it only from inside a catch block: the bare `throw` raises the current exception again to
// sort it by type, and with none active the program would end. A PosException brings its own
// sentence for the user; anything else gets the general one.
QString pdaFailureSentence() {
    try {
        throw;
    } catch (const PosException& refused) {
        return refused.message();
    } catch (...) {
        return pdaUnexpectedFailure;
    }
}

} // namespace

const QString PdaPageModel::waiterKind = QStringLiteral("waiter");
const QString PdaPageModel::kitchenKind = QStringLiteral("kitchen");
// The numbers are part of the texts, and the fourth line comes from platformSentence(), so adding
// or moving a line means renumbering by hand.
const QStringList PdaPageModel::troubleshootingLines = {
    QStringLiteral("1. Norvan abierto en este ordenador y el servidor encendido (paso 2)."),
    QStringLiteral("2. El dispositivo, en la misma Wi-Fi del bar: ni invitados ni datos móviles."),
    QStringLiteral(
        "3. Si ha cambiado la IP del ordenador, en el comandero usa «Ajustar IP / puerto del TPV» o "
        "muestra de nuevo su QR."),
    platformSentence(PlatformSentence::networkPermissionCheck),
    QStringLiteral("5. Fecha y hora automáticas en el dispositivo y en el ordenador: con más de 2 minutos de "
                   "diferencia se rechaza la conexión."),
    QStringLiteral(
        "6. En «Dispositivos autorizados» no debe figurar como «Enlace retirado». Con una operación "
        "«SIN CONFIRMAR» en el dispositivo, no lo desenlaces: reintenta cuando conecte."),
};

// Puts the choice to ask first, with an empty id, then the employees. An assigned employee who
// isn't among them gets an entry of their own in second place: with Ana and Luis listed and a
// third person assigned, the list is ask, unavailable, Ana, Luis.
QList<PdaEmployeeChoice> PdaAssignmentRequest::choices() const {
    QList<PdaEmployeeChoice> list{{QStringLiteral("Preguntar al entrar"), QString()}};
    const bool listed =
        employee && std::any_of(employees.begin(), employees.end(),
                                [this](const auto& choice) { return choice.id == *employee; });
    if (employee && !listed)
        list.append({QStringLiteral("empleado no disponible"), *employee});
    list.append(employees);
    return list;
}

// The position within choices(), so both must build on the same order. With Ana and Luis listed,
// Luis gives 2; an assigned employee who isn't listed gives 1; nobody assigned gives 0.
int PdaAssignmentRequest::currentChoice() const {
    if (!employee)
        return 0;
    const QList<PdaEmployeeChoice> list = choices();
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].id == *employee)
            return i;
    }
    return 0;
}

PdaPageModel::PdaPageModel(PosStore& store, PdaServer& server, std::function<void()> onChange,
                           Options options, QObject* parent)
    : QObject(parent), m_store(store), m_server(server), m_onChange(std::move(onChange)),
      m_options(std::move(options)) {
    if (!m_options.addresses)
        m_options.addresses = systemIpv4Addresses;
    // With the server already on, the choice starts from the address and port it really uses.
    // Otherwise the first load() takes them from the saved settings.
    if (running()) {
        m_selected = m_server.host();
        m_port = QString::number(m_server.port());
    }
}

// A missing key, a null or a number gives an empty string and not an exception, so a record with
// gaps can still be drawn.
QString PdaPageModel::recordText(const Json& record, const char* key) {
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? toQString(found->get<std::string>()) : QString();
}

// True only for a JSON true. A missing key, the number 1 or the text "true" counts as false.
bool PdaPageModel::recordFlag(const Json& record, const char* key) {
    const auto found = record.find(key);
    return found != record.end() && found->is_boolean() && found->get<bool>();
}

// Reads a port typed by hand, or gives -1. " 8787 " gives 8787, while an empty text, "80a" and
// "123456" give -1. Only the form is checked, so "99999" comes back as 99999. The limit of five
// digits also keeps toInt() from overflowing.
int PdaPageModel::readPort(const QString& text) {
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 5)
        return -1;
    // Compared with '0' to '9' directly, which leaves out the digits of other scripts and any
    // sign.
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    }
    return digits.toInt();
}

// The version stands twice in each path, in the folder and in the file name, and both places have
// to change together.
QString PdaPageModel::downloadLink(bool kitchen) {
    return QStringLiteral("https://") + QStringLiteral(NORVAN_PDA_DOWNLOAD_HOST) +
           (kitchen ? QStringLiteral("/descargas/cocina/0.3.8/Norvan-Cocina-0.3.8+13.apk")
                    : QStringLiteral("/descargas/comandero/0.5.4/Norvan-Comandero-0.5.4+14.apk"));
}

QString PdaPageModel::appName(bool kitchen) {
    return kitchen ? QStringLiteral("Norvan Cocina") : QStringLiteral("Norvan Comandero");
}

QString PdaPageModel::employeeName(const QString& id) const {
    return m_employeeNames.value(id, QStringLiteral("empleado no disponible"));
}

// The order of the tests decides. A withdrawn link hides everything else, and a kitchen screen is
// described without looking at employees. Automatic entry comes before the test for nobody
// assigned, so such a record without an employee is shown with the unavailable name.
QString PdaPageModel::description(const Json& record) const {
    if (recordFlag(record, "revoked"))
        return QStringLiteral("Enlace retirado");
    if (recordText(record, "kind") == kitchenKind)
        return QStringLiteral("Cocina · solo preparación, listo y avisos");
    const std::optional<QString> employee = pdaRecordEmployee(record);
    if (recordFlag(record, "automaticEmployee"))
        return QStringLiteral("Asignado a ") + employeeName(employee.value_or(QString())) +
               QStringLiteral(" · entra directamente");
    if (!employee)
        return QStringLiteral("Pregunta quién usa el comandero");
    return QStringLiteral("Asignado a ") + employeeName(*employee) + QStringLiteral(" · pide su PIN");
}

PdaColouredText PdaPageModel::connection(const Json& record) const {
    const QColor grey = themeColor(Role::idleInk);
    const QString id = recordText(record, "id");
    // Tested first: with the server off, the lines below about clock and last contact would say
    // nothing about the present.
    if (!running())
        return {QStringLiteral("Servidor apagado"), grey};
    if (m_server.clockProblem(id))
        return {QStringLiteral("Hora del dispositivo desajustada: revisa fecha y hora automáticas"),
                themeColor(Role::stateError)};
    const std::optional<QDateTime> seen = m_server.lastSeen(id);
    if (!seen)
        return {QStringLiteral("Sin conexión desde que se encendió el servidor"), grey};
    // The division drops the fraction: 19,999 ms counts as 19 seconds and is still connected,
    // 20,000 ms is not. The time comes from the options' clock, so it can be replaced.
    if (seen->msecsTo(m_options.clock()) / 1000 < 20)
        return {QStringLiteral("Conectado"), themeColor(Role::running)};
    return {QStringLiteral("Última conexión a las ") + seen->toLocalTime().toString(QStringLiteral("HH:mm")),
            themeColor(Role::waiting)};
}

bool PdaPageModel::running() const {
    return m_server.running();
}

void PdaPageModel::selectAddress(const QString& address) {
    m_selected = address;
    Q_EMIT changed();
}

void PdaPageModel::setKind(const QString& kind) {
    // Anything but the kitchen kind becomes the waiter kind, so m_kind holds one of the two. The
    // name is then reset to that kind's default, even if the same kind is chosen again.
    m_kind = kind == kitchenKind ? kitchenKind : waiterKind;
    m_label = m_kind == kitchenKind ? QStringLiteral("Cocina 1") : QStringLiteral("Comandero 1");
    Q_EMIT changed();
}

QString PdaPageModel::statusText() const {
    if (!running())
        return QStringLiteral("Servidor local apagado");
    return QStringLiteral("Servidor local encendido · ") + m_server.host() + QLatin1Char(':') +
           QString::number(m_server.port());
}

QString PdaPageModel::powerText() const {
    return running() ? QStringLiteral("Apagar servidor") : QStringLiteral("Encender servidor");
}

bool PdaPageModel::powerEnabled() const {
    // Switching off needs no address, so a running server can be stopped even when no network is
    // selected.
    return !m_busy && (running() || m_selected.has_value());
}

bool PdaPageModel::automaticStartEnabled() const {
    const bool training = m_store.session().inTraining();
    // Before the first successful load the stored setting isn't known, so the box stays locked.
    // Once on, it can be switched off without a network; switching it on needs one to save.
    return !m_busy && m_loaded && !training && (m_automaticStart || m_selected.has_value());
}

std::optional<QString> PdaPageModel::startupStatus() const {
    return m_server.startupStatus();
}

bool PdaPageModel::createEnabled() const {
    // The QR carries the address and port of the running server, so without one there is nothing
    // to put in it.
    return !m_busy && running();
}

QString PdaPageModel::linkHint() const {
    if (!running())
        return QStringLiteral("Para crear el enlace, enciende antes el servidor (paso 2). Los enlaces ya "
                              "creados se conservan.");
    return QStringLiteral("Abre ") + appName(m_kind == kitchenKind) +
           QStringLiteral(" y pulsa «Escanear QR del TPV». Este QR es privado: autoriza ese dispositivo. "
                          "Muéstralo solo a ese dispositivo y no lo publiques.");
}

// Rereads the whole state in one go. Everything that may throw is read into local variables first,
// so a failure leaves the fields as they were and only sets the error.
void PdaPageModel::load() {
    QStringList found;
    for (const QString& address : m_options.addresses()) {
        // Keeps the first of repeated addresses and drops those that pdaLocalAddress() doesn't
        // accept; the options say whether loopback is allowed.
        if (pdaLocalAddress(address, m_options.testLoopback) && !found.contains(address))
            found.append(address);
    }
    QList<Json> devices;
    QList<Employee> employees;
    Json settings;
    try {
        devices = PdaOperations(m_store).pdaDevices();
        employees = StaffOperations(m_store).employees();
        settings = PdaOperations(m_store).pdaStartupSettings();
    } catch (...) {
        m_error = pdaFailureSentence();
        // m_loaded isn't set on this path, so the next load that succeeds still takes the saved
        // address and port.
        Q_EMIT changed();
        return;
    }
    // Only the first load with the server off uses the saved network and port. Later ones must
    // not, or pressing refresh would overwrite what the user has just chosen or typed.
    if (!m_loaded && !running()) {
        const auto address = settings.find("address");
        m_selected = address != settings.end() && address->is_string()
                         ? std::optional<QString>(toQString(address->get<std::string>()))
                         : std::nullopt;
        const auto port = settings.find("port");
        m_port =
            QString::number(port != settings.end() && port->is_number_integer() ? port->get<qint64>() : 8787);
    }
    m_loaded = true;
    const auto enabled = settings.find("enabled");
    m_automaticStart = enabled != settings.end() && enabled->is_boolean() && enabled->get<bool>();
    // The address in use stays in the list even if its network interface has gone, so the running
    // server's own address can still be selected.
    if (running() && !found.contains(m_server.host()))
        found.append(m_server.host());
    m_addresses = found;
    // A selection that is no longer listed, such as a saved address from another network, gives
    // way to the first one found, or to none when the list is empty.
    if (!m_selected || !m_addresses.contains(*m_selected))
        m_selected = m_addresses.isEmpty() ? std::nullopt : std::optional<QString>(m_addresses.first());
    m_devices = devices;
    // Emptied first, so an employee who has been removed is shown as unavailable and not under an
    // old name.
    m_employeeNames.clear();
    for (const Employee& employee : employees)
        m_employeeNames.insert(employee.id, pdaShownName(employee));
    m_error.reset();
    Q_EMIT changed();
}

// Runs one action from start to end; a second call meanwhile returns without doing anything.
// `action` is taken by value on purpose: a coroutine lambda reads its captures from the lambda
// object, which must therefore live until the action ends, and here it lives in this coroutine.
QCoro::Task<void> PdaPageModel::run(Action action) {
    if (m_busy)
        co_return;
    const QPointer<PdaPageModel> self(this);
    m_busy = true;
    m_error.reset();
    // Drawn once before the work starts, so that the progress bar appears and the buttons lock
    // while the action waits.
    Q_EMIT changed();
    std::optional<QString> failure;
    try {
        co_await action();
    } catch (...) {
        // Must be read here, while the exception is still being handled. It is stored later, once
        // it is certain that the model still exists.
        failure = pdaFailureSentence();
    }
    if (!self)
        co_return;
    // After a failure there is no reload, because a successful load() clears the error and the
    // user would not see it.
    if (failure) {
        m_error = failure;
    } else {
        // Still busy at this point, so the redraw from load() keeps the buttons locked; the one at
        // the end releases them. If the reload itself fails, its error remains on show.
        load();
        if (m_onChange)
            m_onChange();
        // The callback is foreign code and may have closed the page, and the model with it.
        if (!self)
            co_return;
    }
    m_busy = false;
    Q_EMIT changed();
}

// With the server on, the startup settings are saved from what it really uses, here and in
// savedPort(), and not from the hidden fields.
QString PdaPageModel::savedAddress() const {
    return running() ? m_server.host() : m_selected.value_or(QString());
}

int PdaPageModel::savedPort() const {
    return running() ? m_server.port() : readPort(m_port);
}

// Switches to the opposite of the state at the time of the click. The lambdas capture the server,
// the store and plain copies, not the model, so they don't need it once they are running.
QCoro::Task<void> PdaPageModel::power() {
    PdaServer* server = &m_server;
    PosStore* store = &m_store;
    if (running()) {
        Action stop = [server, store]() -> QCoro::Task<void> {
            // Comes before the stop, so an exception here ends the action with the server still
            // on.
            store->requireActor(true);
            co_await server->stop();
        };
        co_await run(std::move(stop));
        co_return;
    }
    // Copied before the action starts, so the values are those of the moment of the click. A port
    // that can't be read goes on as -1.
    const QString address = m_selected.value_or(QString());
    const int port = readPort(m_port);
    const bool loopback = m_options.testLoopback;
    Action start = [server, address, port, loopback]() -> QCoro::Task<void> {
        co_await server->start(address, port, loopback);
    };
    co_await run(std::move(start));
}

QCoro::Task<void> PdaPageModel::setAutomaticStart(bool on) {
    PosStore* store = &m_store;
    const QString address = savedAddress();
    const int port = savedPort();
    // The save stores address and port together with the switch, also when it is turned off. The
    // co_return makes the lambda a coroutine, as run() expects, although it waits for nothing.
    Action save = [store, address, on, port]() -> QCoro::Task<void> {
        PdaOperations(*store).savePdaStartup(address, on, port);
        co_return;
    };
    co_await run(std::move(save));
}

QCoro::Task<void> PdaPageModel::saveStartup() {
    // The same save as ticking the box: the button is shown while automatic start is on, and this
    // stores the present network and port.
    co_await setAutomaticStart(true);
}

QCoro::Task<void> PdaPageModel::createLink() {
    const QPointer<PdaPageModel> self(this);
    // Name and kind are copied here because the name field stays editable while the QR is open.
    const QString label = m_label.trimmed();
    const QString kind = m_kind;
    Action link = [self, label, kind]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        const QString deviceId = pdaId();
        // The link is stored before its QR is shown, since showPairing() reads the kind and the
        // key back from the store by this id. Closing the QR therefore doesn't undo the link.
        PdaOperations(self->m_store).pairPda(deviceId, label, kind);
        co_await self->showPairing(deviceId, label);
    };
    co_await run(std::move(link));
}

// Shows the QR of a device that is already linked, under its existing id, without creating another
// link.
QCoro::Task<void> PdaPageModel::showPairingOf(QString deviceId, QString label) {
    const QPointer<PdaPageModel> self(this);
    Action show = [self, deviceId, label]() -> QCoro::Task<void> {
        if (self)
            co_await self->showPairing(deviceId, label);
    };
    co_await run(std::move(show));
}

// Shared by new and existing links, and called from inside run(), which catches what it throws.
// The kind is looked up in the store, so callers need to know just the id and the name.
QCoro::Task<void> PdaPageModel::showPairing(QString deviceId, QString label) {
    PdaOperations operations(m_store);
    const QList<Json> devices = operations.pdaDevices();
    const bool kitchen = std::any_of(devices.begin(), devices.end(), [&deviceId](const Json& record) {
        return recordText(record, "id") == deviceId && recordText(record, "kind") == kitchenKind;
    });
    PdaPairing pairing;
    pairing.key = operations.pdaPairingKey(deviceId);
    // Ends quietly when the server is off, as there would be no address to encode. The action then
    // still counts as done.
    if (!running() || !m_options.dialogs.pairing)
        co_return;
    pairing.host = m_server.host();
    pairing.port = m_server.port();
    pairing.device = deviceId;
    PdaPairingView view;
    view.label = label;
    // Encoded only after key, host, port and device are set. The text is made from the device's
    // key and is as private as the key.
    view.pairingText = pairing.encode();
    view.kitchen = kitchen;
    co_await m_options.dialogs.pairing(std::move(view));
}

QCoro::Task<void> PdaPageModel::configureDevice(Json record) {
    const QPointer<PdaPageModel> self(this);
    Action configure = [self, record]() -> QCoro::Task<void> {
        if (self)
            co_await self->assign(record);
    };
    co_await run(std::move(configure));
}

QCoro::Task<void> PdaPageModel::assign(Json record) {
    PdaAssignmentRequest request;
    request.label = recordText(record, "label");
    // Read afresh from the store and not from the names kept for display, so the choice offers the
    // present staff.
    for (const Employee& employee : StaffOperations(m_store).employees())
        request.employees.append({pdaShownName(employee), employee.id});
    request.employee = pdaRecordEmployee(record);
    request.automatic = recordFlag(record, "automaticEmployee");
    if (!m_options.dialogs.assignment)
        co_return;
    const QPointer<PdaPageModel> self(this);
    const QString deviceId = recordText(record, "id");
    const std::optional<PdaAssignment> answer = co_await m_options.dialogs.assignment(std::move(request));
    // No answer means the dialog was left without a choice, and the device keeps its assignment.
    // It isn't the same as an answer without an employee, which is passed on and saved.
    if (!self || !answer)
        co_return;
    KitchenOperations(m_store).configurePda(deviceId, answer->automatic, answer->employee);
}

// Asks first and enters run() only after a yes, so a refusal causes no busy state and no reload.
// assign() differs: its dialog opens inside run(), and the reload follows even when it is
// cancelled.
QCoro::Task<void> PdaPageModel::revoke(Json record) {
    if (!m_options.dialogs.confirmRevoke)
        co_return;
    const QPointer<PdaPageModel> self(this);
    const bool confirmed = co_await m_options.dialogs.confirmRevoke(recordText(record, "label"));
    if (!self || !confirmed)
        co_return;
    // Taken after the check above, while the model is known to exist; the action then works with
    // the store and the id alone.
    PosStore* store = &m_store;
    const QString deviceId = recordText(record, "id");
    Action withdraw = [store, deviceId]() -> QCoro::Task<void> {
        PdaOperations(*store).revokePda(deviceId);
        co_return;
    };
    co_await run(std::move(withdraw));
}

} // namespace norvan
