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
#include "domain/ordinary_send.h"

#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

namespace norvan {

namespace {

// The statuses recordPrintStatus accepts. A claim moves a job to "sending" and a release returns
// it to "pending". The queue's queries treat "submitted" and "confirmed" as finished, and the rest
// as unfinished work that stays listed.
const QStringList kStatuses = {QStringLiteral("pending"), QStringLiteral("sending"),
                               QStringLiteral("submitted"), QStringLiteral("uncertain"),
                               QStringLiteral("confirmed")};

// Heads the held courses under a round's ticket. No user text can hold it: a ticket line never
// holds a line break.
const QString kWaitingHeading = QStringLiteral("\n\nEN ESPERA · NO PREPARAR HASTA MARCHAR\n");

// Fills PrintJob by position, so the order here must follow the order of its fields. The route is
// no column: callers that need it set it afterwards. A NULL notice reads as empty text, which the
// rest of the code takes to mean a job that is not a notice.
PrintJob printJobOf(const Row& row) {
    return {rowText(row, "id"),       rowText(row, "destination"),
            rowText(row, "content"),  rowText(row, "orderId"),
            rowText(row, "status"),   rowInteger(row, "attempts"),
            rowText(row, "error"),    rowText(row, "createdAt"),
            rowTextOr(row, "notice"), {}};
}

// The jobs whose paper a printer of this terminal takes now, each with its route.
QList<PrintJob> withPrinter(PosStore& store, const QList<Row>& pending) {
    // One set of routes serves the whole list, and the rows keep the order of the query that read
    // them.
    PaperRoutes routes(store);
    QList<PrintJob> printable;
    for (const Row& row : pending) {
        PrintJob job = printJobOf(row);
        // Set before waitsToPrint is asked, so that the answer is about a job that already has its
        // route.
        job.route = routes.of(job.destination);
        if (job.waitsToPrint())
            printable.append(std::move(job));
    }
    return printable;
}

// For callers that cannot go on without the job: an unknown id throws and so ends their
// transaction. PrintJobOperations::printJob is the lookup that answers with an empty optional
// instead.
PrintJob jobRow(SQLite::Database& db, const QString& jobId) {
    const auto job = sql::row(db, "SELECT * FROM printJobs WHERE id = ?", jobId);
    if (!job)
        throw std::invalid_argument("print job not found");
    return printJobOf(*job);
}

// A job being sent goes back to the queue: nothing was printed.
void release(PosStore& store, SQLite::Database& db, const QString& jobId, const QString& reason) {
    // Only a claimed job can be released. Releasing the same job twice fails the second time,
    // since the first release has already left it "pending".
    if (jobRow(db, jobId).status != QLatin1String("sending"))
        throw PosException(QStringLiteral("El trabajo no se estaba enviando."));
    // Takes back the attempt that the claim counted: a first claim goes from 0 to 1 and its
    // release returns to 0, with MAX keeping the count from going below zero. The reason stays in
    // `error`, where the queue can show it.
    sql::exec(db,
              "UPDATE printJobs SET status = 'pending', attempts = MAX(attempts - 1, 0), error = ? "
              "WHERE id = ?",
              reason, jobId);
    internal(store).audit(db, QStringLiteral("printReleased"), jobId,
                          QStringLiteral("No enviado · ") + reason);
}

} // namespace

// Queues a ticket inside the caller's transaction, so the job, its records and its links to lines
// are stored together or not at all. When a kind is given, it is kept with the job and lets the
// text be written again at the first print.
QString PrintJobOperationsInternal::enqueue(SQLite::Database& transaction, const QString& destination,
                                            const QString& text, const QString& orderId,
                                            std::optional<Json> kitchenItems,
                                            const QList<PrintJobLine>& lines,
                                            const std::optional<ComandaKind>& kind) {
    const QString jobId =
        insertJob(transaction, destination, text, orderId, std::move(kitchenItems), {}, kind);
    link(transaction, jobId, lines);
    return jobId;
}

// A notice is queued without a ComandaKind, so composedNow finds nothing to compose from and its
// paper keeps the words it was queued with.
QString PrintJobOperationsInternal::enqueueNotice(SQLite::Database& transaction, const QString& destination,
                                                  const QString& text, const QString& orderId,
                                                  const QString& kind, const QList<PrintJobLine>& lines) {
    const QString jobId =
        insertJob(transaction, destination, text, orderId, std::nullopt, kind, std::nullopt);
    link(transaction, jobId, lines);
    return jobId;
}

// Records how many units of each line the job's paper carries. These links are what later tell
// which lines are still unprinted and which account a job belongs to once lines have moved.
void PrintJobOperationsInternal::link(SQLite::Database& transaction, const QString& jobId,
                                      const QList<PrintJobLine>& lines) {
    for (const PrintJobLine& line : lines) {
        // A line with no units gets no link, so a link always starts with at least one unit behind
        // it.
        if (line.units > 0)
            sql::exec(transaction, "INSERT INTO printJobLines(jobId, lineId, units) VALUES (?, ?, ?)", jobId,
                      line.lineId, line.units);
    }
}

// Writes the job and its print-origin record, and for any destination other than "ticket" a
// kitchen-ticket record too. The ids of those records are the job's id behind a fixed prefix,
// which is how other methods find them.
QString PrintJobOperationsInternal::insertJob(SQLite::Database& transaction, const QString& destination,
                                              const QString& text, const QString& orderId,
                                              std::optional<Json> kitchenItems, const QString& notice,
                                              const std::optional<ComandaKind>& kind) {
    const QString jobId = newId();
    // Read once, so the job and its records carry the same instant.
    const QString at = m_store.now();
    // An empty notice is stored as NULL, not as empty text, because the queries for round tickets
    // select them with `notice IS NULL`.
    sql::exec(transaction,
              "INSERT INTO printJobs(id, destination, content, orderId, status, attempts, error, createdAt, "
              "notice) VALUES (?, ?, ?, ?, 'pending', 0, '', ?, ?)",
              jobId, destination, text, orderId, at,
              notice.isEmpty() ? std::nullopt : std::optional<QString>(notice));

    Json origin = {{"kind", "printOrigin"}, {"comandero", m_store.session().handheld}};
    // Without "paper" in the record, composedNow returns nothing and the stored text is what
    // prints.
    if (kind)
        origin["paper"] = comandaKindJson(*kind);
    sql::exec(transaction, "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, ?, ?, ?)",
              QStringLiteral("print-origin:") + jobId, jsonDump(origin), orderId, at);
    // Customer paper stops here: it has its job and its origin but no kitchen-ticket record.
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
    // Both employee fields are written as null when nobody is signed in, so the record has the
    // same keys either way.
    ticket["employee"] = actor ? Json(actor->id) : Json(nullptr);
    ticket["employeeName"] = actor ? Json(actor->shortName()) : Json(nullptr);
    ticket["createdAt"] = at;
    ticket["notice"] = !notice.isEmpty();
    sql::exec(transaction, "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, ?, ?, ?)",
              QStringLiteral("kitchen-ticket:") + jobId, jsonDump(ticket), orderId, at);
    return jobId;
}

// Follows units that move from one line to another, so each ticket still points at the lines that
// hold its units. If a ticket links 3 units of `from` and `sent` is 2, `to` gets a link of 2 and
// `from` keeps 1. If `sent` is 3, `to` gets 3 and the link of `from` goes.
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
    // The copy above has to come first, since it reads the links of `from` that these two
    // statements change. The delete comes before the subtraction so that no link is left with zero
    // or negative units.
    sql::exec(transaction, "DELETE FROM printJobLines WHERE lineId = ? AND units <= ?", from, sent);
    sql::exec(transaction, "UPDATE printJobLines SET units = units - ? WHERE lineId = ?", sent, from);
}

// The round tickets still waiting that carry any of these lines, each id once even when a ticket
// carries several of them. Notices are left out, as are jobs already claimed or sent.
QStringList PrintJobOperationsInternal::pendingRoundJobs(SQLite::Database& transaction,
                                                         const QStringList& lineIds) {
    QStringList jobs;
    for (const QString& lineId : lineIds) {
        // In SQLite, CROSS JOIN fixes the join order: the links of the line are read first and
        // each leads to its job, so the queue itself is not walked.
        for (const Row& row :
             sql::rows(transaction,
                       "SELECT j.id FROM printJobLines p CROSS JOIN printJobs j ON j.id = p.jobId "
                       "WHERE p.lineId = ? AND j.status = 'pending' AND j.notice IS NULL",
                       lineId)) {
            if (const QString id = rowText(row, "id"); !jobs.contains(id))
                jobs.append(id);
        }
    }
    return jobs;
}

// Units of the line on round tickets that are still pending. A line with 2 units on one ticket and
// 1 on another gives 3, and a line without such tickets gives 0.
qint64 PrintJobOperationsInternal::unitsStillToPrint(SQLite::Database& transaction, const QString& lineId) {
    return sql::integer(transaction,
                        "SELECT COALESCE(SUM(p.units), 0) FROM printJobLines p CROSS JOIN printJobs j ON "
                        "j.id = p.jobId "
                        "WHERE p.lineId = ? AND j.status = 'pending' AND j.notice IS NULL",
                        lineId)
        .value_or(0);
}

// Makes a pending ticket speak for a single account before it prints, since its lines may by now
// be on several. The job keeps the lines of the first account and each other account gets a job of
// its own. Then every text is composed again. Notices and jobs that are no longer pending are left
// as they are.
void PrintJobOperationsInternal::keepToOneAccount(SQLite::Database& transaction, const QString& jobId) {
    PrintJob job = jobRow(transaction, jobId);
    if (job.status != QLatin1String("pending") || !job.notice.isEmpty())
        return;
    // The accounts its units are on, in the order the job carries them.
    QStringList accounts;
    // The comparison in ORDER BY gives 1 for the job's own account, so that account comes first
    // whenever it still holds a line. The others follow in the order of their lines.
    for (const Row& row : sql::rows(transaction,
                                    "SELECT l.orderId FROM printJobLines p JOIN lines l ON l.id = p.lineId "
                                    "WHERE p.jobId = ? ORDER BY l.orderId = ? DESC, l.rowid",
                                    jobId, job.orderId)) {
        if (const QString account = rowText(row, "orderId"); !accounts.contains(account))
            accounts.append(account);
    }
    QStringList written{jobId};
    // The first account differs from the job's only when none of the linked lines are left on it.
    // A job of account A whose lines are now all on B becomes a job of B, with no split.
    if (!accounts.isEmpty() && accounts.first() != job.orderId) {
        sql::exec(transaction, "UPDATE printJobs SET orderId = ? WHERE id = ?", accounts.first(), jobId);
        job.orderId = accounts.first();
    }
    const auto origin = sql::text(transaction, "SELECT payload FROM serviceOperations WHERE id = ?",
                                  QStringLiteral("print-origin:") + jobId);
    // The first account stays with the original job, so a ticket that sits on one account skips
    // this loop.
    for (const QString& account : accounts.mid(1)) {
        const QString split = newId();
        // The copy takes the status, attempts and creation time of the original, so it keeps the
        // same place in a queue ordered by creation time.
        sql::exec(transaction,
                  "INSERT INTO printJobs(id, destination, content, orderId, status, attempts, error, "
                  "createdAt, notice) SELECT ?, destination, content, ?, status, attempts, error, createdAt, "
                  "notice FROM printJobs WHERE id = ?",
                  split, account, jobId);
        // The origin is copied too: without it the new job would have no kind to compose its text
        // from, and printFromComandero would answer false for it.
        if (origin)
            sql::exec(transaction,
                      "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, ?, ?, ?)",
                      QStringLiteral("print-origin:") + split, *origin, account, m_store.now());
        // Moves the links rather than copying them, so no unit is carried by two tickets. After
        // the last account, the original holds only the lines of the first.
        sql::exec(transaction,
                  "UPDATE printJobLines SET jobId = ? WHERE jobId = ? AND lineId IN (SELECT id FROM lines "
                  "WHERE orderId = ?)",
                  split, jobId, account);
        written.append(split);
    }
    // Runs once all links are in place, because each text is built from the links its job has at
    // that moment. A job that cannot be composed keeps its stored text, and a text that comes out
    // the same is not written again.
    for (const QString& id : written) {
        if (const std::optional<QString> now = composedNow(m_store, transaction, jobRow(transaction, id)))
            sql::exec(transaction, "UPDATE printJobs SET content = ? WHERE id = ? AND content <> ?", *now, id,
                      *now);
    }
}

// Takes a job for printing and returns it as it must be printed. Whoever claims it has to settle
// it afterwards, by recording an outcome or by releasing it: until then it stays "sending" and a
// further claim is refused.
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
        // A submitted, confirmed or uncertain job may already be on paper, so it needs the reprint
        // right first and then an explicit confirmation. A pending job needs neither.
        if (!pending) {
            m_store.requirePermission(permission::reprint, authorization);
            if (!confirmed)
                throw PosException(
                    QStringLiteral("Comprueba el papel y confirma la reimpresión antes de continuar."));
        }
        // Only a ticket never printed is written as it prints: a reprint repeats the paper that went.
        if (pending)
            PrintJobOperationsInternal(m_store).keepToOneAccount(db, jobId);
        // The attempt is counted at the claim, before anything is printed, which is why a release
        // subtracts it again.
        sql::exec(db, "UPDATE printJobs SET status = 'sending', attempts = attempts + 1 WHERE id = ?", jobId);
        internal(m_store).audit(db, QStringLiteral("printClaimed"), jobId,
                                confirmed ? QStringLiteral("Reimpresión confirmada")
                                          : QStringLiteral("Primer envío"),
                                authorization);
        // Read again because keepToOneAccount may have changed the account and the text since the
        // job was first read.
        return jobRow(db, jobId);
    });
}

void PrintJobOperations::setPrintStatus(const QString& jobId, const QString& status, const QString& error) {
    m_store.write(WriteRules(), [&](WriteScope& scope) {
        PrintJobOperationsInternal(m_store).recordPrintStatus(scope.db(), jobId, status, error);
    });
}

// Shared by the write path and by recordClaimedOutcome. It only works inside the transaction it is
// given, so the status, the removal of links and the audit entry go together.
void PrintJobOperationsInternal::recordPrintStatus(SQLite::Database& transaction, const QString& jobId,
                                                   const QString& status, const QString& error) {
    // Checked before any write, so an unknown status changes nothing.
    if (!kStatuses.contains(status))
        throw PosException(QStringLiteral("Estado de impresión no válido."));
    sql::exec(transaction, "UPDATE printJobs SET status = ?, error = ? WHERE id = ?", status, error, jobId);
    // Paper that went is its stored text: links kept past it would make every read of an account's
    // unprinted tickets walk its printed ones.
    if (status == QLatin1String("submitted") || status == QLatin1String("confirmed"))
        sql::exec(transaction, "DELETE FROM printJobLines WHERE jobId = ?", jobId);
    // An "uncertain" job reaches this point with its links intact, so unprintedTickets can still
    // mark the lines it carries.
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

// Tells whether the job was queued from a handheld session, as its origin record says. It needs
// someone signed in, and answers false for a job without a record.
bool PrintJobOperations::printFromComandero(const QString& jobId) {
    m_store.requireActor();
    const auto payload =
        sql::text(internal(m_store).database(), "SELECT payload FROM serviceOperations WHERE id = ?",
                  QStringLiteral("print-origin:") + jobId);
    if (!payload)
        return false;
    const Json origin = parseJson(*payload);
    // The shape is tested before the value is read, so a record without the key gives false.
    return origin.is_object() && origin.contains("comandero") && origin["comandero"] == true;
}

// The queue as a screen lists it. A job that is both unfinished and among the 100 newest is found
// by both walks, but the outer IN still returns it once.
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
    PaperRoutes routes(m_store);
    // Only a pending job has its route looked up: for the others it is no longer a question of
    // which printer would take them.
    for (PrintJob& job : jobs) {
        if (job.status == QLatin1String("pending"))
            job.route = routes.of(job.destination);
    }
    return jobs;
}

// The stored row alone: its route is not looked up. An unknown id gives an empty optional.
std::optional<PrintJob> PrintJobOperations::printJob(const QString& jobId) {
    const auto row = sql::row(internal(m_store).database(), "SELECT * FROM printJobs WHERE id = ?", jobId);
    return row ? std::optional<PrintJob>(printJobOf(*row)) : std::nullopt;
}

// Pending jobs of one account that a printer here can take, in the order they were queued. The
// rowid settles jobs created at the same instant.
QList<PrintJob> PrintJobOperations::preparationJobsToPrint(const QString& orderId) {
    return withPrinter(m_store, sql::rows(internal(m_store).database(),
                                          "SELECT * FROM printJobs WHERE orderId = ? AND status = 'pending' "
                                          "ORDER BY createdAt, rowid",
                                          orderId));
}

// The same for the whole queue. The NOT IN adds nothing to the result, as "pending" already
// implies it, but SQLite uses a partial index only when it can see the index's condition in the
// query.
QList<PrintJob> PrintJobOperations::pendingJobsToPrint() {
    // The unfinished jobs' index term, repeated.
    return withPrinter(m_store, sql::rows(internal(m_store).database(),
                                          "SELECT * FROM printJobs WHERE status NOT IN "
                                          "('submitted', 'confirmed') AND status = 'pending' "
                                          "ORDER BY createdAt, rowid"));
}

// The copies to print of a kind of paper, at least 1 and at most 5. A kind that is not in the
// table gets one copy.
int PrintJobOperations::copiesFor(const QString& kind) const {
    static const QHash<QString, QString> options = {{QStringLiteral("ticket"), option::copiasTicket},
                                                    {QStringLiteral("factura"), option::copiasFactura},
                                                    {QStringLiteral("albaran"), option::copiasAlbaran},
                                                    {QStringLiteral("preticket"), option::copiasPreTicket}};
    const TpvOperations tpv(m_store);
    const auto option = options.constFind(kind);
    const qint64 requested = option == options.constEnd() ? 1 : tpv.tpvInt(*option);
    // The configured maximum is itself held between 1 and 5 before it limits the request. With a
    // maximum of 3, a request for 4 gives 3. A maximum of 0 counts as 1, and one of 9 counts as 5.
    const qint64 ceiling = std::clamp<qint64>(tpv.tpvInt(option::copiasMaximo), 1, 5);
    return static_cast<int>(std::clamp<qint64>(requested, 1, ceiling));
}

// Joins names as Spanish prose does: three come out as "Barra, Cocina y Postres" and two as "Barra
// y Cocina". A single name is returned as it is, and an empty list gives empty text.
QString listedNames(const QStringList& names) {
    if (names.size() <= 1)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" y ") + names.last();
}

// Words for jobs that were meant to print. Those still pending did not print and can be sent
// again, while for any other status the paper has to be looked at first. Each group gets its own
// sentence.
QString PrintJobOperations::unprintedSentence(const QStringList& jobIds) {
    QStringList failed;
    QStringList unknown;
    int failedJobs = 0;
    for (const QString& id : jobIds) {
        const std::optional<PrintJob> job = printJob(id);
        if (!job)
            continue;
        const bool pending = job->status == QLatin1String("pending");
        // Jobs are counted apart from names, because names are listed once: two pending tickets
        // for Cocina give the plural sentence with "Cocina" in it a single time.
        failedJobs += pending ? 1 : 0;
        QStringList& where = pending ? failed : unknown;
        const QString name = destinationName(m_store, job->destination);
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
    // Reached when the list is empty or none of its ids exist, so the caller still has something
    // to show.
    if (sentences.isEmpty())
        return QStringLiteral("Una comanda no se ha impreso: revisa Impresión.");
    return sentences.join(QLatin1Char(' '));
}

// Pending jobs of the account that no printer here would take. Customer tickets are left out, so
// these are preparation papers and notices only.
QStringList PrintJobOperations::unroutedJobs(const QString& orderId) {
    PaperRoutes routes(m_store);
    QStringList ids;
    for (const Row& row : sql::rows(internal(m_store).database(),
                                    "SELECT id, destination FROM printJobs WHERE orderId = ? AND status = "
                                    "'pending' AND destination <> 'ticket' ORDER BY createdAt, rowid",
                                    orderId)) {
        if (routes.of(rowText(row, "destination")) == PaperRoute::none)
            ids.append(rowText(row, "id"));
    }
    return ids;
}

// Explains why the papers from unroutedJobs stay in the queue. The text is empty when no job is
// found.
QString PrintJobOperations::unroutedSentence(const QStringList& jobIds) {
    QStringList names;
    bool notices = !jobIds.isEmpty();
    for (const QString& id : jobIds) {
        const std::optional<PrintJob> job = printJob(id);
        if (!job)
            continue;
        // Stays true only while each job found is a notice. One ordinary ticket among them makes
        // the sentence speak of "comanda".
        notices = notices && !job->notice.isEmpty();
        if (const QString name = destinationName(m_store, job->destination); !names.contains(name))
            names.append(name);
    }
    if (names.isEmpty())
        return {};
    const bool one = names.size() == 1;
    // Singular or plural follows the number of destinations, not of jobs: two tickets for one
    // destination still read "la comanda".
    const QString paper = notices ? (one ? QStringLiteral("el aviso") : QStringLiteral("los avisos"))
                                  : (one ? QStringLiteral("la comanda") : QStringLiteral("las comandas"));
    const QString left = one ? QStringLiteral(" no ha salido y queda aparte en Impresión.")
                             : QStringLiteral(" no han salido y quedan aparte en Impresión.");
    // With ticket printing switched off, the setting is given as the reason, rather than a
    // destination that lacks a printer.
    if (!TpvOperations(m_store).tpvBool(option::imprimirComandas))
        return QStringLiteral("«Imprimir comandas» está apagado: ") + paper + QStringLiteral(" de ") +
               listedNames(names) + left;
    // `section` drops the article so that the possessive can take its place: "la comanda" becomes
    // "su comanda", as in "Cocina no tiene impresora: su comanda no ha salido y queda aparte en
    // Impresión."
    return listedNames(names) +
           (one ? QStringLiteral(" no tiene impresora: ") : QStringLiteral(" no tienen impresora: ")) +
           (one ? QStringLiteral("su ") : QStringLiteral("sus ")) + paper.section(u' ', 1) + left;
}

// Writes a ticket's text from the account as it stands now. An empty result means the stored text
// is to be kept: the job has no kind, its account is not found, or none of its lines remain there
// unvoided.
std::optional<QString> composedNow(PosStore& store, SQLite::Database& db, const PrintJob& job) {
    const auto origin = sql::text(db, "SELECT payload FROM serviceOperations WHERE id = ?",
                                  QStringLiteral("print-origin:") + job.id);
    const std::optional<ComandaKind> kind = origin ? comandaKindOf(parseJson(*origin)) : std::nullopt;
    if (!kind)
        return std::nullopt;
    const std::optional<TabOrder> account = internal(store).order(db, job.orderId);
    if (!account)
        return std::nullopt;
    QHash<QString, qint64> carried;
    for (const Row& row : sql::rows(db, "SELECT lineId, units FROM printJobLines WHERE jobId = ?", job.id))
        carried.insert(rowText(row, "lineId"), rowInteger(row, "units"));
    // Each with the units the ticket carries as those still to prepare, in the account's order.
    QList<OrderLine> lines;
    // Walks the account rather than the links, so a link whose line is voided or now on another
    // account adds nothing to the paper.
    for (const OrderLine& line : account->lines) {
        if (line.voided || !carried.contains(line.id))
            continue;
        OrderLine carrying = line;
        // A line may have shrunk since the ticket was queued: with 3 units carried and 2 left on
        // the line, the ticket asks for 2. Setting `sent` to zero makes all of them count as still
        // to prepare. Only the copy changes, not the account.
        carrying.quantity = std::min(carried.value(line.id), line.quantity);
        carrying.sent = 0;
        lines.append(std::move(carrying));
    }
    if (lines.isEmpty())
        return std::nullopt;
    return comandaText(store, *account, job.destination, lines, *kind);
}

// Lists what this destination will have to prepare later, for the foot of a round's ticket. It is
// empty when nothing waits, so such a ticket gets no heading either.
QString waitingBlock(const TabOrder& account, const QString& destination, qint64 firstCourse) {
    QStringList entries;
    // A course once marched waits no more: its later units leave with «Enviar».
    const CourseRelease release(account);
    for (const OrderLine& line : account.lines) {
        // Skips voided lines, lines already sent in full, courses up to `firstCourse`, courses
        // that leave now and lines for other destinations. A line of course 2 with 3 units and 1
        // sent, after a first course of 1, is listed as "PASE 2: 2 x" and its name.
        if (line.voided || line.sent >= line.quantity || line.course <= firstCourse ||
            release.leavesNow(line.course) || !line.destinations().contains(destination))
            continue;
        // Indented: a line starting with the course would print as large as the dishes to cook now.
        entries.append(QStringLiteral("  PASE ") + QString::number(line.course) + QStringLiteral(": ") +
                       QString::number(line.quantity - line.sent) + QStringLiteral(" x ") + line.name);
    }
    if (entries.isEmpty())
        return {};
    return kWaitingHeading + entries.join(QLatin1Char('\n'));
}

// The preparation papers of an account that need someone to act: those that ask for attention and
// those pending with no printer to take them. Each comes with the lines it carries. An empty
// `orderId` asks for all open accounts at once.
QList<PrintJob> unprintedTickets(PosStore& store, SQLite::Database& db, const QString& orderId) {
    // Read from the accounts' lines through their links, never by walking the queue: the account
    // reads call it at every reload, and a queue left unprinted for days can hold thousands of jobs.
    // A job's lines come in one row each, the job's rows together, the jobs in the order they were
    // queued (sentences name their destinations in that order).
    static const std::string unprinted = "SELECT j.*, p.lineId, p.units FROM ";
    // The join starts at the lines, so a job is found through the account that holds its lines
    // now, even when its own `orderId` is another. For a single account, the lines returned with a
    // job are only those on that account.
    static const std::string links =
        "lines l CROSS JOIN printJobLines p ON p.lineId = l.id CROSS JOIN printJobs j ON j.id = p.jobId "
        "WHERE j.status IN ('pending', 'uncertain') AND j.destination <> 'ticket'";
    static const std::string ofAccount =
        unprinted + links + " AND l.orderId = ? ORDER BY j.createdAt, j.rowid";
    static const std::string ofOpen =
        unprinted + "orders o CROSS JOIN " + links +
        " AND l.orderId = o.id AND o.status = 'open' ORDER BY j.createdAt, j.rowid";
    // A notice about the account itself (its allergy, its notes) links no line: it marks the
    // account. Through the unfinished jobs' index, as few as the papers that did not print.
    static const std::string accountNotices =
        "SELECT j.*, '' AS lineId, 0 AS units FROM printJobs j WHERE j.status NOT IN ('submitted', "
        "'confirmed') AND j.status IN ('pending', 'uncertain') AND j.notice IN ('allergy', 'modification') "
        "AND j.destination <> 'ticket' AND NOT EXISTS (SELECT 1 FROM printJobLines p WHERE p.jobId = j.id)";
    static const std::string noticesOfAccount =
        accountNotices + " AND j.orderId = ? ORDER BY j.createdAt, j.rowid";
    static const std::string noticesOfOpen =
        accountNotices + " AND EXISTS (SELECT 1 FROM orders o WHERE o.id = j.orderId AND o.status = 'open') "
                         "ORDER BY j.createdAt, j.rowid";
    QList<Row> rows =
        orderId.isEmpty() ? sql::rows(db, ofOpen.c_str()) : sql::rows(db, ofAccount.c_str(), orderId);
    // These follow the linked jobs instead of being sorted among them. No job appears in both
    // lists, since the second takes only notices without links.
    rows.append(orderId.isEmpty() ? sql::rows(db, noticesOfOpen.c_str())
                                  : sql::rows(db, noticesOfAccount.c_str(), orderId));
    // Read only when a job waits with no failure: the reads run at every reload.
    std::optional<PaperRoutes> routes;
    QList<PrintJob> jobs;
    QString current;
    // Holds the decision for the job being read across all its rows. It is made at the job's first
    // row, and the rows after it only add lines.
    bool kept = false;
    for (const Row& row : rows) {
        // Relies on the rows of a job being next to each other, which the ORDER BY on creation
        // time and rowid ensures. Another order could list the same job more than once.
        if (const QString id = rowText(row, "id"); id != current) {
            current = id;
            PrintJob job = printJobOf(row);
            kept = job.needsAttention();
            // A pending job without a failure is normally just waiting its turn, so it is kept
            // only when no printer would take it.
            if (!kept && job.status == QLatin1String("pending")) {
                if (!routes)
                    routes.emplace(store);
                job.route = routes->of(job.destination);
                kept = job.route == PaperRoute::none;
            }
            if (kept)
                jobs.append(std::move(job));
        }
        // A kept job is the last one in the list, so its lines go there. Notices about the account
        // come with an empty `lineId` and get no lines.
        if (kept && !rowText(row, "lineId").isEmpty())
            jobs.last().lines.append({rowText(row, "lineId"), rowInteger(row, "units")});
    }
    return jobs;
}

// A name to show for a destination key, found without the database. Keys outside the table get a
// capital first letter, so "terraza" becomes "Terraza".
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
    // Eight lowercase hexadecimal digits and a hyphen, as in "1a2b3c4d-", mark a generated id,
    // which gets the general label instead.
    if (configuredId.match(key).hasMatch())
        return QStringLiteral("Preparación");
    return key.left(1).toUpper() + key.mid(1);
}

// Prefers the configured name. A destination with no row, or with a blank name, falls back to
// destinationLabel.
QString destinationName(PosStore& store, const QString& key) {
    // An archived destination still names the tickets it had; a live row of the id goes first.
    const std::optional<QString> name =
        sql::text(internal(store).database(),
                  "SELECT name FROM catalogueConfigs WHERE kind = 'destination' AND id = ? "
                  "ORDER BY active DESC LIMIT 1",
                  key);
    return name && !name->trimmed().isEmpty() ? *name : destinationLabel(key);
}

} // namespace norvan
