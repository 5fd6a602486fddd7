// Pairing records of handhelds, the automatic start of the handheld server and PIN-less access.
#include "data/handheld/pda_operations.h"
#include "data/store/pos_store_internal.h"

#include "data/handheld/kitchen_operations_internal.h"
#include "data/handheld/pda_operations_internal.h"
#include "data/store/pairing_records.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "shared/pda_protocol/pda_pairing.h"

#include <QRegularExpression>
#include <openssl/rand.h>

namespace norvan {

namespace {

// The limit counts the records pairing::live accepts plus rows that cannot be read as an object:
// with 19 of them one more handheld can be paired, with 20 the next is refused.
constexpr int kLiveDevices = 20;

// Encodes 32 random bytes as Base64, which gives 44 characters with one "=" at the end.
QString newDeviceKey() {
    QByteArray bytes(32, Qt::Uninitialized);
    // The buffer holds undefined bytes until RAND_bytes returns 1, so any other result has to
    // throw before they can become a key.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size())) != 1)
        throw std::runtime_error("no secure random bytes");
    return QString::fromLatin1(bytes.toBase64());
}

// Every pairing row, by key range (a LIKE would treat "_" in the prefix as a wildcard).
QList<Row> deviceRows(SQLite::Database& executor) {
    // In ASCII "/" comes directly after ".", so the range holds exactly the keys that begin with
    // "pda.device."; "pda.pinless." and "pda.startup" sort after it and stay out.
    return sql::rows(executor,
                     "SELECT key, value FROM settings WHERE key >= 'pda.device.' AND key < 'pda.device/' "
                     "ORDER BY rowid");
}

} // namespace

// The whole text has to match, not a part of it. No ":" is admitted, which matters because
// requirePdaActor splits an operation id at its colons and expects the device id to be one single
// part.
bool pdaIdentifier(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{10,80}")));
    return pattern.match(text).hasMatch();
}

// Form checks run in validate; the kind, the limit and the duplicate are checked inside the write,
// against the rows the new record joins. The key is returned once the write has succeeded, and the
// owner can read it again through pdaPairingKey.
QString PdaOperations::pairPda(const QString& deviceId, const QString& label, const QString& kind) {
    m_store.requireExternalEffects();
    const QString name = label.trimmed();
    WriteRules rules;
    rules.ownerOnly = true;
    rules.stock = false;
    rules.validate = [&] {
        // The name must have text after trimming, but the 60 characters are counted on the label
        // as given: 59 letters with two spaces around them are refused.
        if (name.isEmpty() || label.size() > 60 || !pdaIdentifier(deviceId))
            throw PosException(QStringLiteral("Nombre o dispositivo no válido."));
    };
    QString key;
    m_store.write(rules, [&](WriteScope& scope) {
        key = newDeviceKey();
        // A new pairing belongs to no employee yet, so the kind is checked without one, in line
        // with the null employeeId stored below.
        KitchenOperationsInternal(m_store).validateDeviceAssignment(scope.db(), kind, std::nullopt, false);
        const QList<Row> rows = deviceRows(scope.db());
        qsizetype live = 0;
        for (const Row& row : rows) {
            const Json record = parseJson(rowText(row, "value"));
            // A damaged record takes up a place as well, so unreadable rows can make the limit
            // stricter but never wider.
            if (!record.is_object() || pairing::live(record))
                ++live;
        }
        // The duplicate check looks at the settings key alone. A revoked pairing keeps its row, so
        // its device id stays taken and the handheld has to be paired under a new one.
        if (live >= kLiveDevices ||
            sql::text(scope.db(), "SELECT 1 FROM settings WHERE key = ?", pairing::kPrefix + deviceId))
            throw PosException(QStringLiteral("Límite de dispositivos o enlace ya existente."));
        // A null employeeId leaves the handheld open to whoever signs in on it; once an id is set,
        // requirePdaActor accepts that employee alone.
        const Json record = {{"id", deviceId},
                             {"label", name},
                             {"key", key},
                             {"revoked", false},
                             {"createdAt", m_store.now()},
                             {"kind", kind},
                             {"employeeId", nullptr},
                             {"automaticEmployee", false}};
        sql::exec(scope.db(), "INSERT INTO settings(key, value) VALUES (?, ?)", pairing::kPrefix + deviceId,
                  compactJson(record));
        scope.audit(QStringLiteral("pdaPaired"), deviceId, name);
    });
    return key;
}

// The row is rewritten rather than deleted, so the device stays in the list of pdaDevices and its
// id cannot be used for another pairing.
void PdaOperations::revokePda(const QString& deviceId) {
    WriteRules rules;
    rules.ownerOnly = true;
    rules.stock = false;
    m_store.write(rules, [&](WriteScope& scope) {
        Json record = pairing::requireStored(scope.db(), deviceId);
        // Without a key pdaDeviceSecret yields nothing for this device, and the old key can no
        // longer be read from the record.
        record.erase("key");
        record["revoked"] = true;
        pairing::rewrite(scope.db(), deviceId, record);
        // The label is read as text only after its type is checked, because get would throw on
        // another type and undo the revocation; the audit detail is then empty.
        scope.audit(QStringLiteral("pdaRevoked"), deviceId,
                    record.contains("label") && record["label"].is_string()
                        ? toQString(record["label"].get<std::string>())
                        : QString());
    });
}

// The owner is checked before the rows are read and again before they are returned, so a session
// that changes in between gets no list. Revoked pairings are included; records that are no objects
// are left out.
QList<Json> PdaOperations::pdaDevices() {
    const Employee owner = m_store.requireActor(true);
    QList<Json> devices;
    for (const Row& row : deviceRows(internal(m_store).database())) {
        Json record = parseJson(rowText(row, "value"));
        if (!record.is_object())
            continue;
        // The list goes out without pairing keys; pdaPairingKey gives a single one on request.
        record.erase("key");
        devices.append(std::move(record));
    }
    m_store.revalidateOwner(owner);
    return devices;
}

// A malformed id, an unknown device, a record that is not live and one without a text key all give
// nullopt, so the caller cannot tell them apart. A returned record is sure to hold "key" as a
// string, which pdaPairingKey relies on when it reads it unchecked.
std::optional<Json> PdaOperations::pdaDeviceSecret(const QString& deviceId) {
    if (!pdaIdentifier(deviceId))
        return std::nullopt;
    auto record = pairing::record(internal(m_store).database(), deviceId);
    if (!record || !pairing::live(*record))
        return std::nullopt;
    const auto key = record->find("key");
    if (key == record->end() || !key->is_string())
        return std::nullopt;
    return record;
}

// The owner is validated again before a missing record is reported, so a changed session learns
// nothing about the device.
QString PdaOperations::pdaPairingKey(const QString& deviceId) {
    const Employee owner = m_store.requireActor(true);
    const auto record = pdaDeviceSecret(deviceId);
    m_store.revalidateOwner(owner);
    if (!record)
        throw PosException(QStringLiteral("El enlace ya no está autorizado."));
    return toQString((*record)["key"].get<std::string>());
}

void PdaOperations::savePdaStartup(const QString& address, bool enabled, int port) {
    WriteRules rules;
    rules.ownerOnly = true;
    rules.stock = false;
    rules.validate = [&] {
        // Address and port matter only when the start is switched on. Switching it off works with
        // whatever values are given, while enabling accepts port 1024 and refuses 1023.
        if (enabled && (!pdaLocalAddress(address) || port < 1024 || port > 65535))
            throw PosException(QStringLiteral("Elige la red privada y un puerto entre 1024 y 65535."));
        if (m_store.session().inTraining())
            throw PosException(QStringLiteral("La formación no puede autorizar un servidor automático."));
    };
    m_store.write(rules, [&](WriteScope& scope) {
        // The authorising owner is stored with the setting because recordAutomaticPdaStart checks
        // that this person is still an active owner.
        const Json value = {
            {"enabled", enabled}, {"address", address}, {"port", port}, {"authorizedBy", scope.actor().id}};
        sql::exec(scope.db(), "INSERT OR REPLACE INTO settings(key, value) VALUES ('pda.startup', ?)",
                  compactJson(value));
        scope.audit(QStringLiteral("pdaStartupChanged"), address,
                    (enabled ? QStringLiteral("Activado") : QStringLiteral("Desactivado")) +
                        QStringLiteral(" · puerto ") + QString::number(port) +
                        QStringLiteral(" · solo al abrir Norvan"));
    });
}

// The rules are built from the session the caller captured, not from whoever is signed in when the
// write runs.
void PdaOperations::recordPdaServerStart(const CapturedSession& owner, const QString& address, int port) {
    WriteRules rules = ownerWrite(owner, false);
    rules.sessionChanged = QStringLiteral("La sesión cambió.");
    m_store.write(rules, [&](WriteScope& scope) {
        scope.audit(QStringLiteral("pdaServerStarted"), address,
                    QStringLiteral("Puerto ") + QString::number(port));
    });
}

// A missing or unreadable setting becomes an empty object, which recordAutomaticPdaStart refuses
// because it lacks "enabled".
Json PdaOperations::pdaStartupSettings() {
    const Json stored = parseJson(m_store.setting(QStringLiteral("pda.startup")));
    return stored.is_object() ? stored : Json::object();
}

void PdaOperations::recordAutomaticPdaStart(const Json& settings) {
    // Hand-written: no employee is signed in, so the audit row names the system.
    internal(m_store).transaction([&](SQLite::Database& db) {
        m_store.requireExternalEffects();
        if (m_store.session().inTraining())
            throw PosException(QStringLiteral("Servidor no disponible en formación."));
        // The setting is read again inside the transaction, since the caller's copy may be out of
        // date by now.
        const Json stored = parseJson(
            sql::text(db, "SELECT value FROM settings WHERE key = 'pda.startup'").value_or(QString()));
        const auto refuse = [] {
            throw PosException(QStringLiteral("El arranque automático ya no está autorizado."));
        };
        // The whole content is compared, so a start prepared for port 8080 is refused if the
        // setting has since moved to 8081 or been authorised by another owner.
        if (!stored.is_object() || stored.value("enabled", Json()) != true ||
            stored.dump() != settings.dump())
            refuse();
        const Json by = stored.value("authorizedBy", Json());
        // The authorisation lasts only as long as its owner: once deactivated or given another
        // role, that person no longer covers an automatic start.
        if (!by.is_string() ||
            !sql::text(db, "SELECT 1 FROM employees WHERE id = ? AND active = 1 AND role = 'owner'",
                       toQString(by.get<std::string>())))
            refuse();
        const Json address = stored.value("address", Json());
        const QString addressText =
            address.is_string() ? toQString(address.get<std::string>()) : toQString(address.dump());
        sql::exec(db,
                  "INSERT INTO audit(id, actor, action, entity, detail, at) "
                  "VALUES (?, 'system', 'pdaServerAutoStarted', ?, ?, ?)",
                  newId(), addressText,
                  QStringLiteral("Arranque del terminal autorizado por ") + toQString(by.get<std::string>()) +
                      QStringLiteral(" · puerto ") + toQString(stored.value("port", Json()).dump()) +
                      QStringLiteral(" · no inicia sesión de empleado"),
                  m_store.now());
        // Checked a second time at the end, so that a refusal here still undoes the audit row just
        // written.
        m_store.requireExternalEffects();
    });
}

void PdaOperations::setPdaPinless(const QString& employeeId, bool allowed) {
    WriteRules rules;
    rules.ownerOnly = true;
    rules.stock = false;
    m_store.write(rules, [&](WriteScope& scope) {
        const auto role =
            sql::text(scope.db(), "SELECT role FROM employees WHERE id = ? AND active = 1", employeeId);
        if (!role)
            throw PosException(QStringLiteral("Empleado no disponible."));
        // An owner needs the manager setting before PIN-less access can be granted. Withdrawing
        // access skips this test, so it is possible whatever that setting says.
        if (allowed && *role == QLatin1String("owner") &&
            !PdaOperationsInternal::pdaOwnerAsManager(scope.db(), employeeId))
            throw PosException(QStringLiteral(
                "Activa primero «trabajar como encargado sin PIN» para la propiedad. El comandero nunca "
                "concede Administración sin PIN."));
        // Withdrawing stores "false" instead of deleting the row; pdaCanSkipPin accepts nothing
        // but "true", so both mean the same. PIN-less sessions fail at their next refreshPdaActor.
        sql::exec(scope.db(), "INSERT OR REPLACE INTO settings(key, value) VALUES (?, ?)",
                  QStringLiteral("pda.pinless.") + employeeId,
                  allowed ? QStringLiteral("true") : QStringLiteral("false"));
        scope.audit(QStringLiteral("pdaPinlessChanged"), employeeId,
                    allowed
                        ? QStringLiteral("Acceso sin PIN autorizado en móviles enlazados; conserva permisos "
                                         "de servicio y PIN de Administración")
                        : QStringLiteral("Vuelve a exigir PIN en el comandero; sesiones sin PIN revocadas"));
    });
}

} // namespace norvan
