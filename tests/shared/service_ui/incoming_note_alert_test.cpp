/*
 * Follows a note from the inbox to the screen: waitingNotes picks what still needs attention,
 * IncomingNoteAlert condenses that list into one model, and ServiceMessageAlert shows it.
 * NoteAnnouncer separately decides whether a list deserves a sound, and it remembers ids between
 * calls. The order of the list matters throughout, because the first note is the one shown and the
 * rest are only summarised.
 */
#include "shared/service_ui/incoming_note_alert.h"
#include "shared/service_ui/service_message_alert.h"
#include "support/window_probe.h"

#include <QLabel>
#include <QPushButton>

using namespace norvan;

namespace {

// The defaults describe a note that should be shown: unread, incoming, from another employee to
// the terminal. Each argument changes one reason for it to be left out. A null senderName leaves
// the member out altogether, and such a sender appears as Comandero.
Json note(const char* id, const char* senderName, bool read = false, bool incoming = true,
          const char* sender = "employee:b", const char* recipient = "windows") {
    Json made{{"id", id},
              {"sender", sender},
              {"recipient", recipient},
              {"text", std::string("Texto ") + id},
              {"at", "2025-03-07T08:05:02.000Z"},
              {"read", read},
              {"incoming", incoming}};
    if (senderName)
        made["senderName"] = senderName;
    return made;
}

QStringList ids(const QList<Json>& notes) {
    QStringList list;
    for (const Json& waiting : notes)
        list.append(QString::fromStdString(waiting.at("id").get<std::string>()));
    return list;
}

// The callbacks are null, so alerts made here are for comparing and displaying, not for pressing.
// With no notes the result is empty.
std::optional<IncomingNoteAlert> alertOf(const QList<Json>& notes, double size = 30) {
    return IncomingNoteAlert::from(notes, nullptr, nullptr, nullptr, size);
}

} // namespace

TEST(IncomingNoteAlertTest, OnlyUnreadIncomingNotesOfOthersWaitOldestFirst) {
    // The inbox lists unread incoming notes newest first.
    const Json inbox{{"identity", "employee:a"},
                     {"messages",
                      {note("new", "Ana"), note("kitchen", "Cocina", false, true, "kitchen:k", "employee:a"),
                       note("old", "Luis"), note("read", "Ana", true), note("outgoing", "Ana", false, false),
                       note("own", "Yo", false, true, "employee:a"), note("hidden", "Ana")}}};
    // An empty recipient means that notes to anyone count. Otherwise the recipient must match,
    // which drops the kitchen note addressed to employee:a.
    struct Case {
        const char* name;
        QSet<QString> dismissed;
        std::optional<QString> recipient;
        QStringList waiting;
    };
    // The note called own is left out because its sender equals the inbox identity, even though it
    // is marked incoming. The rest come back in reverse of the inbox order, so hidden, the last
    // one listed, comes first once it is no longer dismissed.
    const Case cases[] = {
        {"any recipient",
         {QStringLiteral("hidden")},
         std::nullopt,
         {QStringLiteral("old"), QStringLiteral("kitchen"), QStringLiteral("new")}},
        {"the terminal's inbox only",
         {QStringLiteral("hidden")},
         QStringLiteral("windows"),
         {QStringLiteral("old"), QStringLiteral("new")}},
        {"nothing dismissed",
         {},
         QStringLiteral("windows"),
         {QStringLiteral("hidden"), QStringLiteral("old"), QStringLiteral("new")}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(ids(waitingNotes(inbox, item.dismissed, item.recipient)), item.waiting);
    }
    // An inbox without a messages member counts as empty and does not throw.
    EXPECT_TRUE(waitingNotes(Json{{"identity", "employee:a"}}, {}).isEmpty());
    EXPECT_FALSE(alertOf({}));
}

TEST(IncomingNoteAlertTest, TheModelTakesTheFirstNoteAndSummarisesWhoFollows) {
    QString hidden;
    QString read;
    int opened = 0;
    // The count covers all four notes, while following lists only the three after the first. n4
    // has no sender name and so uses the fallback.
    const auto alert = IncomingNoteAlert::from(
        {note("n1", "X"), note("n2", "Y"), note("n3", "X"), note("n4", nullptr)},
        [&](const QString& id) { hidden = id; }, [&] { ++opened; },
        [&](QString id) -> QCoro::Task<void> {
            read = id;
            co_return;
        },
        38);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->id, QStringLiteral("n1"));
    EXPECT_EQ(alert->sender, QStringLiteral("X"));
    EXPECT_EQ(alert->text, QStringLiteral("Texto n1"));
    EXPECT_EQ(alert->count, 4);
    EXPECT_EQ(alert->following,
              (QStringList{QStringLiteral("Y"), QStringLiteral("X"), QStringLiteral("Comandero")}));
    // Repeated names are merged at the place where they first appear, so X, Y, X becomes X with a
    // count of 2 and then Y.
    EXPECT_EQ(followingSummary({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("X")}),
              QStringLiteral("X (2) · Y"));
    alert->onHide();
    alert->onOpen();
    // A QCoro task starts running when it is called, and this one has nothing to wait for, so read
    // is already set when the call returns.
    auto reading = alert->onRead();
    EXPECT_EQ(hidden, QStringLiteral("n1"));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(read, QStringLiteral("n1"));

    // A different text alone does not make an alert different. A change in the number of notes or
    // in the size does, as the next lines show.
    Json otherText = note("n1", "X");
    otherText["text"] = "otra cosa";
    EXPECT_TRUE(alertOf({otherText, note("n2", "Y")})->sameAs(alertOf({note("n1", "X"), note("n2", "Y")})));
    EXPECT_FALSE(alertOf({note("n1", "X")})->sameAs(alertOf({note("n1", "X"), note("n2", "Y")})));
    EXPECT_FALSE(alertOf({note("n1", "X")})->sameAs(alertOf({note("n1", "X")}, 24)));
    EXPECT_FALSE(alertOf({note("n1", "X")})->sameAs(std::nullopt));
}

// One unseen id in the list is enough to ring, and each call remembers what it was given. A list
// that only shrinks stays silent.
TEST(IncomingNoteAlertTest, TheAnnouncerRingsOnlyForNotesItHasNotSeen) {
    NoteAnnouncer announcer;
    const QList<Json> two{note("n1", "X"), note("n2", "Y")};
    EXPECT_TRUE(announcer.fresh(two));
    EXPECT_FALSE(announcer.fresh(two));
    EXPECT_FALSE(announcer.fresh({note("n2", "Y")}));
    EXPECT_TRUE(announcer.fresh({note("n2", "Y"), note("n3", "Z")}));

    // Past 4096 ids it keeps only what waits now; an id cut away counts as new again.
    QList<Json> many;
    // The three ids from before and these 4096 make 4099, which is past the limit. The memory is
    // cut to the current list, and so n1 rings again.
    for (int i = 0; i < 4096; ++i)
        many.append(note(QByteArray::number(i).constData(), "X"));
    EXPECT_TRUE(announcer.fresh(many));
    EXPECT_EQ(announcer.announced().size(), 4096);
    EXPECT_TRUE(announcer.fresh({note("n1", "X")}));
}

TEST(ServiceMessageAlertTest, TheBannerShowsOneNoteOrTheFirstOfSeveral) {
    struct Case {
        const char* name;
        QList<Json> notes;
        QString sender;
        // An empty badge or next means that the label must not exist at all, not that it is blank.
        std::optional<QString> badge;
        std::optional<QString> next;
        QString open;
        QString read;
    };
    const Case cases[] = {
        {"three",
         {note("n1", "X"), note("n2", "Y"), note("n3", "X")},
         QStringLiteral("Nota de X"),
         QStringLiteral("3 sin leer"),
         QStringLiteral("Después: Y · X"),
         QStringLiteral("Ver todas"),
         QStringLiteral("Leída · siguiente")},
        {"one without a name",
         {note("n1", nullptr)},
         QStringLiteral("Nota de Comandero"),
         std::nullopt,
         std::nullopt,
         QStringLiteral("Ver notas"),
         QStringLiteral("Leída")},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ServiceMessageAlert banner(*alertOf(item.notes));
        // The height depends on the width, so it is asked for at the same 900 that is then set.
        banner.resize(900, banner.naturalHeight(900));
        banner.show();
        const test::WindowProbe ui(banner);
        EXPECT_EQ(ui.find<QLabel>(QStringLiteral("service-message-alert-sender"))->text(), item.sender);
        // The note is stamped 08:05:02 in UTC, and the banner shows a local time one hour ahead of
        // it.
        EXPECT_EQ(ui.find<QLabel>(QStringLiteral("service-message-alert-time"))->text(),
                  QStringLiteral("07/03 09:05:02"));
        auto* badge = ui.find<QLabel>(QStringLiteral("service-message-alert-count"));
        // A missing label is turned into an empty optional, so one comparison covers both its
        // absence and its text.
        EXPECT_EQ(badge ? std::optional<QString>(badge->text()) : std::nullopt, item.badge);
        EXPECT_EQ(bool(ui.find(QStringLiteral("service-message-alert-next"))), item.next.has_value());
        EXPECT_EQ(ui.find<QPushButton>(QStringLiteral("service-message-alert-open"))->text(), item.open);
        EXPECT_EQ(ui.find<QPushButton>(QStringLiteral("service-message-alert-read"))->text(), item.read);
    }
}
