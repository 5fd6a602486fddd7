/*
 * Tests the count of pre-bills that failed to print, kept per account in two kinds: `false` adds
 * to the first figure, `true` to the second, and std::nullopt clears the account's entry.
 */
#include "presentation/main/signed_in_state.h"

using namespace norvan;

namespace {

using PosAppPrintStatus = test::SignedInState;

} // namespace

TEST_F(PosAppPrintStatus, PreBillsThatDidNotComeOutCountUntilOnePrintsOrTheAccountCloses) {
    openAccount(QStringLiteral("o1"), QStringLiteral("Uno"));
    openAccount(QStringLiteral("o2"), QStringLiteral("Dos"));
    reload();
    state->notePreBillPrint(QStringLiteral("o1"), false);
    state->notePreBillPrint(QStringLiteral("o2"), true);
    // Noting the same account twice still counts as one.
    state->notePreBillPrint(QStringLiteral("o2"), true);
    EXPECT_EQ(state->unprintedPrints(), (UnprintedDocuments{1, 1}));

    state->notePreBillPrint(QStringLiteral("o2"), std::nullopt);
    EXPECT_EQ(state->unprintedPrints(), (UnprintedDocuments{1, 0}));
    state->notePreBillPrint(QStringLiteral("o2"), false);
    sql::exec(db(), "UPDATE orders SET status = 'paid' WHERE id = ?", QStringLiteral("o1"));
    reload();
    EXPECT_EQ(state->unprintedPrints(), (UnprintedDocuments{1, 0})) << "o1 was charged";
}
