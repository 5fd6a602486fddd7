/*
 * Checks how the account notes model builds its answer: a preset toggles, one that ends in an
 * ellipsis starts the free note, and submit adds the free note to the list. The fixture sets the
 * shared terminal key that the models are built with, as submit answers nothing under another key.
 */
#include "presentation/prompts/account_notes_model.h"

#include "presentation/shell/terminal_access.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

class AccountNotesModelTest : public testing::Test {
protected:
    void SetUp() override { TerminalAccess::instance().set(QStringLiteral("key")); }
    // The instance is shared by the whole process, so the key is cleared for the tests that
    // follow.
    void TearDown() override { TerminalAccess::instance().set(QString()); }
};

TEST_F(AccountNotesModelTest, APresetTogglesAndAnOpenOneStartsTheFreeNote) {
    AccountNotesModel model({QStringLiteral("Sin prisa")}, QStringLiteral("key"));
    model.preset(QStringLiteral("Para llevar"));
    EXPECT_EQ(model.notes(), (QStringList{QStringLiteral("Sin prisa"), QStringLiteral("Para llevar")}));
    model.preset(QStringLiteral("Para llevar"));
    EXPECT_EQ(model.notes(), QStringList{QStringLiteral("Sin prisa")});

    model.preset(QStringLiteral("Factura a nombre de…"));
    EXPECT_EQ(model.notes(), QStringList{QStringLiteral("Sin prisa")});
    // The ellipsis is dropped, and the rest waits in the free note without entering the list.
    EXPECT_EQ(model.freeNote(), QStringLiteral("Factura a nombre de"));
    model.setFreeNote(model.freeNote() + QStringLiteral(" Ana Ruiz "));
    const std::optional<QStringList> notes = model.submit();
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->last(), QStringLiteral("Factura a nombre de Ana Ruiz"));
    // An open preset counts as chosen when a listed note begins with its words. The first model
    // does not show it: submit returned a new list and left its own notes alone.
    EXPECT_TRUE(
        AccountNotesModel(*notes, QStringLiteral("key")).chosen(QStringLiteral("Factura a nombre de…")));
    EXPECT_FALSE(model.chosen(QStringLiteral("Factura a nombre de…")));
}

TEST_F(AccountNotesModelTest, ABlankOrRepeatedFreeNoteAddsNothingAndANewSessionAnswersNothing) {
    AccountNotesModel model({QStringLiteral("Sin prisa")}, QStringLiteral("key"));
    for (const char* typed : {"", "   ", "Sin prisa"}) {
        model.setFreeNote(QString::fromUtf8(typed));
        EXPECT_EQ(model.submit(), QStringList{QStringLiteral("Sin prisa")});
    }
    model.setFreeNote(QString());
    model.remove(QStringLiteral("Sin prisa"));
    // An empty list is an answer, unlike the missing one after the key changes.
    EXPECT_EQ(model.submit(), QStringList());
    TerminalAccess::instance().set(QStringLiteral("other"));
    EXPECT_FALSE(model.submit());
}

} // namespace
