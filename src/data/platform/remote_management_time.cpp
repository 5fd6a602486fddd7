/*
 * Records a correction to a time-clock event by adding a row that points to the original, which
 * itself stays unchanged. The request must name the original and the record currently in force for
 * it, and the corrected line of events must still form a valid sequence. All checks come before
 * the single insert.
 */
#include "data/platform/remote_fields.h"
#include "data/platform/remote_management_internal.h"
#include "data/staff/staff_operations_internal.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "domain/instant.h"
#include "domain/pos_exception.h"

#include <algorithm>

namespace norvan {

namespace {

bool isCorrectionKind(const Json& kind) {
    return kind == "in" || kind == "out" || kind == "pause" || kind == "resume";
}

// Only "YYYY-MM-DDTHH:MM:SS[.ffffff]Z": a zone offset or no zone is not the account's UTC.
std::optional<QString> utcInstant(const Json& value) {
    // Surrounding spaces are refused, not trimmed. The accepted moment is written again through
    // instantText, so stored instants share one spelling.
    const std::optional<QString> text = remoteText(value);
    if (!text || !text->endsWith(QLatin1Char('Z')) || *text != text->trimmed())
        return std::nullopt;
    const std::optional<QDateTime> moment = parseInstant(*text);
    return moment ? std::optional<QString>(instantText(*moment)) : std::nullopt;
}

} // namespace

void RemoteManagementInternal::applyTimeCorrection(SQLite::Database& transaction, const Json& command) {
    const Json& patch = remoteField(command, "patch");
    RemoteManagement::remoteObject(patch, {"originalId", "expectedEventId", "kind", "effectiveAt"});
    const std::optional<QString> originalId = remoteText(patch["originalId"]);
    const std::optional<QString> effectiveAt = utcInstant(patch["effectiveAt"]);
    const std::optional<QString> reason = remoteText(remoteField(command, "reason"));
    const std::optional<QString> requestedBy = remoteText(remoteField(command, "requestedBy"));
    const std::optional<QString> commandId = remoteText(remoteField(command, "id"));
    if (!originalId || !isCorrectionKind(patch["kind"]) || !effectiveAt || !reason ||
        reason->trimmed().isEmpty() || !requestedBy || !commandId)
        refuse("Corrección no válida.");

    // Only originals qualify, so corrections never point to other corrections: a second change to
    // event A again carries originalId A.
    const auto original =
        sql::row(transaction, "SELECT * FROM timeEvents WHERE id = ? AND originalId IS NULL", *originalId);
    if (!original)
        refuse("Corrige un registro original disponible.");
    const QString employeeId = rowText(*original, "employeeId");

    // The chain's current record must be the one the account showed.
    const QList<Row> line = StaffOperationsInternal(m_store).effectiveTime(transaction, employeeId);
    // An original identifies its chain by its own id, a correction by its originalId. If A is now
    // represented by B, a request with originalId A and expectedEventId B passes, while one still
    // expecting A is refused as outdated.
    const bool current = std::any_of(line.begin(), line.end(), [&](const Row& entry) {
        const QString chain =
            rowIsNull(entry, "originalId") ? rowText(entry, "id") : rowText(entry, "originalId");
        return chain == *originalId && patch["expectedEventId"] == rowText(entry, "id").toStdString();
    });
    if (!current)
        refuse("El fichaje se corrigió después de cargarlo. Actualiza antes de volver a corregir.");
    const QString kind = *remoteText(patch["kind"]);
    if (!StaffOperationsInternal(m_store).correctionKeepsSequence(transaction, *original, kind, *effectiveAt))
        refuse("La corrección rompe la secuencia de fichajes.");

    // The actor is the owner with the lowest id; who asked for the change is kept only in the
    // reason text.
    const auto owner =
        sql::text(transaction, "SELECT id FROM employees WHERE role = 'owner' ORDER BY id LIMIT 1");
    // The command's id becomes the row's id. effectiveAt is the corrected time and "at" the store
    // clock's present time. Requester "u1" with reason "late" gives "Web u1: late".
    sql::exec(transaction,
              "INSERT INTO timeEvents(id, employeeId, kind, originalId, effectiveAt, reason, actor, at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
              *commandId, employeeId, kind, *originalId, *effectiveAt,
              QStringLiteral("Web ") + *requestedBy + QStringLiteral(": ") + *reason, owner,
              instantText(m_store.timeSource()()));
}

} // namespace norvan
