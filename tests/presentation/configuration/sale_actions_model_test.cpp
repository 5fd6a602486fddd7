/*
 * Tests the model behind the sale buttons, which keeps an ordered list of 14 actions and their
 * visibility for two profiles, bar and tables. Only the visible actions, in order, are stored and
 * compared with the loaded lists to tell whether there are changes. Edits and resets touch the
 * profile shown, while a save writes both.
 */
#include "data/settings/tpv_operations.h"
#include "presentation/configuration/sale_actions_model.h"
#include "presentation/main/signed_in_state.h"

using namespace norvan;

namespace {

using Profile = SaleActionsProfile;

class SaleActionsModelTest : public test::SignedInState {
protected:
    // Gives the ticked actions in display order, which is the form in which a list is stored.
    QStringList visibleOf(const SaleActionsModel& model) {
        QStringList shown;
        for (const QString& key : model.order()) {
            if (model.visible(key))
                shown << key;
        }
        return shown;
    }
    // Lets the tests write a list of keys as one string with spaces between them.
    QStringList split(const char* keys) { return QString::fromLatin1(keys).split(u' ', Qt::SkipEmptyParts); }
};

} // namespace

TEST_F(SaleActionsModelTest, NothingStoredShowsTheBuiltInListsFirstThenTheRestUnticked) {
    SaleActionsModel model(*store);
    // The six visible actions come first, then the eight hidden ones, 14 in all.
    EXPECT_EQ(model.order(), split("newRound prebill remove tables drawer exit send repeat split discount "
                                   "invite move join moveUnits"));
    EXPECT_EQ(visibleOf(model), split("newRound prebill remove tables drawer exit"));
    model.setProfile(Profile::tables);
    // The tables profile also shows "send" and puts it first, so it starts with seven visible.
    EXPECT_EQ(model.order().first(), QStringLiteral("send"));
    EXPECT_EQ(model.order().size(), 14);
    EXPECT_EQ(visibleOf(model), split("send newRound prebill remove tables drawer exit"));
    EXPECT_FALSE(model.dirty());
}

TEST_F(SaleActionsModelTest, ANinthActionIsRefusedByNameAndUntickingClearsTheLine) {
    SaleActionsModel model(*store);
    model.setVisible(QStringLiteral("send"), true);
    // Six and two make eight, the most that fit, so there is no error yet.
    model.setVisible(QStringLiteral("repeat"), true);
    EXPECT_FALSE(model.error());
    model.setVisible(QStringLiteral("split"), true);
    EXPECT_EQ(visibleOf(model).size(), 8);
    EXPECT_FALSE(model.visible(QStringLiteral("split")));
    EXPECT_EQ(model.error(),
              QStringLiteral("Caben 8 botones a la vez. Quita otro antes de añadir «Dividir cuenta»."));
    // The other profile keeps its own count.
    model.setProfile(Profile::tables);
    EXPECT_EQ(model.error(),
              QStringLiteral("Caben 8 botones a la vez. Quita otro antes de añadir «Dividir cuenta»."));
    // Seven are visible here, so an eighth is accepted, and that success clears the line left by
    // the bar.
    model.setVisible(QStringLiteral("split"), true);
    EXPECT_TRUE(model.visible(QStringLiteral("split")));
    EXPECT_FALSE(model.error());
    model.setProfile(Profile::bar);
    // The bar still has its eight, so the same action is refused there again.
    model.setVisible(QStringLiteral("split"), true);
    ASSERT_TRUE(model.error());
    model.setVisible(QStringLiteral("exit"), false);
    EXPECT_FALSE(model.error());
}

TEST_F(SaleActionsModelTest, MovesChangeOnlyTheVisibleOrderThatIsStored) {
    SaleActionsModel model(*store);
    EXPECT_FALSE(model.canMove(0, -1));
    // With 14 actions the last index is 13.
    EXPECT_FALSE(model.canMove(13, 1));
    EXPECT_TRUE(model.canMove(13, -1));
    // "send" (hidden, at 6) above "exit" (visible): nothing stored changes.
    model.move(6, -1);
    EXPECT_EQ(model.order().at(5), QStringLiteral("send"));
    EXPECT_FALSE(model.dirty());
    // Swapping two visible actions does change the stored list.
    model.move(1, -1);
    EXPECT_EQ(model.stored(Profile::bar), split("prebill newRound remove tables drawer exit"));
    EXPECT_TRUE(model.dirty());
    model.move(0, 1);
    EXPECT_FALSE(model.dirty()) << "undoing the change makes the editor clean again";
}

TEST_F(SaleActionsModelTest, AResetThatGivesBackTheLoadedListIsClean) {
    SaleActionsModel model(*store);
    model.setVisible(QStringLiteral("prebill"), false);
    model.move(3, 1);
    model.setProfile(Profile::tables);
    model.setVisible(QStringLiteral("join"), true);
    model.setProfile(Profile::bar);
    model.reset();
    EXPECT_TRUE(model.dirty()) << "only the shown profile is reset";
    model.setProfile(Profile::tables);
    // Each profile had an edit, so the model is clean only after both have been reset.
    model.reset();
    EXPECT_FALSE(model.dirty());

    // After saving other lists, a reset gives the built-in one back, which is then a change.
    model.setVisible(QStringLiteral("send"), false);
    ASSERT_TRUE(model.save());
    // The saved list now lacks "send", and the built-in one that the reset restores has it, so the
    // two differ.
    model.reset();
    EXPECT_TRUE(model.dirty());
}

TEST_F(SaleActionsModelTest, SavingWritesBothListsAndAnEmptyProfileIsValid) {
    SaleActionsModel model(*store);
    // Hides all six actions visible in the bar, leaving the tables profile untouched.
    for (const QString& key : split("newRound prebill remove tables drawer exit"))
        model.setVisible(key, false);
    ASSERT_TRUE(model.save());
    EXPECT_FALSE(model.dirty());
    const TpvOperations tpv(*store);
    EXPECT_EQ(tpv.saleActionsFor(true), QStringList());
    EXPECT_EQ(tpv.saleActionsFor(false), split("send newRound prebill remove tables drawer exit"));
    EXPECT_EQ(tpv.tpv()["saleActions"]["tables"].size(), 7u) << "the unchanged profile is written too";

    SaleActionsModel reopened(*store);
    // An empty stored list counts as a choice and is not replaced by the built-in one; all 14
    // actions are still offered unticked.
    EXPECT_TRUE(visibleOf(reopened).isEmpty());
    EXPECT_EQ(reopened.order().size(), 14);
}

TEST_F(SaleActionsModelTest, ARefusedSaveKeepsEveryEdit) {
    SaleActionsModel model(*store);
    model.setVisible(QStringLiteral("join"), true);
    // The sign-in changes after the edit, and under the manager the save of the open model is
    // refused.
    signInAs(managerId);
    EXPECT_FALSE(model.save());
    ASSERT_TRUE(model.error());
    EXPECT_FALSE(model.error()->isEmpty());
    EXPECT_FALSE(model.saving());
    EXPECT_TRUE(model.visible(QStringLiteral("join")));
    EXPECT_TRUE(model.dirty());
    // The bar's effective list is unchanged, so the refused save wrote none of the edit.
    EXPECT_FALSE(TpvOperations(*store).saleActionsFor(true).contains(QStringLiteral("join")));
}
