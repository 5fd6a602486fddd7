/*
 * Takes staff notes through sending, listing, reading and hiding, and checks the journal rows
 * behind each step. The helpers turn every ServiceMessages call into one string, the result or the
 * refusal, so a test compares a single value. A note is sent by the signed-in employee unless a
 * kitchen screen is named, and it goes to an employee, a kitchen or the shared "windows" inbox. An
 * incoming note has to be read before it can be hidden, while a note one has sent can be hidden at
 * once.
 */
#include "data/notes/service_messages.h"
#include "data/store/pos_store_internal.h"

#include "data/handheld/handheld_fixture.h"

using namespace norvan;
using namespace norvan::test;

namespace {

// The bare device id, as the kitchen argument takes it. As a sender or recipient the same screen
// is written with "kitchen:" in front.
const QString kFogones = QStringLiteral("kitchen-001");
// The inbox shared by whoever is signed in at the terminal, so it names no employee.
const QString kNoteWindows = QStringLiteral("windows");

class ServiceNotesTest : public HandheldTest {
protected:
    void SetUp() override {
        HandheldTest::SetUp();
        pda().pairPda(QStringLiteral("phone-0001"), QStringLiteral("Sala"));
        pda().pairPda(kFogones, QStringLiteral("Fogones"), QStringLiteral("kitchen"));
    }
    // Gives the note's id on success and the refusal text otherwise; a caller can tell them apart
    // by the "staff-message:" prefix. Passing a kitchen makes that screen the sender in place of
    // the signed-in employee.
    static QString send(PosStore& store, const QString& to, const QString& text, const QString& op,
                        const std::optional<QString>& kitchen = std::nullopt) {
        QString id;
        const QString refusal =
            refusalOrDenial([&] { id = ServiceMessages(store).sendServiceMessage(to, text, op, kitchen); });
        return refusal == kPassed ? id : refusal;
    }
    QString send(const QString& to, const QString& text, const QString& op) {
        return send(*terminal, to, text, op);
    }
    // The operation id is "r" for every read. The terminal accepts it for several notes in turn,
    // but a handheld refuses it because it lacks the pda form.
    static QString read(PosStore& store, const QString& id,
                        const std::optional<QString>& kitchen = std::nullopt) {
        return refusalOrDenial(
            [&] { ServiceMessages(store).acknowledgeServiceMessage(id, QStringLiteral("r"), kitchen); });
    }
    // A success is the number of notes newly hidden, as text. "0" therefore means the call passed
    // and found nothing left to hide.
    static QString hide(PosStore& store, const QStringList& ids, const QString& op) {
        int count = 0;
        const QString refusal =
            refusalOrDenial([&] { count = ServiceMessages(store).hideServiceMessages(ids, op); });
        return refusal == kPassed ? QString::number(count) : refusal;
    }
    static Json inbox(PosStore& store, const std::optional<QString>& kitchen = std::nullopt) {
        return ServiceMessages(store).serviceMessages(kitchen);
    }
    // Keeps the order of the inbox, which the tests compare as well.
    static QStringList listedTexts(const Json& box) {
        QStringList texts;
        for (const Json& note : box["messages"])
            texts.append(toQString(note["text"].get<std::string>()));
        return texts;
    }
    qint64 pushes() {
        // Compares the first 12 characters, the exact length of "push-outbox:", so no pattern
        // matching is involved.
        return countOf(db(),
                       "SELECT COUNT(*) FROM serviceOperations WHERE substr(id, 1, 12) = 'push-outbox:'");
    }
};

TEST_F(ServiceNotesTest, ANoteIdNamesTheSenderAndTheOperation) {
    // Pins the id for one sender and operation. A retry finds its earlier note through this id, so
    // a different result for the same input would store the note twice.
    EXPECT_EQ(
        ServiceMessages::noteId(QStringLiteral("employee:e1"), QStringLiteral("op-0000000001")),
        QStringLiteral("staff-message:617267ddf405744b72542e0af93f018d8c1cd47a9d80e4e5d338482a6ee26190"));

    // The outer spaces are dropped before the text is stored and compared, so the trimmed text
    // under the same operation is a repeat and returns the same id. Other words under that
    // operation are a conflict.
    const QString first =
        send(QStringLiteral("employee:w1"), QStringLiteral("  Mesa 4 pide pan  "), QStringLiteral("op-1"));
    EXPECT_EQ(first, ServiceMessages::noteId(QStringLiteral("employee:o1"), QStringLiteral("op-1")));
    EXPECT_EQ(send(QStringLiteral("employee:w1"), QStringLiteral("Mesa 4 pide pan"), QStringLiteral("op-1")),
              first);
    EXPECT_EQ(send(QStringLiteral("employee:w1"), QStringLiteral("Otra cosa"), QStringLiteral("op-1")),
              QStringLiteral("La operación ya tiene otros datos."));
    const Json stored =
        parseJson(*sql::text(db(), "SELECT payload FROM serviceOperations WHERE id = ?", first));
    // The names are stored next to the keys, as they stood when the note was sent.
    EXPECT_EQ(stored, (Json{{"id", first},
                            {"sender", "employee:o1"},
                            {"senderName", "Empleado o1"},
                            {"recipient", "employee:w1"},
                            {"recipientName", "Empleado w1"},
                            {"text", "Mesa 4 pide pan"},
                            {"at", "2026-05-15T10:30:00.000Z"}}));
    // Another sender with the same operation id writes another note.
    EXPECT_NE(send(*terminal, kNoteWindows, QStringLiteral("Hola"), QStringLiteral("op-1"), kFogones), first);
    // One row for each sender: the repeat and the refused text have added nothing.
    EXPECT_EQ(
        countOf(db(), "SELECT COUNT(*) FROM serviceOperations WHERE substr(id, 1, 14) = 'staff-message:'"),
        2);
    // The audit names the kitchen screen as actor even though an employee is signed in at the
    // terminal.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'serviceMessageSent' AND actor = "
                            "'kitchen:kitchen-001'"),
              1);
}

TEST_F(ServiceNotesTest, SendingRefusesWhatItCannotStore) {
    // Sets up the recipients that must be refused below: an inactive employee and a kitchen screen
    // that was paired and then revoked.
    db().exec("UPDATE employees SET active = 0 WHERE id = 'w2'");
    pda().pairPda(QStringLiteral("kitchen-002"), QStringLiteral("Postres"), QStringLiteral("kitchen"));
    pda().revokePda(QStringLiteral("kitchen-002"));
    const QString length = QStringLiteral("Escribe una nota de 1 a 500 caracteres.");
    const QString nobody = QStringLiteral("Destinatario no disponible.");
    // The length is measured after trimming: the leading space goes, and the 501 letters left are
    // still one too many. An empty operation id, one of 251 characters and a null character inside
    // the text get the same refusal as a bad length. Recipient keys are matched by case, so
    // "employee:W1" is nobody, and phone-0001 is paired but is no kitchen.
    const struct {
        QString to;
        QString text;
        QString op;
        QString expected;
    } cases[] = {
        {kNoteWindows, QString(500, QLatin1Char('a')), QStringLiteral("a"), kPassed},
        {kNoteWindows, QStringLiteral(" ") + QString(501, QLatin1Char('a')), QStringLiteral("b"), length},
        {kNoteWindows, QStringLiteral("   "), QStringLiteral("c"), length},
        {kNoteWindows, QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("d"), length},
        {kNoteWindows, QStringLiteral("hola"), QString(), length},
        {kNoteWindows, QStringLiteral("hola"), QString(251, QLatin1Char('o')), length},
        {QStringLiteral("employee:o1"), QStringLiteral("a mí mismo"), QStringLiteral("e"), kPassed},
        {QStringLiteral("employee:w2"), QStringLiteral("hola"), QStringLiteral("f"), nobody},
        {QStringLiteral("kitchen:kitchen-002"), QStringLiteral("hola"), QStringLiteral("g"), nobody},
        {QStringLiteral("kitchen:phone-0001"), QStringLiteral("hola"), QStringLiteral("h"), nobody},
        {QStringLiteral("employee:W1"), QStringLiteral("hola"), QStringLiteral("i"), nobody},
    };
    for (const auto& c : cases) {
        const QString result = send(c.to, c.text, c.op);
        // An accepted note returns its id, which is reduced to kPassed here so that one column can
        // hold both outcomes.
        EXPECT_EQ(result.startsWith(QStringLiteral("staff-message:")) ? kPassed : result, c.expected)
            << c.op.toStdString();
    }

    // The inbox offers only recipients that a send would accept: w2 and kitchen-002 are missing,
    // while the signed-in o1 is listed.
    QStringList keys;
    const Json box = inbox(*terminal);
    for (const Json& recipient : box["recipients"])
        keys.append(toQString(recipient["key"].get<std::string>()));
    EXPECT_EQ(keys, (QStringList{kNoteWindows, QStringLiteral("employee:o1"), QStringLiteral("employee:m1"),
                                 QStringLiteral("employee:w1"), QStringLiteral("kitchen:kitchen-001")}));

    terminal->setActor(std::nullopt);
    EXPECT_EQ(send(kNoteWindows, QStringLiteral("hola"), QStringLiteral("j")),
              QStringLiteral("Identifícate antes de continuar."));
}

TEST_F(ServiceNotesTest, OnlyNotesToAnEmployeeQueueAPush) {
    send(QStringLiteral("employee:w1"), QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_EQ(pushes(), 1);
    const Json push = parseJson(
        *sql::text(db(), "SELECT payload FROM serviceOperations WHERE substr(id, 1, 12) = 'push-outbox:'"));
    EXPECT_EQ(push["noticeKind"], "notice");
    EXPECT_EQ(push["employee"], "w1");
    // The push carries the id of its note, which links the two rows.
    EXPECT_EQ(push["eventId"],
              ServiceMessages::noteId(QStringLiteral("employee:o1"), QStringLiteral("1")).toStdString());
    // Neither the shared inbox nor a kitchen screen is an employee, so the count below stays at 1.
    send(kNoteWindows, QStringLiteral("b"), QStringLiteral("2"));
    send(QStringLiteral("kitchen:kitchen-001"), QStringLiteral("c"), QStringLiteral("3"));
    EXPECT_EQ(pushes(), 1);
}

TEST_F(ServiceNotesTest, TheTerminalSharesItsInboxReadsAndHides) {
    // Three notes cover the directions: kitchen to the shared inbox, kitchen to o1, and o1 to the
    // kitchen.
    const QString fromKitchen =
        send(*terminal, kNoteWindows, QStringLiteral("Sin pan"), QStringLiteral("k1"), kFogones);
    const QString toOwner = send(*terminal, QStringLiteral("employee:o1"), QStringLiteral("Para ti"),
                                 QStringLiteral("k2"), kFogones);
    const QString ownSent =
        send(QStringLiteral("kitchen:kitchen-001"), QStringLiteral("Marchando"), QStringLiteral("o1"));

    // The kitchen wrote this note, and a sender cannot mark it as read on behalf of the shared
    // inbox.
    EXPECT_EQ(read(*terminal, fromKitchen, kFogones), QStringLiteral("Esta nota no está dirigida a ti."));
    EXPECT_EQ(hide(*terminal, {toOwner}, QStringLiteral("h1")),
              QStringLiteral("Marca la nota como leída antes de eliminarla."));
    // A sent note needs no reading first, unlike the incoming one refused just above.
    EXPECT_EQ(hide(*terminal, {ownSent}, QStringLiteral("h2")), QStringLiteral("1"));

    // m1 shares the terminal's inbox but not the owner's own notes. Hiding tells two failures
    // apart: a note that exists but lies in another inbox, and an id that matches no note.
    signIn(*terminal, QStringLiteral("m1"));
    EXPECT_EQ(read(*terminal, toOwner), QStringLiteral("Esta nota no está dirigida a ti."));
    EXPECT_EQ(read(*terminal, fromKitchen), kPassed);
    EXPECT_EQ(hide(*terminal, {toOwner}, QStringLiteral("h3")),
              QStringLiteral("Esta nota no está en tu bandeja."));
    EXPECT_EQ(hide(*terminal, {QStringLiteral("staff-message:nothing")}, QStringLiteral("h4")),
              QStringLiteral("Nota no disponible."));

    signIn(*terminal, QStringLiteral("o1"));
    Json box = inbox(*terminal);
    // The owner's own sent note is hidden for the owner alone; the shared note reads as read.
    EXPECT_EQ(listedTexts(box), (QStringList{QStringLiteral("Para ti"), QStringLiteral("Sin pan")}));
    // m1 read this note, yet it counts as read for o1 too. The single unread one is "Para ti".
    EXPECT_EQ(box["messages"][1]["read"], true);
    EXPECT_EQ(box["unread"], 1);
    EXPECT_EQ(box["hideSupported"], true);
    EXPECT_EQ(box["identity"], "employee:o1");

    // Hiding a read shared note hides it for everybody at the terminal; again it writes nothing.
    EXPECT_EQ(hide(*terminal, {fromKitchen, fromKitchen}, QStringLiteral("h5")), QStringLiteral("1"));
    EXPECT_EQ(hide(*terminal, {fromKitchen, toOwner}, QStringLiteral("h5")),
              QStringLiteral("La operación ya tiene otros datos."));
    // Repeating h5 with its first list returns the stored 1, though the note is already hidden.
    // The new operation h6 below does the work afresh and finds 0.
    EXPECT_EQ(hide(*terminal, {fromKitchen, fromKitchen}, QStringLiteral("h5")), QStringLiteral("1"));
    EXPECT_EQ(hide(*terminal, {fromKitchen}, QStringLiteral("h6")), QStringLiteral("0"));
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'serviceMessagesHidden'"), 3);
    // The key ends in the inbox, "windows", and not in an employee, which is why the note
    // disappears for everyone at the terminal.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM serviceOperations WHERE id = ?",
                      QStringLiteral("message-hidden:") + fromKitchen + QStringLiteral(":windows")),
              1);
    // Nothing is left for m1: the shared note is hidden and the other incoming one belongs to o1.
    signIn(*terminal, QStringLiteral("m1"));
    EXPECT_TRUE(listedTexts(inbox(*terminal)).isEmpty());
    // The kitchen screen that sent it still lists it.
    EXPECT_EQ(
        listedTexts(inbox(*terminal, kFogones)),
        (QStringList{QStringLiteral("Marchando"), QStringLiteral("Para ti"), QStringLiteral("Sin pan")}));
}

TEST_F(ServiceNotesTest, TheInboxListsEightyUnreadFirstAndCountsEveryUnread) {
    QStringList ids;
    // The numbers are padded to three digits, n000 to n099, so a text tells the note's place in
    // the sending order. Each send has its own operation id, as a repeated one with other text
    // would be refused.
    for (int i = 0; i < 100; ++i)
        ids.append(send(*terminal, QStringLiteral("employee:o1"),
                        QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("op%1").arg(i),
                        kFogones));
    // The five oldest read: they go after every unread note.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(read(*terminal, ids[i]), kPassed);
    // The list stops at 80 notes, from n099 down to n020. The unread count does not stop there:
    // 100 sent less 5 read gives 95.
    const Json box = inbox(*terminal);
    const QStringList texts = listedTexts(box);
    ASSERT_EQ(texts.size(), 80);
    EXPECT_EQ(texts.front(), QStringLiteral("n099"));
    EXPECT_EQ(texts.back(), QStringLiteral("n020"));
    EXPECT_EQ(box["unread"], 95);
    EXPECT_EQ(box["messages"][0]["incoming"], true);
    EXPECT_EQ(box["templates"].size(), 4U);
}

TEST_F(ServiceNotesTest, AHandheldWritesNotesThroughItsOwnCheck) {
    auto phone = signedInSession(QStringLiteral("w1"));
    // A handheld's journaled writes need an id that names its device and employee; the terminal's
    // own sends here get by with plain ids such as "t1".
    const QString op = QStringLiteral("pda:phone-0001:w1:n-000001");
    const QString id = send(*phone, kNoteWindows, QStringLiteral("Mesa 2 lista"), op);
    ASSERT_TRUE(id.startsWith(QStringLiteral("staff-message:"))) << id.toStdString();
    const QString toMe = send(QStringLiteral("employee:w1"), QStringLiteral("Ven"), QStringLiteral("t1"));
    EXPECT_EQ(read(*phone, toMe), QStringLiteral("Cobro remoto no válido.")); // "r" is no handheld id
    EXPECT_EQ(refusalOrDenial([&] {
                  ServiceMessages(*phone).acknowledgeServiceMessage(
                      toMe, QStringLiteral("pda:phone-0001:w1:n-000002"));
              }),
              kPassed);
    // Both can be hidden in one call: toMe was read just before, and id is a note the phone's
    // employee sent.
    EXPECT_EQ(hide(*phone, {toMe, id}, QStringLiteral("pda:phone-0001:w1:n-000003")), QStringLiteral("2"));
    // The id has the right shape, but kitchen-001 was paired as a kitchen screen and cannot speak
    // for a phone.
    EXPECT_EQ(refusalOrDenial([&] {
                  ServiceMessages(*phone).sendServiceMessage(kNoteWindows, QStringLiteral("x"),
                                                             QStringLiteral("pda:kitchen-001:w1:n-000004"));
              }),
              QStringLiteral("PermissionDenied pdaPay"));
    // A shared note on a handheld is somebody else's.
    signIn(*terminal, QStringLiteral("o1"));
    const QString shared = send(kNoteWindows, QStringLiteral("Para la barra"), QStringLiteral("t2"));
    EXPECT_EQ(refusalOrDenial([&] {
                  ServiceMessages(*phone).acknowledgeServiceMessage(
                      shared, QStringLiteral("pda:phone-0001:w1:n-000005"));
              }),
              QStringLiteral("Esta nota no está dirigida a ti."));
    // hideSupported is false for this phone, while the terminal's inbox reports true. The list is
    // empty because both of w1's notes are hidden and the shared one does not belong to a
    // handheld.
    const Json box = ServiceMessages(*phone).serviceMessages(std::nullopt, QStringLiteral("phone-0001"));
    EXPECT_EQ(box["hideSupported"], false);
    EXPECT_TRUE(listedTexts(box).isEmpty());
}

} // namespace
