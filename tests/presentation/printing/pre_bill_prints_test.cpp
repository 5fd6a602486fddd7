/*
 * Notes the outcome of pre-bill prints per account and checks the unprinted counts, which drop an
 * account once it is paid and the state reloaded.
 */
#include "presentation/main/signed_in_state.h"
#include "presentation/printing/printing_entries.h"

using namespace norvan;

namespace {

using PosAppPrintStatus = test::SignedInState;

} // namespace

TEST_F(PosAppPrintStatus, PreBillsThatDidNotComeOutCountUntilOnePrintsOrTheAccountCloses) {
    openAccount(QStringLiteral("o1"), QStringLiteral("Uno"));
    openAccount(QStringLiteral("o2"), QStringLiteral("Dos"));
    reload();
    notePreBillPrint(*state, QStringLiteral("o1"), false);
    notePreBillPrint(*state, QStringLiteral("o2"), true);
    // A second note on the same account does not add to the count, so o2 counts once.
    notePreBillPrint(*state, QStringLiteral("o2"), true);
    EXPECT_EQ(unprintedPrints(*state), (UnprintedDocuments{1, 1}));

    notePreBillPrint(*state, QStringLiteral("o2"), std::nullopt);
    EXPECT_EQ(unprintedPrints(*state), (UnprintedDocuments{1, 0}));
    // With both accounts at false the first count would be 2; paying o1 leaves o2 alone.
    notePreBillPrint(*state, QStringLiteral("o2"), false);
    sql::exec(db(), "UPDATE orders SET status = 'paid' WHERE id = ?", QStringLiteral("o1"));
    reload();
    EXPECT_EQ(unprintedPrints(*state), (UnprintedDocuments{1, 0})) << "o1 was charged";
}
