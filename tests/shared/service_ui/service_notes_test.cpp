/*
 * Tests ServiceNotes as the keeper of at most one unconfirmed change. A change is checked, written
 * whole to the pending file and sent; the file returns to {} once the host answers or refuses.
 * After another kind of failure it stays for retry(), even across a restart, and only for the
 * person it belongs to. SetUp() has already loaded, so a case about the file's content writes it
 * and then builds a new ServiceNotes.
 */
#include "shared/service_ui/notes_fixture.h"

#include <QDir>
#include <QFileInfo>

using namespace norvan;

namespace {

class ServiceNotesTest : public test::NotesFixture {
protected:
    void SetUp() override {
        NotesFixture::SetUp();
        notes->load();
    }
    void send(const QString& text = QStringLiteral("Ven a barra")) {
        test::awaitTask(notes->send(QStringLiteral("windows"), text));
    }
};

} // namespace

TEST_F(ServiceNotesTest, ALostSendStaysPendingOnDiskAndTheRetrySendsTheSameOperation) {
    fail = [](const QString&) { throw std::runtime_error("network"); };
    // The spaces at both ends are trimmed before the text is stored or sent, as the expected
    // arguments show.
    send(QStringLiteral("  Ven a barra  "));
    EXPECT_EQ(notes->error(), ServiceNotes::failureSentence);
    ASSERT_EQ(calls.size(), 1);
    const QString operationId =
        QString::fromStdString(calls[0].arguments.at("operationId").get<std::string>());
    EXPECT_EQ(operationId.size(), 16);
    EXPECT_EQ(calls[0].method, QStringLiteral("sendMessage"));
    EXPECT_EQ(calls[0].arguments, (Json{{"operationId", operationId.toStdString()},
                                        {"recipient", "windows"},
                                        {"text", "Ven a barra"}}));
    // The whole operation, its members in order, is on disk before the answer.
    EXPECT_EQ(stored(), QByteArray(R"({"identity":"employee:a","method":"sendMessage","operationId":")") +
                            operationId.toUtf8() + R"(","recipient":"windows","text":"Ven a barra"})");
    // The mask picks the read bits of group and others and the write bit of the group; none may be
    // set. The owner's own rights do not matter here.
    EXPECT_EQ(QFileInfo(file()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup), 0);

    // The program starts again over the same file.
    notes = make();
    // The new object can know the operation only from the file.
    notes->load();
    ASSERT_TRUE(notes->hasPending());
    fail = nullptr;
    test::awaitTask(notes->retry());
    ASSERT_EQ(calls.size(), 2);
    // This includes the operationId: a retry repeats the stored one and does not make another,
    // even after a restart.
    EXPECT_EQ(calls[1].arguments, calls[0].arguments);
    EXPECT_EQ(stored(), "{}");
    EXPECT_FALSE(notes->error());
    EXPECT_FALSE(notes->hasPending());
    // Only two calls were made, so the inbox was filled from the retry's own answer, without a
    // refresh.
    EXPECT_EQ(notes->inbox(), answer);
}

TEST_F(ServiceNotesTest, APendingFileIsReadOnceAndAnUnreadableOneBlocksEverything) {
    struct Case {
        const char* name;
        QByteArray text;
        bool blocked;
        bool pending;
    };
    // The last text is 1,048,579 bytes, three over 1 MiB, and is valid JSON after its spaces, so
    // its size alone is what blocks it.
    const Case cases[] = {
        {"nothing pending", "{}", false, false},
        {"an operation", R"({"identity":"employee:a","method":"readMessage","operationId":"x","id":"n1"})",
         false, true},
        {"not JSON", "{\"identity\":", true, false},
        {"not an object", "[]", true, false},
        {"too large", QByteArray(1024 * 1024 + 1, ' ') + "{}", true, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        writeFile(item.text);
        calls.clear();
        // The file is read by load() once, so each case needs a new ServiceNotes to see its text.
        notes = make();
        notes->load();
        EXPECT_EQ(notes->blocked(), item.blocked);
        EXPECT_EQ(notes->loaded(), !item.blocked);
        EXPECT_EQ(notes->hasPending(), item.pending);
        test::awaitTask(notes->refresh());
        if (item.blocked) {
            EXPECT_EQ(notes->error(), ServiceNotes::unreadableSentence);
            EXPECT_TRUE(calls.isEmpty());
            EXPECT_EQ(stored(), item.text) << "the file is left for support";
        } else {
            // This also holds for the case with an operation: a refresh neither resends it nor is
            // stopped by it.
            EXPECT_EQ(calls.size(), 1);
        }
    }
}

TEST_F(ServiceNotesTest, AnotherPersonsPendingNoteStopsEveryOperationButRefreshes) {
    fail = [](const QString&) { throw std::runtime_error("network"); };
    // Leaves a note pending for employee:a before the other person signs in.
    send();
    fail = nullptr;
    switchTo(QStringLiteral("employee:b"), QStringLiteral("key-b"));
    calls.clear();
    test::awaitTask(notes->refresh());
    EXPECT_EQ(calls.size(), 1) << "B reads the list";
    send(QStringLiteral("Otra"));
    test::awaitTask(notes->read(QStringLiteral("n1")));
    test::awaitTask(notes->hide({QStringLiteral("n1")}));
    test::awaitTask(notes->retry());
    // The send, read, hide and retry above were turned away before the call function, so the
    // refresh is still the only call.
    EXPECT_EQ(calls.size(), 1);
    EXPECT_EQ(notes->error(), ServiceNotes::failureSentence);
    EXPECT_TRUE(notes->hasPending());

    // A new session key for the same person: the identity decides who may retry, not the session
    // in which the note was written.
    switchTo(QStringLiteral("employee:a"), QStringLiteral("key-a2"));
    test::awaitTask(notes->retry());
    EXPECT_EQ(calls.size(), 2);
    EXPECT_FALSE(notes->hasPending());
    EXPECT_FALSE(notes->error());
}

TEST_F(ServiceNotesTest, ARefusalOfTheWriteDropsTheOperationAndAnyOtherFailureKeepsIt) {
    // The type of the exception decides, not its text: a runtime_error leaves open whether the
    // write took place, so the operation is kept.
    fail = [](const QString&) { throw std::runtime_error("La sesión ha cambiado."); };
    send();
    EXPECT_TRUE(notes->hasPending());
    EXPECT_NE(stored(), "{}");

    // A NoteRefusal settles the operation, so it is dropped, and its own text becomes the error.
    fail = [](const QString&) { throw NoteRefusal(QStringLiteral("Destinatario no disponible.")); };
    test::awaitTask(notes->retry());
    EXPECT_FALSE(notes->hasPending());
    EXPECT_EQ(stored(), "{}");
    EXPECT_EQ(notes->error(), QStringLiteral("Destinatario no disponible."));

    fail = nullptr;
    send();
    EXPECT_FALSE(notes->error());
    // A send, a retry and a send. The last one goes through because the refusal left nothing
    // pending.
    EXPECT_EQ(calls.size(), 3);
}

TEST_F(ServiceNotesTest, AFailedSaveAfterTheAnswerPutsTheOperationBack) {
    // Holding the call gives the test the moment between storing the operation and confirming it,
    // in which it can replace the file.
    hold = true;
    auto sending = notes->send(QStringLiteral("windows"), QStringLiteral("Hola"));
    ASSERT_TRUE(held);
    const QByteArray before = stored();
    // The pending file's place taken by a folder: the confirmation cannot be written.
    ASSERT_TRUE(QFile::remove(file()));
    ASSERT_TRUE(QDir().mkdir(file()));
    release();
    test::awaitTask(std::move(sending));
    EXPECT_TRUE(notes->hasPending());
    // Equal byte for byte, so the operation came back whole and with its members in the same
    // order.
    EXPECT_EQ(QByteArray::fromStdString(notes->pending().dump()), before);
    EXPECT_EQ(notes->error(), ServiceNotes::failureSentence);
}

TEST_F(ServiceNotesTest, OneCallAtATimeAndAnAnswerForAnEarlierSessionIsDropped) {
    // Fills the inbox first, so that the session change below has something to empty.
    test::awaitTask(notes->refresh());
    ASSERT_EQ(notes->inbox(), answer);
    hold = true;
    auto refreshing = notes->refresh();
    ASSERT_TRUE(held);
    // These two return while the first refresh is still held, so they were dropped and not queued.
    // The two calls counted are the opening refresh and the held one.
    send();
    test::awaitTask(notes->refresh());
    EXPECT_EQ(calls.size(), 2) << "calls made while busy are dropped";

    switchTo(QStringLiteral("employee:b"), QStringLiteral("key-b"));
    EXPECT_TRUE(notes->inbox().empty()) << "the session change empties the inbox at once";
    // The answer now arrives for the session of employee:a while employee:b is signed in, so it
    // must not fill the inbox.
    release();
    test::awaitTask(std::move(refreshing));
    EXPECT_TRUE(notes->inbox().empty());
}

TEST_F(ServiceNotesTest, OwnChecksRefuseBeforeAnythingIsStored) {
    // SetUp() has already loaded, so this shows that loading alone creates no file.
    ASSERT_TRUE(QFile::exists(file()) == false);
    test::awaitTask(notes->refresh());
    calls.clear();
    // Three spaces are empty once trimmed, and 501 characters are too many.
    for (const QString& text : {QStringLiteral("   "), QString(501, QLatin1Char('x'))}) {
        send(text);
        EXPECT_EQ(notes->error(), ServiceNotes::textSentence);
    }
    const QStringList thirteen = [] {
        QStringList texts;
        for (int i = 0; i < 13; ++i)
            texts.append(QString::number(i));
        return texts;
    }();
    // One list for each rule: thirteen texts are too many, " Hola " repeats "Hola" once trimmed,
    // and 101 characters are too long for one template.
    for (const QStringList& texts : {thirteen, QStringList{QStringLiteral("Hola"), QStringLiteral(" Hola ")},
                                     QStringList{QString(101, 'x')}}) {
        test::awaitTask(notes->saveTemplates(texts));
        EXPECT_EQ(notes->error(), ServiceNotes::templatesSentence);
    }
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(QFile::exists(file()));
    // A list that passes is sent trimmed, as the arguments below show.
    test::awaitTask(notes->saveTemplates({QStringLiteral(" Hola "), QStringLiteral("Adiós")}));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arguments.at("templates"), (Json{"Hola", "Adiós"}));
}

TEST_F(ServiceNotesTest, RemovableNotesAreTheReadOnesAndOnesOwnSent) {
    answer = Json{{"identity", "employee:a"},
                  {"hideSupported", true},
                  {"messages",
                   {{{"id", "in-unread"}, {"sender", "employee:b"}, {"read", false}, {"incoming", true}},
                    {{"id", "in-read"}, {"sender", "employee:b"}, {"read", true}, {"incoming", true}},
                    {{"id", "mine"}, {"sender", "employee:a"}, {"read", false}, {"incoming", false}}}}};
    test::awaitTask(notes->refresh());
    // The unread incoming note is left out. "mine" is unread too but was sent by employee:a, so it
    // counts, and the order is that of the messages.
    EXPECT_EQ(notes->removable(), (QStringList{QStringLiteral("in-read"), QStringLiteral("mine")}));
    EXPECT_TRUE(notes->canHide());
}
