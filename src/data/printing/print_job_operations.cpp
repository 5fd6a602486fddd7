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

// Heads the held courses under a round's ticket. No user text can hold it: a ticket line never
// holds a line break.
const QString kWaitingHeading = QStringLiteral("\n\nEN ESPERA · NO PREPARAR HASTA MARCHAR\n");

PrintJob printJobOf(const Row& row) {
    return {rowText(row, "id"),       rowText(row, "destination"),
            rowText(row, "content"),  rowText(row, "orderId"),
            rowText(row, "status"),   rowInteger(row, "attempts"),
            rowText(row, "error"),    rowText(row, "createdAt"),
            rowTextOr(row, "notice"), {}};
}

bool hasPrinter(PosStore& store, const QMap<QString, PrinterAssignment>& assignments,
                const QString& destination) {
    const auto assigned = assignments.constFind(destination);
    const bool hasPrimary = assigned != assignments.constEnd() && assigned->primary;
    return hasPrimary || !store.setting(QStringLiteral("printer_") + destination).isEmpty();
}

QList<PrintJob> withPrinter(PosStore& store, const QList<Row>& pending) {
    const auto assignments = PrinterOperations(store).printerAssignments();
    QList<PrintJob> printable;
    for (const Row& row : pending) {
        PrintJob job = printJobOf(row);
        if (hasPrinter(store, assignments, job.destination))
            printable.append(std::move(job));
    }
    return printable;
}

// The held courses under a round's ticket as they stand now: a ticket printed late never asks to
// wait for a course marched since. The account is the one its lines are on now.
QString withWaitingNow(PosStore& store, SQLite::Database& db, const QString& jobId, const PrintJob& job) {
    const qsizetype block = job.content.indexOf(kWaitingHeading);
    if (block < 0)
        return job.content;
    const QString orderId =
        sql::text(db,
                  "SELECT l.orderId FROM printJobLines p JOIN lines l ON l.id = p.lineId WHERE p.jobId = ? "
                  "LIMIT 1",
                  jobId)
            .value_or(job.orderId);
    const std::optional<TabOrder> account = internal(store).order(db, orderId);
    if (!account)
        return job.content;
    return job.content.left(block) + waitingBlock(*account, job.destination, account->firstCourse());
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
                                            std::optional<Json> kitchenItems,
                                            const QList<PrintJobLine>& lines) {
    const QString jobId = insertJob(transaction, destination, text, orderId, std::move(kitchenItems), {});
    for (const PrintJobLine& line : lines) {
        if (line.units > 0)
            sql::exec(transaction, "INSERT INTO printJobLines(jobId, lineId, units) VALUES (?, ?, ?)", jobId,
                      line.lineId, line.units);
    }
    return jobId;
}

QString PrintJobOperationsInternal::enqueueNotice(SQLite::Database& transaction, const QString& destination,
                                                  const QString& text, const QString& orderId,
                                                  const QString& kind) {
    return insertJob(transaction, destination, text, orderId, std::nullopt, kind);
}

QString PrintJobOperationsInternal::insertJob(SQLite::Database& transaction, const QString& destination,
                                              const QString& text, const QString& orderId,
                                              std::optional<Json> kitchenItems, const QString& notice) {
    const QString jobId = newId();
    const QString at = m_store.now();
    sql::exec(transaction,
              "INSERT INTO printJobs(id, destination, content, orderId, status, attempts, error, createdAt, "
              "notice) VALUES (?, ?, ?, ?, 'pending', 0, '', ?, ?)",
              jobId, destination, text, orderId, at,
              notice.isEmpty() ? std::nullopt : std::optional<QString>(notice));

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
    ticket["notice"] = !notice.isEmpty();
    sql::exec(transaction, "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, ?, ?, ?)",
              QStringLiteral("kitchen-ticket:") + jobId, jsonDump(ticket), orderId, at);
    return jobId;
}

void PrintJobOperationsInternal::carryLines(SQLite::Database& transaction, const QString& from,
                                            const QString& to, qint64 sent) {
    if (sent <= 0)
        return;
    // A ticket's units of `from` beyond what went with `to` stay with `from`; none left, no link.
    sql::exec(
        transaction,
        "INSERT INTO printJobLines(jobId, lineId, units) SELECT jobId, ?, MIN(units, ?) FROM printJobLines "
        "WHERE lineId = ?",
        to, sent, from);
    sql::exec(transaction, "DELETE FROM printJobLines WHERE lineId = ? AND units <= ?", from, sent);
    sql::exec(transaction, "UPDATE printJobLines SET units = units - ? WHERE lineId = ?", sent, from);
}

PrintJob PrintJobOperations::claimPrintJob(const QString& jobId, bool confirmed,
                                           const OneOffAuthorization* authorization) {
    // The reprint right is needed only for a job that already left, so the body asks for it.
    WriteRules rules;
    return m_store.write(rules, [&](WriteScope& scope) -> PrintJob {
        SQLite::Database& db = scope.db();
        const PrintJob job = jobRow(db, jobId);
        if (job.status == QLatin1String("sending"))
            throw PosException(QStringLiteral("Este trabajo ya se está enviando."));
        const bool pending = job.status == QLatin1String("pending");
        if (!pending) {
            m_store.requirePermission(permission::reprint, authorization);
            if (!confirmed)
                throw PosException(
                    QStringLiteral("Comprueba el papel y confirma la reimpresión antes de continuar."));
        }
        sql::exec(db, "UPDATE printJobs SET status = 'sending', attempts = attempts + 1 WHERE id = ?", jobId);
        // Only a ticket never printed is brought up to date: a reprint repeats the paper that went.
        if (pending) {
            if (const QString now = withWaitingNow(m_store, db, jobId, job); now != job.content)
                sql::exec(db, "UPDATE printJobs SET content = ? WHERE id = ?", now, jobId);
        }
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
    // Paper that went is its stored text: links kept past it would make every read of an account's
    // unprinted tickets walk its printed ones.
    if (status == QLatin1String("submitted") || status == QLatin1String("confirmed"))
        sql::exec(transaction, "DELETE FROM printJobLines WHERE jobId = ?", jobId);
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
    // What waits to print comes first in the order it was sent, so a later course never prints
    // before the round it follows; the rest newest first.
    for (const Row& row :
         sql::rows(internal(m_store).database(),
                   "SELECT * FROM printJobs WHERE rowid IN (SELECT rowid FROM printJobs "
                   "WHERE status NOT IN ('submitted', 'confirmed') UNION ALL SELECT rowid "
                   "FROM (SELECT rowid FROM printJobs ORDER BY createdAt DESC LIMIT 100)) "
                   "ORDER BY status = 'pending' DESC, CASE WHEN status = 'pending' THEN createdAt END, "
                   "CASE WHEN status = 'pending' THEN rowid END, createdAt DESC, rowid DESC"))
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
    return withPrinter(m_store, sql::rows(internal(m_store).database(),
                                          "SELECT * FROM printJobs WHERE orderId = ? AND status = 'pending' "
                                          "ORDER BY createdAt, rowid",
                                          orderId));
}

QList<PrintJob> PrintJobOperations::pendingJobsToPrint() {
    // The unfinished jobs' index term, repeated.
    QList<PrintJob> jobs = withPrinter(m_store, sql::rows(internal(m_store).database(),
                                                          "SELECT * FROM printJobs WHERE status NOT IN "
                                                          "('submitted', 'confirmed') AND status = 'pending' "
                                                          "ORDER BY createdAt, rowid"));
    // Preparation tickets this terminal does not print wait for nobody, as for one account.
    if (!TpvOperations(m_store).tpvBool(option::imprimirComandas))
        jobs.removeIf([](const PrintJob& job) { return job.destination != QLatin1String("ticket"); });
    return jobs;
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

QString waitingBlock(const TabOrder& account, const QString& destination, qint64 firstCourse) {
    QStringList entries;
    for (const OrderLine& line : account.lines) {
        if (line.voided || line.sent >= line.quantity || line.course <= firstCourse ||
            !line.destinations().contains(destination))
            continue;
        // Indented: a line starting with the course would print as large as the dishes to cook now.
        entries.append(QStringLiteral("  PASE ") + QString::number(line.course) + QStringLiteral(": ") +
                       QString::number(line.quantity - line.sent) + QStringLiteral(" x ") + line.name);
    }
    if (entries.isEmpty())
        return {};
    return kWaitingHeading + entries.join(QLatin1Char('\n'));
}

QList<PrintJob> unprintedTickets(PosStore& store, SQLite::Database& db, const QString& orderId) {
    // Read from the accounts' lines through their links, never by walking the queue: the account
    // reads call it at every reload, and a queue left unprinted for days can hold thousands of jobs.
    // A job's lines come in one row each, the job's rows together, the jobs in the order they were
    // queued (sentences name their destinations in that order).
    static const std::string unprinted = "SELECT j.*, p.lineId, p.units FROM ";
    static const std::string links =
        "lines l CROSS JOIN printJobLines p ON p.lineId = l.id CROSS JOIN printJobs j ON j.id = p.jobId "
        "WHERE j.status IN ('pending', 'uncertain') AND j.notice IS NULL AND j.destination <> 'ticket'";
    static const std::string ofAccount =
        unprinted + links + " AND l.orderId = ? ORDER BY j.createdAt, j.rowid";
    static const std::string ofOpen =
        unprinted + "orders o CROSS JOIN " + links +
        " AND l.orderId = o.id AND o.status = 'open' ORDER BY j.createdAt, j.rowid";
    const QList<Row> rows =
        orderId.isEmpty() ? sql::rows(db, ofOpen.c_str()) : sql::rows(db, ofAccount.c_str(), orderId);
    std::optional<bool> printing;
    std::optional<QMap<QString, PrinterAssignment>> assignments;
    QHash<QString, bool> printed; // by destination: whether it has a printer
    QList<PrintJob> jobs;
    QString current;
    bool kept = false;
    for (const Row& row : rows) {
        if (const QString id = rowText(row, "id"); id != current) {
            current = id;
            PrintJob job = printJobOf(row);
            kept = job.needsAttention();
            if (!kept && job.status == QLatin1String("pending")) {
                // Read only when such a job is there: the reads run at every reload.
                if (!printing)
                    printing = TpvOperations(store).tpvBool(option::imprimirComandas);
                if (*printing && !assignments)
                    assignments = PrinterOperations(store).printerAssignments();
                if (*printing && !printed.contains(job.destination))
                    printed.insert(job.destination, hasPrinter(store, *assignments, job.destination));
                kept = *printing && !printed.value(job.destination);
            }
            if (kept)
                jobs.append(std::move(job));
        }
        if (kept)
            jobs.last().lines.append({rowText(row, "lineId"), rowInteger(row, "units")});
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
