/*
 * Tests the notes page at two levels: its model alone over the fixture's ServiceNotes, and the
 * whole page on a scripted host whose sheets and questions the test answers. open() refreshes and
 * then clears the recorded calls, so positions in `calls` count from the test's first action.
 * showPage() leaves the refresh to the page, so its tests wait for the result. The four notes in
 * SetUp() give the counts and id lists expected further down.
 */
#include "shared/service_ui/notes_fixture.h"
#include "shared/service_ui/scripted_service_host.h"
#include "shared/service_ui/service_notes_page.h"
#include "shared/service_ui/service_notes_page_model.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QPushButton>

using namespace norvan;

namespace {

// Only the id and the read flag vary: an unread incoming note can be marked, a read one can be
// deleted.
Json incoming(const char* id, bool read) {
    return Json{{"id", id},
                {"sender", "employee:b"},
                {"senderName", "Luis"},
                {"recipient", "windows"},
                {"recipientName", "Barra / TPV"},
                {"text", "Hola"},
                {"at", "2025-03-07T08:05:02.000Z"},
                {"read", read},
                {"incoming", true}};
}

class ServiceNotesPageModelTest : public test::NotesFixture {
protected:
    void SetUp() override {
        NotesFixture::SetUp();
        // Setting this after the base SetUp() is early enough, because call() reads the field anew
        // for each answer.
        answer =
            Json{{"identity", "employee:a"},
                 {"hideSupported", true},
                 {"templatesSupported", true},
                 {"templates", {"Ven a barra", "Falta hielo"}},
                 {"recipients",
                  {{{"key", "windows"}, {"name", "Barra / TPV"}}, {{"key", "employee:b"}, {"name", "Luis"}}}},
                 {"messages",
                  {incoming("n1", false), incoming("n2", true), incoming("n3", true),
                   Json{{"id", "n4"}, {"sender", "employee:a"}, {"read", false}, {"incoming", false}}}}};
    }
    // load() reads the pending file, so a test that needs one there writes it before calling
    // open().
    void open() {
        notes->load();
        model = std::make_unique<ServiceNotesPageModel>(*notes);
        test::awaitTask(model->refresh());
        calls.clear();
    }
    // The page pushed on `host`, at 1024 × 768.
    QWidget* showPage(test::ScriptedServiceHost& host) {
        notes->load();
        QWidget* route = ServiceNotesPage::guarded(*notes, host, nullptr);
        // From here the host deletes the page, at the latest in its destructor. A host local to
        // the test body therefore takes the page down before the fixture's notes go.
        host.push(route);
        route->resize(1024, 768);
        route->show();
        return route;
    }
    std::unique_ptr<ServiceNotesPageModel> model;
};

} // namespace

TEST(ServiceNoteTimeTest, LocalDayAndTimeOrANotice) {
    // 08:05:02 UTC shows as 09:05:02, so this expects the process to run in a time zone one hour
    // ahead of UTC in March.
    EXPECT_EQ(serviceNoteTime(Json("2025-03-07T08:05:02.000Z")), QStringLiteral("07/03 09:05:02"));
    EXPECT_EQ(serviceNoteTime(Json("hola")), QStringLiteral("Hora no disponible"));
    EXPECT_EQ(serviceNoteTime(Json()), QStringLiteral("Hora no disponible"));
}

TEST_F(ServiceNotesPageModelTest, TheListShowsEachNoteWithWhatMayBeDoneToIt) {
    open();
    const QList<ServiceNoteCard> cards = model->cards();
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards[0].heading, QStringLiteral("Luis → Barra / TPV"));
    EXPECT_EQ(cards[0].line, QStringLiteral("07/03 09:05:02 · Guardada en el TPV · sin leer"));
    EXPECT_TRUE(cards[0].markable);
    EXPECT_FALSE(cards[0].deletable);
    EXPECT_EQ(cards[1].line, QStringLiteral("07/03 09:05:02 · Leída"));
    EXPECT_TRUE(cards[1].deletable);
    EXPECT_FALSE(cards[1].markable);
    EXPECT_TRUE(cards[3].deletable) << "one's own note, unread";
    // n2 and n3 are read and n4 was sent by employee:a, which makes three. n1 is incoming and
    // unread, so it is not counted.
    EXPECT_EQ(model->clearLabel(), QStringLiteral("Eliminar leídas y enviadas (3)"));
    EXPECT_EQ(ServiceNotesPageModel::clearTitle(1), QStringLiteral("¿Eliminar 1 nota de la lista?"));
}

TEST_F(ServiceNotesPageModelTest, AnUnreadablePendingFileShowsTheSupportSentenceAndStopsEverything) {
    writeFile("{roto");
    open();
    EXPECT_EQ(model->error(), ServiceNotes::unreadableSentence);
    EXPECT_TRUE(model->cards().isEmpty());
    model->chooseRecipient(QStringLiteral("windows"));
    EXPECT_FALSE(model->mayWrite());
    EXPECT_FALSE(model->maySend());
    test::awaitTask(model->refresh());
    // open() emptied the list after its own refresh, so this is about the second one, which must
    // make no call.
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(ServiceNotesPageModelTest, AnotherPersonsPendingNoteDisablesEveryChange) {
    // The file names employee:b while employee:a is signed in, which makes the note someone
    // else's.
    writeFile(R"({"identity":"employee:b","method":"readMessage","operationId":"x","id":"n1"})");
    open();
    EXPECT_EQ(model->pendingNotice(),
              QStringLiteral(
                  "Hay una nota pendiente de otra persona o enlace. Vuelve a esa sesión para confirmarla."));
    EXPECT_FALSE(model->mayRetry());
    EXPECT_FALSE(model->mayChange());
    EXPECT_FALSE(model->mayWrite());
    EXPECT_FALSE(model->mayEditTemplates());
    // The identity decides: the file holds no session key, yet the same note may be retried as
    // soon as employee:b signs in, with no refresh between.
    switchTo(QStringLiteral("employee:b"), QStringLiteral("key-b"));
    EXPECT_EQ(model->pendingNotice(), QStringLiteral("NOTA SIN CONFIRMAR. No la repitas como nueva."));
    EXPECT_TRUE(model->mayRetry());
}

TEST_F(ServiceNotesPageModelTest, SendingEmptiesTheFieldOnlyWhenTheNoteWentAndKeepsTheRecipient) {
    open();
    EXPECT_FALSE(model->maySend()) << "no recipient yet";
    model->chooseRecipient(QStringLiteral("employee:b"));
    // The second text is only spaces and a line break, so it counts as blank too. send() is called
    // directly as well, since it must refuse by itself and not lean on a disabled button.
    for (const char* blank : {"", "  \n "}) {
        model->setDraft(QString::fromUtf8(blank));
        EXPECT_FALSE(model->maySend()) << "a blank note does not enable Enviar";
        test::awaitTask(model->send());
        EXPECT_TRUE(calls.isEmpty());
    }

    model->setDraft(QStringLiteral("Falta hielo"));
    ASSERT_TRUE(model->maySend());
    fail = [](const QString&) { throw std::runtime_error("network"); };
    test::awaitTask(model->send());
    EXPECT_EQ(model->draft(), QStringLiteral("Falta hielo"));
    fail = nullptr;
    // The retry settles the lost note, so the send below starts with nothing pending. The draft is
    // then set anew, so that its emptying can only come from that send.
    test::awaitTask(model->retry());
    model->setDraft(QStringLiteral("Otra"));
    test::awaitTask(model->send());
    EXPECT_TRUE(model->draft().isEmpty());
    EXPECT_EQ(model->recipient(), QStringLiteral("employee:b"));

    // The colleague leaves the list: no choice shows and Enviar goes off.
    answer["recipients"] = Json::array({{{"key", "windows"}, {"name", "Barra / TPV"}}});
    test::awaitTask(model->refresh());
    EXPECT_FALSE(model->recipient());
    EXPECT_FALSE(model->maySend());
}

TEST_F(ServiceNotesPageModelTest, DialogAnswersActOnlyForTheSessionTheyWereOpenedFor) {
    open();
    // The key a dialog would keep from its opening. It matches the session until switchTo() below,
    // and after that the same key makes an answer count for nothing.
    const std::optional<QString> key = notes->sessionKey();
    model->useQuickNote(key, QStringLiteral("Ven a barra"));
    EXPECT_EQ(model->draft(), QStringLiteral("Ven a barra"));
    EXPECT_TRUE(calls.isEmpty()) << "a quick note is not sent";

    // The ids are taken before n5 arrives. n5 is read and could be removed too, but it was not in
    // the list the person agreed to, so hideNoted() must leave it alone.
    const QStringList noted = notes->removable();
    answer["messages"].push_back(incoming("n5", true));
    test::awaitTask(model->refresh());
    test::awaitTask(model->hideNoted(key, noted));
    // The refresh is the first call and the hide the second.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].arguments.at("ids"), (Json{"n2", "n3", "n4"}));

    switchTo(QStringLiteral("employee:b"), QStringLiteral("key-b"));
    EXPECT_TRUE(model->draft().isEmpty()) << "the draft goes with the session";
    model->useQuickNote(key, QStringLiteral("Falta hielo"));
    test::awaitTask(model->saveTemplates(key, QStringLiteral("Uno\n\n  Dos  ")));
    EXPECT_TRUE(model->draft().isEmpty());
    // Still two: the templates saved under the old key made no call.
    EXPECT_EQ(calls.size(), 2);
    // The empty line is dropped and the spaces around Dos are trimmed, so three lines give two
    // templates.
    EXPECT_EQ(ServiceNotesPageModel::templateLines(QStringLiteral("Uno\n\n  Dos  ")),
              (QStringList{QStringLiteral("Uno"), QStringLiteral("Dos")}));
}

TEST_F(ServiceNotesPageModelTest, TheClearSheetHidesTheCountedNotesAndTurnsIntoANoticeOnASessionChange) {
    test::ScriptedServiceHost host;
    const test::WindowProbe ui(*showPage(host));
    auto* page = ui.find<ServiceNotesPage>();
    // The page refreshes by itself once shown. Its calls are cleared only after the notes arrive,
    // so that calls[0] below is the hide.
    ASSERT_EVENTUALLY(!page->model().cards().isEmpty());
    calls.clear();

    auto* clear = ui.find<QPushButton>(QStringLiteral("service-notes-clear"));
    ASSERT_EVENTUALLY(clear->isVisible() && clear->isEnabled());
    EXPECT_EQ(clear->text(), QStringLiteral("Eliminar leídas y enviadas (3)"));
    clear->click();
    // No wait is needed, because showSheet() stores the panel before it suspends.
    ASSERT_TRUE(host.sheet());
    test::WindowProbe(*host.sheet())
        .find<QPushButton>(QStringLiteral("service-notes-clear-confirm"))
        ->click();
    // The click only answers the sheet; the call follows when the page's coroutine resumes, hence
    // the wait.
    ASSERT_EVENTUALLY(!calls.isEmpty());
    EXPECT_EQ(calls[0].method, QStringLiteral("hideMessages"));
    EXPECT_EQ(calls[0].arguments.at("ids"), (Json{"n2", "n3", "n4"}));

    // Qt ignores a click on a disabled button, so wait until this one is enabled.
    ASSERT_EVENTUALLY(ui.find<QPushButton>(QStringLiteral("quick-service-note"))->isEnabled());
    ui.find<QPushButton>(QStringLiteral("quick-service-note"))->click();
    ASSERT_TRUE(host.sheet());
    // The sheet stays open through the switch but shows a notice instead. The probe is made
    // afterwards, and closing the notice ends the sheet.
    switchTo(QStringLiteral("employee:b"), QStringLiteral("key-b"));
    const test::WindowProbe sheet{*host.sheet()};
    EXPECT_TRUE(sheet.find(QStringLiteral("service-session-changed")));
    sheet.find<QPushButton>(QStringLiteral("service-session-close"))->click();
    EXPECT_FALSE(host.sheet());

    // A draft holds the back with the page's own question.
    page->model().setDraft(QStringLiteral("Sin enviar"));
    // The page refuses the close event and asks through the host, so false here means that it
    // stays.
    EXPECT_FALSE(host.requestClose());
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0].text, ServiceNotesPageModel::draftMessage);
    // Answered so that no ask() is left without a result when the test ends.
    host.answer(false);
}

TEST_F(ServiceNotesPageModelTest, ParaOffersTheRecipientsAsBigRowsAndKeepsTheOneTapped) {
    test::ScriptedServiceHost host;
    const test::WindowProbe ui(*showPage(host));
    auto* page = ui.find<ServiceNotesPage>();
    auto* para = ui.find<QPushButton>(QStringLiteral("service-note-recipient"));
    ASSERT_EVENTUALLY(para->isEnabled() && !page->model().recipients().isEmpty());
    EXPECT_EQ(para->text(), QStringLiteral("Elige a quién"));
    EXPECT_GE(para->height(), 56);

    // The first pass cancels and the second taps the row, which also shows that a cancelled sheet
    // can be opened again. Only the validity of the QVariant matters, not its value.
    for (const QVariant& tapped : {QVariant(), QVariant(1)}) {
        para->click();
        ASSERT_TRUE(host.sheet());
        const test::WindowProbe sheet{*host.sheet()};
        // Rows are numbered from 0 in the order of the recipients, so 1 is Luis, after Barra /
        // TPV.
        auto* luis = sheet.find<QPushButton>(QStringLiteral("service-note-recipient-1"));
        EXPECT_EQ(luis->text(), QStringLiteral("Luis"));
        EXPECT_GE(luis->sizeHint().height(), 56);
        if (tapped.isValid())
            luis->click();
        else
            sheet.find<QPushButton>(QStringLiteral("service-note-recipient-cancel"))->click();
        EXPECT_FALSE(host.sheet());
    }
    ASSERT_EVENTUALLY(para->text() == QStringLiteral("Luis"));
    EXPECT_EQ(page->model().recipient(), QStringLiteral("employee:b"));

    // Opened once more to see the kept choice marked with a tick in its row.
    para->click();
    ASSERT_TRUE(host.sheet());
    EXPECT_EQ(test::WindowProbe(*host.sheet())
                  .find<QPushButton>(QStringLiteral("service-note-recipient-1"))
                  ->text(),
              QStringLiteral("✓ Luis"));
    // Ends the sheet as a cancel would, so that its showSheet() is not left without an answer.
    host.finishSheet(QVariant());
}
