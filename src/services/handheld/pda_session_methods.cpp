// The methods that make and end a waiter handheld's login token.
#include "data/handheld/kitchen_operations.h"
#include "data/handheld/pda_operations.h"
#include "services/handheld/pda_device_session.h"
#include "services/handheld/pda_server.h"
#include "shared/pda_protocol/pda_pairing.h"

namespace norvan {

namespace {

// Yields the employee the device's record binds it to. A missing or non-string `employeeId` means
// no binding: `hello` then offers everyone and `signIn` takes whichever employee is named.
std::optional<QString> assignedEmployee(const Json& record) {
    const auto found = record.find("employeeId");
    if (found == record.end() || !found->is_string())
        return std::nullopt;
    return toQString(found->get<std::string>());
}

// Reads the server's store, not a session's, as nobody need be signed in yet. If the bound
// employee is not among the login choices, `employees` goes out as an empty array.
QCoro::Task<Json> hello(PdaCall call) {
    PosStore& terminal = call.server->store();
    const auto assigned = assignedEmployee(call.record);
    Json employees = Json::array();
    for (const PdaLoginChoice& choice : PdaOperations(terminal).pdaLoginChoices()) {
        if (assigned && choice.id != *assigned)
            continue;
        employees.push_back({{"id", choice.id.toStdString()},
                             {"name", choice.name.toStdString()},
                             {"pinless", choice.pinless}});
    }
    // Only a JSON `true` counts; a string "true" or the number 1 does not. Without a binding the
    // flag has no effect and `automaticEmployee` goes out as null.
    const auto automatic = call.record.find("automaticEmployee");
    const bool isAutomatic = automatic != call.record.end() && *automatic == true;
    Json automaticEmployee;
    if (assigned && isAutomatic)
        automaticEmployee = assigned->toStdString();
    Json hello{{"business", terminal.setting(QStringLiteral("businessName")).toStdString()},
               {"employees", employees},
               {"automaticEmployee", automaticEmployee},
               {"features",
                {"kitchenAlerts", "assignedEmployee", "serviceMessages", "pushNotifications",
                 "personalService", "quickMessages"}}};
    co_return hello;
}

// Both logins end here and differ only in who names the employee: the request, with a PIN, or the
// device's binding, where the PIN is read but not used.
QCoro::Task<Json> signIn(PdaCall call, bool assigned) {
    const QString pin = pda_args::text(call.args, "pin", 12, QString());
    PdaDeviceSession& session = *call.session;
    // Comes before the checks, so a refused login leaves the device signed out and not on the
    // previous employee's token.
    session.signOut();
    PosStore& store = session.store();
    Employee employee;
    if (assigned) {
        employee = co_await KitchenOperations(store).loginAssignedPda(call.device);
    } else {
        const QString employeeId = pda_args::text(call.args, "employee", 80);
        const auto forced = assignedEmployee(call.record);
        // Tested before the PIN is tried: a bound device is refused another employee whatever the
        // PIN.
        if (forced && *forced != employeeId)
            throw PdaFailure(QStringLiteral("forbidden"),
                             QStringLiteral("Este comandero está asignado a otra persona."));
        employee = co_await PdaOperations(store).loginPda(employeeId, pin);
    }
    const PdaServerOptions& options = call.server->options();
    // Reached only once the login has returned without throwing. The expiry is counted on the
    // server's own clock: with the default life of 1'200'000 ms, a login at 12:00 expires at
    // 12:20.
    session.token = pdaId();
    session.tokenExpiry = options.clock().addMSecs(options.limits.tokenLife.count());
    PdaOperations(store).recordPdaLogin(call.device);
    co_return Json{{"token", session.token->toStdString()},
                   {"employee", employee.id.toStdString()},
                   {"name", employee.shortName().toStdString()}};
}

QCoro::Task<Json> login(PdaCall call) {
    const Json data = co_await signIn(std::move(call), false);
    co_return data;
}

QCoro::Task<Json> loginAssigned(PdaCall call) {
    const Json data = co_await signIn(std::move(call), true);
    co_return data;
}

QCoro::Task<Json> logout(PdaCall call) {
    call.session->signOut();
    co_return Json::object();
}

} // namespace

void addPdaSessionMethods(PdaMethods& methods) {
    methods.waiter.insert(QStringLiteral("hello"), hello);
    methods.waiter.insert(QStringLiteral("login"), login);
    methods.waiter.insert(QStringLiteral("loginAssigned"), loginAssigned);
    methods.waiter.insert(QStringLiteral("logout"), logout);
}

} // namespace norvan
