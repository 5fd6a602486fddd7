// Print job queue.
#include "data/printing/print_job_operations.h"
#include "data/printing/print_job_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/printing/printer_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"

#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

namespace norvan {

namespace {

const QStringList kStatuses = {QStringLiteral("pending"), QStringLiteral("sending"),
                               QStringLiteral("submitted"), QStringLiteral("uncertain"),
                               QStringLiteral("confirmed")};

// Kitchen screens treat these as corrections of the account's earlier tickets.
bool isNotice(const QString& text) {
    for (const char* word : {"ANUL", "MODIFIC", "CANCEL"}) {
        if (text.startsWith(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

PrintJob printJobOf(const Row& row) {
    return {rowText(row, "id"),      rowText(row, "destination"), rowText(row, "content"),
            rowText(row, "orderId"), rowText(row, "status"),      rowInteger(row, "attempts"),
            rowText(row, "error"),   rowText(row, "createdAt")};
}

PrintJob jobRow(SQLite::Database& db, const QString& jobId) {
    const auto job = sql::row(db, "SELECT * FROM printJobs WHERE id = ?", jobId);
    if (!job)
        throw std::invalid_argument("print job not found");
    return printJobOf(*job);
}

// A job being sent goes back to the queue: nothing was printed.
void release(PosStore& store, SQLite::Database& db, const QString& jobId, const QString& reason) {
    if (jobRow(db, jobId).status != QLatin1String("sending"))
        throw PosException(QStringLiteral("El trabajo no se estaba enviando."));
    sql::exec(db,
              "UPDATE printJobs SET status = 'pending', attempts = MAX(attempts - 1, 0), error = ? "
              "WHERE id = ?",
              reason, jobId);
    internal(store).audit(db, QStringLiteral("printReleased"), jobId,
                          QStringLiteral("No enviado · ") + reason);
}

} // namespace

QString PrintJobOperationsInternal::enqueue(SQLite::Database& transaction, const QString& destination,
                                            const QString& text, const QString& orderId,
                                            std::optional<Json> kitchenItems) {
    const QString jobId = newId();
    const QString at = m_store.now();
    sql::exec(transaction,
              "INSERT INTO printJobs(id, destination, content, orderId, status, attempts, error, createdAt) "
              "VALUES (?, ?, ?, ?, 'pending', 0, '', ?)",
              jobId, destination, text, orderId, at);

    const Json origin = {{"kind", "printOrigin"}, {"comandero", m_store.session().handheld}};
    sql::exec(transaction, "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, ?, ?, ?)",
              QStringLiteral("print-origin:") + jobId, jsonDump(origin), orderId, at);
    if (destination == QLatin1String("ticket"))
        return jobId;

    const std::optional<Employee>& actor = m_store.session().actor;
    Json ticket = jsonObject(10);
    ticket["kind"] = "kitchenTicket";
    ticket["id"] = jobId;
    ticket["order"] = orderId;
    ticket["destination"] = destination;
    ticket["text"] = text;
    if (kitchenItems)
        ticket["items"] = std::move(*kitchenItems);
    ticket["employee"] = actor ? Json(actor->id) : Json(nullptr);
    ticket["employeeName"] = actor ? Json(actor->shortName()) : Json(nullptr);
    ticket["createdAt"] = at;
    ticket["notice"] = isNotice(text);
    sql::exec(transaction, "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, ?, ?, ?)",
              QStringLiteral("kitchen-ticket:") + jobId, jsonDump(ticket), orderId, at);
    return jobId;
}

PrintJob PrintJobOperations::claimPrintJob(const QString& jobId, bool confirmed,
                                           const OneOffAuthorization* authorization) {
    // The reprint right is needed only for a job that already left, so the body asks for it.
    WriteRules rules;
    return m_store.write(rules, [&](WriteScope& scope) -> PrintJob {
        SQLite::Database& db = scope.db();
        const QString status = jobRow(db, jobId).status;
        if (status == QLatin1String("sending"))
            throw PosException(QStringLiteral("Este trabajo ya se está enviando."));
        if (status != QLatin1String("pending")) {
            m_store.requirePermission(permission::reprint, authorization);
            if (!confirmed)
                throw PosException(
                    QStringLiteral("Comprueba el papel y confirma la reimpresión antes de continuar."));
        }
        sql::exec(db, "UPDATE printJobs SET status = 'sending', attempts = attempts + 1 WHERE id = ?", jobId);
        internal(m_store).audit(db, QStringLiteral("printClaimed"), jobId,
                                confirmed ? QStringLiteral("Reimpresión confirmada")
                                          : QStringLiteral("Primer envío"),
                                authorization);
        return jobRow(db, jobId);
    });
}

void PrintJobOperations::setPrintStatus(const QString& jobId, const QString& status, const QString& error) {
    m_store.write(WriteRules(), [&](WriteScope& scope) {
        PrintJobOperationsInternal(m_store).recordPrintStatus(scope.db(), jobId, status, error);
    });
}

void PrintJobOperationsInternal::recordPrintStatus(SQLite::Database& transaction, const QString& jobId,
                                                   const QString& status, const QString& error) {
    if (!kStatuses.contains(status))
        throw PosException(QStringLiteral("Estado de impresión no válido."));
    sql::exec(transaction, "UPDATE printJobs SET status = ?, error = ? WHERE id = ?", status, error, jobId);
    internal(m_store).audit(transaction, QStringLiteral("printAttempt"), jobId,
                            status + QStringLiteral(" · ") + error);
}

void PrintJobOperations::releasePrintJob(const QString& jobId, const QString& reason) {
    WriteRules rules;
    rules.stock = false;
    m_store.write(rules, [&](WriteScope& scope) { release(m_store, scope.db(), jobId, reason); });
}

// Not on the write path: the outcome belongs to the claim, whoever is signed in now (or nobody).
void PrintJobOperations::recordClaimedOutcome(const QString& jobId, const QString& status,
                                              const QString& error) {
    internal(m_store).transaction([&](SQLite::Database& db) {
        PrintJobOperationsInternal(m_store).recordPrintStatus(db, jobId, status, error);
    });
}

// Not on the write path, for the same reason.
void PrintJobOperations::releaseClaimedJob(const QString& jobId, const QString& reason) {
    internal(m_store).transaction([&](SQLite::Database& db) { release(m_store, db, jobId, reason); });
}

bool PrintJobOperations::printFromComandero(const QString& jobId) {
    m_store.requireActor();
    const auto payload =
        sql::text(internal(m_store).database(), "SELECT payload FROM serviceOperations WHERE id = ?",
                  QStringLiteral("print-origin:") + jobId);
    if (!payload)
        return false;
    const Json origin = parseJson(*payload);
    return origin.is_object() && origin.contains("comandero") && origin["comandero"] == true;
}

QList<PrintJob> PrintJobOperations::printJobs() {
    QList<PrintJob> jobs;
    // Two index walks, the unfinished jobs and the newest: the queue keeps a year of finished ones.
    for (const Row& row : sql::rows(internal(m_store).database(),
                                    "SELECT * FROM printJobs WHERE rowid IN (SELECT rowid FROM printJobs "
                                    "WHERE status NOT IN ('submitted', 'confirmed') UNION ALL SELECT rowid "
                                    "FROM (SELECT rowid FROM printJobs ORDER BY createdAt DESC LIMIT 100)) "
                                    "ORDER BY createdAt DESC"))
        jobs.append(printJobOf(row));
    return jobs;
}

std::optional<PrintJob> PrintJobOperations::printJob(const QString& jobId) {
    const auto row = sql::row(internal(m_store).database(), "SELECT * FROM printJobs WHERE id = ?", jobId);
    return row ? std::optional<PrintJob>(printJobOf(*row)) : std::nullopt;
}

QList<PrintJob> PrintJobOperations::preparationJobsToPrint(const QString& orderId) {
    if (!TpvOperations(m_store).tpvBool(option::imprimirComandas))
        return {};
    const QList<Row> pending = sql::rows(internal(m_store).database(),
                                         "SELECT * FROM printJobs WHERE orderId = ? AND status = 'pending' "
                                         "ORDER BY createdAt, rowid",
                                         orderId);
    const auto assignments = PrinterOperations(m_store).printerAssignments();
    QList<PrintJob> printable;
    for (const Row& row : pending) {
        const PrintJob job = printJobOf(row);
        const QString& destination = job.destination;
        const auto assigned = assignments.constFind(destination);
        const bool hasPrimary = assigned != assignments.constEnd() && assigned->primary;
        if (hasPrimary || !m_store.setting(QStringLiteral("printer_") + destination).isEmpty())
            printable.append(job);
    }
    return printable;
}

int PrintJobOperations::copiesFor(const QString& kind) const {
    static const QHash<QString, QString> options = {{QStringLiteral("ticket"), option::copiasTicket},
                                                    {QStringLiteral("factura"), option::copiasFactura},
                                                    {QStringLiteral("albaran"), option::copiasAlbaran},
                                                    {QStringLiteral("preticket"), option::copiasPreTicket}};
    const TpvOperations tpv(m_store);
    const auto option = options.constFind(kind);
    const qint64 requested = option == options.constEnd() ? 1 : tpv.tpvInt(*option);
    const qint64 ceiling = std::clamp<qint64>(tpv.tpvInt(option::copiasMaximo), 1, 5);
    return static_cast<int>(std::clamp<qint64>(requested, 1, ceiling));
}

QString listedNames(const QStringList& names) {
    if (names.size() <= 1)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" y ") + names.last();
}

QString PrintJobOperations::unprintedSentence(const QStringList& jobIds) {
    QStringList failed;
    QStringList unknown;
    int failedJobs = 0;
    for (const QString& id : jobIds) {
        const std::optional<PrintJob> job = printJob(id);
        if (!job)
            continue;
        const bool pending = job->status == QLatin1String("pending");
        failedJobs += pending ? 1 : 0;
        QStringList& where = pending ? failed : unknown;
        const QString name = destinationLabel(job->destination);
        if (!where.contains(name))
            where.append(name);
    }
    QStringList sentences;
    if (!failed.isEmpty())
        sentences.append(failedJobs == 1
                             ? QStringLiteral("No se pudo imprimir la comanda de ") + failed.first() +
                                   QStringLiteral(". Sigue pendiente en Impresión: revisa la impresora y "
                                                  "vuelve a enviarla.")
                             : QStringLiteral("No se pudieron imprimir las comandas de ") +
                                   listedNames(failed) +
                                   QStringLiteral(". Siguen pendientes en Impresión: revisa las impresoras y "
                                                  "vuelve a enviarlas."));
    if (!unknown.isEmpty())
        sentences.append(QStringLiteral("No se sabe si salió la comanda de ") + listedNames(unknown) +
                         QStringLiteral(": comprueba el papel antes de reenviarla en Impresión."));
    if (sentences.isEmpty())
        return QStringLiteral("Una comanda no se ha impreso: revisa Impresión.");
    return sentences.join(QLatin1Char(' '));
}

QList<PrintJob> unprintedTickets(SQLite::Database& db, const QString& orderId) {
    // The unfinished jobs' partial index holds only what is still to print or check: its term is
    // repeated, or SQLite walks the queue.
    static const std::string unfinished =
        "SELECT * FROM printJobs WHERE status NOT IN ('submitted', 'confirmed') AND (status = 'uncertain' "
        "OR (status = 'pending' AND error <> '')) AND destination <> 'ticket'";
    static const std::string ofAccount = unfinished + " AND orderId = ?";
    QList<PrintJob> jobs;
    for (const Row& row :
         orderId.isEmpty() ? sql::rows(db, unfinished.c_str()) : sql::rows(db, ofAccount.c_str(), orderId)) {
        PrintJob job = printJobOf(row);
        if (!isNotice(job.content))
            jobs.append(std::move(job));
    }
    return jobs;
}

QString destinationLabel(const QString& key) {
    static const QHash<QString, QString> labels = {{QString(), QStringLiteral("Preparación")},
                                                   {QStringLiteral("barra"), QStringLiteral("Barra")},
                                                   {QStringLiteral("cocina"), QStringLiteral("Cocina")},
                                                   {QStringLiteral("plancha"), QStringLiteral("Plancha")},
                                                   {QStringLiteral("postres"), QStringLiteral("Postres")},
                                                   {QStringLiteral("ticket"), QStringLiteral("Tickets")}};
    if (const auto known = labels.constFind(key); known != labels.constEnd())
        return *known;
    // Configured destinations and printers are known by their id, which is no name to show.
    static const QRegularExpression configuredId(QStringLiteral("^[0-9a-f]{8}-"));
    if (configuredId.match(key).hasMatch())
        return QStringLiteral("Preparación");
    return key.left(1).toUpper() + key.mid(1);
}

} // namespace norvan
