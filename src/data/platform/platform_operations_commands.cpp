/*
 * Runs one remote command from first check to recorded answer, then refreshes the session. Inside
 * a single stock transaction it checks the binding and the addressee, looks the id up in
 * platformCommands, compares configuration hashes and applies the change within a savepoint.
 * Applied, rejected and conflicting commands all get a journal row and an audit row, whereas an
 * exception that leaves the transaction body records neither. The rules, options and acting
 * employee are read again after the transaction has returned an applied result.
 */
#include "data/platform/platform_operations.h"
#include "data/platform/platform_operations_internal.h"
#include "data/platform/remote_catalogue_operations_internal.h"
#include "data/platform/remote_fields.h"
#include "data/platform/remote_management_internal.h"
#include "data/platform/remote_savepoint.h"
#include "data/platform/remote_settings_operations_internal.h"
#include "data/settings/tpv_operations.h"
#include "data/store/platform_binding_internal.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/tariff_rules.h"
#include "domain/canonical_json.h"
#include "domain/format_error.h"
#include "domain/ids.h"
#include "domain/pos_exception.h"
#include "domain/row.h"

#include <algorithm>
#include <stdexcept>

namespace norvan {

namespace {

// A kind outside this list is refused without being recorded. A kind added here also needs a
// branch in applyRemoteChange, or it falls through to applyRemoteManagement.
const char* const kCommandKinds[] = {
    "productPrices",     "productDefinition",  "productArchive",        "familyDefinition",
    "stockWithdrawal",   "settingsDefinition", "catalogueDefinitionV2", "staffDefinitionV1",
    "rolePermissionsV1", "timeCorrectionV1",   "ticketDesignsV1",
};

const char* const kApplied = "applied";
const char* const kMalformedRemote = "Datos remotos no válidos; no se ha guardado el cambio.";

bool isCommandKind(const Json& kind) {
    return kind.is_string() && std::any_of(std::begin(kCommandKinds), std::end(kCommandKinds),
                                           [&](const char* known) { return kind == known; });
}

// What a command is recorded under. A command the canonical form cannot hold (an integer beyond
// 2^63 - 1) must still be recorded, or the service would send it again for ever and nothing after
// it would arrive: its compact text is digested instead, marked so that it can never equal a
// canonical digest. A command digested before keeps matching its stored hash.
struct CommandDigest {
    // Stored as payloadHash, and compared when the same id arrives again.
    QString hash;
    // False makes applyPlatformCommand record a rejection without trying to apply the command.
    bool canonical = true;
};

CommandDigest commandDigest(const Json& command) {
    try {
        return {platformDigest(command), true};
    } catch (const FormatError&) {
    } catch (const std::invalid_argument&) {
    }
    // The replace handler writes a substitution character for invalid UTF-8, where dump would
    // otherwise throw and leave the command without a digest.
    return {QStringLiteral("compacto:") +
                canonicalDigest(command.dump(-1, ' ', false, Json::error_handler_t::replace)),
            false};
}

// A member that is not text counts as the empty text.
QString textOrEmpty(const Json& value) {
    return remoteText(value).value_or(QString());
}

// The applier of the command's kind, inside the savepoint.
void applyRemoteChange(PosStore& store, SQLite::Database& db, const Json& command, const QString& commandId) {
    // The reference is taken without a check because isCommandKind has already required a string.
    const std::string& kind = command["kind"].get_ref<const std::string&>();
    const Json& patch = remoteField(command, "patch");
    // Seven kinds are named in these branches. The other four, staffDefinitionV1,
    // rolePermissionsV1, timeCorrectionV1 and ticketDesignsV1, reach the final one.
    if (kind == "productPrices")
        PlatformOperationsInternal(store).applyProductPrices(db, patch);
    else if (kind == "stockWithdrawal")
        PlatformOperationsInternal(store).applyStockWithdrawal(db, patch, commandId);
    else if (kind == "productDefinition" || kind == "productArchive" || kind == "familyDefinition")
        PlatformOperationsInternal(store).applyPlatformCatalogue(db, command);
    else if (kind == "settingsDefinition")
        RemoteSettingsOperationsInternal(store).applyRemoteSettings(db, patch);
    else if (kind == "catalogueDefinitionV2")
        RemoteCatalogueOperationsInternal(store).applyRemoteCatalogue(db, patch);
    else
        RemoteManagementInternal(store).applyRemoteManagement(db, command);
}

} // namespace

Json PlatformOperations::applyPlatformCommand(const Json& command, const QString& establishmentId,
                                              const QString& terminalId) {
    // Hand-written: the account service acts, with or without anybody signed in, and
    // platformCommands is its journal. The stock transaction queues what a withdrawal moves.
    const Json result = internal(m_store).stockTransaction([&](SQLite::Database& db) -> Json {
        PlatformBindingInternal(m_store).checkPlatformBinding(db, establishmentId);
        const Json& id = remoteField(command, "id");
        // Compared as JSON values, so a missing or non-text member simply fails to match. This
        // refusal is thrown out of the transaction body, before anything is written for the
        // command.
        if (remoteField(command, "establishmentId") != Json(establishmentId) ||
            remoteField(command, "terminalId") != Json(terminalId) ||
            !isCommandKind(remoteField(command, "kind")) || !id.is_string())
            refuse("Publicación no autorizada para este terminal.");
        const QString commandId = toQString(id.get_ref<const std::string&>());
        const CommandDigest digest = commandDigest(command);
        const QString& payloadHash = digest.hash;

        // The lookup must come before the configuration check: a command that was applied has
        // usually changed the hash it was made against, so a repeat would otherwise be answered as
        // a conflict instead of with its first result.
        if (const auto stored =
                sql::row(db, "SELECT payloadHash, result FROM platformCommands WHERE id = ?", commandId)) {
            // The same id with different content is refused, and the recorded row stays as it was.
            if (rowText(*stored, "payloadHash") != payloadHash)
                refuse("Una publicación confirmada no se puede modificar.");
            const Json answer = parseJson(rowText(*stored, "result"));
            if (!answer.is_object())
                throw FormatError(QString::fromUtf8(kMalformedRemote));
            return answer;
        }

        PlatformOperationsInternal configuration(m_store);
        QString state;
        QString message;
        if (!digest.canonical) {
            state = QStringLiteral("rejected");
            message = QString::fromUtf8(kMalformedRemote);
        } else if (remoteField(command, "expectedHash") !=
                   Json(platformDigest(configuration.platformConfiguration(db)))) {
            // If the command was made against hash A and a local edit has moved the configuration
            // to B, nothing is applied. The conflict is recorded under this id, so sending the
            // same command again gets the same answer even if the configuration returns to A.
            state = QStringLiteral("conflict");
            message =
                QStringLiteral("La configuración local cambió. Revisa los cambios y vuelve a publicar.");
        } else {
            // Lets a half-made change be undone while the outer transaction lives on to record the
            // rejection.
            RemoteSavepoint savepoint(db);
            // The three exception types caught here count as a refusal of the command. Anything
            // else, such as a database error, passes through and leaves the command unrecorded, so
            // it can be sent again.
            try {
                applyRemoteChange(m_store, db, command, commandId);
                savepoint.release();
                // Set after the release, so a state still empty below means that the change did
                // not go through.
                state = QString::fromLatin1(kApplied);
            } catch (const PosException& refusal) {
                message = refusal.message();
            } catch (const FormatError&) {
                message = QString::fromUtf8(kMalformedRemote);
            } catch (const Json::exception&) {
                message = QString::fromUtf8(kMalformedRemote);
            }
            // A refusal leaves the savepoint unreleased: its scope rolls the change back.
            if (state.isEmpty())
                state = QStringLiteral("rejected");
        }

        // Taken again after the attempt: an applied command answers with the new configuration, a
        // rejected or conflicting one with the local configuration as it stands.
        Json snapshot = configuration.platformConfiguration(db);
        Json answer = Json::object();
        answer["commandId"] = commandId;
        answer["state"] = state;
        // The digest has to be taken before the snapshot is moved into the answer on the next
        // step.
        answer["configurationHash"] = platformDigest(snapshot);
        answer["configuration"] = std::move(snapshot);
        answer["message"] = message;

        // Read once, so that the journal row and the audit row carry the same time.
        const QString at = m_store.now();
        sql::exec(db,
                  "INSERT INTO platformCommands(id, payloadHash, state, result, at) VALUES (?, ?, ?, ?, ?)",
                  commandId, payloadHash, state, compactJson(answer), at);
        const bool prices = remoteField(command, "kind") == "productPrices";
        // Rejections and conflicts are audited as well. The state is appended to the action,
        // giving for example platformPricesapplied or platformCatalogueconflict; every kind except
        // productPrices uses the second prefix. A repeated command returned earlier and adds no
        // second row.
        sql::exec(db, "INSERT INTO audit(id, actor, action, entity, detail, at) VALUES (?, ?, ?, ?, ?, ?)",
                  newId(), QString(QStringLiteral("web:") + textOrEmpty(remoteField(command, "requestedBy"))),
                  QString((prices ? QStringLiteral("platformPrices") : QStringLiteral("platformCatalogue")) +
                          state),
                  commandId,
                  QString(textOrEmpty(remoteField(command, "reason")) +
                          QStringLiteral(" · Sin recalcular cuentas abiertas ni documentos cerrados")),
                  at);
        return answer;
    });
    // A repeat of an applied command returns its stored state and so refreshes again, which does
    // no more than reread current values.
    if (remoteField(result, "state") == kApplied)
        refreshAfterRemoteChange();
    return result;
}

void PlatformOperations::refreshAfterRemoteChange() {
    TariffRules(m_store).loadTariffRules();
    m_store.loadPermissionRules();
    TpvOperations(m_store).loadTpvConfig();

    // A copy, because setActor below changes the session while the earlier owner-as-manager flag
    // is still needed.
    const Session before = m_store.session();
    if (!before.actor)
        return;
    const auto row = sql::row(internal(m_store).database(),
                              "SELECT * FROM employees WHERE id = ? AND active = 1", before.actor->id);
    const Session& now = m_store.session();
    // The fresh row is used only if the session still belongs to the same employee and the same
    // service; otherwise it would overwrite someone else's session.
    if (!now.actor || now.actor->id != before.actor->id || now.service != before.service)
        return;
    // The employee is gone or no longer active, so the session loses its actor.
    if (!row) {
        m_store.setActor(std::nullopt);
        return;
    }
    const Employee fresh = Employee::fromRow(*row);
    // Both conditions matter: an owner working as manager keeps that reduced role, but one whose
    // stored role has changed gets the new role and leaves that mode.
    if (before.ownerAsManager && fresh.role == StaffRole::owner) {
        // The actor goes first, since setting it clears the flag that the next call turns on.
        m_store.setActor(fresh.asManager());
        m_store.setOwnerAsManager(true);
    } else {
        // Setting the actor ends any owner-as-manager work.
        m_store.setActor(fresh);
    }
}

} // namespace norvan
