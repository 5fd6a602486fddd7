/*
 * Follows print jobs from the queue through claiming to a recorded outcome or a release, and
 * checks where their paper can go. The fixture signs in a waiter who may reprint, queues jobs for
 * one open account through the internal class, and reads back the job row, its journal in
 * serviceOperations and the newest audit line. Jobs then move on through PrintJobOperations,
 * though some tests set a status by SQL to skip the claim. Printer settings, paired screens and
 * the imprimirComandas option decide what can print, so tests change them between reads of the
 * same queue.
 */
#include "data/printing/print_job_operations.h"
#include "data/printing/print_job_operations_internal.h"
#include "data/printing/printer_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/handheld_session.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QTimeZone>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

class PrintJobsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Both are waiters; what separates them is the reprint permission, which w1 has and w2 is
        // denied.
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter, QStringLiteral(R"({"reprint": true})"));
        addEmployee(db(), QStringLiteral("w2"), StaffRole::waiter, QStringLiteral(R"({"reprint": false})"));
        addOpenOrder(db(), kOrder, QStringLiteral("w1"));
        signIn(*store, QStringLiteral("w1"));
    }

    // The internal enqueue works inside a transaction its caller supplies, here one from
    // stockTransaction, and the job id is passed out as that transaction's result.
    QString enqueue(const QString& destination, const QString& text, const std::optional<Json>& items = {}) {
        return internal(*store).stockTransaction([&](SQLite::Database& tx) {
            return PrintJobOperationsInternal(*store).enqueue(tx, destination, text, kOrder, items);
        });
    }
    // An absent record reads as an empty string, which is how a test checks that none was written.
    QString journal(const QString& id) {
        return sql::text(db(), "SELECT payload FROM serviceOperations WHERE id = ?", id).value_or(QString());
    }
    // State and attempts in one string, such as "uncertain 1". The job must exist, since the
    // result is dereferenced directly.
    QString status(const QString& jobId) {
        return *sql::text(db(), "SELECT status || ' ' || attempts FROM printJobs WHERE id = ?", jobId);
    }
    // Ordered by rowid because the test clock stands still unless a test moves it, so times could
    // not tell the newest line apart.
    QString lastAudit() {
        return *sql::text(db(), "SELECT action || ' · ' || detail FROM audit ORDER BY rowid DESC LIMIT 1");
    }
    // Options with the tpv. prefix are loaded into a configuration, so the write has to come
    // before the load. Printer settings go through setOption alone.
    void option(const char* key, const char* value) {
        setOption(db(), QStringLiteral("tpv.") + QString::fromLatin1(key), value);
        TpvOperations(*store).loadTpvConfig();
    }

    // Initialized with the fixture, before SetUp runs, so StoreTest must already hold a store once
    // its own construction is done.
    PrintJobOperations jobs{*store};
};

} // namespace

TEST_F(PrintJobsTest, QueuesThePendingJobWithItsOriginAndKitchenRecords) {
    const Json items = Json::parse(R"([{"id": "i1", "name": "Bistec", "quantity": 1}])");
    const QString job = enqueue(QStringLiteral("cocina"), QStringLiteral("Mesa 4\n1 x Bistec"), items);

    const Row row = *sql::row(db(), "SELECT * FROM printJobs WHERE id = ?", job);
    EXPECT_EQ(rowText(row, "status"), "pending");
    EXPECT_EQ(rowInteger(row, "attempts"), 0);
    EXPECT_EQ(rowText(row, "error"), "");
    EXPECT_EQ(rowText(row, "createdAt"), "2026-05-15T10:30:00.000Z");
    EXPECT_EQ(journal("print-origin:" + job), R"({"kind":"printOrigin","comandero":false})");
    // Compared as whole text, so the order of the keys counts as well as their values. The items
    // come back without the spaces of the parsed source.
    EXPECT_EQ(journal("kitchen-ticket:" + job),
              R"({"kind":"kitchenTicket","id":")" + job +
                  R"(","order":"A","destination":"cocina","text":"Mesa 4\n1 x Bistec",)"
                  R"("items":[{"id":"i1","name":"Bistec","quantity":1}],"employee":"w1",)"
                  R"("employeeName":"Empleado w1","createdAt":"2026-05-15T10:30:00.000Z","notice":false})");
    EXPECT_EQ(*sql::text(db(), "SELECT result FROM serviceOperations WHERE id = ?", "kitchen-ticket:" + job),
              kOrder);

    // The customer's ticket printer has no kitchen screen behind it.
    const QString ticket = enqueue(QStringLiteral("ticket"), QStringLiteral("Mesa 4"));
    EXPECT_FALSE(journal("print-origin:" + ticket).isEmpty());
    EXPECT_TRUE(journal("kitchen-ticket:" + ticket).isEmpty());

    const auto handheld = pinlessHandheld(*store, QStringLiteral("w1"));
    // The origin is taken from the store that queues the job. The jobs object belongs to the main
    // store and still recognises it, because the answer comes from the shared records.
    const QString fromHandheld = internal(*handheld).stockTransaction([&](SQLite::Database& tx) {
        return PrintJobOperationsInternal(*handheld).enqueue(tx, QStringLiteral("barra"),
                                                             QStringLiteral("Mesa 4"), kOrder, std::nullopt);
    });
    EXPECT_TRUE(jobs.printFromComandero(fromHandheld));
    EXPECT_FALSE(jobs.printFromComandero(job));
    // An unknown job answers false instead of being refused.
    EXPECT_FALSE(jobs.printFromComandero(QStringLiteral("missing")));
}

// Only the kind a job is queued as makes it a notice: a round's ticket of an account named like one
// is still a round's ticket.
TEST_F(PrintJobsTest, ANoticeIsKnownByItsKindNotItsWords) {
    // The second case has a kind but ordinary words, and the last two have the words but no kind,
    // so a reading of the text would get all three wrong.
    const struct {
        const char* text;
        const char* kind; // none: a round's ticket
    } cases[] = {
        {"MODIFICACIÓN · Mesa 4\n1 x Caña", "modification"},
        {"Mesa 4\n1 x Caña", "voidedUnits"},
        {"Cancela 2\n1 x Caña", nullptr},
        {"ANULACIÓN · Mesa 4", nullptr},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString job = c.kind ? internal(*store).stockTransaction([&](SQLite::Database& tx) {
            return PrintJobOperationsInternal(*store).enqueueNotice(tx, QStringLiteral("barra"), text, kOrder,
                                                                    QString::fromLatin1(c.kind));
        })
                                   : enqueue(QStringLiteral("barra"), text);
        EXPECT_EQ(parseJson(journal("kitchen-ticket:" + job))["notice"], c.kind != nullptr) << c.text;
        // The journal holds a yes or no, while the job carries the kind itself. For a null pointer
        // fromLatin1 gives a null QString, which equals an empty one, so a round's ticket is
        // expected to have no kind.
        EXPECT_EQ(jobs.printJob(job)->notice, QString::fromLatin1(c.kind)) << c.text;
    }
}

TEST_F(PrintJobsTest, ClaimsAndRecordsTheOutcomeThroughTheStates) {
    const QString job = enqueue(QStringLiteral("cocina"), QStringLiteral("Mesa 4"));

    // The claim moves the job from pending to sending and counts the attempt at once, before the
    // outcome is known.
    const PrintJob claimed = jobs.claimPrintJob(job, false);
    EXPECT_EQ(claimed.status, "sending");
    EXPECT_EQ(claimed.attempts, 1);
    EXPECT_EQ(lastAudit(), "printClaimed · Primer envío");
    // Even a confirmed reprint cannot claim a job that is being sent, so one ticket is not sent
    // twice at the same time.
    EXPECT_EQ(refusalOf([&] { jobs.claimPrintJob(job, true); }), "Este trabajo ya se está enviando.");

    jobs.setPrintStatus(job, QStringLiteral("uncertain"), QStringLiteral("Sin respuesta"));
    EXPECT_EQ(status(job), "uncertain 1");
    EXPECT_EQ(lastAudit(), "printAttempt · uncertain · Sin respuesta");
    // An unaccepted state is refused and the job stays uncertain, which the claims below depend
    // on.
    EXPECT_EQ(refusalOf([&] { jobs.setPrintStatus(job, QStringLiteral("printed"), {}); }),
              "Estado de impresión no válido.");

    // Whether the paper came out is unknown: only a confirmed reprint sends it again.
    EXPECT_EQ(refusalOf([&] { jobs.claimPrintJob(job, false); }),
              "Comprueba el papel y confirma la reimpresión antes de continuar.");
    signIn(*store, QStringLiteral("w2"));
    // The permission is asked of whoever is signed in at the moment of the claim, and a refusal
    // leaves both state and attempts as they were.
    EXPECT_EQ(refusalOf([&] { jobs.claimPrintJob(job, true); }), "Esta acción necesita autorización.");
    EXPECT_EQ(status(job), "uncertain 1");
    signIn(*store, QStringLiteral("w1"));
    // Attempts add up across claims: the first send and this reprint make 2.
    EXPECT_EQ(jobs.claimPrintJob(job, true).attempts, 2);
    EXPECT_EQ(lastAudit(), "printClaimed · Reimpresión confirmada");

    // The flag alone decides the wording, with no permission needed for a pending job.
    signIn(*store, QStringLiteral("w2"));
    const QString other = enqueue(QStringLiteral("barra"), QStringLiteral("Mesa 4"));
    EXPECT_EQ(refusalOf([&] { jobs.claimPrintJob(other, true); }), kPassed);
    EXPECT_EQ(lastAudit(), "printClaimed · Reimpresión confirmada");

    // An unknown id raises std::invalid_argument, unlike the refusals above, which carry a
    // sentence to compare.
    EXPECT_THROW(jobs.claimPrintJob(QStringLiteral("missing"), false), std::invalid_argument);
}

// A ticket is read through its lines only while it may still print: once recorded printed, by the
// print service or by hand, its links go and its paper is its stored text.
TEST_F(PrintJobsTest, APrintedJobLosesItsLinksAndOneThatMayStillPrintKeepsThem) {
    const struct {
        const char* status;
        bool byHand; // setPrintStatus, else the print service's outcome of its claim
        qint64 links;
    } cases[] = {
        {"pending", false, 2},   {"uncertain", false, 2}, {"uncertain", true, 2},
        {"submitted", false, 0}, {"confirmed", true, 0},
    };
    for (const auto& c : cases) {
        const QString job = internal(*store).stockTransaction([&](SQLite::Database& tx) {
            // Links are counted by line and not by unit: two Bravas and one Caña make two rows,
            // not three.
            return PrintJobOperationsInternal(*store).enqueue(
                tx, QStringLiteral("cocina"), QStringLiteral("Mesa 4\n2 x Bravas\n1 x Caña"), kOrder,
                std::nullopt, {{QStringLiteral("bravas"), 2}, {QStringLiteral("cana"), 1}});
        });
        // Claimed in each case, so both ways of recording start from a job that is being sent.
        jobs.claimPrintJob(job, false);
        const QString status = QString::fromLatin1(c.status);
        if (c.byHand)
            jobs.setPrintStatus(job, status, QString());
        else
            jobs.recordClaimedOutcome(job, status, QString());
        EXPECT_EQ(sql::integer(db(), "SELECT COUNT(*) FROM printJobLines WHERE jobId = ?", job), c.links)
            << c.status;
        // The text was stored when the job was queued, so it reads the same with or without its
        // links.
        EXPECT_EQ(jobs.printJob(job)->content, QStringLiteral("Mesa 4\n2 x Bravas\n1 x Caña")) << c.status;
    }
}

TEST_F(PrintJobsTest, AReleasedJobIsPendingAgainWithItsAttemptTakenBack) {
    const QString job = enqueue(QStringLiteral("cocina"), QStringLiteral("Mesa 4"));
    // A job that is still pending has no attempt to take back, so releasing it is refused.
    EXPECT_EQ(refusalOf([&] { jobs.releasePrintJob(job, QStringLiteral("x")); }),
              "El trabajo no se estaba enviando.");
    jobs.claimPrintJob(job, false);
    // Signs out while the job is being sent. The release by hand needs someone signed in, and its
    // refusal leaves the job in sending with its attempt.
    store->setActor(std::nullopt);
    EXPECT_EQ(refusalOf([&] { jobs.releasePrintJob(job, QStringLiteral("x")); }),
              "Identifícate antes de continuar.");
    EXPECT_EQ(status(job), "sending 1");

    // The print service's own claim is settled whoever is signed in by then.
    jobs.releaseClaimedJob(job, QStringLiteral("Impresión cancelada."));
    // The attempt goes from 1 back to 0, so a send that did not happen is not counted. The reason
    // stays in the error column although the job is pending again.
    EXPECT_EQ(status(job), "pending 0");
    EXPECT_EQ(lastAudit(), "printReleased · No enviado · Impresión cancelada.");
    EXPECT_EQ(sql::text(db(), "SELECT error FROM printJobs WHERE id = ?", job), "Impresión cancelada.");
    signIn(*store, QStringLiteral("w1"));
    jobs.claimPrintJob(job, false);
    jobs.releasePrintJob(job, QStringLiteral("Sin impresora."));
    EXPECT_EQ(status(job), "pending 0");
}

// What waits to print comes first, oldest first (a round before the course marched after it); the
// rest newest first. «Reimprimir pendientes» sends those with a printer in that order.
TEST_F(PrintJobsTest, ListsPendingJobsOldestFirstThenTheRestNewestFirst) {
    const QString done = enqueue(QStringLiteral("barra"), QStringLiteral("uno"));
    // The clock moves a minute between groups. The two jobs queued at the same instant keep the
    // order they were queued in.
    clock = clock.addSecs(60);
    const QString round = enqueue(QStringLiteral("cocina"), QStringLiteral("dos"));
    const QString sameInstant = enqueue(QStringLiteral("barra"), QStringLiteral("dos"));
    clock = clock.addSecs(60);
    const QString uncertain = enqueue(QStringLiteral("cocina"), QStringLiteral("tres"));
    clock = clock.addSecs(60);
    const QString march = enqueue(QStringLiteral("cocina"), QStringLiteral("MARCHAR PASE 2"));
    sql::exec(db(), "UPDATE printJobs SET status = 'confirmed' WHERE id = ?", done);
    sql::exec(db(), "UPDATE printJobs SET status = 'uncertain' WHERE id = ?", uncertain);

    const auto ids = [](const QList<PrintJob>& listed) {
        QStringList result;
        for (const PrintJob& job : listed)
            result.append(job.id);
        return result;
    };
    // Pending jobs come first: round and sameInstant from minute 1, then march from minute 3. The
    // others run backwards, with uncertain from minute 2 ahead of done from minute 0.
    EXPECT_EQ(ids(jobs.printJobs()), QStringList({round, sameInstant, march, uncertain, done}));
    setOption(db(), "printer_cocina", "EPSON-1");
    // The bar has no printer, so sameInstant drops out. The uncertain job has one but stays out
    // too, since sending it again takes a confirmed reprint.
    EXPECT_EQ(ids(jobs.pendingJobsToPrint()), QStringList({round, march}));

    // Preparation tickets this terminal does not print are sent again by nobody; a receipt still is.
    setOption(db(), "printer_ticket", "EPSON-2");
    const QString receipt = enqueue(QStringLiteral("ticket"), QStringLiteral("cinco"));
    option("imprimirComandas", "false");
    EXPECT_EQ(ids(jobs.pendingJobsToPrint()), QStringList({receipt}));
}

TEST_F(PrintJobsTest, PreparationJobsToPrintKeepsPendingJobsThatHaveAPrinter) {
    const QString kitchen = enqueue(QStringLiteral("cocina"), QStringLiteral("uno"));
    const QString bar = enqueue(QStringLiteral("barra"), QStringLiteral("dos"));
    enqueue(QStringLiteral("postres"), QStringLiteral("tres")); // no printer at all
    const QString sending = enqueue(QStringLiteral("barra"), QStringLiteral("cuatro"));
    sql::exec(db(), "UPDATE printJobs SET status = 'sending' WHERE id = ?", sending);
    db().exec("INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES ('p1', 'printer', 'Barra', "
              "'{}', 1)");
    setOption(db(), "printer_cocina", "EPSON-1");
    setOption(db(), "printerAssign.barra", "{\"primary\": \"p1\"}");
    // A backup without a primary does not make a destination printable, so the postres job is left
    // out below.
    setOption(db(), "printerAssign.postres", "{\"backup\": \"p1\"}");

    option("imprimirComandas", "false");
    // The option outweighs the printers assigned above.
    EXPECT_TRUE(jobs.preparationJobsToPrint(kOrder).isEmpty());

    option("imprimirComandas", "true");
    QStringList ids;
    for (const PrintJob& job : jobs.preparationJobsToPrint(kOrder))
        ids.append(job.id);
    // A printer is found in two ways: cocina through printer_cocina, barra through an active
    // primary in printerAssign. The second bar job is skipped because it is already being sent.
    EXPECT_EQ(ids, QStringList({kitchen, bar}));
    // Listing claims nothing: the cocina, postres and first barra jobs are all still pending.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM printJobs WHERE status = 'pending'"), 3);
}

// One answer to where a destination's paper can go, for the queue's reads, the marks and the
// sentences alike.
TEST_F(PrintJobsTest, ADestinationsPaperGoesToItsPrinterAKitchenScreenOrNowhere) {
    db().exec("INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES ('p1', 'printer', 'Uno', "
              "'{}', 1), ('p2', 'printer', 'Dos', '{}', 0)");
    setOption(db(), "printerAssign.cocina", R"({"primary": "p1"})");
    setOption(db(), "printerAssign.postres", R"({"primary": "p2"})"); // archived since
    setOption(db(), "printerAssign.plancha", R"({"primary": null, "backup": "p1"})");
    setOption(db(), "printer_barra", "EPSON-1");
    setOption(db(), "printer_ticket", "EPSON-2");
    const char* kitchenScreen = R"({"id": "k1", "kind": "kitchen", "label": "Pase", "revoked": false})";
    const char* revokedScreen = R"({"id": "k1", "kind": "kitchen", "label": "Pase", "revoked": true})";
    const char* waiterPhone = R"({"id": "k1", "kind": "waiter", "label": "Pepe", "revoked": false})";
    const struct {
        const char* name;
        bool printing;
        const char* device; // the one paired record, if any
        // The expected routes. A kitchen screen steps in where no printer applies: once paired it
        // takes postres and plancha, while cocina keeps its printer. Turning printing off removes
        // the printers of cocina and barra too, so with a screen all four preparation destinations
        // go there. The ticket keeps its printer throughout.
        PaperRoute cocina, postres, plancha, barra, ticket;
    } cases[] = {
        {"printers only", true, nullptr, PaperRoute::printer, PaperRoute::none, PaperRoute::none,
         PaperRoute::printer, PaperRoute::printer},
        {"a kitchen screen", true, kitchenScreen, PaperRoute::printer, PaperRoute::kitchenScreen,
         PaperRoute::kitchenScreen, PaperRoute::printer, PaperRoute::printer},
        {"a revoked screen", true, revokedScreen, PaperRoute::printer, PaperRoute::none, PaperRoute::none,
         PaperRoute::printer, PaperRoute::printer},
        {"a waiter's phone", true, waiterPhone, PaperRoute::printer, PaperRoute::none, PaperRoute::none,
         PaperRoute::printer, PaperRoute::printer},
        {"printing off", false, nullptr, PaperRoute::none, PaperRoute::none, PaperRoute::none,
         PaperRoute::none, PaperRoute::printer},
        {"printing off, a screen", false, kitchenScreen, PaperRoute::kitchenScreen, PaperRoute::kitchenScreen,
         PaperRoute::kitchenScreen, PaperRoute::kitchenScreen, PaperRoute::printer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        option("imprimirComandas", c.printing ? "true" : "false");
        // The cases share one device key, so a screen left by the previous case would still count
        // in a case that has none.
        db().exec("DELETE FROM settings WHERE key = 'pda.device.k1'");
        if (c.device)
            setOption(db(), "pda.device.k1", c.device);
        // Built after the case's option and device are in place, and used for that case alone.
        PaperRoutes routes(*store);
        EXPECT_EQ(routes.of(QStringLiteral("cocina")), c.cocina);
        EXPECT_EQ(routes.of(QStringLiteral("postres")), c.postres);
        EXPECT_EQ(routes.of(QStringLiteral("plancha")), c.plancha);
        EXPECT_EQ(routes.of(QStringLiteral("barra")), c.barra);
        EXPECT_EQ(routes.of(QStringLiteral("ticket")), c.ticket);
    }
}

// «Reimprimir pendientes» sends what the list calls waiting to print; a job no printer takes is
// listed apart and counted by neither.
TEST_F(PrintJobsTest, OnlyJobsAPrinterTakesWaitToPrint) {
    setOption(db(), "printer_cocina", "EPSON-1");
    const QString cooked = enqueue(QStringLiteral("cocina"), QStringLiteral("uno"));
    const QString sweet = enqueue(QStringLiteral("postres"), QStringLiteral("dos"));
    // The condition is passed as a pointer to a member function, so one helper picks out either
    // group.
    const auto ids = [](const QList<PrintJob>& listed, bool (PrintJob::*which)() const) {
        QStringList result;
        for (const PrintJob& job : listed)
            if ((job.*which)())
                result.append(job.id);
        return result;
    };
    EXPECT_EQ(ids(jobs.printJobs(), &PrintJob::waitsToPrint), QStringList{cooked});
    EXPECT_EQ(ids(jobs.pendingJobsToPrint(), &PrintJob::waitsToPrint), QStringList{cooked});
    EXPECT_EQ(ids(jobs.printJobs(), &PrintJob::unprintable), QStringList{sweet});
    EXPECT_EQ(jobs.unroutedJobs(kOrder), QStringList{sweet});

    // A printer assigned later takes what waited for it.
    setOption(db(), "printer_postres", "EPSON-2");
    // Nothing was queued again or changed in the job row: whether a job can print follows from the
    // settings at the time of reading.
    EXPECT_EQ(ids(jobs.pendingJobsToPrint(), &PrintJob::waitsToPrint), QStringList({cooked, sweet}));
    EXPECT_TRUE(jobs.unroutedJobs(kOrder).isEmpty());
    option("imprimirComandas", "false");
    EXPECT_TRUE(jobs.pendingJobsToPrint().isEmpty());
    // With printing off the assigned printers no longer count for these destinations, so both jobs
    // move to the group listed apart.
    EXPECT_EQ(ids(jobs.printJobs(), &PrintJob::unprintable), QStringList({cooked, sweet}));
}

// A destination made on screen is named as the owner named it, in sentences and on paper.
TEST_F(PrintJobsTest, SentencesNameAConfiguredDestinationByItsOwnName) {
    db().exec("INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES "
              "('1a2b3c4d-0000-4000-8000-000000000001', 'destination', 'Postres', '{}', 1)");
    const QString postres = QStringLiteral("1a2b3c4d-0000-4000-8000-000000000001");
    // destinationLabel has only the key to go by and gives a general word for an id like this.
    // destinationName also has the store, where it finds the configured name.
    EXPECT_EQ(destinationLabel(postres), QStringLiteral("Preparación"));
    EXPECT_EQ(destinationName(*store, postres), QStringLiteral("Postres"));
    EXPECT_EQ(destinationName(*store, QStringLiteral("cocina")), QStringLiteral("Cocina"));

    setOption(db(), "printer_cocina", "EPSON-1");
    const QString cooked = enqueue(QStringLiteral("cocina"), QStringLiteral("uno"));
    const QString sweet = enqueue(postres, QStringLiteral("dos"));
    // The error kept on this job appears in none of the sentences below, not even the one that
    // names Cocina.
    sql::exec(db(), "UPDATE printJobs SET error = 'Sin papel.' WHERE id = ?", cooked);
    EXPECT_EQ(
        jobs.unprintedSentence({sweet}),
        QStringLiteral("No se pudo imprimir la comanda de Postres. Sigue pendiente en Impresión: revisa "
                       "la impresora y vuelve a enviarla."));
    EXPECT_EQ(
        jobs.unroutedSentence({sweet}),
        QStringLiteral("Postres no tiene impresora: su comanda no ha salido y queda aparte en Impresión."));
    // No jobs give an empty text and not a sentence without names.
    EXPECT_EQ(jobs.unroutedSentence({}), QString());
    option("imprimirComandas", "false");
    // With printing off the reason given is the option and not a missing printer, so Cocina is
    // named although its printer is still set. Two destinations are joined with "y" and the
    // sentence turns plural.
    EXPECT_EQ(
        jobs.unroutedSentence({cooked, sweet}),
        QStringLiteral("«Imprimir comandas» está apagado: las comandas de Cocina y Postres no han salido "
                       "y quedan aparte en Impresión."));
}

TEST_F(PrintJobsTest, CopiesStayWithinTheTerminalCeiling) {
    option("copiasPreTicket", "3");
    option("copiasFactura", "4");
    const struct {
        const char* ceiling;
        const char* kind;
        int copies;
    } cases[] = {
        {"2", "preticket", 2}, {"2", "factura", 2},   {"2", "ticket", 1},  {"2", "comanda", 1},
        {"0", "factura", 1},   {"0", "preticket", 1}, {"9", "factura", 4},
    };
    // The configured number is cut to the ceiling: 3 pre-tickets under a ceiling of 2 give 2,
    // while 4 facturas under 9 stay at 4. A ceiling of 0 still leaves one copy. The kinds ticket
    // and comanda, with no number set here, give one.
    for (const auto& c : cases) {
        option("copiasMaximo", c.ceiling);
        EXPECT_EQ(jobs.copiesFor(QString::fromLatin1(c.kind)), c.copies) << c.kind << " " << c.ceiling;
    }
}

// No store is needed, as the label comes from the key alone. An unlisted word gets a capital, so
// terraza becomes Terraza. A key that starts like 1a2b3c4d- is taken for a generated id and gets
// the general word, but the same start in capitals is not and comes back unchanged.
TEST(DestinationLabel, NamesBuiltInConfiguredAndOtherKeys) {
    const struct {
        const char* key;
        const char* label;
    } cases[] = {
        {"", "Preparación"},
        {"barra", "Barra"},
        {"cocina", "Cocina"},
        {"plancha", "Plancha"},
        {"postres", "Postres"},
        {"ticket", "Tickets"},
        {"terraza", "Terraza"},
        {"1a2b3c4d-aaaa", "Preparación"},
        {"1A2B3C4D-aaaa", "1A2B3C4D-aaaa"},
    };
    // Labels may hold accents and are decoded as UTF-8; the keys are plain ASCII, so Latin-1 is
    // enough for them.
    for (const auto& c : cases)
        EXPECT_EQ(destinationLabel(QString::fromLatin1(c.key)), QString::fromUtf8(c.label)) << c.key;
}
