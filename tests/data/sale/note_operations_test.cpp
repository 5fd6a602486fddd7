/*
 * Drives the noting of order lines and of a whole account through the fixture's store, then reads
 * back lines, kitchen jobs, audit rows or the refusal. The helpers turn the outcome into a string,
 * so a successful call equals kPassed and a refused one its exact sentence. Noting part of a line
 * splits it, and the id of the line that got the note is kept for the queries that follow. The
 * helpers number every operation anew, so repeats are tested with a request built by hand.
 */
#include "data/sale/note_operations.h"

#include "account_fixture.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

using Units = QMap<QString, qint64>;

class NoteTest : public AccountFixture {
protected:
    // Fills in what the cases don't vary. A refused call leaves m_noted at the id of the last
    // success, so read it only after kPassed.
    QString note(UnitNote request) {
        request.orderId = kOrder;
        if (request.lineId.isEmpty())
            request.lineId = QStringLiteral("main");
        // A reused id would be answered as a repeat of the earlier operation instead of noting
        // again.
        request.operationId = QStringLiteral("note-") + QString::number(++m_next);
        return refusalOf([&] { m_noted = NoteOperations(*store).noteUnits(request); });
    }
    QString notes(const QStringList& list) {
        return refusalOf([&] {
            NoteOperations(*store).setAccountNotes(kOrder, list,
                                                   QStringLiteral("notes-") + QString::number(++m_next));
        });
    }
    // The row is dereferenced unchecked, so the id must exist in lines.
    OrderLine stored(const QString& id) {
        return OrderLine::fromRow(*sql::row(db(), "SELECT * FROM lines WHERE id = ?", id));
    }

    // The original id when the whole line was noted, a new one after a split.
    QString m_noted;
    int m_next = 0;
};

// Of four units one is already sent. The two noted units take that one plus one unsent, which
// leaves main with 2 units and 0 sent.
TEST_F(NoteTest, SomeUnitsLeaveWithTheSentOnesFirstAndTheKitchenHearsOfThoseSent) {
    line({.id = QStringLiteral("main"),
          .name = QStringLiteral("Entrecot"),
          .quantity = 4,
          .sent = 1,
          .destination = QStringLiteral("cocina")});
    ASSERT_EQ(note({.units = 2, .note = QStringLiteral("Poco hecho")}), kPassed);

    ASSERT_NE(m_noted, QStringLiteral("main"));
    // Entries read as id:quantity/sent, with a long id cut to eight characters.
    EXPECT_THAT(liveLines(),
                testing::ElementsAre(QStringLiteral("main:2/0"), m_noted.left(8) + QStringLiteral(":2/1")));
    EXPECT_EQ(stored(m_noted).note, QStringLiteral("Poco hecho"));
    EXPECT_EQ(stored(QStringLiteral("main")).note, QString());
    // The note covers two units but the ticket says 1 x, since the kitchen knows only the sent
    // one. The audit detail below counts both.
    EXPECT_THAT(jobTexts(), testing::ElementsAre(QStringLiteral(
                                "cocina|MODIFICACIÓN\nMesa 4\n1 x Entrecot\nNOTA: Poco hecho")));
    EXPECT_EQ(*sql::text(db(), "SELECT detail FROM audit WHERE action = 'lineNoteChanged'"),
              QStringLiteral("2 unidades · Poco hecho"));
}

// With no units left over there is no split, so the extra's modifierOf link stays valid as it is.
TEST_F(NoteTest, EveryUnitKeepsTheLineAndItsExtras) {
    line({.id = QStringLiteral("main"), .quantity = 2});
    line({.id = QStringLiteral("extra"),
          .quantity = 2,
          .details = QStringLiteral(R"({"modifierOf":"main"})")});
    ASSERT_EQ(note({.units = 2, .note = QStringLiteral("Sin sal")}), kPassed);
    EXPECT_EQ(m_noted, QStringLiteral("main"));
    EXPECT_THAT(liveLines(), testing::ElementsAre(QStringLiteral("main:2/0"), QStringLiteral("extra:2/0")));
    EXPECT_EQ(compactJson(stored(QStringLiteral("extra")).details),
              QStringLiteral(R"({"modifierOf":"main"})"));
    EXPECT_TRUE(jobTexts().isEmpty()); // nothing was sent
}

TEST_F(NoteTest, ExtrasFollowTheirShareOrTheCallersChoice) {
    // An absent extras means the caller made no choice, which differs from an explicit choice of 0
    // units.
    struct Case {
        const char* name;
        qint64 extraQuantity;
        std::optional<Units> extras;
        QString refusal;
        qint64 extraOnNoted; // units of the extra that follow the noted unit
    };
    // One unit of two is noted, so 2 extras give a whole share of 1 and any other choice is
    // refused. With 3 extras the share would be 1.5, so the caller has to choose, up to the 3 that
    // exist.
    const QString choose =
        QStringLiteral("Elige los suplementos que corresponden a las unidades de la nota.");
    const Case cases[] = {
        {"share taken when left out", 2, std::nullopt, kPassed, 1},
        {"share given", 2, Units{{"extra", 1}}, kPassed, 1},
        {"none against the share", 2, Units{{"extra", 0}}, choose, 0},
        {"all against the share", 2, Units{{"extra", 2}}, choose, 0},
        {"no share, no choice", 3, std::nullopt, choose, 0},
        {"no share, chosen", 3, Units{{"extra", 3}}, kPassed, 3},
        {"no share, too many", 3, Units{{"extra", 4}}, choose, 0},
        {"not an extra", 2, Units{{"other", 1}},
         QStringLiteral("Los suplementos han cambiado. Reabre la nota."), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse the ids main and extra, so the rows of the previous case must go first.
        db().exec("DELETE FROM lines");
        line({.id = QStringLiteral("main"), .quantity = 2});
        line({.id = QStringLiteral("extra"),
              .quantity = c.extraQuantity,
              .details = QStringLiteral(R"({"modifierOf":"main"})")});
        ASSERT_EQ(note({.units = 1, .note = QStringLiteral("x"), .extraUnits = c.extras}), c.refusal);
        // After a refusal m_noted belongs to an earlier case, so the database is asked only after
        // a pass. Extras that follow the noted unit point to its id through modifierOf.
        const qint64 following = c.refusal == kPassed
                                     ? sql::integer(db(),
                                                    "SELECT COALESCE(SUM(quantity), 0) FROM lines "
                                                    "WHERE json_extract(details, '$.modifierOf') = ?",
                                                    m_noted)
                                           .value_or(0)
                                     : 0;
        EXPECT_EQ(following, c.extraOnNoted);
        // Split or refused, the extra's units must add up to what was seeded.
        EXPECT_EQ(sql::integer(db(), "SELECT SUM(quantity) FROM lines WHERE id <> 'main' AND productId = 'p' "
                                     "AND json_extract(details, '$.modifierOf') IS NOT NULL"),
                  c.extraQuantity);
    }
}

TEST_F(NoteTest, TheDiscountDividesAndTheBoundsHold) {
    line({.id = QStringLiteral("main"),
          .quantity = 2,
          .details = QStringLiteral(R"({"discount":101,"invitation":0})"),
          .discount = 101});
    ASSERT_EQ(note({.units = 1, .note = QStringLiteral("x")}), kPassed);
    // 101 does not halve evenly: the noted unit takes 50 and the rest keeps 51, so no cent is
    // lost.
    EXPECT_EQ(stored(m_noted).discount, 50);
    EXPECT_EQ(stored(QStringLiteral("main")).discount, 51);

    const QString unavailable = QStringLiteral("Unidades no disponibles.");
    // The split left main with one unit, so both 0 and 2 are out of range.
    EXPECT_EQ(note({.units = 0, .note = QStringLiteral("x")}), unavailable);
    EXPECT_EQ(note({.units = 2, .note = QStringLiteral("x")}), unavailable);
    // One unit is available, but the caller still expects the 2 from before the split.
    EXPECT_EQ(note({.units = 1, .note = QStringLiteral("x"), .expectedQuantity = 2}),
              QStringLiteral("Las unidades han cambiado. Reabre la nota."));
    EXPECT_EQ(note({.units = 1, .note = QString(251, QLatin1Char('a'))}),
              QStringLiteral("La nota admite 250 caracteres."));
    EXPECT_EQ(note({.units = 1, .note = QString(250, QLatin1Char('a'))}), kPassed);
}

TEST_F(NoteTest, AccountNotesAreCleanedAndBounded) {
    EXPECT_EQ(
        notes({QStringLiteral("Alergia"), QStringLiteral("  Alergia "), QString(), QStringLiteral("Prisa")}),
        kPassed);
    // Notes are trimmed, then blanks and duplicates dropped, with the first occurrence keeping its
    // place.
    EXPECT_EQ(account().notes, (QStringList{QStringLiteral("Alergia"), QStringLiteral("Prisa")}));

    QStringList nine;
    for (int i = 1; i <= 9; ++i)
        nine.append(QStringLiteral("n") + QString::number(i));
    EXPECT_EQ(notes(nine), QStringLiteral("Máximo 8 notas por cuenta."));
    // Nine entries with n1 twice make eight distinct notes, so the limit applies after cleaning.
    nine.last() = QStringLiteral("n1");
    EXPECT_EQ(notes(nine), kPassed);
    EXPECT_EQ(account().notes.size(), 8);
    EXPECT_EQ(notes({QString(81, QLatin1Char('a'))}), QStringLiteral("Cada nota admite 80 caracteres."));
    EXPECT_EQ(account().notes.size(), 8);
}

TEST_F(NoteTest, AccountNotesReachOnlyKitchensThatHaveUnits) {
    // This unit counts as sent but is served locally, so no kitchen gets a ticket while the change
    // is still audited.
    line({.id = QStringLiteral("bar"), .sent = 1, .details = QStringLiteral(R"({"servedLocally":true})")});
    ASSERT_EQ(notes({QStringLiteral("Celíaco")}), kPassed);
    EXPECT_TRUE(jobTexts().isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'accountNotesChanged'"), 1);

    line({.id = QStringLiteral("kitchen"), .sent = 1, .destination = QStringLiteral("cocina")});
    ASSERT_EQ(notes({QStringLiteral("Celíaco"), QStringLiteral("Prisa")}), kPassed);
    // The ticket carries the full list, including the note set before this kitchen had units.
    EXPECT_THAT(jobTexts(), testing::ElementsAre(QStringLiteral(
                                "cocina|MODIFICACIÓN · Mesa 4\nNOTAS DE LA CUENTA: Celíaco · Prisa")));

    // The same notes again: journaled, nothing else.
    const qint64 journaled = count("SELECT COUNT(*) FROM serviceOperations");
    // The space before Prisa is trimmed before comparing, so the list equals the stored one.
    ASSERT_EQ(notes({QStringLiteral("Celíaco"), QStringLiteral(" Prisa")}), kPassed);
    EXPECT_EQ(count("SELECT COUNT(*) FROM serviceOperations"), journaled + 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'accountNotesChanged'"), 2);
    EXPECT_EQ(jobTexts().size(), 1);
}

TEST_F(NoteTest, ARepeatGivesTheNotedLineAndAChangedSessionSavesNothing) {
    line({.id = QStringLiteral("main"), .quantity = 3});
    // Built by hand because note() would replace the operation id.
    UnitNote request{.orderId = kOrder,
                     .lineId = QStringLiteral("main"),
                     .units = 1,
                     .note = QStringLiteral("Sin hielo"),
                     .operationId = QStringLiteral("n1")};
    const QString noted = NoteOperations(*store).noteUnits(request);
    // Running it again would split off another unit and leave three lines.
    EXPECT_EQ(NoteOperations(*store).noteUnits(request), noted);
    EXPECT_EQ(liveLines().size(), 2);

    // The session now changes while the call is running. The new operation id keeps the call from
    // being answered as a repeat.
    switchActorOnClock = true;
    request.operationId = QStringLiteral("n2");
    EXPECT_EQ(refusalOf([&] { NoteOperations(*store).noteUnits(request); }),
              QStringLiteral("La sesión cambió. No se ha guardado la nota."));
    EXPECT_EQ(liveLines().size(), 2);
}

} // namespace
