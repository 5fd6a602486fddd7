/*
 * Checks how a print attempt for a receipt or refund is classified, recorded, closed and reported.
 * An attempt begins with a purpose worked out from who is signed in, the time since issue and
 * earlier attempts, and is stored as pending; finishing it then records the outcome. The tests
 * move a shared clock and change the signed-in employee to steer that decision, then read the
 * ticket, the documentPrints rows and the audit. Earlier attempts on a document influence later
 * ones, so the order of calls within a test is part of what it checks.
 */
#include "data/documents/document_printing.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/instant.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// The issue time that the offsets in these tests count from. 20:00 UTC in early March is 21:00 in
// Madrid, which is the hour the printed annotations show.
const QDateTime kIssued(QDate(2026, 3, 5), QTime(20, 0), QTimeZone::utc());

// Gives the tests two waiters with default rights, one without the reprint right, and an open
// shift for w1, who issues the receipts.
class DocumentPrintingTest : public StoreTest {
protected:
    void SetUp() override {
        // The clock is set before the base set-up so that any time read there is already the fixed
        // one.
        clock = kIssued;
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        addEmployee(db(), QStringLiteral("w2"), StaffRole::waiter);
        // The right is taken away explicitly. The other waiters have no such entry and may
        // reprint, as the cases for w1 and w2 show.
        addEmployee(db(), QStringLiteral("noReprint"), StaffRole::waiter,
                    QStringLiteral(R"({"reprint": false})"));
        seed(db(), ShiftSeed{.employeeId = QStringLiteral("w1")});
    }

    // A receipt issued by w1 at kIssued, on its own account.
    void receipt(const QString& id, const QString& snapshot = QStringLiteral(R"({"employeeId": "w1"})")) {
        // The order shares the id of the receipt, so a test can add several receipts without
        // collisions. The employeeId in the snapshot is what marks w1 as the issuer, and createdAt
        // is what freshness is measured from.
        seed(db(), OrderSeed{.id = id, .employeeId = QStringLiteral("w1"), .status = QStringLiteral("paid")});
        seed(db(), ReceiptSeed{.id = id,
                               .orderId = id,
                               .number = QStringLiteral("PR-") + id,
                               .snapshot = snapshot,
                               .createdAt = instantText(kIssued)});
    }

    // Signs in, sets the clock and starts the attempt. The seconds count from the issue time and
    // not from the previous call, so a later call with a smaller value moves the clock back.
    DocumentPrintTicket begin(const QString& employee, qint64 secondsAfterIssue, const QString& id,
                              DocumentPrintOptions options = {}) {
        signIn(*store, employee);
        clock = kIssued.addSecs(secondsAfterIssue);
        return DocumentPrinting(*store).beginDocumentPrint(id, options);
    }
};

TEST_F(DocumentPrintingTest, PurposeFollowsIssuerFreshnessAndEarlierAttempts) {
    // The freshness limit is inclusive: at 900 s the issuer still gets the original, at 901 s a
    // reprint. After a failed or cancelled attempt the retry is no copy, as no paper came out;
    // after an uncertain one it is marked as a copy, because the first may exist. The drawer opens
    // only for the original.
    const struct {
        const char* name;
        const char* earlier; // status of one earlier attempt by the issuer, or nullptr
        const char* employee;
        qint64 seconds;
        bool exporting;
        const char* purpose;
        bool copy;
        bool pulse;
        const char* channel;
    } cases[] = {
        {"issuer at 900 s", nullptr, "w1", 900, false, "original", false, true, "printer"},
        {"issuer at 901 s", nullptr, "w1", 901, false, "reprint", true, false, "printer"},
        {"another employee", nullptr, "w2", 0, false, "reprint", true, false, "printer"},
        {"after failed", "failed", "w1", 120, false, "retry", false, false, "printer"},
        {"after cancelled", "cancelled", "w1", 120, false, "retry", false, false, "printer"},
        {"after uncertain", "uncertain", "w1", 120, false, "retry", true, false, "printer"},
        {"after submitted", "submitted", "w1", 120, false, "reprint", true, false, "printer"},
        {"after pending", "pending", "w1", 120, false, "reprint", true, false, "printer"},
        {"export", nullptr, "w1", 0, true, "export", true, false, "pdf"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own receipt, so attempts from one case cannot change the purpose in
        // the next.
        const QString id = QStringLiteral("r%1").arg(++n);
        receipt(id);
        if (c.earlier) {
            const auto first = begin(QStringLiteral("w1"), 60, id);
            // For "pending" the earlier attempt is left open, so the case sees a print that has
            // started but has no outcome yet.
            if (qstrcmp(c.earlier, "pending") != 0)
                DocumentPrinting(*store).finishDocumentPrint(first.id, QString::fromLatin1(c.earlier), {});
        }
        // The preview below depends on employee and clock, and begin() sets both only afterwards,
        // so they are set here first.
        signIn(*store, QString::fromLatin1(c.employee));
        clock = kIssued.addSecs(c.seconds);
        // The preview takes no print options and cannot know about an export, so that case is
        // skipped. For the others it must agree with the attempt that follows and must not record
        // one itself: a pending row would turn the original into a reprint.
        if (!c.exporting) {
            EXPECT_EQ(DocumentPrinting(*store).nextDocumentPrint(id),
                      (PrintPurpose{c.copy, QString::fromLatin1(c.purpose)}))
                << c.name;
        }
        // The printer channel and the drawer are requested in every case. The export must still be
        // recorded as "pdf", and the drawer is pulsed only where the purpose allows it.
        const auto ticket =
            begin(QString::fromLatin1(c.employee), c.seconds, id,
                  {.channel = QStringLiteral("printer"), .drawer = true, .exporting = c.exporting});
        EXPECT_EQ(ticket.purpose, QString::fromLatin1(c.purpose)) << c.name;
        EXPECT_EQ(ticket.copy, c.copy) << c.name;
        EXPECT_EQ(ticket.pulseDrawer, c.pulse) << c.name;
        EXPECT_EQ(ticket.startedAt, clock) << c.name;
        const auto row = sql::row(db(), "SELECT * FROM documentPrints WHERE id = ?", ticket.id);
        ASSERT_TRUE(row) << c.name;
        EXPECT_EQ(rowText(*row, "channel"), QString::fromLatin1(c.channel)) << c.name;
        // The row stores whether the drawer was really pulsed, not whether the caller asked for
        // it.
        EXPECT_EQ(rowInteger(*row, "drawer"), c.pulse ? 1 : 0) << c.name;
        EXPECT_EQ(rowText(*row, "status"), QStringLiteral("pending")) << c.name;
        EXPECT_EQ(rowText(*row, "documentNumber"), QStringLiteral("PR-") + id) << c.name;
        EXPECT_EQ(rowText(*row, "at"), instantText(clock)) << c.name;
    }
}

// The issuer of a refund is found through the money adjustment whose sourceId is the refund. "dv"
// has none, so even at 0 s nobody counts as its issuer and w1 gets a reprint. "dv2" has one by w1
// and prints as an original.
TEST_F(DocumentPrintingTest, ARefundWithoutMoneyMovementHasNoIssuerAndIsAlwaysReprinted) {
    receipt(QStringLiteral("r"));
    seed(db(), RefundSeed{.id = QStringLiteral("dv"),
                          .receiptId = QStringLiteral("r"),
                          .orderId = QStringLiteral("r"),
                          .number = QStringLiteral("DV-000001"),
                          .createdAt = instantText(kIssued)});
    const auto ticket = begin(QStringLiteral("w1"), 0, QStringLiteral("dv"));
    EXPECT_EQ(ticket.purpose, QStringLiteral("reprint"));
    // Only one attempt exists at this point, so the query needs no condition.
    EXPECT_EQ(sql::text(db(), "SELECT documentKind FROM documentPrints"), QStringLiteral("refund"));

    seed(db(), MoneyAdjustmentSeed{.id = QStringLiteral("ma"),
                                   .sourceId = QStringLiteral("dv2"),
                                   .orderId = QStringLiteral("r"),
                                   .shiftId = QStringLiteral("s1"),
                                   .employeeId = QStringLiteral("w1")});
    seed(db(), RefundSeed{.id = QStringLiteral("dv2"),
                          .receiptId = QStringLiteral("r"),
                          .orderId = QStringLiteral("r"),
                          .number = QStringLiteral("DV-000002"),
                          .createdAt = instantText(kIssued)});
    EXPECT_EQ(begin(QStringLiteral("w1"), 0, QStringLiteral("dv2")).purpose, QStringLiteral("original"));
}

// "ayer" cannot be read as a time. The issuer prints at 0 s and would otherwise get the original,
// so an unknown age must count as too old.
TEST_F(DocumentPrintingTest, AnUnreadableIssueTimeIsNeverFresh) {
    seed(db(), OrderSeed{.id = QStringLiteral("o"), .employeeId = QStringLiteral("w1")});
    seed(db(), ReceiptSeed{.id = QStringLiteral("r"),
                           .orderId = QStringLiteral("o"),
                           .number = QStringLiteral("PR-r"),
                           .snapshot = QStringLiteral(R"({"employeeId": "w1"})"),
                           .createdAt = QStringLiteral("ayer")});
    EXPECT_EQ(begin(QStringLiteral("w1"), 0, QStringLiteral("r")).purpose, QStringLiteral("reprint"));
}

TEST_F(DocumentPrintingTest, AReprintNeedsItsRightOrAOneOffAuthorisation) {
    receipt(QStringLiteral("r"));
    // The same refusal is looked at in two ways: refusalOf gives the text for the user, while this
    // helper names the denied permission, which a caller needs in order to ask for the right
    // authorisation.
    const auto attempt = [&](const OneOffAuthorization* authorization) {
        return refusalOrDenial(
            [&] { DocumentPrinting(*store).beginDocumentPrint(QStringLiteral("r"), {}, authorization); });
    };
    // The manager is signed in first to obtain the employee record used for the authorisation
    // further down; the waiter then takes over the session.
    const Employee manager = signIn(*store, QStringLiteral("m1"));
    signIn(*store, QStringLiteral("noReprint"));
    EXPECT_EQ(refusalOf([&] { DocumentPrinting(*store).beginDocumentPrint(QStringLiteral("r")); }),
              QStringLiteral("Esta acción necesita autorización."));
    EXPECT_EQ(attempt(nullptr), QStringLiteral("PermissionDenied reprint"));
    // A denied attempt must leave neither a print row nor an audit entry, otherwise a later print
    // would be classified by something that never started.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM documentPrints"), 0);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'documentPrintStarted'"), 0);

    // The authorisation names who grants it, who may use it and for which permission. The audit
    // detail below then opens with the name of the one who granted it.
    const OneOffAuthorization authorization = authorizationBy(*store, manager, QStringLiteral("noReprint"),
                                                              QString::fromLatin1(permission::reprint));
    EXPECT_EQ(attempt(&authorization), kPassed);
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'documentPrintStarted'"),
              QStringLiteral("Autorizado por m1 · PR-r · reprint · copia"));

    // The waiter still lacks the reprint right and gives no authorisation here, yet the answer is
    // that the document does not exist, so the lookup comes before the rights check.
    EXPECT_EQ(refusalOf([&] { DocumentPrinting(*store).beginDocumentPrint(QStringLiteral("nada")); }),
              QStringLiteral("No existe el documento."));
    EXPECT_EQ(refusalOf([&] { DocumentPrinting(*store).nextDocumentPrint(QStringLiteral("nada")); }),
              QStringLiteral("No existe el documento."));
}

TEST_F(DocumentPrintingTest, FinishingClosesAPendingAttemptOnceEvenAfterASignOut) {
    receipt(QStringLiteral("r"));
    const auto ticket = begin(QStringLiteral("w1"), 0, QStringLiteral("r"));
    DocumentPrinting printing(*store);
    // An outcome outside the accepted set is refused, whether the attempt exists or not. An
    // accepted outcome for an unknown attempt is ignored silently, as the last of the three calls
    // below shows.
    EXPECT_EQ(refusalOf([&] { printing.finishDocumentPrint(ticket.id, QStringLiteral("done"), {}); }),
              QStringLiteral("Resultado de impresión no válido."));
    EXPECT_EQ(
        refusalOf([&] { printing.finishDocumentPrint(QStringLiteral("nada"), QStringLiteral("ok"), {}); }),
        QStringLiteral("Resultado de impresión no válido."));

    // The result of a print may arrive after the employee has left, so finishing must work with
    // nobody signed in. The audit row then carries "setup" as its actor instead of w1.
    store->setActor(std::nullopt);
    clock = kIssued.addSecs(30);
    printing.finishDocumentPrint(ticket.id, QStringLiteral("failed"), QStringLiteral("Sin papel"));
    // The attempt is no longer pending, so this second outcome must change nothing. The row below
    // still says "failed" with the first detail.
    printing.finishDocumentPrint(ticket.id, QStringLiteral("submitted"), QStringLiteral("otra vez"));
    printing.finishDocumentPrint(QStringLiteral("nada"), QStringLiteral("submitted"), {});

    const auto row = sql::row(db(), "SELECT * FROM documentPrints WHERE id = ?", ticket.id);
    EXPECT_EQ(rowText(*row, "status"), QStringLiteral("failed"));
    EXPECT_EQ(rowText(*row, "detail"), QStringLiteral("Sin papel"));
    EXPECT_EQ(rowText(*row, "finishedAt"), instantText(clock));
    const auto audit =
        sql::rows(db(), "SELECT actor, detail FROM audit WHERE action = 'documentPrintFinished'");
    // Three calls give one audit row: the repeated one and the one for the unknown id write none.
    ASSERT_EQ(audit.size(), 1);
    EXPECT_EQ(rowText(audit[0], "actor"), QStringLiteral("setup"));
    EXPECT_EQ(rowText(audit[0], "detail"), QStringLiteral("PR-r · original · failed · Sin papel"));
}

TEST_F(DocumentPrintingTest, ACopyListsLaterCorrectionsAndThenRefundsOldestFirst) {
    // The snapshot already lists correction c1, so the receipt was issued with it and a copy must
    // not report it again. Only c2 counts as later.
    receipt(QStringLiteral("r"),
            QStringLiteral(R"({"employeeId": "w1", "paymentCorrections": [{"id": "c1"}]})"));
    seed(db(), PaymentSeed{.id = QStringLiteral("p1"),
                           .orderId = QStringLiteral("r"),
                           .shiftId = QStringLiteral("s1"),
                           .amount = 1250,
                           .employeeId = QStringLiteral("w1")});
    seed(db(), PaymentCorrectionSeed{.id = QStringLiteral("c1"),
                                     .paymentId = QStringLiteral("p1"),
                                     .reason = QStringLiteral("antes"),
                                     .employeeId = QStringLiteral("w1")});
    seed(db(), PaymentCorrectionSeed{.id = QStringLiteral("c2"),
                                     .paymentId = QStringLiteral("p1"),
                                     .reason = QStringLiteral("error"),
                                     .employeeId = QStringLiteral("w1"),
                                     .at = QStringLiteral("2026-03-05T20:14:00.000Z")});
    // The newer refund is inserted first, so a list in insertion order would come out wrong.
    // Totals are in cents and negative: -300 is printed as -3,00 €.
    for (const auto& [id, number, total, at] :
         {std::tuple{"dv2", "DV-000002", -300, "2026-03-05T21:30:00.000Z"},
          std::tuple{"dv1", "DV-000001", -100, "2026-03-05T21:00:00.000Z"}})
        seed(db(), RefundSeed{.id = QString::fromLatin1(id),
                              .receiptId = QStringLiteral("r"),
                              .orderId = QStringLiteral("r"),
                              .number = QString::fromLatin1(number),
                              .total = total,
                              .createdAt = QString::fromLatin1(at)});

    // The original carries no annotations although the corrections and refunds are already stored.
    // This call leaves a pending attempt, which makes the next one a copy.
    EXPECT_TRUE(begin(QStringLiteral("w1"), 0, QStringLiteral("r")).annotations.isEmpty());
    // Times are shown in local time, so 20:14 UTC becomes 21:14. The correction comes before the
    // refunds as a group, and the refunds follow by time.
    EXPECT_EQ(begin(QStringLiteral("w1"), 10, QStringLiteral("r")).annotations,
              (QStringList{QStringLiteral("05/03/2026 21:14 · cobro de 12,50 €: Efectivo → Tarjeta · error"),
                           QStringLiteral("05/03/2026 22:00 · devolución DV-000001: -1,00 €"),
                           QStringLiteral("05/03/2026 22:30 · devolución DV-000002: -3,00 €")}));
}

TEST_F(DocumentPrintingTest, TheLogListsAttemptsOldestFirstWithTheEmployeeName) {
    receipt(QStringLiteral("r"));
    // The attempts are five seconds apart, so their order by time is definite.
    begin(QStringLiteral("w1"), 0, QStringLiteral("r"));
    begin(QStringLiteral("w2"), 5, QStringLiteral("r"));
    const QList<DocumentPrint> prints = DocumentPrinting(*store).documentPrints(QStringLiteral("r"));
    ASSERT_EQ(prints.size(), 2);
    EXPECT_EQ(prints[0].employee, QStringLiteral("Empleado w1"));
    EXPECT_EQ(prints[0].purpose, QStringLiteral("original"));
    EXPECT_EQ(prints[1].employee, QStringLiteral("Empleado w2"));
    // The document detail hands each attempt on with every column, by name in alphabetical order.
    QStringList members;
    // This attempt is still pending, yet detail and finishedAt are among the members: an
    // unfinished attempt has the same shape as a closed one. The employee name stands beside
    // employeeId, so a reader needs no second lookup.
    const Json first = prints[0].toJson();
    for (const auto& [key, value] : first.items())
        members.append(QString::fromStdString(key));
    EXPECT_EQ(members,
              (QStringList{"at", "channel", "detail", "documentId", "documentKind", "documentNumber",
                           "drawer", "employee", "employeeId", "finishedAt", "id", "purpose", "status"}));
}

TEST_F(DocumentPrintingTest, UnprintedDocumentsAreThoseWhoseLastPaperAttemptDidNotComeOut) {
    DocumentPrinting printing(*store);
    // Begins and finishes one attempt. The clock is at 10 s in each of these calls, so attempts on
    // one receipt share their start time and the time alone cannot tell which came last.
    const auto attempt = [&](const QString& id, const QString& status, DocumentPrintOptions options = {}) {
        printing.finishDocumentPrint(begin(QStringLiteral("m1"), 10, id, options).id, status, {});
    };
    for (const char* id : {"a", "b", "c", "d"})
        receipt(QString::fromLatin1(id));
    attempt(QStringLiteral("a"), QStringLiteral("failed"));
    attempt(QStringLiteral("b"), QStringLiteral("uncertain"));
    attempt(QStringLiteral("c"), QStringLiteral("failed"));
    attempt(QStringLiteral("d"), QStringLiteral("submitted"));
    // The first figure counts failed prints, a and c, and the second uncertain ones, b. Receipt d
    // came out and is in neither.
    EXPECT_EQ(printing.unprintedDocuments(), (UnprintedDocuments{2, 1}));

    // A retry that printed clears its receipt; one that failed again counts once; an export is no
    // paper and changes nothing; a print still under way is not counted yet.
    attempt(QStringLiteral("a"), QStringLiteral("submitted"));
    attempt(QStringLiteral("c"), QStringLiteral("failed"));
    DocumentPrintOptions pdf;
    pdf.exporting = true;
    attempt(QStringLiteral("b"), QStringLiteral("submitted"), pdf);
    attempt(QStringLiteral("d"), QStringLiteral("failed"), pdf);
    // This open attempt is now the last on c, which takes c out of the failed count. With a
    // printed and the exports of b and d ignored, only the uncertain b is left, giving 0 and 1.
    begin(QStringLiteral("m1"), 20, QStringLiteral("c"));
    EXPECT_EQ(printing.unprintedDocuments(), (UnprintedDocuments{0, 1}));
}

// The two results must stay distinct: nullopt says that the snapshot has no list of corrections,
// an empty set says that it has one with nothing in it. A numeric id is turned into text, so 7 is
// found as "7".
TEST(FrozenCorrectionIds, NoListIsNoneAndAnEmptyListIsEmpty) {
    EXPECT_EQ(frozenCorrectionIds(Json::object()), std::nullopt);
    EXPECT_EQ(frozenCorrectionIds(Json{{"paymentCorrections", Json::array()}}), QSet<QString>());
    EXPECT_EQ(frozenCorrectionIds(Json{{"paymentCorrections", {{{"id", "c1"}}, {{"id", 7}}}}}),
              (QSet<QString>{QStringLiteral("c1"), QStringLiteral("7")}));
}

} // namespace
